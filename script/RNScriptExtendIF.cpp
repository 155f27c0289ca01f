// IRNScriptExtendIF: dispatch of variable objects and functions to their handlers.
#include "RNScriptExtendIF.h"

#include "RNScriptParams.h"

#include <cstring>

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
    CRNString strObject;
    CRNString strMember;
    if (pDot == nullptr)
    {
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
    CRNString strObject;
    CRNString strFunction;
    if (pDot == nullptr)
    {
        strFunction.AssignText(szText);
    }
    else
    {
        strObject.SetData(szText, static_cast<RN_LONG>(pDot - szText), RN_ENCODING_UTF8);
        strFunction.AssignText(pDot + 1);
    }
    TFunctionMap::const_iterator found = m_mapFunction.find(strFunction);
    if (found == m_mapFunction.end())
        return false;
    pArguments->SetContext(pCaller);
    found->second(this, strObject, pArguments, pContext);
    return true;
}
