// ERNScriptCompileException, the error of compiling a script source, and its codes.
#pragma once

#include "RNException.h"
#include "RNTypes.h"

// Codes of ERNScriptCompileException.
enum : RN_LONG
{
    RN_SCRIPT_SYNTAX_ERROR = 1001,
    RN_SCRIPT_NOT_VARIABLE_ERROR = 1002,
    RN_SCRIPT_NOT_FUNCTION_NAME_ERROR = 1003,
    RN_SCRIPT_NOT_START_PER_ERROR = 1004,
    RN_SCRIPT_NOT_END_PER_ERROR = 1005,
    RN_SCRIPT_NOT_START_BLOCK_ERROR = 1006,
    RN_SCRIPT_NOT_END_BLOCK_ERROR = 1007,
    RN_SCRIPT_NOT_PARAM_NAME_ERROR = 1008,
    // Covers parameters and variables alike, since both share one set of names per function.
    RN_SCRIPT_DOUBLE_NAME_ERROR = 1009,
    RN_SCRIPT_NOT_CONMA_ERROR = 1010,
    RN_SCRIPT_NOT_DEFAULT_VALUE_ERROR = 1011,
    RN_SCRIPT_NOT_VARIABLE_NAME_ERROR = 1012,
    RN_SCRIPT_NOT_SEMICOLON_ERROR = 1013,
    RN_SCRIPT_NOT_DOUBLE_QUOTATION_ERROR = 1014,
    // Raised for any else after the plain else of a chain, an else if too.
    RN_SCRIPT_DOUBLE_ELSE_ERROR = 1015,
    RN_SCRIPT_BAD_BREAK_ERROR = 1016,
    // The function has a return type but its last instruction is not a return with a value.
    RN_SCRIPT_NOT_RETURN_ERROR = 1017,
    // A return in such a function has nothing before its semicolon.
    RN_SCRIPT_NOT_RETURN_VALUE_ERROR = 1018,
    RN_SCRIPT_PER_COUNT_ERROR = 1100,
    RN_SCRIPT_ASSIGNMENT_OPERATOR_ERROR = 1500,
    RN_SCRIPT_BAD_EOF_ERROR = 1501,
    RN_SCRIPT_COMPILE_UNEXPECTED_ERROR = 9999,
};

// Carries two positions: the base keeps the C++ file and line that raised the error, this class
// the place in the script.
class ERNScriptCompileException : public ERNException
{
public:
    // Always writes its trace record.
    ERNScriptCompileException(const char* szModuleName, const char* szFileName, int nLine,
                              const char* szScriptName, RN_LONG nScriptLine, RN_LONG nPosition,
                              RN_LONG nErrorCode);

    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual const CRNString& GetScriptName() const;
    virtual RN_LONG GetScriptLine() const;
    virtual RN_LONG GetPosition() const;
    virtual RN_LONG GetErrorCode() const;

    // The name of a code, empty for a code that has none.
    static const char* GetErrorName(RN_LONG nErrorCode);

private:
    CRNString m_strScriptName;
    RN_LONG m_nScriptLine;
    // For errors of the compiler this is a column within the script line, not an offset into the
    // source.
    RN_LONG m_nPosition;
    RN_LONG m_nErrorCode;
};
