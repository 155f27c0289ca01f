// IRNScriptExtendIF: dispatch of variable objects and functions to their handlers.
#include "RNScriptExtendIF.h"

#include "RNScriptParams.h"
#include "RNThreadStorage.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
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
    NameDepth depth;
    CRNString& strObject = depth.Names().strObject;
    CRNString& strMember = depth.Names().strMember;
    if (pDot == nullptr)
    {
        strObject.Empty();
        strMember.AssignText(szText);
    }
    else
    {
        strObject.SetData(szText, static_cast<RN_LONG>(pDot - szText), RN_ENCODING_UTF8);
        strMember.AssignText(pDot + 1);
    }
    TVariableMap::const_iterator found = m_mapVariable.find(strObject);
    RN_SCRIPT_VARIABLE_HANDLER pfnHandler =
        found != m_mapVariable.end() ? found->second : m_pfnDefaultVariable;
    return pfnHandler != nullptr ? pfnHandler(this, strObject, strMember) : nullptr;
}

bool IRNScriptExtendIF::CallFunction(const char* szName, CRNScriptParams* pArguments,
                                     IRNScriptExtendIF* pCaller, void* pContext)
{
    if (m_pNextExtend != nullptr && m_pNextExtend->CallFunction(szName, pArguments, this, pContext))
        return true;
    pArguments->ClearReturnValue();
    const char* szText = szName != nullptr ? szName : "";
    const char* pDot = strrchr(szText, '.');
    NameDepth depth;
    NameParts& names = depth.Names();
    if (pDot != nullptr)
        names.strObject.SetData(szText, static_cast<RN_LONG>(pDot - szText), RN_ENCODING_UTF8);
    else
        names.strObject.Empty();
    names.strMember.AssignText(pDot != nullptr ? pDot + 1 : szText);
    TFunctionMap::const_iterator found = m_mapFunction.find(names.strMember);
    if (found == m_mapFunction.end())
        return false;
    pArguments->SetContext(pCaller);
    found->second(this, names.strObject, pArguments, pContext);
    return true;
}
