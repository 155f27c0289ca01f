// ERNScriptException: message, code names and the script name and line it carries.
#include "RNScriptException.h"

#include "RNScriptErrorName.h"

namespace
{
// Carries a script failure as a numeric code together with the script's name and line, and turns
// them into readable text on demand. This table gives the codes their names; GetErrorName searches
// it and GetMessage joins the result with the position. A code without an entry still shows its
// number, with an empty name before it.
const RNScriptErrorName s_names[] = {
    {RN_SCRIPT_NOT_SCRIPT_CODE, "NOT_SCRIPT_CODE"},
    {RN_SCRIPT_UNSUPPORTED_VERSION, "UNSUPPORTED_VERSION"},
    {RN_SCRIPT_INVALID_SIZE, "INVALID_SIZE"},
    {RN_SCRIPT_INVALID_POINTER, "INVALID_POINTER"},
    {RN_SCRIPT_NO_CODE, "NO_CODE"},
    {RN_SCRIPT_PARAMS_COUNT_ERROR, "PARAMS_COUNT_ERROR"},
    {RN_SCRIPT_PARAMS_STACK_ERROR, "PARAMS_STACK_ERROR"},
    {RN_SCRIPT_STACK_ERROR, "STACK_ERROR"},
    {RN_SCRIPT_NO_VARIABLE_ERROR, "NO_VARIABLE_ERROR"},
    {RN_SCRIPT_NO_FUNCTION_ERROR, "NO_FUNCTION_ERROR"},
    {RN_SCRIPT_NULL_OBJECT_ERROR, "NULL_OBJECT_ERROR"},
    {RN_SCRIPT_CALL_DEPTH_ERROR, "CALL_DEPTH_ERROR"},
    {RN_SCRIPT_UNEXPECTED_ERROR, "UNEXPECTED_ERROR"},
};
} // namespace

ERNScriptException::ERNScriptException(const char* szModuleName, const char* szFileName, int nLine,
                                       RN_LONG nErrorCode, const char* szScriptName, RN_ULONG nScriptLine,
                                       bool bLog)
    : ERNException(szModuleName, szFileName, nLine), m_nScriptLine(nScriptLine), m_nErrorCode(nErrorCode)
{
    m_strScriptName.AssignText(szScriptName);
    // Comes last so that the object is complete when the record is made. Virtual calls made during
    // this constructor reach this class's versions, even for a derived object.
    if (bLog)
        logCreated();
}

CRNString ERNScriptException::GetClassName() const
{
    return CRNString("ERNScriptException");
}

CRNString ERNScriptException::GetMessage() const
{
    CRNString str = GetClassName();
    CRNString strNumber;
    str.AppendText(": Script name=");
    str.Append(m_strScriptName);
    str.AppendText(": Script line=");
    strNumber.FormatUInt(m_nScriptLine);
    str.Append(strNumber);
    RNAppendScriptError(str, GetErrorName(m_nErrorCode), m_nErrorCode);
    return str;
}

// The reference is valid only as long as the exception exists and reflects a later SetScriptName.
const CRNString& ERNScriptException::GetScriptName() const
{
    return m_strScriptName;
}

void ERNScriptException::SetScriptName(const char* szScriptName)
{
    m_strScriptName.AssignText(szScriptName);
}

RN_ULONG ERNScriptException::GetScriptLine() const
{
    return m_nScriptLine;
}

void ERNScriptException::SetScriptLine(RN_ULONG nScriptLine)
{
    m_nScriptLine = nScriptLine;
}

RN_LONG ERNScriptException::GetErrorCode() const
{
    return m_nErrorCode;
}

const char* ERNScriptException::GetErrorName(RN_LONG nErrorCode)
{
    // The count is derived from the array, so a new entry is found without further change.
    return RNFindScriptErrorName(s_names, sizeof(s_names) / sizeof(s_names[0]), nErrorCode);
}
