// CRNCMApiConfig: the fields of the framework configuration and its copy.
#include "RNCMApiConfig.h"

#include "RNCatch.h"

// Carries the settings a client fills in before Initialize. Setters store what they are given and
// getters hand it back; nothing is opened, parsed or checked here. The texts and the localize
// utility are members of the object, while the define image is a bare address and size that it
// neither copies nor frees. Factory functions are set in pairs of create and delete. Copying goes
// through operator=, so a new field has to be added there as well as in this constructor.
CRNCMApiConfig::CRNCMApiConfig()
    : m_strXmlDefineConfFile(RN_ENCODING_UTF8), m_strBinDefineFile(RN_ENCODING_UTF8), m_pBinDefineData(nullptr),
      m_nBinDefineSize(0), m_strExtraText(RN_ENCODING_UTF8), m_pfnCreateTarget(nullptr),
      m_pfnCreateTargetList(nullptr), m_pfnCreateProperty(nullptr), m_pfnCreatePropertyCollection(nullptr),
      m_pfnDeleteTarget(nullptr), m_pfnDeleteTargetList(nullptr), m_pfnDeleteProperty(nullptr),
      m_pfnDeletePropertyCollection(nullptr)
{
}

// Delegates to the default constructor first, so that the strings have their encoding and the
// pointers are null before the assignment runs on them.
CRNCMApiConfig::CRNCMApiConfig(const CRNCMApiConfig& other) : CRNCMApiConfig()
{
    *this = other;
}

CRNCMApiConfig::~CRNCMApiConfig() {}

void CRNCMApiConfig::SetLocalizeUtility(const CRNLocalizeUtility& utility)
{
    m_localizeUtility = utility;
}

// Leads to the member itself: a caller can change the utility in place, and the pointer is valid
// only as long as this object. The text getters work the same way.
CRNLocalizeUtility* CRNCMApiConfig::GetLocalizeUtility()
{
    return &m_localizeUtility;
}

void CRNCMApiConfig::SetXmlDefineConfFile(RN_CONST_STR szText)
{
    // This text setter sends a failed assignment through RN_CATCH_TRANSLATE; the other two let the
    // string's exception out unchanged.
    try
    {
        m_strXmlDefineConfFile.AssignText(szText);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

CRNString* CRNCMApiConfig::GetXmlDefineConfFile()
{
    return &m_strXmlDefineConfFile;
}

void CRNCMApiConfig::SetBinDefineFile(RN_CONST_STR szText)
{
    m_strBinDefineFile.AssignText(szText);
}

CRNString* CRNCMApiConfig::GetBinDefineFile()
{
    return &m_strBinDefineFile;
}

// Address and size are taken as a pair and must describe the same block, since nothing here
// compares them. A second call drops the earlier address without freeing it.
void CRNCMApiConfig::SetBinDefineData(RN_BYTE* pData, RN_SIZE_T nSize)
{
    m_pBinDefineData = pData;
    m_nBinDefineSize = nSize;
}

RN_BYTE* CRNCMApiConfig::GetBinDefineData()
{
    return m_pBinDefineData;
}

RN_SIZE_T CRNCMApiConfig::GetBinDefineSize()
{
    return m_nBinDefineSize;
}

void CRNCMApiConfig::SetExtraText(RN_CONST_STR szText)
{
    m_strExtraText.AssignText(szText);
}

CRNString* CRNCMApiConfig::GetExtraText()
{
    return &m_strExtraText;
}

// Both halves are replaced together, null included: passing a create function with a null delete
// also drops a delete function set earlier. The two should match, because an object must be
// released the way it was allocated. The other three factory setters follow the same rule.
void CRNCMApiConfig::SetTargetFactory(RNCM_CREATE_TARGET_FUNC pCreate, RNCM_DELETE_TARGET_FUNC pDelete)
{
    m_pfnCreateTarget = pCreate;
    m_pfnDeleteTarget = pDelete;
}

RNCM_CREATE_TARGET_FUNC CRNCMApiConfig::GetTargetCreateFunction()
{
    return m_pfnCreateTarget;
}

RNCM_DELETE_TARGET_FUNC CRNCMApiConfig::GetTargetDeleteFunction()
{
    return m_pfnDeleteTarget;
}

void CRNCMApiConfig::SetTargetListFactory(RNCM_CREATE_TARGETLIST_FUNC pCreate, RNCM_DELETE_TARGETLIST_FUNC pDelete)
{
    m_pfnCreateTargetList = pCreate;
    m_pfnDeleteTargetList = pDelete;
}

RNCM_CREATE_TARGETLIST_FUNC CRNCMApiConfig::GetTargetListCreateFunction()
{
    return m_pfnCreateTargetList;
}

RNCM_DELETE_TARGETLIST_FUNC CRNCMApiConfig::GetTargetListDeleteFunction()
{
    return m_pfnDeleteTargetList;
}

void CRNCMApiConfig::SetPropertyFactory(RNCM_CREATE_PROPERTY_FUNC pCreate, RNCM_DELETE_PROPERTY_FUNC pDelete)
{
    m_pfnCreateProperty = pCreate;
    m_pfnDeleteProperty = pDelete;
}

RNCM_CREATE_PROPERTY_FUNC CRNCMApiConfig::GetPropertyCreateFunction()
{
    return m_pfnCreateProperty;
}

RNCM_DELETE_PROPERTY_FUNC CRNCMApiConfig::GetPropertyDeleteFunction()
{
    return m_pfnDeleteProperty;
}

void CRNCMApiConfig::SetPropertyCollectionFactory(RNCM_CREATE_PROPERTYCOLLECTION_FUNC pCreate,
                                                  RNCM_DELETE_PROPERTYCOLLECTION_FUNC pDelete)
{
    m_pfnCreatePropertyCollection = pCreate;
    m_pfnDeletePropertyCollection = pDelete;
}

RNCM_CREATE_PROPERTYCOLLECTION_FUNC CRNCMApiConfig::GetPropertyCollectionCreateFunction()
{
    return m_pfnCreatePropertyCollection;
}

RNCM_DELETE_PROPERTYCOLLECTION_FUNC CRNCMApiConfig::GetPropertyCollectionDeleteFunction()
{
    return m_pfnDeletePropertyCollection;
}

CRNCMApiConfig& CRNCMApiConfig::operator=(const CRNCMApiConfig& other)
{
    // Assigning an object to itself returns before any string is assigned from its own buffer.
    if (&other == this)
        return *this;
    m_localizeUtility = other.m_localizeUtility;
    m_strXmlDefineConfFile.Assign(other.m_strXmlDefineConfFile);
    m_strBinDefineFile.Assign(other.m_strBinDefineFile);
    // After a = b both objects name the same bytes, so freeing the image affects every copy that
    // still holds the address.
    m_pBinDefineData = other.m_pBinDefineData;
    m_nBinDefineSize = other.m_nBinDefineSize;
    m_strExtraText.Assign(other.m_strExtraText);
    m_pfnCreateTarget = other.m_pfnCreateTarget;
    m_pfnCreateTargetList = other.m_pfnCreateTargetList;
    m_pfnCreateProperty = other.m_pfnCreateProperty;
    m_pfnCreatePropertyCollection = other.m_pfnCreatePropertyCollection;
    m_pfnDeleteTarget = other.m_pfnDeleteTarget;
    m_pfnDeleteTargetList = other.m_pfnDeleteTargetList;
    m_pfnDeleteProperty = other.m_pfnDeleteProperty;
    m_pfnDeletePropertyCollection = other.m_pfnDeletePropertyCollection;
    return *this;
}
