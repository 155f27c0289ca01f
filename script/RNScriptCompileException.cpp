// ERNScriptCompileException: message, code names, and the source name, line and column it carries.
#include "RNScriptCompileException.h"

#include "RNScriptErrorName.h"

namespace
{
// Turns a compile error into text: this table pairs codes with names, and GetMessage joins the
// class name, the script's name, its line and position, and the name found here. The constructor
// stores the values once and the getters only read them. Each name is its constant without
// RN_SCRIPT_, except the last, which also drops COMPILE_.
const RNScriptErrorName s_names[] = {
    {RN_SCRIPT_SYNTAX_ERROR, "SYNTAX_ERROR"},
    {RN_SCRIPT_NOT_VARIABLE_ERROR, "NOT_VARIABLE_ERROR"},
    {RN_SCRIPT_NOT_FUNCTION_NAME_ERROR, "NOT_FUNCTION_NAME_ERROR"},
    {RN_SCRIPT_NOT_START_PER_ERROR, "NOT_START_PER_ERROR"},
    {RN_SCRIPT_NOT_END_PER_ERROR, "NOT_END_PER_ERROR"},
    {RN_SCRIPT_NOT_START_BLOCK_ERROR, "NOT_START_BLOCK_ERROR"},
    {RN_SCRIPT_NOT_END_BLOCK_ERROR, "NOT_END_BLOCK_ERROR"},
    {RN_SCRIPT_NOT_PARAM_NAME_ERROR, "NOT_PARAM_NAME_ERROR"},
    {RN_SCRIPT_DOUBLE_NAME_ERROR, "DOUBLE_NAME_ERROR"},
    {RN_SCRIPT_NOT_CONMA_ERROR, "NOT_CONMA_ERROR"},
    {RN_SCRIPT_NOT_DEFAULT_VALUE_ERROR, "NOT_DEFAULT_VALUE_ERROR"},
    {RN_SCRIPT_NOT_VARIABLE_NAME_ERROR, "NOT_VARIABLE_NAME_ERROR"},
    {RN_SCRIPT_NOT_SEMICOLON_ERROR, "NOT_SEMICOLON_ERROR"},
    {RN_SCRIPT_NOT_DOUBLE_QUOTATION_ERROR, "NOT_DOUBLE_QUOTATION_ERROR"},
    {RN_SCRIPT_DOUBLE_ELSE_ERROR, "DOUBLE_ELSE_ERROR"},
    {RN_SCRIPT_BAD_BREAK_ERROR, "BAD_BREAK_ERROR"},
    {RN_SCRIPT_NOT_RETURN_ERROR, "NOT_RETURN_ERROR"},
    {RN_SCRIPT_NOT_RETURN_VALUE_ERROR, "NOT_RETURN_VALUE_ERROR"},
    {RN_SCRIPT_PER_COUNT_ERROR, "PER_COUNT_ERROR"},
    {RN_SCRIPT_ASSIGNMENT_OPERATOR_ERROR, "ASSIGNMENT_OPERATOR_ERROR"},
    {RN_SCRIPT_BAD_EOF_ERROR, "BAD_EOF_ERROR"},
    {RN_SCRIPT_COMPILE_UNEXPECTED_ERROR, "UNEXPECTED_ERROR"},
};

// Formats the number in a string of its own, then appends label and number, so the text already in
// str stays in front.
void appendSigned(CRNString& str, const char* szLabel, RN_LONG nValue)
{
    CRNString strNumber;
    strNumber.FormatInt(nValue);
    str.AppendText(szLabel);
    str.Append(strNumber);
}
} // namespace

ERNScriptCompileException::ERNScriptCompileException(const char* szModuleName, const char* szFileName,
                                                     int nLine, const char* szScriptName, RN_LONG nScriptLine,
                                                     RN_LONG nPosition, RN_LONG nErrorCode)
    : ERNException(szModuleName, szFileName, nLine), m_nScriptLine(nScriptLine), m_nPosition(nPosition),
      m_nErrorCode(nErrorCode)
{
    m_strScriptName.AssignText(szScriptName);
    // Comes after every field is set, so that a trace record built from the message shows the
    // final values.
    logCreated();
}

CRNString ERNScriptCompileException::GetClassName() const
{
    return CRNString("ERNScriptCompileException");
}

CRNString ERNScriptCompileException::GetMessage() const
{
    CRNString str = GetClassName();
    str.AppendText(": Script name=");
    str.Append(m_strScriptName);
    appendSigned(str, ": Line=", m_nScriptLine);
    // "Postion" is the message's own spelling.
    appendSigned(str, ": Postion=", m_nPosition);
    RNAppendScriptError(str, GetErrorName(m_nErrorCode), m_nErrorCode);
    return str;
}

// The reference is to a member, so it must not be used after the exception is destroyed.
const CRNString& ERNScriptCompileException::GetScriptName() const
{
    return m_strScriptName;
}

RN_LONG ERNScriptCompileException::GetScriptLine() const
{
    return m_nScriptLine;
}

RN_LONG ERNScriptCompileException::GetPosition() const
{
    return m_nPosition;
}

RN_LONG ERNScriptCompileException::GetErrorCode() const
{
    return m_nErrorCode;
}

const char* ERNScriptCompileException::GetErrorName(RN_LONG nErrorCode)
{
    // The row count comes from the array itself, so a new code needs only a new row in the table
    // to be found.
    return RNFindScriptErrorName(s_names, sizeof(s_names) / sizeof(s_names[0]), nErrorCode);
}
