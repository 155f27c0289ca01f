// CRNModuleInstance: running, stopping and cleaning up one step of a function and its children.
#include "RNModuleInstance.h"

#include "RNCatch.h"
#include "RNModInstanceIF.h"
#include "RNModInstanceInfo.h"
#include "RNModule.h"
#include "RNModuleController.h"
#include "RNThreadLock.h"

#include <new>

// Forwards run, stop, stream and packet-status requests to an interface object, handing it this
// instance's own parameter collection where it needs one. Initialize comes first: it supplies the
// parameters, the info that names the scripts, and the module that later takes the interface back.
// Run handles this step alone, while Stop and Cleanup go through the children before acting on the
// instance itself. The accessors hold m_syncObject just long enough to read or write one member,
// whereas m_syncStop spans a whole Stop or Cleanup so that the two cannot overlap. After Cleanup
// the interface is null, and Run and the stream getters throw.
#define RN_THIS_FILE "RNModuleInstance"

// The hold count starts at 1 for the creator, so one Unpin without an earlier Pin deletes the
// object.
CRNModuleInstance::CRNModuleInstance(CRNCMApi* pApi)
    : CRNApiObject(pApi), m_pModule(nullptr), m_pTarget(nullptr), m_pModInstanceIF(nullptr), m_bStopped(false),
      m_pInfo(nullptr), m_nHolds(1)
{
    m_params.SetOwner(this);
}

CRNModuleInstance::~CRNModuleInstance()
{
    RemoveAll();
}

// Deletion goes through the controller, which takes its own lock, so don't call this while holding
// a lock that ranks after the controller lock.
void CRNModuleInstance::Release()
{
    try
    {
        CRNModuleController* pController = GetModuleController();
        if (pController == nullptr)
            throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        pController->DeleteModuleInstance(this);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

CRNString* CRNModuleInstance::GetName()
{
    // Needs an earlier Initialize with a non-null info; the pointer is null until then.
    return m_pInfo->GetName();
}

CRNString* CRNModuleInstance::GetModuleName()
{
    return m_pInfo->GetModuleName();
}

IRNStream* CRNModuleInstance::GetSendStream()
{
    IRNModInstanceIF* pInstanceIF = GetModInstanceIF();
    if (pInstanceIF == nullptr)
        throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    // Tested after the interface, so an instance both stopped and cleaned up reports the null
    // object, not the stop.
    if (IsStopped())
        throw new ERNStopFunctionException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    return pInstanceIF->GetSendStream();
}

IRNStream* CRNModuleInstance::GetRecvStream()
{
    IRNModInstanceIF* pInstanceIF = GetModInstanceIF();
    if (pInstanceIF == nullptr)
        throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    if (IsStopped())
        throw new ERNStopFunctionException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    return pInstanceIF->GetRecvStream();
}

// The result is the end script's answer alone: true when no end script is named, false when that
// script fails or cannot be found.
bool CRNModuleInstance::Run()
{
    bool bResult = false;
    try
    {
        IRNModInstanceIF* pInstanceIF = GetModInstanceIF();
        if (pInstanceIF == nullptr)
            throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        if (IsStopped())
            throw new ERNStopFunctionException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        CRNModuleController* pController = m_params.GetController();
        // The start script's answer does not stop the step.
        pController->ExecScript(m_pInfo->GetOnStartMethod()->GetBuffer(), this, &m_params, nullptr);
        // No instance lock is held here, so another thread can call Stop while the module is
        // working.
        pInstanceIF->CallMethod(this, &m_params);
        bResult = pController->ExecScript(m_pInfo->GetOnEndMethod()->GetBuffer(), this, &m_params, nullptr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    return bResult;
}

void CRNModuleInstance::Stop()
{
    try
    {
        // The module's Stop may post callbacks, which takes the controller lock; it runs
        // under the stop lock only, never under the instance's own lock, which the
        // controller takes while it holds its lock.
        CRNThreadLock stopLock(&m_syncStop);
        if (!stopLock.Lock())
            return;
        IRNModInstanceIF* pInstanceIF = nullptr;
        {
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            // If two threads call Stop together, the second waits on the stop lock, then finds the
            // flag set and leaves, so the module's Stop is not repeated.
            if (m_bStopped)
                return;
            pInstanceIF = m_pModInstanceIF;
        }
        if (pInstanceIF == nullptr)
            throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        // Each child takes its own stop lock while this one is held, so stop locks nest from
        // parent to child and must not be taken the other way round.
        for (CRNModuleInstanceIterator it = GetIterator(); !it.IsEnd(); it.Next())
            it.Get()->Stop();
        // Set before the module's Stop, so that new Run and stream calls are already refused while
        // the module winds down.
        SetStopped(true);
        pInstanceIF->Stop(this, &m_params);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNModuleInstance::SetLastPacketStatus(int nStatus)
{
    // The socket instance keeps a reply's sender in the target only once it hears that the
    // datagram was taken as a reply.
    IRNModInstanceIF* pInstanceIF = GetModInstanceIF();
    // A status that arrives after Cleanup is dropped silently.
    if (pInstanceIF != nullptr)
        pInstanceIF->SetLastPacketStatus(nStatus);
}

void CRNModuleInstance::SetModInstanceIF(IRNModInstanceIF* pInstanceIF)
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    m_pModInstanceIF = pInstanceIF;
}

IRNModInstanceIF* CRNModuleInstance::GetModInstanceIF()
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    return m_pModInstanceIF;
}

CRNModInstanceInfo* CRNModuleInstance::GetInfo()
{
    return m_pInfo;
}

bool CRNModuleInstance::IsStopped()
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    return m_bStopped;
}

void CRNModuleInstance::SetStopped(bool bStopped)
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    m_bStopped = bStopped;
}

CRNModuleParamCollection* CRNModuleInstance::GetParams()
{
    return &m_params;
}

CRNModuleInstance* CRNModuleInstance::GetFirstChild()
{
    return GetCount() == 0 ? nullptr : GetAt(0);
}

// The interface, target and hold count are left alone: they belong to the individual object, and a
// shared interface would be handed back to the library by both instances.
CRNModuleInstance& CRNModuleInstance::operator=(const CRNModuleInstance& other)
{
    if (&other == this)
        return *this;
    SetApi(other.GetApi());
    m_pModule = other.m_pModule;
    m_bStopped = other.m_bStopped;
    m_pInfo = other.m_pInfo;
    m_params = other.m_params;
    return *this;
}

void CRNModuleInstance::Initialize(IRNModInstanceIF* pInstanceIF, CRNModInstanceInfo* pInfo,
                                   CRNModuleParamCollection* pParams)
{
    try
    {
        m_pModInstanceIF = pInstanceIF;
        // With null parameters the collection keeps its present contents.
        if (pParams != nullptr)
            m_params = *pParams;
        m_pInfo = pInfo;
        m_pModule = pInfo != nullptr ? pInfo->GetModule() : nullptr;
        // Comes last because the interface receives this instance and may read its info, module
        // and parameters.
        if (pInstanceIF != nullptr)
            pInstanceIF->CreateInstance(this, &m_params);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNModuleInstance::Cleanup()
{
    try
    {
        // Under the stop lock: a Stop that another thread is running finishes with the
        // interface before it goes back to the library.
        CRNThreadLock stopLock(&m_syncStop);
        if (!stopLock.Lock())
            return;
        for (CRNModuleInstanceIterator it = GetIterator(); !it.IsEnd(); it.Next())
            it.Get()->Cleanup();
        IRNModInstanceIF* pInstanceIF = nullptr;
        {
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            // Taken out first: the library deletes the object even when its clean-up fails.
            pInstanceIF = m_pModInstanceIF;
            m_pModInstanceIF = nullptr;
        }
        // A repeated Cleanup ends here, so the interface is destroyed once.
        if (pInstanceIF == nullptr)
            return;
        if (m_pModule == nullptr)
            throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        m_pModule->DestroyInstance(pInstanceIF, this, &m_params);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNModuleInstance::SetTarget(CRNTarget* pTarget)
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    m_pTarget = pTarget;
}

CRNTarget* CRNModuleInstance::GetTarget()
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    return m_pTarget;
}

CRNModuleInstance* CRNModuleInstance::CreateObject(RN_CONST_STR szName)
{
    // Returns null when memory runs out instead of throwing; the name is not used.
    return new (std::nothrow) CRNModuleInstance();
}

void CRNModuleInstance::DestroyObject(CRNModuleInstance* pInstance)
{
    delete pInstance;
}

void CRNModuleInstance::Pin()
{
    // Relaxed order is enough, as the caller must already have a hold that keeps the object alive.
    m_nHolds.fetch_add(1, std::memory_order_relaxed);
}

void CRNModuleInstance::Unpin()
{
    // fetch_sub returns the count before the subtraction: after one Pin the count is 2, the first
    // Unpin sees 2 and leaves, the second sees 1 and deletes. The acquire-release order makes the
    // other holders' writes visible before the destructor runs.
    if (m_nHolds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
