// CRNScriptCompiler, the compiler of script sources into one compiled image per function.
#pragma once

#include "RNScriptToken.h"
#include "RNTypes.h"

#include <map>
#include <string>
#include <vector>

class CRNScript;
class CRNScriptCollection;
class IRNStream;

// Reads a source through a 1024-byte buffer and compiles each function into an image
// that it loads into the collection's script of the function's name. Every compile error
// leaves Compile as ERNScriptCompileException with the source name, the line and the
// start column of the last word read; functions compiled before it keep their images.
class CRNScriptCompiler
{
public:
    CRNScriptCompiler();
    CRNScriptCompiler(const CRNScriptCompiler&) = delete;
    CRNScriptCompiler& operator=(const CRNScriptCompiler&) = delete;
    virtual ~CRNScriptCompiler();

    // Opens the stream for reading when it is not open, and then closes it again on every
    // way out, a compile error too.
    virtual void Compile(const char* szSourceName, IRNStream* pSource, CRNScriptCollection* pTarget);

protected:
    // One instruction until the image is written; the operand is already big-endian.
    struct Instruction
    {
        int nId;
        int nClass;
        RN_LONG nLine;
        RN_LONG nColumn;
        RN_BYTE nOpcode;
        RN_BYTE abOperand[8];
        int nOperandLength;
        RN_SIZE_T nCodeOffset;
    };
    struct Parameter
    {
        RN_BYTE nKind;
        std::string strName;
        RN_ULONG nNameOffset;
    };
    // The exit jumps of one for loop: its breaks.
    struct Loop
    {
        std::vector<size_t> breaks;
    };

    virtual void initTables();
    // False when the source has no further function.
    virtual bool compileFunction();
    virtual void compileParameter();
    // The statements up to the "}" that closes the block.
    virtual void compileStatements();
    virtual void compileDeclaration();
    virtual void compileIf();
    // "(" condition ")" "{" statements "}", ending in a jump to the end of the chain.
    virtual void compileCondBlock(std::vector<size_t>& endJumps);
    virtual void compileFor();
    virtual void compileBreak();
    virtual void compileReturn();
    // Answers the number of instructions emitted; the terminator is consumed.
    virtual size_t compileExpression(int nTerminator);
    // Raises SYNTAX_ERROR where "(" or "," may not follow the previous token.
    virtual void checkSyntax(const RNScriptTokenRow& row, int nPreviousId, int nPreviousClass);
    // Accepted when the id (unless the wildcard) or the class (unless the wildcard) matches.
    virtual bool expectToken(int nClass, int nId, RN_LONG nError, bool bMustExist);
    virtual bool nextToken(bool bMustExist, RN_LONG nError);
    virtual bool readWord();
    virtual void skipBOM();
    virtual bool skipSpace();
    virtual void skipLine();
    // Looks at the next byte without taking it; false at the end of input.
    virtual bool readChar(RN_BYTE& c);
    virtual void readOperatorPair(RN_BYTE cFirst);
    // Takes the byte looked at into the word.
    virtual void appendChar(RN_BYTE c);
    virtual void lookupToken();
    virtual Instruction makeInstruction(const RNScriptTokenRow& row);
    virtual void encodeOperand(Instruction& instruction, const RNScriptTokenRow& row);
    virtual RN_ULONG addString(const std::string& strText);
    // Answers the index of the jump; a forward jump is patched later.
    virtual size_t emitJump(RN_BYTE nOpcode, RN_SIZE_T nTarget);
    virtual void emitOp(RN_BYTE nOpcode);
    virtual void emitDeclare(RN_ULONG nNameOffset, RN_BYTE nKind);
    virtual void addInstruction(const Instruction& instruction);
    virtual void patchJump(size_t nIndex, RN_SIZE_T nTarget);
    virtual void writeImage(CRNScript* pTarget);

    // An instruction of the opcode without operand, on the current line.
    Instruction bareInstruction(RN_BYTE nOpcode) const;
    // Decides the row of a word that is no keyword.
    const RNScriptTokenRow* classifyLiteral();
    void reset();
    void clearFunction();
    [[noreturn]] void raise(RN_LONG nError, int nLine) const;
    // The same at the column of the given token rather than of the last word read.
    [[noreturn]] void raiseAt(RN_LONG nError, RN_LONG nColumn, int nLine) const;
    const RNScriptTokenRow& token() const { return *m_pRow; }
    void declareName(const std::string& strName);

    // Reader state.
    IRNStream* m_pStream;
    std::string m_strSourceName;
    RN_BYTE m_abBuffer[1024];
    RN_SIZE_T m_nFill;
    RN_SIZE_T m_nPosition;
    // Bytes of the stream before the buffer, so that positions count from the start.
    int64_t m_nBufferBase;
    bool m_bEnd;
    int64_t m_nLastLooked;
    RN_BYTE m_cLastLooked;
    RN_LONG m_nLine;
    RN_LONG m_nColumn;
    RN_LONG m_nWordColumn;
    std::string m_strWord;
    RN_BYTE m_cLastTaken;
    const RNScriptTokenRow* m_pRow;
    bool m_bPushBack;

    // Per-function state.
    RN_BYTE m_nReturnType;
    std::string m_strFunctionName;
    RN_ULONG m_nSourceNameOffset;
    std::vector<Parameter> m_parameters;
    std::map<std::string, bool> m_declared;
    std::vector<Instruction> m_instructions;
    RN_SIZE_T m_nCodeSize;
    std::map<std::string, RN_ULONG> m_pool;
    std::vector<std::string> m_poolTexts;
    RN_SIZE_T m_nPoolSize;
    RN_SIZE_T m_nLineTableSize;
    RN_LONG m_nLastLine;
    std::vector<Loop> m_loops;

    CRNScriptCollection* m_pTarget;
};
