// CRNModuleParamCollection: scoped parameter lookup, the call's context and its copy.
#include "RNModuleParamCollection.h"

#include "RNLog.h"
#include "RNModInstanceInfo.h"
#include "RNModuleInstance.h"
#include "RNThreadLock.h"
#include "RNThreadStorage.h"

#include <new>

namespace
{
// Each thread's copy of the method name it traced last.
struct TracedName : IRNThreadValue
{
    CRNString strName{RN_ENCODING_UTF8};
};

CRNThreadStorage g_tracedNames;
// Null at first in each thread; RNThreadValueOf gets it together with the storage to reach the
// calling thread's own TracedName.
thread_local TracedName* t_pTracedName = nullptr;
} // namespace

CRNModuleParamCollection::CRNModuleParamCollection()
    : m_pController(nullptr), m_pInstance(nullptr), m_pOwner(nullptr), m_pTarget(nullptr), m_pTargetList(nullptr),
      m_pStreamCollection(nullptr), m_pListener(nullptr), m_pProgressListener(nullptr),
      m_strTemplateName(RN_ENCODING_UTF8), m_strFunctionName(RN_ENCODING_UTF8), m_strPacketListName(RN_ENCODING_UTF8),
      m_strMethodName(RN_ENCODING_UTF8)
{
}

CRNModuleParamCollection::~CRNModuleParamCollection()
{
    // Emptied here and not left to the base destructor: only while this destructor runs do virtual
    // calls still reach this class's DestroyObject.
    RemoveAll();
}

// The first hit wins, so a plain name hides the prefixed ones. With an owner named "A.B" of module
// "M", a search for "Port" tries "Port", "A.B.Port" and "M.Port", and answers null when all three
// fail.
CRNModuleParam* CRNModuleParamCollection::Find(RN_CONST_STR szName) const
{
    // The qualified call looks up the exact key; an unqualified Find would call this method again
    // without end.
    CRNModuleParam* pParam = TBase::Find(szName);
    // The owner's names exist only once it has its definition.
    if (pParam != nullptr || m_pOwner == nullptr || m_pOwner->GetInfo() == nullptr)
        return pParam;
    for (CRNString* pPrefix : {m_pOwner->GetName(), m_pOwner->GetModuleName()})
    {
        // A copy, because the prefix is the owner's own string and must not grow by the text
        // appended below.
        CRNString strKey(*pPrefix);
        strKey.AppendChar('.');
        strKey.AppendText(szName);
        pParam = TBase::Find(strKey.GetBuffer());
        if (pParam != nullptr)
            return pParam;
    }
    return nullptr;
}

void CRNModuleParamCollection::DestroyObject(CRNModuleParam* pParam)
{
    delete pParam;
}

CRNModuleParam* CRNModuleParamCollection::CreateObject(RN_CONST_STR szName)
{
    CRNModuleParam* pParam = new (std::nothrow) CRNModuleParam();
    if (pParam != nullptr)
        pParam->SetName(szName);
    return pParam;
}

void CRNModuleParamCollection::SetOwner(CRNModuleInstance* pOwner)
{
    // Find reads this pointer on each lookup that misses the plain name, so the owner must outlive
    // its use here. Assignment from another collection leaves it alone.
    m_pOwner = pOwner;
}

void CRNModuleParamCollection::SetController(CRNModuleController* pController)
{
    m_pController = pController;
}

CRNModuleController* CRNModuleParamCollection::GetController() const
{
    return m_pController;
}

void CRNModuleParamCollection::SetTarget(CRNTarget* pTarget)
{
    m_pTarget = pTarget;
}

CRNTarget* CRNModuleParamCollection::GetTarget() const
{
    return m_pTarget;
}

void CRNModuleParamCollection::SetTargetList(CRNTargetList* pTargetList)
{
    m_pTargetList = pTargetList;
}

CRNTargetList* CRNModuleParamCollection::GetTargetList() const
{
    return m_pTargetList;
}

void CRNModuleParamCollection::SetInstance(CRNModuleInstance* pInstance)
{
    m_pInstance = pInstance;
}

CRNModuleInstance* CRNModuleParamCollection::GetInstance() const
{
    return m_pInstance;
}

void CRNModuleParamCollection::SetFunctionName(RN_CONST_STR szName)
{
    m_strFunctionName.AssignText(szName);
}

CRNString* CRNModuleParamCollection::GetFunctionName()
{
    return &m_strFunctionName;
}

void CRNModuleParamCollection::SetPacketListName(RN_CONST_STR szName)
{
    m_strPacketListName.AssignText(szName);
}

CRNString* CRNModuleParamCollection::GetPacketListName()
{
    return &m_strPacketListName;
}

void CRNModuleParamCollection::SetMethodName(RN_CONST_STR szName)
{
    CRNThreadLock lock(&m_syncMethodName);
    lock.Lock();
    m_strMethodName.AssignText(szName);
}

// Hands out the live string without the lock, which suits the thread the call runs on; another
// thread takes CopyMethodName.
CRNString* CRNModuleParamCollection::GetMethodName()
{
    return &m_strMethodName;
}

void CRNModuleParamCollection::CopyMethodName(CRNString& strName) const
{
    CRNThreadLock lock(&m_syncMethodName);
    lock.Lock();
    strName.Assign(m_strMethodName);
}

RN_CONST_STR RNTraceMethodName(CRNModuleParamCollection* pParams)
{
    // With logging off, neither the lock nor the thread's storage is touched.
    if (!g_bLogEnable || pParams == nullptr)
        return "";
    // One string serves each thread, so two results used in the same trace record would both show
    // the later name.
    CRNString& strName = RNThreadValueOf(g_tracedNames, t_pTracedName).strName;
    pParams->CopyMethodName(strName);
    return strName.GetBuffer();
}

void CRNModuleParamCollection::SetTemplateName(RN_CONST_STR szName)
{
    m_strTemplateName.AssignText(szName);
}

CRNString* CRNModuleParamCollection::GetTemplateName()
{
    return &m_strTemplateName;
}

void CRNModuleParamCollection::SetListener(IRNFunctionListener* pListener)
{
    m_pListener = pListener;
}

IRNFunctionListener* CRNModuleParamCollection::GetListener() const
{
    return m_pListener;
}

void CRNModuleParamCollection::SetProgressListener(IRNProgressListener* pListener)
{
    m_pProgressListener = pListener;
}

IRNProgressListener* CRNModuleParamCollection::GetProgressListener() const
{
    return m_pProgressListener;
}

void CRNModuleParamCollection::SetStreamCollection(CRNStreamCollection* pStreams)
{
    m_pStreamCollection = pStreams;
}

CRNStreamCollection* CRNModuleParamCollection::GetStreamCollection() const
{
    return m_pStreamCollection;
}

CRNModuleParamCollection& CRNModuleParamCollection::operator=(const CRNModuleParamCollection& other)
{
    if (&other == this)
        return *this;
    TBase::Assign(other);
    // The pointers are copied as they are: both collections then refer to the same controller,
    // target and listeners, and neither deletes them.
    m_pController = other.m_pController;
    m_pTarget = other.m_pTarget;
    m_pTargetList = other.m_pTargetList;
    m_strFunctionName.Assign(other.m_strFunctionName);
    {
        // Only this collection's lock is taken, for readers of this name; the source's method name
        // must not change during the copy.
        CRNThreadLock lock(&m_syncMethodName);
        lock.Lock();
        m_strMethodName.Assign(other.m_strMethodName);
    }
    m_pListener = other.m_pListener;
    m_pProgressListener = other.m_pProgressListener;
    m_pStreamCollection = other.m_pStreamCollection;
    m_strTemplateName.Assign(other.m_strTemplateName);
    m_pInstance = other.m_pInstance;
    m_strPacketListName.Assign(other.m_strPacketListName);
    return *this;
}

CRNModuleParam* CRNModuleParamCollection::GetParam(RN_CONST_STR szName, bool bCreate)
{
    // The scoped lookup comes first, even with bCreate set: when only "M.Port" exists for an owner
    // of module "M", asking for "Port" answers that parameter and adds nothing, so a write through
    // the result changes the prefixed value.
    CRNModuleParam* pParam = Find(szName);
    if (pParam == nullptr && bCreate)
        pParam = AddNew(szName);
    return pParam;
}

CRNVariant* CRNModuleParamCollection::GetResult()
{
    // A member beside the keyed parameters, so no name lookup finds it.
    return &m_result;
}
