// ERNScriptException, the error of loading and running a compiled script, and its codes.
#pragma once

#include "RNException.h"
#include "RNTypes.h"

// Module id of the script engine in its exceptions and trace records.
#define RN_MODULE_SCRIPT "RNScript"

// Codes of ERNScriptException.
enum : RN_LONG
{
    RN_SCRIPT_NOT_SCRIPT_CODE = 1000,
    RN_SCRIPT_UNSUPPORTED_VERSION = 1001,
    RN_SCRIPT_INVALID_SIZE = 1002,
    RN_SCRIPT_INVALID_POINTER = 1003,
    RN_SCRIPT_NO_CODE = 3000,
    RN_SCRIPT_PARAMS_COUNT_ERROR = 3001,
    RN_SCRIPT_PARAMS_STACK_ERROR = 3002,
    RN_SCRIPT_STACK_ERROR = 3003,
    RN_SCRIPT_NO_VARIABLE_ERROR = 3004,
    RN_SCRIPT_NO_FUNCTION_ERROR = 3005,
    RN_SCRIPT_NULL_OBJECT_ERROR = 3006,
    // Script calls nested deeper than the machine allows.
    RN_SCRIPT_CALL_DEPTH_ERROR = 3007,
    RN_SCRIPT_UNEXPECTED_ERROR = 9999,
};

class ERNScriptException : public ERNException
{
public:
    // A null script name gives an empty one; the trace record is written only when bLog is true.
    ERNScriptException(const char* szModuleName, const char* szFileName, int nLine, RN_LONG nErrorCode,
                       const char* szScriptName, RN_ULONG nScriptLine, bool bLog);

    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual const CRNString& GetScriptName() const;
    virtual void SetScriptName(const char* szScriptName);
    virtual RN_ULONG GetScriptLine() const;
    virtual void SetScriptLine(RN_ULONG nScriptLine);
    virtual RN_LONG GetErrorCode() const;

    // The name of a code, empty for a code that has none.
    static const char* GetErrorName(RN_LONG nErrorCode);

private:
    CRNString m_strScriptName;
    RN_ULONG m_nScriptLine;
    RN_LONG m_nErrorCode;
};
