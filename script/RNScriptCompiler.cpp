// CRNScriptCompiler: sources, functions, parameters and statements.
#include "RNScriptCompiler.h"

#include "RNScriptCollection.h"
#include "RNScriptCompileException.h"
#include "RNScriptException.h"
#include "RNStream.h"

// Compiles a source in one pass, function by function: the compile methods read tokens, emit
// instructions at once and call each other for nested blocks. A jump to code not yet emitted gets
// target 0 and is patched when m_nCodeSize has reached its target. The current token, word, line
// and column are shared members that the next read replaces, so values needed later are copied
// first. Errors are raised as exceptions and unwind to Compile, which clears the function's state
// and passes them on.
CRNScriptCompiler::CRNScriptCompiler() : m_pStream(nullptr), m_pTarget(nullptr)
{
    // Called from a constructor, this runs this class's initTables even when a derived class
    // overrides it.
    initTables();
    reset();
    clearFunction();
}

CRNScriptCompiler::~CRNScriptCompiler() {}

void CRNScriptCompiler::initTables()
{
    // The keyword map and the character sets are built once for the whole program.
    RNScriptKeywordMap();
}

void CRNScriptCompiler::Compile(const char* szSourceName, IRNStream* pSource, CRNScriptCollection* pTarget)
{
    m_strSourceName = szSourceName != nullptr ? szSourceName : "";
    m_pStream = pSource;
    m_pTarget = pTarget;
    reset();
    if (pSource == nullptr || pTarget == nullptr)
        throw new ERNInvalidParamException(RN_MODULE_SCRIPT, "RNScriptCompiler", __LINE__);
    bool bOpened = false;
    if (!pSource->IsOpen())
    {
        pSource->Open(RN_OPEN_MODE_READ);
        bOpened = true;
    }
    try
    {
        skipBOM();
        while (compileFunction())
        {
        }
    }
    catch (...)
    {
        // A stream opened here is closed on the way out too; the compile error is what
        // the caller learns, not a failing close.
        clearFunction();
        if (bOpened)
        {
            try
            {
                pSource->Close();
            }
            catch (ERNException* pCloseError)
            {
                // Exceptions are thrown as pointers, so one that is dropped must be destroyed
                // here.
                pCloseError->Destroy();
            }
            catch (...)
            {
            }
        }
        throw;
    }
    clearFunction();
    // After a successful compile a failing close does reach the caller, unlike on the error path
    // above.
    if (bOpened)
        pSource->Close();
}

void CRNScriptCompiler::clearFunction()
{
    m_nReturnType = 0;
    m_strFunctionName.clear();
    m_nSourceNameOffset = 0;
    m_parameters.clear();
    m_declared.clear();
    m_instructions.clear();
    m_nCodeSize = 0;
    m_pool.clear();
    m_poolTexts.clear();
    m_nPoolSize = 0;
    m_nLineTableSize = 4;
    m_nLastLine = 0;
    m_loops.clear();
}

void CRNScriptCompiler::declareName(const std::string& strName)
{
    // The set is emptied only by clearFunction, so names are unique in the whole function: a
    // variable in an inner block cannot reuse the name of a parameter or of a variable in a closed
    // block.
    if (!m_declared.emplace(strName, true).second)
        raise(RN_SCRIPT_DOUBLE_NAME_ERROR, __LINE__);
}

bool CRNScriptCompiler::compileFunction()
{
    clearFunction();
    // The one place where the source may end without an error; false then stops the loop in
    // Compile.
    if (!nextToken(false, RN_SCRIPT_NOT_VARIABLE_ERROR))
        return false;
    const bool bVoid = token().nClass == RN_SCRIPT_CLASS_KEYWORD && token().nId == RN_SCRIPT_TOKEN_VOID;
    if (!bVoid && token().nClass != RN_SCRIPT_CLASS_TYPE)
        raise(RN_SCRIPT_NOT_VARIABLE_ERROR, __LINE__);
    // 0 stands for void, and compileReturn and the check at the end of the body rely on it.
    m_nReturnType = bVoid ? 0 : static_cast<RN_BYTE>(token().nId);

    expectToken(RN_SCRIPT_CLASS_NAME, RN_SCRIPT_TOKEN_WILDCARD, RN_SCRIPT_NOT_FUNCTION_NAME_ERROR, true);
    m_strFunctionName = m_strWord;
    addString(m_strFunctionName);
    m_nSourceNameOffset = addString(m_strSourceName);

    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_OPEN, RN_SCRIPT_NOT_START_PER_ERROR, true);
    compileParameter();
    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_BLOCK_START, RN_SCRIPT_NOT_START_BLOCK_ERROR, true);
    compileStatements();
    // A void body gets a closing return even after an explicit one. Otherwise the very last
    // instruction must be opcode 14: a body ending in an if and else that both return is refused,
    // because compileIf puts a jump after each block.
    if (m_nReturnType == 0)
        emitOp(15);
    else if (m_instructions.empty() || m_instructions.back().nOpcode != 14)
        raise(RN_SCRIPT_NOT_RETURN_ERROR, __LINE__);

    // Looked up only once the whole body has compiled, so an error leaves an earlier script of
    // this name as it was. A repeated name loads its image into the same script object.
    CRNScript* pScript = m_pTarget->Find(m_strFunctionName.c_str());
    if (pScript == nullptr)
        pScript = m_pTarget->AddNew(m_strFunctionName.c_str());
    writeImage(pScript);
    clearFunction();
    return true;
}

void CRNScriptCompiler::compileParameter()
{
    nextToken(true, RN_SCRIPT_NOT_END_PER_ERROR);
    if (token().nId == RN_SCRIPT_TOKEN_CLOSE)
        return;
    for (;;)
    {
        if (token().nClass != RN_SCRIPT_CLASS_TYPE)
            raise(RN_SCRIPT_NOT_VARIABLE_ERROR, __LINE__);
        const RN_BYTE nKind = static_cast<RN_BYTE>(token().nId);
        expectToken(RN_SCRIPT_CLASS_NAME, RN_SCRIPT_TOKEN_NAME, RN_SCRIPT_NOT_PARAM_NAME_ERROR, true);
        declareName(m_strWord);
        m_parameters.push_back(Parameter{nKind, m_strWord, addString(m_strWord)});
        nextToken(true, RN_SCRIPT_NOT_END_PER_ERROR);
        if (token().nId == RN_SCRIPT_TOKEN_CLOSE)
            return;
        // A type right after a parameter name means that the comma is missing, which has its own
        // code.
        if (token().nClass == RN_SCRIPT_CLASS_TYPE)
            raise(RN_SCRIPT_NOT_CONMA_ERROR, __LINE__);
        if (token().nId != RN_SCRIPT_TOKEN_COMMA)
            raise(RN_SCRIPT_NOT_END_PER_ERROR, __LINE__);
        // A ")" after the comma is not accepted: it fails the type test at the top of the loop.
        nextToken(true, RN_SCRIPT_NOT_VARIABLE_ERROR);
    }
}

void CRNScriptCompiler::compileStatements()
{
    for (;;)
    {
        nextToken(true, RN_SCRIPT_NOT_END_BLOCK_ERROR);
        const RNScriptTokenRow& row = token();
        if (row.nClass == RN_SCRIPT_CLASS_TYPE)
        {
            compileDeclaration();
            continue;
        }
        // Ids count only for keywords and braces; other tokens become -1 and start an expression,
        // whatever their id.
        switch (row.nClass == RN_SCRIPT_CLASS_KEYWORD || row.nClass == RN_SCRIPT_CLASS_BRACE ? row.nId : -1)
        {
            case RN_SCRIPT_TOKEN_BLOCK_END:
                return;
            case RN_SCRIPT_TOKEN_BLOCK_START:
                compileStatements();
                break;
            case RN_SCRIPT_TOKEN_IF:
                compileIf();
                break;
            case RN_SCRIPT_TOKEN_FOR:
                compileFor();
                break;
            case RN_SCRIPT_TOKEN_BREAK:
                compileBreak();
                break;
            case RN_SCRIPT_TOKEN_RETURN:
                compileReturn();
                break;
            default:
                // The token just read is the first of the expression, so it is handed back for
                // compileExpression to read again.
                m_bPushBack = true;
                compileExpression(RN_SCRIPT_TOKEN_SEMICOLON);
                break;
        }
    }
}

void CRNScriptCompiler::compileDeclaration()
{
    const RN_BYTE nKind = static_cast<RN_BYTE>(token().nId);
    expectToken(RN_SCRIPT_CLASS_NAME, RN_SCRIPT_TOKEN_NAME, RN_SCRIPT_NOT_VARIABLE_NAME_ERROR, true);
    // Copied because reading the semicolon replaces m_strWord.
    const std::string strName = m_strWord;
    declareName(strName);
    const RN_LONG nLine = m_nLine;
    const RN_LONG nColumn = m_nWordColumn;
    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_SEMICOLON, RN_SCRIPT_NOT_SEMICOLON_ERROR, true);
    const RN_LONG nCurrentLine = m_nLine;
    const RN_LONG nCurrentColumn = m_nWordColumn;
    // The declaration is recorded on the line of its name.
    m_nLine = nLine;
    m_nWordColumn = nColumn;
    emitDeclare(addString(strName), nKind);
    m_nLine = nCurrentLine;
    m_nWordColumn = nCurrentColumn;
}

void CRNScriptCompiler::compileCondBlock(std::vector<size_t>& endJumps)
{
    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_OPEN, RN_SCRIPT_NOT_START_PER_ERROR, true);
    // An empty condition would leave the jump without a value to test.
    if (compileExpression(RN_SCRIPT_TOKEN_CLOSE) == 0)
        raise(RN_SCRIPT_SYNTAX_ERROR, __LINE__);
    const size_t nFalseJump = emitJump(3, 0);
    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_BLOCK_START, RN_SCRIPT_NOT_START_BLOCK_ERROR, true);
    compileStatements();
    // Must be emitted before the false jump is patched. That jump then lands behind this one, on
    // the next branch; landing on it would skip the rest of the chain.
    endJumps.push_back(emitJump(2, 0));
    patchJump(nFalseJump, m_nCodeSize);
}

void CRNScriptCompiler::compileIf()
{
    std::vector<size_t> endJumps;
    compileCondBlock(endJumps);
    bool bPlainElse = false;
    for (;;)
    {
        nextToken(true, RN_SCRIPT_NOT_END_BLOCK_ERROR);
        if (token().nClass != RN_SCRIPT_CLASS_KEYWORD || token().nId != RN_SCRIPT_TOKEN_ELSE)
        {
            // The token after the chain belongs to the next statement or closes the outer block,
            // so it is handed back.
            m_bPushBack = true;
            break;
        }
        // Nothing may follow the plain else of a chain: a branch after it could never run.
        if (bPlainElse)
            raise(RN_SCRIPT_DOUBLE_ELSE_ERROR, __LINE__);
        nextToken(true, RN_SCRIPT_SYNTAX_ERROR);
        if (token().nClass == RN_SCRIPT_CLASS_KEYWORD && token().nId == RN_SCRIPT_TOKEN_IF)
        {
            compileCondBlock(endJumps);
        }
        else if (token().nId == RN_SCRIPT_TOKEN_BLOCK_START && token().nClass == RN_SCRIPT_CLASS_BRACE)
        {
            compileStatements();
            endJumps.push_back(emitJump(2, 0));
            bPlainElse = true;
        }
        else
        {
            raise(RN_SCRIPT_SYNTAX_ERROR, __LINE__);
        }
    }
    // An if, else if and else leave three jumps here, all patched to the first instruction after
    // the chain.
    for (size_t nJump : endJumps)
        patchJump(nJump, m_nCodeSize);
}

void CRNScriptCompiler::compileFor()
{
    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_OPEN, RN_SCRIPT_NOT_START_PER_ERROR, true);
    compileExpression(RN_SCRIPT_TOKEN_SEMICOLON);
    const RN_SIZE_T nCondition = m_nCodeSize;
    const bool bCondition = compileExpression(RN_SCRIPT_TOKEN_SEMICOLON) != 0;
    size_t nExitJump = 0;
    size_t nBodyJump = 0;
    // The step is read before the body, so its code comes first. With a condition the order is:
    // condition, exit jump if false, jump to body, step, jump to condition, body, jump to step.
    if (bCondition)
    {
        nExitJump = emitJump(3, 0);
        nBodyJump = emitJump(2, 0);
    }
    const RN_SIZE_T nStep = m_nCodeSize;
    compileExpression(RN_SCRIPT_TOKEN_CLOSE);
    if (bCondition)
    {
        emitJump(2, nCondition);
        patchJump(nBodyJump, m_nCodeSize);
    }
    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_BLOCK_START, RN_SCRIPT_NOT_START_BLOCK_ERROR, true);
    // Pushed before the body so that a break inside finds this loop at the back; an inner loop
    // pops its own entry before this one continues.
    m_loops.push_back(Loop());
    compileStatements();
    emitJump(2, nStep);
    // Without a condition there is no exit jump, and the loop is left by a break or a return.
    if (bCondition)
        patchJump(nExitJump, m_nCodeSize);
    for (size_t nBreak : m_loops.back().breaks)
        patchJump(nBreak, m_nCodeSize);
    m_loops.pop_back();
}

void CRNScriptCompiler::compileBreak()
{
    if (m_loops.empty())
        raise(RN_SCRIPT_BAD_BREAK_ERROR, __LINE__);
    expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_SEMICOLON, RN_SCRIPT_SYNTAX_ERROR, true);
    // The loop's end is not known yet, so the jump's index is kept for compileFor to patch.
    m_loops.back().breaks.push_back(emitJump(2, 0));
}

void CRNScriptCompiler::compileReturn()
{
    if (m_nReturnType == 0)
    {
        // In a void function only the semicolon may follow, so a return with a value is a syntax
        // error.
        expectToken(RN_SCRIPT_CLASS_END, RN_SCRIPT_TOKEN_SEMICOLON, RN_SCRIPT_SYNTAX_ERROR, true);
        emitOp(15);
        return;
    }
    // Zero instructions means that the semicolon came at once, leaving opcode 14 no value to
    // return.
    if (compileExpression(RN_SCRIPT_TOKEN_SEMICOLON) == 0)
        raise(RN_SCRIPT_NOT_RETURN_VALUE_ERROR, __LINE__);
    emitOp(14);
}
