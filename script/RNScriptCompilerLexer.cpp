// The reader of CRNScriptCompiler: bytes, lines and columns, words, tokens and literal classes.
#include "RNScriptCompiler.h"

#include "RNScriptCompileException.h"
#include "RNScriptException.h"
#include "RNStream.h"

// Turns the bytes of the source stream into classified tokens, one at a time. readChar shows the
// current byte without consuming it, readWord gathers bytes into m_strWord, and lookupToken sets
// the matching row, so the word, row, line and column describe the latest token until the next
// read. nextToken sits on top, dropping comments and replaying one token when m_bPushBack is set.
// Errors leave as exceptions that carry the position.
void CRNScriptCompiler::reset()
{
    m_nFill = 0;
    m_nPosition = 0;
    m_nBufferBase = 0;
    m_bEnd = false;
    // No byte has offset -1, so the very first byte counts as new in readChar.
    m_nLastLooked = -1;
    m_cLastLooked = 0;
    m_nLine = 1;
    m_nColumn = 0;
    m_nWordColumn = 0;
    m_strWord.clear();
    m_cLastTaken = 0;
    m_pRow = &RN_SCRIPT_ROW_NAME;
    m_bPushBack = false;
}

// Reads the stream directly, past m_abBuffer, so it has to run before the first readChar. A short
// read or any other start rewinds to offset 0.
void CRNScriptCompiler::skipBOM()
{
    RN_BYTE abMark[3] = {0, 0, 0};
    RN_SIZE_T nRead = m_pStream->Read(abMark, 3);
    if (nRead == 3 && abMark[0] == 0xEF && abMark[1] == 0xBB && abMark[2] == 0xBF)
        return;
    m_pStream->Seek(0);
}

// Only looks: the position moves in appendChar or in the skipping loops, and a loop that does
// neither would see the same byte for ever.
bool CRNScriptCompiler::readChar(RN_BYTE& c)
{
    if (m_nPosition >= m_nFill)
    {
        if (m_bEnd)
            return false;
        // Adds the size of the used-up block before it is replaced, which keeps base plus position
        // an offset that grows across refills.
        m_nBufferBase += m_nFill;
        m_nFill = m_pStream->Read(m_abBuffer, sizeof(m_abBuffer));
        if (m_nFill <= 0)
        {
            m_nFill = 0;
            m_bEnd = true;
        }
        m_nPosition = 0;
        if (m_nFill == 0)
            return false;
    }
    c = m_abBuffer[m_nPosition];
    const int64_t nAt = m_nBufferBase + m_nPosition;
    // The same byte is often looked at twice, once ending a word and once starting the next, and
    // must be counted in line and column only once.
    if (nAt != m_nLastLooked)
    {
        // A line ends at a carriage return, or at a line feed that does not follow one.
        if (c == '\r' || (c == '\n' && m_cLastLooked != '\r'))
        {
            ++m_nLine;
            m_nColumn = 0;
        }
        else
        {
            ++m_nColumn;
        }
        m_nLastLooked = nAt;
        m_cLastLooked = c;
    }
    return true;
}

void CRNScriptCompiler::appendChar(RN_BYTE c)
{
    m_strWord.push_back(static_cast<char>(c));
    m_cLastTaken = c;
    ++m_nPosition;
}

bool CRNScriptCompiler::skipSpace()
{
    RN_BYTE c;
    while (readChar(c))
    {
        if (!RNScriptIsSpace(c))
            return true;
        ++m_nPosition;
    }
    return false;
}

void CRNScriptCompiler::skipLine()
{
    RN_BYTE c;
    while (readChar(c) && c != '\r' && c != '\n')
        ++m_nPosition;
}

void CRNScriptCompiler::readOperatorPair(RN_BYTE cFirst)
{
    RN_BYTE c;
    if (readChar(c) && RNScriptIsOperatorPair(cFirst, c))
        appendChar(c);
}

bool CRNScriptCompiler::readWord()
{
    if (!skipSpace())
        return false;
    m_strWord.clear();
    m_cLastTaken = 0;
    // skipSpace has just looked at the first byte of the word, so the current column is where the
    // word begins.
    m_nWordColumn = m_nColumn;
    bool bInLiteral = false;
    bool bClosed = false;
    RN_BYTE c;
    while (readChar(c))
    {
        if (c == '"')
        {
            if (bInLiteral)
            {
                // A quote after a backslash stays inside the literal, with the backslash.
                const bool bEscaped = m_cLastTaken == '\\';
                appendChar(c);
                if (bEscaped)
                    continue;
                bClosed = true;
                break;
            }
            // A quote ends a word in progress and stays unread, so it opens a literal on the next
            // call.
            if (!m_strWord.empty())
                break;
            appendChar(c);
            bInLiteral = true;
            continue;
        }
        if (bInLiteral)
        {
            if (c == '\r' || c == '\n')
                break;
            appendChar(c);
            continue;
        }
        if (RNScriptIsSpace(c))
            break;
        if (RNScriptIsOperatorChar(c))
        {
            // An operator character forms a token by itself or with one partner; after other text
            // it stays unread, so "x+1" gives x, + and 1.
            if (m_strWord.empty())
            {
                appendChar(c);
                readOperatorPair(c);
            }
            break;
        }
        appendChar(c);
    }
    if (bInLiteral && !bClosed)
        raise(RN_SCRIPT_NOT_DOUBLE_QUOTATION_ERROR, __LINE__);
    if (m_strWord.empty())
        return false;
    lookupToken();
    return true;
}

void CRNScriptCompiler::lookupToken()
{
    // A literal still has its quotes here, which keeps the text "if" in quotes from matching a
    // keyword.
    const std::map<std::string, const RNScriptTokenRow*>& keywords = RNScriptKeywordMap();
    std::map<std::string, const RNScriptTokenRow*>::const_iterator found = keywords.find(m_strWord);
    m_pRow = found != keywords.end() ? found->second : classifyLiteral();
}

const RNScriptTokenRow* CRNScriptCompiler::classifyLiteral()
{
    const std::string& w = m_strWord;
    if (w.size() >= 2 && w[0] == '"')
    {
        // w refers to m_strWord and changes with this assignment, so it must not be used as the
        // old word afterwards.
        m_strWord = w.substr(1, w.size() - 2);
        return &RN_SCRIPT_ROW_STRING;
    }
    if (w.size() >= 3 && w[0] == '0' && w[1] == 'x')
    {
        bool bHex = true;
        for (size_t i = 2; i < w.size() && bHex; ++i)
            bHex = RNScriptIsHexDigit(static_cast<RN_BYTE>(w[i]));
        if (bHex)
            return &RN_SCRIPT_ROW_HEX;
    }
    // Digits alone are decimal and one dot makes a real: "12" and "1.5" are numbers, while
    // "1.2.3", "a.b" and a bare "0x" are names.
    int nDots = 0;
    for (char c : w)
    {
        if (c == '.')
            ++nDots;
        else if (!RNScriptIsDecimalDigit(static_cast<RN_BYTE>(c)))
            return &RN_SCRIPT_ROW_NAME;
    }
    if (nDots == 0)
        return &RN_SCRIPT_ROW_DECIMAL;
    return nDots == 1 ? &RN_SCRIPT_ROW_REAL : &RN_SCRIPT_ROW_NAME;
}

// A pushed-back token is still the current one, so clearing the flag is enough to deliver it
// again. Returns false only at the end of input when bMustExist is false.
bool CRNScriptCompiler::nextToken(bool bMustExist, RN_LONG nError)
{
    if (m_bPushBack)
    {
        m_bPushBack = false;
        return true;
    }
    for (;;)
    {
        if (!readWord())
        {
            if (bMustExist)
                raise(nError, __LINE__);
            return false;
        }
        if (token().nId != RN_SCRIPT_TOKEN_COMMENT || token().nClass != RN_SCRIPT_CLASS_KEYWORD)
            return true;
        skipLine();
    }
}

// A match of either id or class is enough; the wildcard id and the END class switch their own test
// off.
bool CRNScriptCompiler::expectToken(int nClass, int nId, RN_LONG nError, bool bMustExist)
{
    if (!nextToken(bMustExist, nError))
        return false;
    if (nId != RN_SCRIPT_TOKEN_WILDCARD && token().nId == nId)
        return true;
    if (nClass != RN_SCRIPT_CLASS_END && token().nClass == nClass)
        return true;
    // raise always throws, so no return value is needed after it.
    raise(nError, __LINE__);
}

// nLine is the line in the C++ source, while the script's line is taken from m_nLine. The
// exception is thrown as a pointer, so a handler must catch a pointer.
void CRNScriptCompiler::raiseAt(RN_LONG nError, RN_LONG nColumn, int nLine) const
{
    throw new ERNScriptCompileException(RN_MODULE_SCRIPT, "RNScriptCompiler", nLine, m_strSourceName.c_str(),
                                        m_nLine, nColumn, nError);
}

void CRNScriptCompiler::raise(RN_LONG nError, int nLine) const
{
    throw new ERNScriptCompileException(RN_MODULE_SCRIPT, "RNScriptCompiler", nLine, m_strSourceName.c_str(),
                                        m_nLine, m_nWordColumn, nError);
}
