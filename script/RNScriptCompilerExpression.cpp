// The expression compiler of CRNScriptCompiler: infix tokens into postfix code by token-id precedence.
#include "RNScriptCompiler.h"

#include "RNScriptCompileException.h"
#include "RNScriptException.h"

namespace
{
// Checks an infix expression token by token and turns it into postfix instructions in a single
// pass. The compile loop takes tokens from the lexer, settles which form of a sign or step
// operator is meant, and refuses any order of operands and operators that is not well formed.
// Operands and operators both wait on a local stack until a later token of equal or higher id, or
// the end of the expression, moves them to m_instructions. A lower id therefore binds tighter, and
// renumbering the token ids changes the generated code.
bool isPrefixOperator(int nId)
{
    return nId == RN_SCRIPT_TOKEN_PRE_INCREMENT || nId == RN_SCRIPT_TOKEN_PRE_DECREMENT ||
           nId == RN_SCRIPT_TOKEN_UNARY_PLUS || nId == RN_SCRIPT_TOKEN_UNARY_MINUS ||
           nId == RN_SCRIPT_TOKEN_NOT || nId == RN_SCRIPT_TOKEN_COMPLEMENT;
}

bool isOperand(const RNScriptTokenRow& row)
{
    return row.nClass == RN_SCRIPT_CLASS_LITERAL || row.nClass == RN_SCRIPT_CLASS_NAME;
}
} // namespace

// Judges a token by its predecessor alone, so it needs the final row, after a name has become a
// call and a sign has become unary. "f(a)" passes, while "(a + b) * c" is refused at its first
// token because no call precedes the parenthesis.
void CRNScriptCompiler::checkSyntax(const RNScriptTokenRow& row, int nPreviousId, int nPreviousClass)
{
    const bool bAfterOperator =
        nPreviousId == RN_SCRIPT_TOKEN_WILDCARD || nPreviousId == RN_SCRIPT_TOKEN_OPEN ||
        nPreviousClass == RN_SCRIPT_CLASS_SEPARATOR || nPreviousClass == RN_SCRIPT_CLASS_PREFIX ||
        nPreviousClass == RN_SCRIPT_CLASS_BINARY || nPreviousClass == RN_SCRIPT_CLASS_ASSIGNMENT ||
        nPreviousId == RN_SCRIPT_TOKEN_PRE_INCREMENT || nPreviousId == RN_SCRIPT_TOKEN_PRE_DECREMENT;
    if (row.nId == RN_SCRIPT_TOKEN_OPEN)
    {
        // Parentheses exist only around the arguments of a call.
        if (bAfterOperator || nPreviousClass == RN_SCRIPT_CLASS_LITERAL ||
            nPreviousId == RN_SCRIPT_TOKEN_CLOSE || nPreviousId != RN_SCRIPT_TOKEN_CALL)
            raise(RN_SCRIPT_SYNTAX_ERROR, __LINE__);
    }
    else if (row.nId == RN_SCRIPT_TOKEN_COMMA)
    {
        if (bAfterOperator)
            raise(RN_SCRIPT_SYNTAX_ERROR, __LINE__);
    }
}

// Consumes the terminator and returns how many instructions were added; 0 means that the
// terminator came first. For "a + b;" a waits, + emits a and waits, b waits above +, and the end
// drains b and then +, which gives a b +.
size_t CRNScriptCompiler::compileExpression(int nTerminator)
{
    std::vector<Instruction> pending;
    // One entry per open parenthesis: whether it opened the argument list of a call.
    std::vector<bool> parentheses;
    // The wildcard id stands for "nothing before", which the tests below treat like a preceding
    // operator, so a leading minus is unary.
    int nPreviousId = RN_SCRIPT_TOKEN_WILDCARD;
    int nPreviousClass = RN_SCRIPT_CLASS_END;
    // Whether the next token must begin an operand; only well-formed expressions compile.
    bool bExpectOperand = true;
    bool bEmpty = true;
    const size_t nStart = m_instructions.size();

    for (;;)
    {
        nextToken(true, RN_SCRIPT_SYNTAX_ERROR);
        const RNScriptTokenRow* pRow = &token();
        // With no parenthesis open here, a closing one can only belong to the caller's construct,
        // so it either is the terminator or is unbalanced.
        if (pRow->nId == RN_SCRIPT_TOKEN_CLOSE && parentheses.empty())
        {
            if (nTerminator != RN_SCRIPT_TOKEN_CLOSE)
                raise(RN_SCRIPT_PER_COUNT_ERROR, __LINE__);
            break;
        }
        if (pRow->nId == nTerminator && pRow->nClass == RN_SCRIPT_CLASS_SEPARATOR)
        {
            if (!parentheses.empty())
                raise(RN_SCRIPT_PER_COUNT_ERROR, __LINE__);
            break;
        }

        // Built before the lookahead below, which overwrites the current word, line and column
        // that the record is made from.
        Instruction record = makeInstruction(*pRow);
        if (pRow->nId == RN_SCRIPT_TOKEN_NAME && pRow->nClass == RN_SCRIPT_CLASS_NAME)
        {
            // A name directly followed by "(" is a call.
            if (nextToken(false, RN_SCRIPT_SYNTAX_ERROR))
            {
                // Hands the token just peeked at back to the next round of the loop.
                m_bPushBack = true;
                if (token().nId == RN_SCRIPT_TOKEN_OPEN && token().nClass == RN_SCRIPT_CLASS_PARENTHESIS)
                {
                    record.nId = RN_SCRIPT_ROW_CALL.nId;
                    record.nOpcode = RN_SCRIPT_ROW_CALL.nOpcode;
                    pRow = &RN_SCRIPT_ROW_CALL;
                }
            }
        }
        else if (pRow->nId == RN_SCRIPT_TOKEN_PLUS || pRow->nId == RN_SCRIPT_TOKEN_MINUS)
        {
            // A sign is unary where an operand is due: in "a - -b" the first minus follows a name
            // and stays binary, the second follows a binary operator and becomes unary.
            if (nPreviousId == RN_SCRIPT_TOKEN_WILDCARD || nPreviousId == RN_SCRIPT_TOKEN_OPEN ||
                nPreviousClass == RN_SCRIPT_CLASS_SEPARATOR || nPreviousClass == RN_SCRIPT_CLASS_PREFIX ||
                nPreviousClass == RN_SCRIPT_CLASS_BINARY || nPreviousClass == RN_SCRIPT_CLASS_ASSIGNMENT)
            {
                pRow = pRow->nId == RN_SCRIPT_TOKEN_PLUS ? &RN_SCRIPT_ROW_UNARY_PLUS
                                                         : &RN_SCRIPT_ROW_UNARY_MINUS;
            }
        }
        else if (pRow->nId == RN_SCRIPT_TOKEN_PRE_INCREMENT || pRow->nId == RN_SCRIPT_TOKEN_PRE_DECREMENT)
        {
            if (nPreviousClass == RN_SCRIPT_CLASS_NAME)
                pRow = pRow->nId == RN_SCRIPT_TOKEN_PRE_INCREMENT ? &RN_SCRIPT_ROW_POST_INCREMENT
                                                                  : &RN_SCRIPT_ROW_POST_DECREMENT;
        }
        // The row may have been exchanged above, so its id, class and opcode are copied again. The
        // operand stays valid, because a name and a call both encode the pool offset of the word.
        record.nId = pRow->nId;
        record.nClass = pRow->nClass;
        record.nOpcode = pRow->nOpcode;
        const RNScriptTokenRow& row = *pRow;

        checkSyntax(row, nPreviousId, nPreviousClass);

        // The order of operands and operators: anything else is refused here rather than
        // compiled into code that would fail, or work on leftovers, when it runs.
        const bool bOpen = row.nId == RN_SCRIPT_TOKEN_OPEN;
        const bool bClose = row.nId == RN_SCRIPT_TOKEN_CLOSE;
        const bool bComma = row.nId == RN_SCRIPT_TOKEN_COMMA && row.nClass == RN_SCRIPT_CLASS_SEPARATOR;
        const bool bPostfix =
            row.nId == RN_SCRIPT_TOKEN_POST_INCREMENT || row.nId == RN_SCRIPT_TOKEN_POST_DECREMENT;
        const bool bPrefix = isPrefixOperator(row.nId);
        // The prefix test keeps an operator whose row has the binary class but which takes no left
        // operand out of the infix group.
        const bool bInfix =
            row.nClass == RN_SCRIPT_CLASS_ASSIGNMENT || (row.nClass == RN_SCRIPT_CLASS_BINARY && !bPrefix);
        if (isOperand(row) || bPrefix)
        {
            // The column comes from the record because the lookahead after a name has already
            // moved the lexer's word column on.
            if (!bExpectOperand)
                raiseAt(RN_SCRIPT_SYNTAX_ERROR, record.nColumn, __LINE__);
            bExpectOperand = bPrefix || row.nId == RN_SCRIPT_TOKEN_CALL;
        }
        else if (bOpen)
        {
            bExpectOperand = true;
        }
        else if (bClose)
        {
            // An operand may be missing only directly after the opening parenthesis: "f()" passes,
            // "f(a,)" does not.
            if (bExpectOperand && nPreviousId != RN_SCRIPT_TOKEN_OPEN)
                raiseAt(RN_SCRIPT_SYNTAX_ERROR, record.nColumn, __LINE__);
            bExpectOperand = false;
        }
        else if (bComma || bInfix || bPostfix)
        {
            if (bExpectOperand || (bComma && parentheses.empty()))
                raiseAt(RN_SCRIPT_SYNTAX_ERROR, record.nColumn, __LINE__);
            bExpectOperand = !bPostfix;
        }
        else
        {
            // Keywords, type names, braces and a ";" that does not end the expression.
            raiseAt(RN_SCRIPT_SYNTAX_ERROR, record.nColumn, __LINE__);
        }
        bEmpty = false;

        // Emit what binds tighter or equally. A prefix operator still waits for its operand,
        // so it emits nothing: '- -a' and '!!a' nest like '! -a'.
        size_t nEmitted = 0;
        if (!bPrefix)
        {
            // Equal ids are emitted too, so "a - b - c" becomes a b - c -, grouping from the left.
            // An open parenthesis stops the loop and shields the operators outside it.
            while (!pending.empty() && pending.back().nId != RN_SCRIPT_TOKEN_OPEN &&
                   row.nId >= pending.back().nId)
            {
                addInstruction(pending.back());
                pending.pop_back();
                ++nEmitted;
            }
        }

        if (bClose)
        {
            // Removes the opening parenthesis, which is never emitted. It is on top only if the
            // closing id is no lower than the ids of all that waited above it.
            pending.pop_back();
            const bool bCall = parentheses.back();
            parentheses.pop_back();
            // Together with the one at each comma this gives one opcode 11 per argument: none for
            // "f()", one for "f(a)", two for "f(a, b)".
            if (bCall && nEmitted > 0)
                emitOp(11);
        }
        else if (bComma)
        {
            emitOp(11);
        }
        else if (bOpen)
        {
            parentheses.push_back(nPreviousId == RN_SCRIPT_TOKEN_CALL);
            emitOp(10);
            pending.push_back(record);
        }
        else
        {
            pending.push_back(record);
        }
        nPreviousId = row.nId;
        nPreviousClass = row.nClass;
    }

    // Catches an operator left without its right operand, as in "a +", but lets an empty
    // expression through.
    if (bExpectOperand && !bEmpty)
        raise(RN_SCRIPT_SYNTAX_ERROR, __LINE__);
    // No parenthesis can be left here, since both exits of the loop require that none is open.
    while (!pending.empty())
    {
        addInstruction(pending.back());
        pending.pop_back();
    }
    return m_instructions.size() - nStart;
}
