// CRNECMProperty: child and dotted-path lookups that create nothing and never throw.
#include "RNECMProperty.h"

#include "RNException.h"

#include <cstring>
#include <string>

CRNECMProperty::CRNECMProperty(CRNCMApi* pApi, CRNProperty* pParent) : CRNProperty(pApi, pParent) {}

CRNECMProperty::~CRNECMProperty() {}

CRNProperty* CRNECMProperty::findChild(RN_CONST_STR szName)
{
    try
    {
        if (szName == nullptr || *szName == '\0' || std::strchr(szName, '.') != nullptr)
            return nullptr;
        // A one-part path is the child itself; the tree's own lookup builds the declared
        // children of an "auto" node on the way, which FindChild alone would not.
        return FindByPath(szName, false);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    return nullptr;
}

CRNProperty* CRNECMProperty::FindByDottedPath(RN_CONST_STR szPath)
{
    if (szPath == nullptr || *szPath == '\0')
        return nullptr;
    CRNProperty* pNode = this;
    try
    {
        const char* pRest = szPath;
        std::string strSegment;
        while (*pRest != '\0')
        {
            const char* pDot = std::strchr(pRest, '.');
            if (pDot == pRest)
                return nullptr;
            const size_t nLength = pDot != nullptr ? static_cast<size_t>(pDot - pRest) : std::strlen(pRest);
            strSegment.assign(pRest, nLength);
            pRest = pDot != nullptr ? pDot + 1 : pRest + nLength;
            CRNECMProperty* pECMNode = dynamic_cast<CRNECMProperty*>(pNode);
            CRNProperty* pChild = pECMNode != nullptr ? pECMNode->findChild(strSegment.c_str())
                                                      : pNode->FindChild(strSegment.c_str());
            if (pChild == nullptr)
                return nullptr;
            pNode = pChild;
        }
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    return pNode;
}
