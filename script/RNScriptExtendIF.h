// IRNScriptExtendIF, the interface through which a running script reaches names it does not define.
#pragma once

#include "RNString.h"
#include "RNVariantObjectIF.h"

#include <cstddef>
#include <map>

class CRNScriptCall;
class CRNScriptParams;
class IRNScriptExtendIF;

// A variable object's handler: (extension, object name, member name) -> the provider of
// the value, or null when there is no such variable. The provider stays with its owner.
typedef IRNVariantObjectIF* (*RN_SCRIPT_VARIABLE_HANDLER)(IRNScriptExtendIF* pExtend,
                                                          const CRNString& strObject,
                                                          const CRNString& strMember);
// A function's handler of the list form: (extension, object name, arguments, context). It
// reads its arguments from the list, leaves its result in the list's return value and
// fails by throwing.
typedef void (*RN_SCRIPT_FUNCTION_HANDLER)(IRNScriptExtendIF* pExtend, const CRNString& strObject,
                                           CRNScriptParams* pArguments, void* pContext);
// A function's handler of the call form: the same with the call's arguments and result,
// which it reads in place and writes without a list (see CRNScriptCall).
typedef void (*RN_SCRIPT_CALL_HANDLER)(IRNScriptExtendIF* pExtend, const CRNString& strObject,
                                       CRNScriptCall& call, void* pContext);

// A registered function: its handler of either form.
struct RNScriptFunction
{
    RNScriptFunction() : pfnList(nullptr), pfnCall(nullptr) {}
    RNScriptFunction(RN_SCRIPT_FUNCTION_HANDLER pfnHandler) : pfnList(pfnHandler), pfnCall(nullptr) {}
    RNScriptFunction(RN_SCRIPT_CALL_HANDLER pfnHandler) : pfnList(nullptr), pfnCall(pfnHandler) {}
    RN_SCRIPT_FUNCTION_HANDLER pfnList;
    RN_SCRIPT_CALL_HANDLER pfnCall;
};

// Bytes of a name, for looking it up without making a string of it.
struct RNScriptNameBytes
{
    const char* pBytes;
    size_t nLength;
};

// The order of names by their bytes; names can be looked up by their bytes too.
struct RNScriptNameLess
{
    typedef void is_transparent;
    bool operator()(const CRNString& left, const CRNString& right) const;
    bool operator()(const CRNString& left, const RNScriptNameBytes& right) const;
    bool operator()(const RNScriptNameBytes& left, const CRNString& right) const;
};

// Names are looked up byte for byte and case-sensitively. A next extension, when there
// is one, is asked first. Neither lookup raises anything of its own; a handler may raise
// ERNScriptException.
class IRNScriptExtendIF
{
public:
    typedef std::map<CRNString, RN_SCRIPT_VARIABLE_HANDLER, RNScriptNameLess> TVariableMap;
    typedef std::map<CRNString, RNScriptFunction, RNScriptNameLess> TFunctionMap;

    IRNScriptExtendIF(const TVariableMap& variables, const TFunctionMap& functions,
                      RN_SCRIPT_VARIABLE_HANDLER pfnDefaultVariable, IRNScriptExtendIF* pNextExtend);
    IRNScriptExtendIF(const IRNScriptExtendIF&) = delete;
    IRNScriptExtendIF& operator=(const IRNScriptExtendIF&) = delete;
    // Does not touch the next extension.
    virtual ~IRNScriptExtendIF();

    // The name splits at its first "." into object and member (no dot: an empty object).
    virtual IRNVariantObjectIF* GetVariable(const char* szName);
    // CallFunction of a call on the list's arguments and return value; the caller is
    // stored as the list's context when a handler runs.
    virtual bool CallFunction(const char* szName, CRNScriptParams* pArguments, IRNScriptExtendIF* pCaller,
                              void* pContext);
    // The name splits at its last "." into object and function (no dot: an empty object).
    // The result is emptied, then the handler of either form runs with the call; the
    // caller is the call's GetCaller. True when a handler ran. The script machine calls this.
    virtual bool CallFunction(const char* szName, CRNScriptCall& call, IRNScriptExtendIF* pCaller, void* pContext);
    // A text describing what the extension reaches.
    virtual CRNString GetDescription() const = 0;

protected:
    TVariableMap m_mapVariable;
    TFunctionMap m_mapFunction;
    RN_SCRIPT_VARIABLE_HANDLER m_pfnDefaultVariable;
    IRNScriptExtendIF* m_pNextExtend;
};
