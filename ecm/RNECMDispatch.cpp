// CRNECM: the callback thread's dispatch loop, the notification switch and the forwarding.
#include "RNECM.h"

#include "RNECMFence.h"
#include "RNECMNIFInfo.h"
#include "RNLog.h"
#include "RNSleep.h"
#include "RNThreadLock.h"

// Runs the manager's callback thread and passes the reports it delivers on to the user's receiver.
// OnThread enters dispatchCallbackLoop, which delivers queued records in rounds; a completion
// reaches CRNECMNIFInfo::onThreadCallback, which calls one of the On methods below, and these call
// m_pCallbackIF if the switches allow. The thread holds m_syncDispatch and then takes m_syncFlag,
// so code that needs both must take them in that order, or it could block against a delivery. The
// user's code runs with both locks held, so a slow receiver holds up NIF removal, StopProbe and
// SetCallbackNotification.
#define RN_THIS_FILE "RNECM"

namespace
{
const char* const kSigOnThread = "void CRNECM::OnThread(void* pData)";
const char* const kSigLoop = "void CRNECM::dispatchCallbackLoop()";
const char* const kSigSetNotification = "void CRNECM::SetCallbackNotification(bool bNotification)";
// A record posted just after a round waits about this long for the next one.
const int kDispatchPauseMs = 5;
} // namespace

// pData is the manager whose loop is to run; with null the thread ends at once.
void CRNECM::OnThread(void* pData)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigOnThread);
    if (pData != nullptr)
        static_cast<CRNECM*>(pData)->dispatchCallbackLoop();
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigOnThread);
}

void CRNECM::dispatchCallbackLoop()
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigLoop);
    // The end request is looked at between rounds, so a delivery already begun is completed before
    // the thread leaves.
    while (!m_bRequestEnd.load())
    {
        // Set as the last step of a round, so it stays false when something threw; the next round
        // then starts without the pause.
        bool bPause = false;
        RNECMQuiet(
            [&]
            {
                {
                    // Held for the whole delivery: no NIF is deleted while one of its records is
                    // delivered, and no purge of its records overlaps the delivery.
                    CRNThreadLock dispatch(&m_syncDispatch);
                    dispatch.Lock();
                    m_objApi.DispatchCallback(0);
                }
                bPause = true;
            });
        // The pause falls outside m_syncDispatch, which lets RemoveNIFInfo and RemoveAllNIFInfo
        // take the lock between rounds.
        if (bPause)
            RNSleep(kDispatchPauseMs);
    }
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigLoop);
}

void CRNECM::SetCallbackNotification(bool bNotification)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetNotification);
    RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetNotification, "bNotification=%d",
               bNotification ? 1 : 0);
    RNECMQuiet(
        [&]
        {
            // The switch is atomic, yet it is written under the lock: once this returns after
            // switching off, no forwarded user call is still running on another thread and later
            // reports are dropped.
            CRNThreadLock flags(&m_syncFlag);
            flags.Lock();
            m_bNotification.store(bNotification);
        });
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetNotification);
}

// Reads without m_syncFlag, so it answers at once even while a user call is in progress.
bool CRNECM::GetCallbackNotification()
{
    return m_bNotification.load();
}

// Forwarding. The switches are tested and the user is called under m_syncFlag, so that
// StopProbe, SetCallbackNotification and Terminate wait for a call in progress; what is
// not forwarded is dropped.

void CRNECM::OnProbe(CRNECMNIFInfo* pNIFInfo, bool bUnicast, bool bUpdateNIFInfo)
{
    static const char* const kSignature =
        "void CRNECM::OnProbe(CRNECMNIFInfo* pNIFInfo, bool bUnicast, bool bUpdateNIFInfo)";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature,
               "pNIFInfo=%08X, bUnicast=%d, bUpdateNIFInfo=%d", RNECMPointerBits(pNIFInfo), bUnicast ? 1 : 0,
               bUpdateNIFInfo ? 1 : 0);
    RNECMQuiet(
        [&]
        {
            CRNThreadLock flags(&m_syncFlag);
            flags.Lock();
            // m_bProbing is tested here but not for the completions below: StopProbe silences
            // probe reports and leaves command reports on.
            if (m_bNotification.load() && m_bProbing && m_pCallbackIF != nullptr && pNIFInfo != nullptr)
            {
                // Marked before the call, so the user already finds it set, and just for a report
                // that is forwarded; a dropped one leaves the mark as it was.
                pNIFInfo->SetProbeCallbackCompletion(true);
                m_pCallbackIF->OnProbe(pNIFInfo, bUnicast, bUpdateNIFInfo);
            }
        });
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

// One completion forwarded as it came, when notification is on.
#define RN_ECM_FORWARD(signature, call)                                                                      \
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, signature);                                     \
    RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, signature, "pNIFInfo=%08X, eResult=%d",              \
               RNECMPointerBits(pNIFInfo), static_cast<int>(eResult));                                       \
    RNECMQuiet(                                                                                              \
        [&]                                                                                                  \
        {                                                                                                    \
            CRNThreadLock flags(&m_syncFlag);                                                                \
            flags.Lock();                                                                                    \
            if (m_bNotification.load() && m_pCallbackIF != nullptr)                                          \
                m_pCallbackIF->call;                                                                         \
        });                                                                                                  \
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, signature)

// The macro takes pNIFInfo and eResult for its trace from the method around it, so a method that
// uses it must keep these parameter names. bUnicast is passed on but not traced.
void CRNECM::OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast)
{
    RN_ECM_FORWARD(
        "void CRNECM::OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast)",
        OnCheckUnicast(pNIFInfo, eResult, bUnicast));
}

// Reached when the command was started through CRNECMNIFInfo::GetListInfo, which names the manager
// as receiver; one started by StartCommandAsync reports to the receiver given there.
void CRNECM::OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnGetListInfo(pNIFInfo, eResult));
}

void CRNECM::OnGetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnGetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnGetDetail(pNIFInfo, eResult));
}

// ExecCheckPassword hands its result straight to its caller and queues no completion itself; this
// report belongs to the background CheckPassword.
void CRNECM::OnCheckPassword(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnCheckPassword(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnCheckPassword(pNIFInfo, eResult));
}

void CRNECM::OnSetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnSetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnSetDetail(pNIFInfo, eResult));
}

void CRNECM::OnFactReset(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnFactReset(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnFactReset(pNIFInfo, eResult));
}

void CRNECM::OnRebootPolling(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnRebootPolling(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnRebootPolling(pNIFInfo, eResult));
}

// CRNECM::GetStatus has told its caller about the start of the command; eResult here is how the
// command ended.
void CRNECM::OnGetStatus(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnGetStatus(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnGetStatus(pNIFInfo, eResult));
}

void CRNECM::OnGetStatusZCL(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RN_ECM_FORWARD("void CRNECM::OnGetStatusZCL(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)",
                   OnGetStatusZCL(pNIFInfo, eResult));
}
