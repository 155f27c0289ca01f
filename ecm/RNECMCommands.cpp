// CRNECM: probing, the status and password commands, the NIF list, completions and switches.
#include "RNECM.h"

#include "RNCatch.h"
#include "RNECMCallbackInfo.h"
#include "RNECMFence.h"
#include "RNECMNIFInfo.h"
#include "RNECMSecret.h"
#include "RNLog.h"
#include "RNSubnetInfo.h"
#include "RNSubnetInfoList.h"
#include "RNTargetLock.h"
#include "RNThreadLock.h"

#include <new>

// Starts and stops the probe, keeps the unicast range list, drops NIFs from the manager and queues
// the completions that NIF commands post. m_mapPendingCallback links the last two: PostNIFCallback
// enters a NIF there before queueing its record, and the removal methods purge the queue for the
// NIFs they find there before those NIFs go. Where both locks are needed, m_syncDispatch is taken
// before m_syncPendingCallback, and the latter is released before a NIF is destroyed. The password
// operations run on the caller's thread and return the outcome, while the status queries start a
// command whose outcome arrives later as a report.
#define RN_THIS_FILE "RNECM"

namespace
{
// Texts for the trace: each goes unchanged into the enter and leave records of its operation, so
// the two can be matched.
const char* const kSigProbe = "RNECM_RESULT CRNECM::Probe()";
const char* const kSigStopProbe = "void CRNECM::StopProbe()";
const char* const kSigGetStatus = "RNECM_RESULT CRNECM::GetStatus(CRNECMNIFInfo* pNIFInfo)";
const char* const kSigGetStatusZCL = "RNECM_RESULT CRNECM::GetStatusZCL(CRNECMNIFInfo* pNIFInfo)";
const char* const kSigCheckPassword =
    "RNECM_RESULT CRNECM::ExecCheckPassword(CRNECMNIFInfo* pNIFInfo, CRNString strPassword)";
const char* const kSigUnlock = "RNECM_RESULT CRNECM::ExecUnlock(CRNECMNIFInfo* pNIFInfo, CRNString "
                               "strPassword, unsigned long ulUnlockTimeout)";
const char* const kSigLock = "RNECM_RESULT CRNECM::ExecLock(CRNECMNIFInfo* pNIFInfo, CRNString strPassword)";
const char* const kSigRemove = "void CRNECM::RemoveNIFInfo(CRNECMNIFInfo* pNIFInfo)";
const char* const kSigRemoveAll = "void CRNECM::RemoveAllNIFInfo()";
} // namespace

// Probing

RNECM_RESULT CRNECM::Probe()
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSigProbe,
                       [&]
                       {
                           // Clearing comes first because it calls StopProbe, which resets
                           // m_bProbing. Raised any earlier, the flag would be cleared again and
                           // OnProbe would drop the reports of the new probe.
                           RemoveAllNIFInfo();
                           {
                               CRNThreadLock flags(&m_syncFlag);
                               flags.Lock();
                               // Raised before StartProbe, so that a NIF reported at once is
                               // already forwarded.
                               m_bProbing = true;
                           }
                           m_objProbeInstance.StartProbe();
                           return RNECM_RESULT_SUCCESS;
                       });
}

void CRNECM::StopProbe()
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigStopProbe);
    RNECMQuiet(
        [&]
        {
            {
                // The flag falls before the probe instance is stopped, so probe reports still in
                // the queue are dropped from here on.
                CRNThreadLock flags(&m_syncFlag);
                flags.Lock();
                m_bProbing = false;
            }
            m_objProbeInstance.StopProbe();
        });
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigStopProbe);
}

// Answers true when no listed range has the same broadcast address. That address alone is
// compared, so a range that differs in other fields still counts as known. An empty list gives
// true; pSubnetInfo must not be null.
bool CRNECM::IsNewSubnet(CRNSubnetInfo* pSubnetInfo)
{
    m_objApi.LockOptions();
    try
    {
        const CRNString strBroadcast = pSubnetInfo->GetBroadcastAddress();
        bool bNew = true;
        for (CRNSubnetInfoIterator it = m_objApi.GetSubnetInfoList()->GetIterator(); !it.IsEnd(); it.Next())
        {
            if (it.Get()->GetBroadcastAddress().Compare(strBroadcast) == 0)
            {
                bNew = false;
                break;
            }
        }
        // The options are unlocked on this path and on the throwing one below, so the lock does
        // not outlast the call.
        m_objApi.UnlockOptions();
        return bNew;
    }
    catch (...)
    {
        m_objApi.UnlockOptions();
        throw;
    }
}

// Unicast ranges and the framework's switches

void CRNECM::ClearUnicastRanges()
{
    m_objApi.LockOptions();
    try
    {
        m_objApi.GetSubnetInfoList()->RemoveAll();
    }
    catch (...)
    {
        m_objApi.UnlockOptions();
        throw;
    }
    m_objApi.UnlockOptions();
}

// Appends a copy of the range; the caller keeps its own object. Duplicates are not looked for
// here: IsNewSubnet does that, under its own separate lock of the options.
void CRNECM::AddUnicastRange(CRNSubnetInfo* pSubnetInfo)
{
    m_objApi.LockOptions();
    try
    {
        *m_objApi.GetSubnetInfoList()->AddNew() = *pSubnetInfo;
    }
    catch (...)
    {
        m_objApi.UnlockOptions();
        throw;
    }
    m_objApi.UnlockOptions();
}

void CRNECM::EnableFunction(RN_CONST_STR szFunctionName, bool bEnable)
{
    m_objApi.EnableFunction(szFunctionName, bEnable);
}

void CRNECM::SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                      RN_CONST_STR szInstanceName)
{
    m_objApi.SetConst(szConstName, szValue, szModuleName, szInstanceName);
}

CRNECMApi* CRNECM::GetApi()
{
    return &m_objApi;
}

// The NIF list

CRNECMNIFInfo* CRNECM::FindNIFInfo(RN_CONST_STR szMACAddress)
{
    return m_objProbeInstance.FindNIFInfo(szMACAddress);
}

CRNECMNIFInfoList* CRNECM::GetNIFInfoList()
{
    return m_objProbeInstance.GetNIFInfoList();
}

void CRNECM::RemoveNIFInfo(CRNECMNIFInfo* pNIFInfo)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigRemove);
    RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigRemove, "pNIFInfo=%08X",
               RNECMPointerBits(pNIFInfo));
    RNECMQuiet(
        [&]
        {
            // Waits for a delivery in progress, since the dispatch loop holds this lock while it
            // delivers, and keeps the next one out until the NIF is gone. If the lock is not
            // obtained, nothing is removed.
            CRNThreadLock dispatch(&m_syncDispatch);
            if (!dispatch.Lock())
                return;
            {
                CRNThreadLock pending(&m_syncPendingCallback);
                pending.Lock();
                std::map<CRNECMNIFInfo*, int32_t>::iterator found = m_mapPendingCallback.find(pNIFInfo);
                if (found != m_mapPendingCallback.end())
                {
                    // A null key is just erased: there is no target whose records could be purged.
                    if (pNIFInfo != nullptr)
                        m_objApi.RemoveTargetCallbacks(pNIFInfo);
                    m_mapPendingCallback.erase(found);
                }
            }
            // m_syncPendingCallback is free again by now. A NIF being deleted takes it through
            // ForgetNIFInfo, and its command thread may be waiting for it in PostNIFCallback.
            m_objProbeInstance.DestroyNIFInfo(pNIFInfo);
        });
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigRemove);
}

void CRNECM::RemoveAllNIFInfo()
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigRemoveAll);
    RNECMQuiet(
        [&]
        {
            // The probe stops before the queue is purged, so it does not go on reporting NIFs
            // while they are being removed.
            StopProbe();
            CRNThreadLock dispatch(&m_syncDispatch);
            if (!dispatch.Lock())
                return;
            {
                CRNThreadLock pending(&m_syncPendingCallback);
                pending.Lock();
                for (const std::map<CRNECMNIFInfo*, int32_t>::value_type& entry : m_mapPendingCallback)
                {
                    if (entry.first != nullptr)
                        m_objApi.RemoveTargetCallbacks(entry.first);
                }
                // Cleared after the loop, because the map is what tells which NIFs have to be
                // purged.
                m_mapPendingCallback.clear();
            }
            m_objProbeInstance.ClearNIFList();
        });
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigRemoveAll);
}

// Called from CRNECMNIFInfo::onDelete. Drops the map entry alone, so that the pointer of a deleted
// NIF does not stay behind as a key; for a NIF without an entry the erase does nothing.
void CRNECM::ForgetNIFInfo(CRNECMNIFInfo* pNIFInfo)
{
    RNECMQuiet(
        [&]
        {
            CRNThreadLock pending(&m_syncPendingCallback);
            pending.Lock();
            m_mapPendingCallback.erase(pNIFInfo);
        });
}

// Runs on the NIF's command thread when its command has ended. A failure in here is swallowed, and
// the receiver then gets no report.
void CRNECM::PostNIFCallback(CRNECMNIFInfo* pNIFInfo, RNCM_USER_CALLBACK pCallback, RNECM_COMMAND eCommand,
                             IRNECMCallbackIF* pCallbackIF, RNECM_RESULT eResult, bool bUnicast)
{
    RNECMQuiet(
        [&]
        {
            CRNThreadLock pending(&m_syncPendingCallback);
            if (!pending.Lock())
                return;
            // The entry goes in before the record is queued: if the insertion fails, no record is
            // left that RemoveNIFInfo would not know to purge. The value 0 carries nothing; the
            // key is what counts.
            m_mapPendingCallback[pNIFInfo] = 0;
            CRNECMCallbackInfo* pRecord = new (std::nothrow) CRNECMCallbackInfo(eResult, bUnicast);
            if (pRecord == nullptr)
                throw new ERNMemoryAllocException(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__);
            pRecord->SetApi(&m_objApi);
            pRecord->SetTarget(pNIFInfo);
            // The command number becomes the callback id on which onThreadCallback switches.
            pRecord->SetUserCallback(pCallback, static_cast<long>(eCommand), pCallbackIF);
            // The queue owns the record from here on, also when it drops it.
            m_objApi.PostCallbackUser(pRecord);
        });
}

// Status queries and the password operations

RNECM_RESULT CRNECM::GetStatus(CRNECMNIFInfo* pNIFInfo)
{
    // The result tells whether the command was started; the outcome comes later through
    // OnGetStatus. A null NIF gives RNECM_RESULT_UNKNOWN_ERROR.
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSigGetStatus,
                       [&]
                       { return pNIFInfo != nullptr ? pNIFInfo->GetStatus() : RNECM_RESULT_UNKNOWN_ERROR; });
}

RNECM_RESULT CRNECM::GetStatusZCL(CRNECMNIFInfo* pNIFInfo)
{
    return RNECMTraced(
        RN_THIS_FILE, __LINE__, kSigGetStatusZCL,
        [&] { return pNIFInfo != nullptr ? pNIFInfo->GetStatusZCL() : RNECM_RESULT_UNKNOWN_ERROR; });
}

// Shared frame of the three password operations: stores the password in the NIF, runs body on the
// caller's thread and returns its result. A null NIF is answered before body is reached, so the
// callers' lambdas may use pNIFInfo unchecked.
template <class TBody>
RNECM_RESULT CRNECM::execPassword(const char* szSignature, CRNECMNIFInfo* pNIFInfo,
                                  const CRNString& strPassword, TBody body)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, szSignature);
    // The password is named, never shown.
    RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, szSignature, "pNIFInfo=%08X, strPassword",
               RNECMPointerBits(pNIFInfo));
    RNECM_RESULT eResult = RNECMFenced(
        [&]
        {
            if (pNIFInfo == nullptr)
                return RNECM_RESULT_UNKNOWN_ERROR;
            {
                // The lock makes the change of user name and password one step for other threads.
                // It is released before body runs, so it is not held for the length of the
                // operation.
                CRNTargetLock lock(pNIFInfo);
                pNIFInfo->SetUserName(nullptr);
                const CRNECMSecret password(strPassword.Convert(RN_ENCODING_UTF8));
                pNIFInfo->SetPassword(password.Get().GetBuffer());
            }
            return body();
        });
    RNECMTraceResult(RN_THIS_FILE, __LINE__, szSignature, eResult);
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, szSignature);
    return eResult;
}

RNECM_RESULT CRNECM::ExecCheckPassword(CRNECMNIFInfo* pNIFInfo, CRNString strPassword)
{
    RNECM_RESULT eResult = execPassword(kSigCheckPassword, pNIFInfo, strPassword,
                                        [&] { return pNIFInfo->execCheckPasswordRNPC(); });
    // Wipes this method's own by-value parameter. execPassword turns what body throws into a
    // result, so the wipe is reached after a failure too.
    CRNECMSecret::Wipe(strPassword);
    return eResult;
}

// ulUnlockTimeout goes to execUnlockRNPC as given; no range is checked here.
RNECM_RESULT CRNECM::ExecUnlock(CRNECMNIFInfo* pNIFInfo, CRNString strPassword, unsigned long ulUnlockTimeout)
{
    RNECM_RESULT eResult = execPassword(kSigUnlock, pNIFInfo, strPassword,
                                        [&] { return pNIFInfo->execUnlockRNPC(ulUnlockTimeout); });
    CRNECMSecret::Wipe(strPassword);
    return eResult;
}

RNECM_RESULT CRNECM::ExecLock(CRNECMNIFInfo* pNIFInfo, CRNString strPassword)
{
    RNECM_RESULT eResult =
        execPassword(kSigLock, pNIFInfo, strPassword, [&] { return pNIFInfo->execLockRNPC(); });
    CRNECMSecret::Wipe(strPassword);
    return eResult;
}
