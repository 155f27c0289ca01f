// CRNModInstanceInfo, one instance definition of the module mapping with its nested definitions.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"
#include "TRNStringKeyCollection.h"

class CRNModInstanceInfo;
class CRNModule;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNXmlElement;

typedef TRNObjectListIterator<CRNModInstanceInfo> CRNModInstanceInfoIterator;
typedef TRNObjectListConstIterator<CRNModInstanceInfo> CRNModInstanceInfoConstIterator;

// An "Instance" element: module library, method names and scripts; its elements are the
// nested definitions, keyed by their dotted full names in definition order and owned.
// Built while the controller loads the define data and read-only afterwards, so any
// thread may read it and create instances from it.
class CRNModInstanceInfo
    : public TRNStringKeyCollection<CRNModInstanceInfo, CRNModInstanceInfoIterator, CRNModInstanceInfoConstIterator>
{
public:
    explicit CRNModInstanceInfo(RN_CONST_STR szFullName = nullptr);
    ~CRNModInstanceInfo() override;

    CRNModInstanceInfo* CreateObject(RN_CONST_STR szFullName) override;
    void DestroyObject(CRNModInstanceInfo* pInfo) override;

    // Reads "module" (empty raises ERNDefineFormatException), "method" (default: the
    // full name), "methodRecv" (default: the method), "onStartMethod", "onEndMethod".
    virtual void Load(CRNXmlElement* pElement);
    virtual CRNString* GetName();
    virtual CRNString* GetShortName();
    virtual void SetShortName(RN_CONST_STR szShortName);
    virtual CRNString* GetModuleName();
    virtual CRNModule* GetModule();
    virtual void SetModule(CRNModule* pModule);
    virtual CRNString* GetMethod();
    virtual CRNString* GetMethodRecv();
    virtual CRNString* GetOnStartMethod();
    virtual CRNString* GetOnEndMethod();
    // Null when the controller of pParams does not allow this definition. Otherwise the
    // library's interface, a new top-level instance (no parent) or a new child of pParent,
    // initialised with pParams, which builds the allowed nested instances.
    virtual CRNModuleInstance* CreateInstance(CRNModuleParamCollection* pParams, CRNModuleInstance* pParent);
    // The library's count for the packet list plus that of every nested definition.
    virtual int GetPacketCount(RN_CONST_STR szPacketListName);

private:
    CRNModule* m_pModule;
    CRNString m_strName;
    CRNString m_strShortName;
    CRNString m_strMethod;
    CRNString m_strMethodRecv;
    CRNString m_strModuleName;
    CRNString m_strOnStartMethod;
    CRNString m_strOnEndMethod;
};
