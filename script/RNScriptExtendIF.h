// IRNScriptExtendIF, the interface through which a running script reaches names it does not define.
#pragma once

#include "RNString.h"
#include "RNVariantObjectIF.h"
#include "TRNStringKeyCollection.h"

#include <map>

class CRNScriptParams;
class IRNScriptExtendIF;

// A variable object's handler: (extension, object name, member name) -> the provider of
// the value, or null when there is no such variable. The provider stays with its owner.
typedef IRNVariantObjectIF* (*RN_SCRIPT_VARIABLE_HANDLER)(IRNScriptExtendIF* pExtend,
                                                          const CRNString& strObject,
                                                          const CRNString& strMember);
// A function's handler: (extension, object name, arguments, context). It reads its
// arguments from the list, leaves its result in the list's return value and fails by
// throwing.
typedef void (*RN_SCRIPT_FUNCTION_HANDLER)(IRNScriptExtendIF* pExtend, const CRNString& strObject,
                                           CRNScriptParams* pArguments, void* pContext);

// Names are looked up byte for byte and case-sensitively. A next extension, when there
// is one, is asked first. Neither lookup raises anything of its own; a handler may raise
// ERNScriptException.
class IRNScriptExtendIF
{
public:
    typedef std::map<CRNString, RN_SCRIPT_VARIABLE_HANDLER, TRNKeyLess<CRNString>> TVariableMap;
    typedef std::map<CRNString, RN_SCRIPT_FUNCTION_HANDLER, TRNKeyLess<CRNString>> TFunctionMap;

    IRNScriptExtendIF(const TVariableMap& variables, const TFunctionMap& functions,
                      RN_SCRIPT_VARIABLE_HANDLER pfnDefaultVariable, IRNScriptExtendIF* pNextExtend);
    IRNScriptExtendIF(const IRNScriptExtendIF&) = delete;
    IRNScriptExtendIF& operator=(const IRNScriptExtendIF&) = delete;
    // Does not touch the next extension.
    virtual ~IRNScriptExtendIF();

    // The name splits at its first "." into object and member (no dot: an empty object).
    virtual IRNVariantObjectIF* GetVariable(const char* szName);
    // The name splits at its last "." into object and function (no dot: an empty object).
    // True when a handler ran; the caller is stored as the arguments' context.
    virtual bool CallFunction(const char* szName, CRNScriptParams* pArguments, IRNScriptExtendIF* pCaller,
                              void* pContext);
    // A text describing what the extension reaches.
    virtual CRNString GetDescription() const = 0;

protected:
    TVariableMap m_mapVariable;
    TFunctionMap m_mapFunction;
    RN_SCRIPT_VARIABLE_HANDLER m_pfnDefaultVariable;
    IRNScriptExtendIF* m_pNextExtend;
};
