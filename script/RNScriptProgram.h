// CRNScriptProgram, the checked and decoded form of one image's code that the machine runs.
#pragma once

#include "RNScriptValue.h"
#include "RNString.h"
#include "RNTypes.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// What one decoded step does. Listed opcodes keep their own value; the unlisted ones
// fall into the shared behaviour of their group, and a step that would read outside the
// code area becomes a trap.
enum RNScriptAction : uint8_t
{
    RN_SCRIPT_ACTION_NOTHING = 0,
    RN_SCRIPT_ACTION_TAKE_TWO = 21,  // unlisted 21-31 and 69-79: need two values, take both
    RN_SCRIPT_ACTION_TAKE_TOP = 33,  // unlisted 33-47: need two values, take the top one
    RN_SCRIPT_ACTION_LAST_BOOL = 56, // unlisted 56-63: take two, push the last comparison
    RN_SCRIPT_ACTION_TAKE_ONE = 88,  // unlisted 88-95: need one value, take it
    // A variable pushed as the first of a common sequence of steps, which the machine
    // carries out at once when its values are integers, and else step by step:
    RN_SCRIPT_ACTION_FUSED_COMPARE = 240,    // variable, operand, comparison, jump when false
    RN_SCRIPT_ACTION_FUSED_ARITHMETIC = 241, // variable, operand, + - or *
    RN_SCRIPT_ACTION_FUSED_INCREMENT = 242,  // variable, increment or decrement, jump
    RN_SCRIPT_ACTION_FUSED_ASSIGN = 243,     // variable, then a fused + - or * of two operands, assignment
    RN_SCRIPT_ACTION_FUSED_ARGUMENT = 244,   // argument list opened, then a fused + - or * as its argument
    RN_SCRIPT_ACTION_FUSED_TEXT_COMPARE = 245, // variable, string literal, comparison, jump when false
    RN_SCRIPT_ACTION_FUSED_STEP_COMPARE = 246, // a fused increment whose jump leads to a fused comparison of its variable
    // A string literal pushed as the first of a sequence, carried out at once when it can be:
    RN_SCRIPT_ACTION_FUSED_LITERAL_ARGUMENT = 247, // string literal, argument
    RN_SCRIPT_ACTION_FUSED_LITERAL_COMPARE = 248,  // string literal, comparison with the value below, jump when false
    RN_SCRIPT_ACTION_TRAP = 255,             // the program counter or an operand leaves the code
};

// A parameter name that no declaration names: the variable is always the parameter.
const uint8_t RN_SCRIPT_ONLY_PARAMETER = 2;

// One decoded instruction, of 64 bytes, which the machine finds from its index with one shift.
struct alignas(64) RNScriptStep
{
    uint8_t nAction;
    // The kind of a declaration.
    uint8_t nKind;
    // Name id (declare, variable), literal id (string), call id (call) or the step index
    // of a jump target (-1 when the target lies outside the code).
    int32_t nOperand;
    // The step that follows; -1 after an end, a return or a jump.
    int32_t nNext;
    // Code offset of the opcode, for the source line.
    RN_SIZE_T nOffset;
    // The number of a push: signed (96), unsigned (97) or the double (98); for a fused
    // sequence whose second operand is a decimal literal, its value; for a fused increment
    // or decrement, 1 or -1.
    union
    {
        int64_t nInteger;
        double dReal;
    };
    // A fused sequence: the action of its operator, the name id of its second operand
    // (-1 for the decimal literal; the literal id of a text comparison's string), the target of its jump and the step after it. A fused
    // assignment takes its operation from the fused step that follows its variable, and
    // nTarget is the jump after the assignment (-1 for none); a fused + - or * whose value
    // an argument step takes next has nTarget the step after that one (else -1).
    uint8_t nFusedAction;
    // The outcomes of a fused comparison that make it true (RNScriptOutcomes).
    uint8_t nOutcomes;
    // The jumps that a fused assignment's jump takes: 2 when it leads to another jump,
    // which is taken at once.
    uint8_t nJumps;
    int32_t nSecond;
    int32_t nTarget;
    int32_t nAfter;
    union
    {
        // The decimal literal of a fused sequence as the long value that its push gives.
        const CRNScriptValue* pLiteral;
        // The string literal of a push of one (fused or not) and of a fused text comparison.
        const CRNString* pText;
    };
    // As byte offsets of their steps (-1 for none), which the machine adds to the first
    // step's address without a multiplication: where the flow goes on after a fused
    // assignment's jumps, nAfter and nTarget.
    int32_t nOnwardAt;
    int32_t nAfterAt;
    int32_t nTargetAt;
    // A fused assignment's copy of its operation's left operand; nFusedAction, nSecond and
    // pLiteral are its operation's too, so that the common case reads one step.
    int32_t nLeft;
};
static_assert(sizeof(RNScriptStep) == 64, "a step is 64 bytes");

struct RNScriptParameter
{
    RN_BYTE nKind;
    int32_t nNameId;
};

struct RNScriptCall
{
    CRNString strName;
    // The built-in of that name, -1 for none.
    int nBuiltin;
};

// The text at a pool offset, up to its zero or the end of the pool; empty for an offset
// outside the pool.
CRNString RNScriptPoolText(const RN_BYTE* pPool, RN_SIZE_T nPoolSize, RN_ULONG nOffset);

class CRNScriptProgram
{
public:
    // Decodes every instruction reachable from offset 0 and from every jump target, so
    // that the machine never reads the image itself. Names are interned by their text:
    // two pool offsets of the same text are one variable.
    CRNScriptProgram(const RN_BYTE* pPool, RN_SIZE_T nPoolSize, const RN_BYTE* pParams, RN_SIZE_T nParamsSize,
                     const RN_BYTE* pCode, RN_SIZE_T nCodeSize);
    // Steps point at the program's own numbers.
    CRNScriptProgram(const CRNScriptProgram&) = delete;
    CRNScriptProgram& operator=(const CRNScriptProgram&) = delete;

    const std::vector<RNScriptStep>& GetSteps() const { return m_steps; }
    int32_t GetEntry() const { return m_nEntry; }
    const std::vector<CRNString>& GetNames() const { return m_names; }
    // Per name id: 0 for no parameter of that name, else RN_SCRIPT_ONLY_PARAMETER when
    // no declaration names it either, and 1 when one does.
    const std::vector<uint8_t>& GetParameterNames() const { return m_parameterNames; }
    const std::vector<RNScriptParameter>& GetParameters() const { return m_parameters; }
    // The name ids that a declaration step names, each once.
    const std::vector<int32_t>& GetLocals() const { return m_locals; }
    const std::vector<CRNString>& GetLiterals() const { return m_literals; }
    const std::vector<RNScriptCall>& GetCalls() const { return m_calls; }

private:
    int32_t internName(const CRNString& strName);
    // Marks the variables that begin a sequence the machine may carry out at once.
    void fuse();
    void fuseOperations();
    // Decodes from the offset until it meets a decoded offset, an end or a jump; answers
    // the step index of the offset.
    int32_t decodeFrom(RN_SIZE_T nOffset, std::vector<RN_SIZE_T>& pending);
    int32_t addStep(const RNScriptStep& step, RN_SIZE_T nOffset);
    RNScriptStep decodeAt(RN_SIZE_T nOffset, std::vector<RN_SIZE_T>& pending);

    const RN_BYTE* m_pPool;
    RN_SIZE_T m_nPoolSize;
    const RN_BYTE* m_pCode;
    RN_SIZE_T m_nCodeSize;
    std::vector<RNScriptStep> m_steps;
    // Step index per code offset (and one past the end), -1 while undecoded.
    std::vector<int32_t> m_stepAt;
    int32_t m_nEntry;
    std::vector<CRNString> m_names;
    std::map<std::string, int32_t> m_nameIndex;
    std::vector<uint8_t> m_parameterNames;
    std::vector<RNScriptParameter> m_parameters;
    std::vector<int32_t> m_locals;
    std::vector<CRNString> m_literals;
    // The values of the decimal literals that fused steps take as operands.
    std::deque<CRNScriptValue> m_numbers;
    std::vector<RNScriptCall> m_calls;
};
