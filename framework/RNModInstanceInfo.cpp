// CRNModInstanceInfo: reading an "Instance" element, creating module instances from it, packet counts.
#include "RNModInstanceInfo.h"

#include "RNDefineFormatException.h"
#include "RNModInstanceIF.h"
#include "RNModule.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNXmlElement.h"

#include <new>

// Turns one definition of the module mapping into live module instances. Load fills in the names
// and SetModule links the library; both must come before CreateInstance, which asks the
// controller, takes an interface from the module, wraps it in a CRNModuleInstance and initialises
// that. The default IRNModInstanceIF::CreateInstance calls back into this class for the nested
// definitions, so a tree of definitions gives a tree of instances. The error paths settle who
// gives the interface back when a step fails.
#define RN_THIS_FILE "RNModInstanceInfo"

CRNModInstanceInfo::CRNModInstanceInfo(RN_CONST_STR szFullName)
    : m_pModule(nullptr), m_strName(RN_ENCODING_UTF8), m_strShortName(RN_ENCODING_UTF8), m_strMethod(RN_ENCODING_UTF8),
      m_strMethodRecv(RN_ENCODING_UTF8), m_strModuleName(RN_ENCODING_UTF8), m_strOnStartMethod(RN_ENCODING_UTF8),
      m_strOnEndMethod(RN_ENCODING_UTF8)
{
    m_strName.AssignText(szFullName);
}

CRNModInstanceInfo::~CRNModInstanceInfo()
{
    // Done here because a virtual call made from the base destructor would no longer reach this
    // class's DestroyObject.
    RemoveAll();
}

CRNModInstanceInfo* CRNModInstanceInfo::CreateObject(RN_CONST_STR szFullName)
{
    return new (std::nothrow) CRNModInstanceInfo(szFullName);
}

void CRNModInstanceInfo::DestroyObject(CRNModInstanceInfo* pInfo)
{
    delete pInfo;
}

void CRNModInstanceInfo::Load(CRNXmlElement* pElement)
{
    m_strModuleName = pElement->GetAttribute("module");
    if (m_strModuleName.GetLength() == 0)
        throw new ERNDefineFormatException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__,
                                           pElement->GetNodeName().GetBuffer(), "module");
    m_strMethod = pElement->GetAttribute("method");
    if (m_strMethod.GetLength() == 0)
        m_strMethod.Assign(m_strName);
    // Read after the method is settled, since it falls back to the final value: with only
    // method="Get" both are "Get", and with neither attribute both are the full name.
    m_strMethodRecv = pElement->GetAttribute("methodRecv");
    if (m_strMethodRecv.GetLength() == 0)
        m_strMethodRecv.Assign(m_strMethod);
    m_strOnStartMethod = pElement->GetAttribute("onStartMethod");
    m_strOnEndMethod = pElement->GetAttribute("onEndMethod");
}

CRNString* CRNModInstanceInfo::GetName()
{
    return &m_strName;
}

CRNString* CRNModInstanceInfo::GetShortName()
{
    return &m_strShortName;
}

void CRNModInstanceInfo::SetShortName(RN_CONST_STR szShortName)
{
    m_strShortName.AssignText(szShortName);
}

CRNString* CRNModInstanceInfo::GetModuleName()
{
    return &m_strModuleName;
}

// Null until SetModule is called; CreateInstance raises in that state, while GetPacketCount counts
// this level as 0.
CRNModule* CRNModInstanceInfo::GetModule()
{
    return m_pModule;
}

void CRNModInstanceInfo::SetModule(CRNModule* pModule)
{
    m_pModule = pModule;
}

CRNString* CRNModInstanceInfo::GetMethod()
{
    return &m_strMethod;
}

CRNString* CRNModInstanceInfo::GetMethodRecv()
{
    return &m_strMethodRecv;
}

CRNString* CRNModInstanceInfo::GetOnStartMethod()
{
    return &m_strOnStartMethod;
}

CRNString* CRNModInstanceInfo::GetOnEndMethod()
{
    return &m_strOnEndMethod;
}

CRNModuleInstance* CRNModInstanceInfo::CreateInstance(CRNModuleParamCollection* pParams, CRNModuleInstance* pParent)
{
    CRNModuleController* pController = pParams->GetController();
    if (pController == nullptr || m_pModule == nullptr)
        throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    // Asked before the library makes anything, so a refusal leaves nothing to undo.
    if (!pController->IsAllowed(this))
        return nullptr;
    IRNModInstanceIF* pInstanceIF = m_pModule->CreateInstance(this, pParams);
    if (pInstanceIF == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    CRNModuleInstance* pInstance = nullptr;
    // Until an instance exists, nothing else holds the interface. The handler calls onDelete
    // directly because CRNModule::DestroyInstance needs an instance and raises on null.
    try
    {
        // A child is made by its parent, which keeps it; a top-level instance belongs to the
        // caller once it is returned.
        pInstance = pParent != nullptr ? pParent->AddNew(m_strName.GetBuffer())
                                       : new (std::nothrow) CRNModuleInstance(pController->GetApi());
        if (pInstance == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    }
    catch (...)
    {
        // No instance keeps the interface: it goes back to the library at once.
        m_pModule->onDelete(pInstanceIF);
        throw;
    }
    try
    {
        pInstance->Initialize(pInstanceIF, this, pParams);
    }
    catch (...)
    {
        // A child stays in its parent and goes with the parent's clean-up; a top-level
        // instance gives back its own interface and those of the children made so far.
        if (pParent == nullptr)
        {
            // A framework exception from the clean-up is swallowed, so that the rethrow below
            // still reports why Initialize failed.
            try
            {
                pInstance->Cleanup();
            }
            catch (ERNException* e)
            {
                e->Destroy();
            }
            pInstance->Unpin();
        }
        throw;
    }
    return pInstance;
}

int CRNModInstanceInfo::GetPacketCount(RN_CONST_STR szPacketListName)
{
    int nCount = m_pModule != nullptr ? m_pModule->GetPacketCount(szPacketListName) : 0;
    // Recursive: a library count of 2 with two nested definitions that count 1 and 3 gives 6.
    // Nested definitions count even when this one has no module.
    for (CRNModInstanceInfoIterator it = GetIterator(); !it.IsEnd(); it.Next())
        nCount += it.Get()->GetPacketCount(szPacketListName);
    return nCount;
}
