// CRNCMApiConfig, what a client hands to Initialize: the define-data source and the factory functions.
#pragma once

#include "RNCMFactory.h"
#include "RNCMTypes.h"
#include "RNLocalizeUtility.h"
#include "RNString.h"

// The controller keeps its own copy; a client may destroy its object after Initialize.
// The in-memory define image is referred to, not copied here: the define loader copies
// it while Initialize runs, so the client may free it once Initialize has returned. A
// null function keeps the controller's function of that kind.
class CRNCMApiConfig
{
public:
    CRNCMApiConfig();
    CRNCMApiConfig(const CRNCMApiConfig& other);
    virtual ~CRNCMApiConfig();

    virtual void SetLocalizeUtility(const CRNLocalizeUtility& utility);
    virtual CRNLocalizeUtility* GetLocalizeUtility();
    // The name of the XML list of define files.
    virtual void SetXmlDefineConfFile(RN_CONST_STR szText);
    virtual CRNString* GetXmlDefineConfFile();
    // The binary define file; a relative path counts from the program's folder.
    virtual void SetBinDefineFile(RN_CONST_STR szText);
    virtual CRNString* GetBinDefineFile();
    virtual void SetBinDefineData(RN_BYTE* pData, RN_SIZE_T nSize);
    virtual RN_BYTE* GetBinDefineData();
    virtual RN_SIZE_T GetBinDefineSize();
    // Kept and copied; the framework does not read it.
    virtual void SetExtraText(RN_CONST_STR szText);
    virtual CRNString* GetExtraText();
    virtual void SetTargetFactory(RNCM_CREATE_TARGET_FUNC pCreate, RNCM_DELETE_TARGET_FUNC pDelete);
    virtual RNCM_CREATE_TARGET_FUNC GetTargetCreateFunction();
    virtual RNCM_DELETE_TARGET_FUNC GetTargetDeleteFunction();
    virtual void SetTargetListFactory(RNCM_CREATE_TARGETLIST_FUNC pCreate, RNCM_DELETE_TARGETLIST_FUNC pDelete);
    virtual RNCM_CREATE_TARGETLIST_FUNC GetTargetListCreateFunction();
    virtual RNCM_DELETE_TARGETLIST_FUNC GetTargetListDeleteFunction();
    virtual void SetPropertyFactory(RNCM_CREATE_PROPERTY_FUNC pCreate, RNCM_DELETE_PROPERTY_FUNC pDelete);
    virtual RNCM_CREATE_PROPERTY_FUNC GetPropertyCreateFunction();
    virtual RNCM_DELETE_PROPERTY_FUNC GetPropertyDeleteFunction();
    virtual void SetPropertyCollectionFactory(RNCM_CREATE_PROPERTYCOLLECTION_FUNC pCreate,
                                              RNCM_DELETE_PROPERTYCOLLECTION_FUNC pDelete);
    virtual RNCM_CREATE_PROPERTYCOLLECTION_FUNC GetPropertyCollectionCreateFunction();
    virtual RNCM_DELETE_PROPERTYCOLLECTION_FUNC GetPropertyCollectionDeleteFunction();

    // Every field: the localize utility, the texts, the image's address and size, the functions.
    CRNCMApiConfig& operator=(const CRNCMApiConfig& other);

private:
    CRNLocalizeUtility m_localizeUtility;
    CRNString m_strXmlDefineConfFile;
    CRNString m_strBinDefineFile;
    RN_BYTE* m_pBinDefineData;
    RN_SIZE_T m_nBinDefineSize;
    CRNString m_strExtraText;
    RNCM_CREATE_TARGET_FUNC m_pfnCreateTarget;
    RNCM_CREATE_TARGETLIST_FUNC m_pfnCreateTargetList;
    RNCM_CREATE_PROPERTY_FUNC m_pfnCreateProperty;
    RNCM_CREATE_PROPERTYCOLLECTION_FUNC m_pfnCreatePropertyCollection;
    RNCM_DELETE_TARGET_FUNC m_pfnDeleteTarget;
    RNCM_DELETE_TARGETLIST_FUNC m_pfnDeleteTargetList;
    RNCM_DELETE_PROPERTY_FUNC m_pfnDeleteProperty;
    RNCM_DELETE_PROPERTYCOLLECTION_FUNC m_pfnDeletePropertyCollection;
};
