// IRNScriptExtendIF: dispatch of variable objects and functions to their handlers.
#include "RNScriptExtendIF.h"

#include "RNScriptCall.h"
#include "RNScriptParams.h"
#include "RNThreadStorage.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
bool bytesLess(const char* pLeft, size_t nLeft, const char* pRight, size_t nRight)
{
    const int n = memcmp(pLeft, pRight, nLeft < nRight ? nLeft : nRight);
    return n != 0 ? n < 0 : nLeft < nRight;
}

RNScriptNameBytes bytesOf(const CRNString& str)
{
    return RNScriptNameBytes{str.DirectBuffer(), static_cast<size_t>(str.DirectLength())};
}

// A name part into one of the UTF-8 strings of NameParts: what SetData gives for bytes
// of a C string, which hold no zero byte.
void setBytes(CRNString& strPart, const char* pBytes, size_t nLength)
{
    strPart.Empty();
    strPart.AppendBytes(pBytes, static_cast<RN_LONG>(nLength));
}

// The object name of a function without one.
const CRNString& noObject()
{
    static const CRNString s_strEmpty(RN_ENCODING_UTF8);
    return s_strEmpty;
}

// The object name that a handler receives, and the member or function name.
struct NameParts
{
    CRNString strObject;
    CRNString strMember;
};

// The names of the lookups open on this thread, one pair per depth, so that a handler that
// comes back into a lookup gets a pair of its own; each pair keeps its buffers for the
// next lookup at its depth.
struct ThreadNames : IRNThreadValue
{
    std::vector<std::unique_ptr<NameParts>> names;
};

// Each thread's pairs live on the heap and go when its thread ends.
CRNThreadStorage g_names;
thread_local ThreadNames* t_pNames = nullptr;
thread_local size_t t_nNameDepth = 0;

struct NameDepth
{
    NameDepth() { ++t_nNameDepth; }
    ~NameDepth() { --t_nNameDepth; }
    NameParts& Names()
    {
        std::vector<std::unique_ptr<NameParts>>& names = RNThreadValueOf(g_names, t_pNames).names;
        while (names.size() < t_nNameDepth)
            names.emplace_back(new NameParts());
        return *names[t_nNameDepth - 1];
    }
};
} // namespace

bool RNScriptNameLess::operator()(const CRNString& left, const CRNString& right) const
{
    return (*this)(left, bytesOf(right));
}

bool RNScriptNameLess::operator()(const CRNString& left, const RNScriptNameBytes& right) const
{
    const RNScriptNameBytes bytes = bytesOf(left);
    return bytesLess(bytes.pBytes, bytes.nLength, right.pBytes, right.nLength);
}

bool RNScriptNameLess::operator()(const RNScriptNameBytes& left, const CRNString& right) const
{
    const RNScriptNameBytes bytes = bytesOf(right);
    return bytesLess(left.pBytes, left.nLength, bytes.pBytes, bytes.nLength);
}

IRNScriptExtendIF::IRNScriptExtendIF(const TVariableMap& variables, const TFunctionMap& functions,
                                     RN_SCRIPT_VARIABLE_HANDLER pfnDefaultVariable,
                                     IRNScriptExtendIF* pNextExtend)
    : m_mapVariable(variables), m_mapFunction(functions), m_pfnDefaultVariable(pfnDefaultVariable),
      m_pNextExtend(pNextExtend)
{
}

IRNScriptExtendIF::~IRNScriptExtendIF() {}

IRNVariantObjectIF* IRNScriptExtendIF::GetVariable(const char* szName)
{
    if (m_pNextExtend != nullptr)
    {
        IRNVariantObjectIF* pObject = m_pNextExtend->GetVariable(szName);
        if (pObject != nullptr)
            return pObject;
    }
    const char* szText = szName != nullptr ? szName : "";
    const char* pDot = strchr(szText, '.');
    const char* szMember = pDot != nullptr ? pDot + 1 : szText;
    NameDepth depth;
    NameParts& names = depth.Names();
    CRNString& strObject = names.strObject;
    CRNString& strMember = names.strMember;
    setBytes(strObject, szText, pDot != nullptr ? static_cast<size_t>(pDot - szText) : 0);
    setBytes(strMember, szMember, strlen(szMember));
    TVariableMap::const_iterator found = m_mapVariable.find(strObject);
    RN_SCRIPT_VARIABLE_HANDLER pfnHandler =
        found != m_mapVariable.end() ? found->second : m_pfnDefaultVariable;
    return pfnHandler != nullptr ? pfnHandler(this, strObject, strMember) : nullptr;
}

bool IRNScriptExtendIF::CallFunction(const char* szName, CRNScriptParams* pArguments,
                                     IRNScriptExtendIF* pCaller, void* pContext)
{
    CRNScriptCall call(*pArguments);
    return CallFunction(szName, call, pCaller, pContext);
}

bool IRNScriptExtendIF::CallFunction(const char* szName, CRNScriptCall& call, IRNScriptExtendIF* pCaller,
                                     void* pContext)
{
    if (m_pNextExtend != nullptr && m_pNextExtend->CallFunction(szName, call, this, pContext))
        return true;
    call.ClearResult();
    const char* szText = szName != nullptr ? szName : "";
    const char* pDot = strrchr(szText, '.');
    const char* szFunction = pDot != nullptr ? pDot + 1 : szText;
    TFunctionMap::const_iterator found = m_mapFunction.find(RNScriptNameBytes{szFunction, strlen(szFunction)});
    if (found == m_mapFunction.end())
        return false;
    const RNScriptFunction function = found->second;
    call.SetCaller(pCaller);
    NameDepth depth;
    const CRNString* pObject = &noObject();
    if (pDot != nullptr)
    {
        CRNString& strObject = depth.Names().strObject;
        setBytes(strObject, szText, static_cast<size_t>(pDot - szText));
        pObject = &strObject;
    }
    if (function.pfnCall != nullptr)
    {
        function.pfnCall(this, *pObject, call, pContext);
        return true;
    }
    if (function.pfnList != nullptr)
    {
        CRNScriptParams& arguments = call.GetParams();
        function.pfnList(this, *pObject, &arguments, pContext);
        call.TakeParamsResult();
    }
    return true;
}
