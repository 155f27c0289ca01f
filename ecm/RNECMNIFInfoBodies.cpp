// CRNECMNIFInfo: the bodies of CheckUnicast, the reads and the status queries, and RebootPolling.
#include "RNECMNIFInfo.h"

#include "RNECMFence.h"
#include "RNLog.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNStopWatch.h"
#include "RNTargetLock.h"
#include "RNVariant.h"

#include <string>

// Runs the commands that read from a device and the wait for one that is rebooting. A body signals
// failure by throwing an RNECM_RESULT, mostly through failStep, while callers compare what the
// exec methods return, so each body has to stay inside its RNECMFenced or RNECMTraced wrapper.
// m_bUnicast carries the outcome of the address check from one command to the next: CheckUnicast
// sets it, the status reads insist on it, and RebootPolling clears it and loops until it is true
// again. Reads end in finishRead, which runs only after the packets succeeded.
#define RN_THIS_FILE "RNECMNIFInfo"

namespace
{
// The base packet-list name followed by the command's extension.
std::string listOf(const char* szBase, const CRNString& strExtension)
{
    // The result is a std::string that owns its text, so callers can pass its c_str() on after the
    // temporary CRNString is gone. A base of "GetStatus" and an extension of "_X" give
    // "GetStatus_X".
    return std::string(szBase) + strExtension.GetBuffer();
}
} // namespace

// Never returns: it logs and then throws eResult, so callers put no return or else after it. Code
// placed behind a failStep call would not run.
void CRNECMNIFInfo::failStep(const char* szBody, int nStep, RNECM_RESULT eResult)
{
    // Step 0 is for bodies with a single command and logs "Command error!". Bodies with several
    // commands count from 1, so a failed second command reads "Command2 error!".
    if (nStep == 0)
        RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                     "CRNECMNIFInfo::%s(): Command error!, MACAddress=%s, Result=%d", szBody,
                     m_strMACAddress.GetBuffer(), static_cast<int>(eResult));
    else
        RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                     "CRNECMNIFInfo::%s(): Command%d error!, MACAddress=%s, Result=%d", szBody, nStep,
                     m_strMACAddress.GetBuffer(), static_cast<int>(eResult));
    throw eResult;
}

void CRNECMNIFInfo::finishRead(const char* szBody)
{
    // One hold of the target lock covers both the reset and the dump, so another thread that takes
    // this lock cannot change the tree between them.
    CRNTargetLock lock(this);
    ResetModify();
    // The dump is built only for a trace that is switched on: it costs a walk of the tree.
    if (g_bLogEnable)
    {
        const std::string strHeader = std::string("CRNECMNIFInfo::") + szBody + "(): Info";
        // The dump goes in as an argument of "%s" and not as the format itself, so a percent sign
        // in a property value is printed as it stands.
        RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0, "%s",
                     DumpProperties(strHeader.c_str()).GetBuffer());
    }
}

// Run before the first setLock of a command, so that a missing property ends the command with a
// logged reason. The pointers are not kept, because the lock is released on return; setLock looks
// both up again.
void CRNECMNIFInfo::requireLockProperties(const char* szBody)
{
    CRNTargetLock lock(this);
    CRNProperty* pLockMode = FindProperty("RNPC.LockMode", true);
    CRNProperty* pLockTimeout = FindProperty("RNPC.LockTimeout", true);
    if (pLockMode == nullptr || pLockTimeout == nullptr)
    {
        RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                     "CRNECMNIFInfo::%s(): Internal error!, MACAddress=%s,pPropertyLockMode=%08X, "
                     "pPropertyLockTimeout=%08X",
                     szBody, m_strMACAddress.GetBuffer(), RNECMPointerBits(pLockMode),
                     RNECMPointerBits(pLockTimeout));
        throw RNECM_RESULT_INTERNAL_ERROR;
    }
}

// Only writes the two values into the property tree and sends nothing. The executeFunction call
// that follows has to come after it, or the packet would go out with the values of the previous
// step.
void CRNECMNIFInfo::setLock(uint8_t nLockMode, uint16_t nLockTimeout)
{
    CRNTargetLock lock(this);
    CRNProperty* pLockMode = FindProperty("RNPC.LockMode", true);
    CRNProperty* pLockTimeout = FindProperty("RNPC.LockTimeout", true);
    // Both pointers are tested before either value is written, so a failure never leaves a new
    // mode beside an old time-out.
    if (pLockMode == nullptr || pLockTimeout == nullptr)
        throw RNECM_RESULT_INTERNAL_ERROR;
    pLockMode->SetByte(nLockMode);
    pLockTimeout->SetUShort(nLockTimeout);
}

// 1. CheckUnicast: unicast first, by broadcast once more when the device did not answer.
RNECM_RESULT CRNECMNIFInfo::execCheckUnicastRNPC(bool bUseRebootPollingTimeoutType)
{
    static const char* const kSignature =
        "RNECM_RESULT CRNECMNIFInfo::execCheckUnicastRNPC(bool bUseRebootPollingTimeoutType)";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    // Kept so that a failed check can put the flag back as it was found. The flag is overwritten
    // below before anything has been sent.
    const bool bRemembered = m_bUnicast.load();
    RNECM_RESULT eResult = RNECMFenced(
        [&]
        {
            const std::string strList =
                listOf("CheckUnicast", getPacketListExtension(RNECM_COMMAND_CHECK_UNICAST));
            // The flag is set before the call because it has to describe the attempt that is about
            // to run. If that attempt succeeds, the value is already the right answer.
            m_bUnicast.store(true);
            RNECM_RESULT eRun = executeFunction("CheckUnicast_RNPC", strList.c_str(),
                                                RNECM_TIMEOUT_CHECK_UNICAST_PACKET, true);
            // Only these two results lead to the broadcast attempt. Any other failure, such as a
            // requested stop, goes straight to the error branch with no second run.
            if (eRun == RNECM_RESULT_COMMUNICATION_ERROR || eRun == RNECM_RESULT_TIMEOUT)
            {
                m_bUnicast.store(false);
                eRun = executeFunction("CheckUnicast_RNPC", strList.c_str(),
                                       RNECM_TIMEOUT_CHECK_UNICAST_PACKET, true);
            }
            if (eRun != RNECM_RESULT_SUCCESS)
            {
                // The old value goes back before failStep, because failStep throws and nothing
                // after it is reached.
                m_bUnicast.store(bRemembered);
                failStep("execCheckUnicastRNPC", 0, eRun);
            }
            // The target lock is taken only now, after the traffic, so the property tree is not
            // held while a device is slow to answer.
            CRNTargetLock lock(this);
            CRNProperty* pUnicastFlag = FindProperty("LAN.UnicastFlag", true);
            if (pUnicastFlag == nullptr)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::execCheckUnicastRNPC(): Internal error!, MACAddress=%s, "
                             "pPropertyUnicastFlag=NULL",
                             m_strMACAddress.GetBuffer());
                m_bUnicast.store(bRemembered);
                throw RNECM_RESULT_INTERNAL_ERROR;
            }
            // Success alone does not mean unicast works. If the first attempt times out and the
            // second succeeds, m_bUnicast and LAN.UnicastFlag are both false and the result is
            // still RNECM_RESULT_SUCCESS, so callers that need unicast must test the flag as well.
            pUnicastFlag->SetBool(m_bUnicast.load());
            return RNECM_RESULT_SUCCESS;
        });
    RNECMTraceResult(RN_THIS_FILE, __LINE__, kSignature, eResult);
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    return eResult;
}

// One read by a list of the command's own; the status reads run CheckUnicast first and
// go only by unicast.
void CRNECMNIFInfo::runRead(const char* szBody, const char* szBaseList, RNECM_COMMAND eCommand,
                            RNECM_TIMEOUT_TYPE eTimeoutType, bool bUnicastOnly)
{
    if (bUnicastOnly)
    {
        const RNECM_RESULT eCheck = execCheckUnicastRNPC(false);
        if (eCheck != RNECM_RESULT_SUCCESS)
            failStep("execCheckUnicastRNPC", 0, eCheck);
        // The check may have succeeded by broadcast only. A status read then ends as a
        // communication error without sending its own list.
        if (!m_bUnicast.load())
            throw RNECM_RESULT_COMMUNICATION_ERROR;
    }
    const std::string strList = listOf(szBaseList, getPacketListExtension(eCommand));
    const RNECM_RESULT eRun = executeFunction("IOData_RNPC", strList.c_str(), eTimeoutType, true);
    // finishRead is not reached on failure, so a read that failed halfway does not reset the
    // modify state.
    if (eRun != RNECM_RESULT_SUCCESS)
        failStep(szBody, 0, eRun);
    finishRead(szBody);
}

// 2. to 4. GetListInfo, GetDetail, GetStatus and GetStatusZCL.
RNECM_RESULT CRNECMNIFInfo::execGetListInfoRNPC()
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, "RNECM_RESULT CRNECMNIFInfo::execGetListInfoRNPC()",
                       [&]
                       {
                           // The false lets this read run without an address check of its own; it
                           // goes out with whatever m_bUnicast holds at the time. RebootPolling
                           // relies on this and does the check itself beforehand.
                           runRead("execGetListInfoRNPC", "GetListInfo", RNECM_COMMAND_GET_LIST_INFO,
                                   RNECM_TIMEOUT_GET_LIST_INFO_PACKET, false);
                           return RNECM_RESULT_SUCCESS;
                       });
}

RNECM_RESULT CRNECMNIFInfo::execGetDetailRNPC()
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, "RNECM_RESULT CRNECMNIFInfo::execGetDetailRNPC()",
                       [&]
                       {
                           runRead("execGetDetailRNPC", "GetDetail", RNECM_COMMAND_GET_DETAIL,
                                   RNECM_TIMEOUT_GET_DETAIL_PACKET, false);
                           return RNECM_RESULT_SUCCESS;
                       });
}

RNECM_RESULT CRNECMNIFInfo::execGetStatusRNPC()
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, "RNECM_RESULT CRNECMNIFInfo::execGetStatusRNPC()",
                       [&]
                       {
                           // The true makes each status read start with its own CheckUnicast, so
                           // an earlier result is not relied on and one call can cost two command
                           // runs.
                           runRead("execGetStatusRNPC", "GetStatus", RNECM_COMMAND_GET_STATUS,
                                   RNECM_TIMEOUT_GET_STATUS_PACKET, true);
                           return RNECM_RESULT_SUCCESS;
                       });
}

RNECM_RESULT CRNECMNIFInfo::execGetStatusZCLRNPC()
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, "RNECM_RESULT CRNECMNIFInfo::execGetStatusZCLRNPC()",
                       [&]
                       {
                           // Differs from GetStatus in the packet list and command only; the
                           // time-out type is the same one.
                           runRead("execGetStatusZCLRNPC", "GetStatus_ZCL", RNECM_COMMAND_GET_STATUS_ZCL,
                                   RNECM_TIMEOUT_GET_STATUS_PACKET, true);
                           return RNECM_RESULT_SUCCESS;
                       });
}

// 7. RebootPolling: the reboot-polling module until the device answers and answers
// unicast, then GetListInfo until it succeeds, all within the record's own time limit.
RNECM_RESULT CRNECMNIFInfo::execRebootPollingRNPC()
{
    static const char* const kSignature = "RNECM_RESULT CRNECMNIFInfo::execRebootPollingRNPC()";
    return RNECMTraced(
        RN_THIS_FILE, __LINE__, kSignature,
        [&]
        {
            const char* szMAC = m_strMACAddress.GetBuffer();
            CRNVariant limit;
            // A missing property gives a limit of 0. The polling then ends at the first time test
            // that finds any time elapsed.
            const RN_LONG nLimit =
                GetPropertyValue("Option.Timeout.RebootPollingMax", limit) ? limit.AsLong(0) : 0;
            RN_LONG nElapsed = 0;
            CRNStopWatch watch(0);
            watch.Start();
            // Each call adds the span since the previous one to nElapsed, so the total runs on
            // through both loops. With a limit of 1000, spans of 400 and 600 make 1000 and polling
            // goes on; a further span of 1 makes 1001 and it ends.
            auto timeUp = [&]()
            {
                watch.Lap();
                nElapsed += watch.GetElapsed();
                return nElapsed > nLimit;
            };
            // Logs and throws, so control never comes back to the loop. The format must hold
            // exactly one %s, which is filled with the MAC address.
            auto end = [&](const char* szFormat, RNECM_RESULT eEnd)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 1, szFormat, szMAC);
                throw eEnd;
            };
            // Cleared first, so that a stop or a time-out leaves the record marked incomplete. It
            // is set again only after GetListInfo has succeeded.
            SetListInfoCompleted(false);
            // CheckUnicast restores the value it found when it fails. Starting from false makes
            // sure that a failed round cannot bring back a true from before the reboot.
            m_bUnicast.store(false);
            for (;;)
            {
                if (IsRequestEnd())
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Stop. MACAddress=%s",
                        RNECM_RESULT_STOP_FUNCTION);
                RNECM_RESULT eRun = executeRebootPollingModule();
                if (eRun == RNECM_RESULT_STOP_FUNCTION)
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Stop(RebootPolling). MACAddress=%s",
                        RNECM_RESULT_STOP_FUNCTION);
                // Tested before the result of the run is looked at, so a device that answers after
                // the limit still counts as timed out.
                if (timeUp())
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Timeout. MACAddress=%s",
                        RNECM_RESULT_TIMEOUT);
                if (eRun != RNECM_RESULT_SUCCESS)
                    continue;
                eRun = execCheckUnicastRNPC(true);
                if (eRun == RNECM_RESULT_STOP_FUNCTION)
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Stop(CheckUnicast). MACAddress=%s",
                        RNECM_RESULT_STOP_FUNCTION);
                if (timeUp())
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Timeout. MACAddress=%s",
                        RNECM_RESULT_TIMEOUT);
                // An answer by broadcast only is not enough: the next round starts over with the
                // reboot-polling module.
                if (eRun == RNECM_RESULT_SUCCESS && m_bUnicast.load())
                    break;
            }
            // The device is known to answer unicast from here on, so only the read is repeated.
            // The time already used in the first loop still counts.
            for (;;)
            {
                if (IsRequestEnd())
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Stop. MACAddress=%s",
                        RNECM_RESULT_STOP_FUNCTION);
                RNECM_RESULT eRun = execGetListInfoRNPC();
                // Success is tested before the time here, unlike in the first loop, so a read that
                // completes just past the limit is still accepted.
                if (eRun == RNECM_RESULT_SUCCESS)
                {
                    RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 1,
                                 "CRNECMNIFInfo::execRebootPollingRNPC() : Done. MACAddress=%s", szMAC);
                    SetListInfoCompleted(true);
                    return RNECM_RESULT_SUCCESS;
                }
                if (eRun == RNECM_RESULT_STOP_FUNCTION)
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Stoped. MACAddress=%s",
                        RNECM_RESULT_STOP_FUNCTION);
                if (timeUp())
                    end("CRNECMNIFInfo::execRebootPollingRNPC() : Timeout. MACAddress=%s",
                        RNECM_RESULT_TIMEOUT);
            }
        });
}

// 8. One run of the reboot-polling module, with the lock properties cleared.
RNECM_RESULT CRNECMNIFInfo::executeRebootPollingModule()
{
    static const char* const kSignature = "RNECM_RESULT CRNECMNIFInfo::executeRebootPollingModule()";
    return RNECMTraced(
        RN_THIS_FILE, __LINE__, kSignature,
        [&]
        {
            requireLockProperties("executeRebootPollingModule");
            // Clears what an earlier Unlock or Lock command may have left in the tree, so the
            // module does not run with an old mode or window.
            setLock(0, 0);
            CRNModuleParamCollection params;
            RNECM_RESULT eRun = executeFunction("RebootPolling", "RebootPolling", params, false);
            if (eRun != RNECM_RESULT_SUCCESS)
            {
                RNLogMessage(
                    RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 1,
                    "CRNECMNIFInfo::executeRebootPollingModule() : executeFunction() Failed. MACAddress=%s, "
                    "Result=%d",
                    m_strMACAddress.GetBuffer(), static_cast<int>(eRun));
                // The result is thrown unchanged, because the polling loop has to tell
                // RNECM_RESULT_STOP_FUNCTION, which ends it, from other failures, which it
                // retries.
                throw eRun;
            }
            return RNECM_RESULT_SUCCESS;
        });
}
