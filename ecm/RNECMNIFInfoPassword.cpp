// CRNECMNIFInfo: the bodies that send the password: CheckPassword, SetDetail, FactReset, Unlock and Lock.
#include "RNECMNIFInfo.h"

#include "RNCMApi.h"
#include "RNECMFence.h"
#include "RNECMSecret.h"
#include "RNLog.h"
#include "RNProperty.h"
#include "RNTargetLock.h"
#include "RNVariant.h"

#include <string>

// Runs the commands that open, change, reset or close a device. Each step first writes mode and
// window into the lock properties with setLock and then sends an Unlock or Lock list, so the two
// calls belong together and their order matters. Every command begins with requireCheckedAddress,
// which means that a CheckUnicast must have left m_bUnicast true beforehand. SetDetail and
// FactReset also switch the stored password between steps and put the old one back when the
// closing Lock fails. Step numbers in the log tell which packet list failed.
#define RN_THIS_FILE "RNECMNIFInfo"

namespace
{
// These values go into RNPC.LockMode through setLock. The two SetDetail modes differ only in the
// 0x80 bit, and the body picks one of them by the EncryptionMode property.
const uint8_t kLockModeUnlock = 0xF0;
const uint8_t kLockModeLock = 0x00;
const uint8_t kLockModeSetDetail = 0x01;
const uint8_t kLockModeSetDetailEncryption = 0x81;
const uint8_t kLockModeFactoryReset = 0xFE;

// A lock time-out in seconds, truncated to 16 bits as the packet carries it.
uint16_t seconds(int32_t nMilliseconds)
{
    // The division drops the fraction: 2500 gives 2 and 999 gives 0.
    return static_cast<uint16_t>(nMilliseconds / 1000);
}
} // namespace

void CRNECMNIFInfo::requireCheckedAddress(const char* szBody)
{
    // Sends nothing itself; it only reads what the last CheckUnicast left behind. It must stay the
    // first call of each body, ahead of any packet.
    if (m_bUnicast.load())
        return;
    RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                 "CRNECMNIFInfo::%s(): no unicast answer, the password is not sent!, MACAddress=%s", szBody,
                 m_strMACAddress.GetBuffer());
    throw RNECM_RESULT_COMMUNICATION_ERROR;
}

// Checks the password inside an unlock window that it closes again.
RNECM_RESULT CRNECMNIFInfo::execCheckPasswordRNPC()
{
    static const char* const kSignature = "RNECM_RESULT CRNECMNIFInfo::execCheckPasswordRNPC()";
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSignature,
                       [&]
                       {
                           requireCheckedAddress("execCheckPasswordRNPC");
                           // This step comes before the lock properties are touched, so a device
                           // that does not answer ends the command as step 1 with the tree
                           // unchanged.
                           RNECM_RESULT eRun = executeFunction("IOData_RNPC", "GetLockStatus",
                                                               RNECM_TIMEOUT_UNLOCK_PACKET, true);
                           if (eRun != RNECM_RESULT_SUCCESS)
                               failStep("execCheckPasswordRNPC", 1, eRun);
                           requireLockProperties("execCheckPasswordRNPC");
                           setLock(kLockModeUnlock, seconds(getTimeout(RNECM_TIMEOUT_UNLOCK_BASE)));
                           // The result of this Unlock is the password check proper. A failure is
                           // passed on unchanged as step 2, and no Lock follows it.
                           eRun = executeFunction("IOData_RNPC", "Unlock", RNECM_TIMEOUT_UNLOCK_PACKET, true);
                           if (eRun != RNECM_RESULT_SUCCESS)
                               failStep("execCheckPasswordRNPC", 2, eRun);
                           // Mode and time-out have to be rewritten before the list is sent,
                           // because the tree still holds the values of the Unlock.
                           setLock(kLockModeLock, 0);
                           eRun = executeFunction("IOData_RNPC", "Lock", RNECM_TIMEOUT_UNLOCK_PACKET, true);
                           if (eRun != RNECM_RESULT_SUCCESS)
                               failStep("execCheckPasswordRNPC", 3, eRun);
                           return RNECM_RESULT_SUCCESS;
                       });
}

// 5. SetDetail: unlocked for the whole list, the settings, then the lock that ends the
// change (with the new password). A failed settings step still closes the window with a
// plain lock, so that the device is not left open; its own result is what is answered.
RNECM_RESULT CRNECMNIFInfo::execSetDetailRNPC()
{
    static const char* const kSignature = "RNECM_RESULT CRNECMNIFInfo::execSetDetailRNPC()";
    return RNECMTraced(
        RN_THIS_FILE, __LINE__, kSignature,
        [&]
        {
            requireCheckedAddress("execSetDetailRNPC");
            const std::string strList =
                std::string("SetDetail") + getPacketListExtension(RNECM_COMMAND_SET_DETAIL).GetBuffer();
            int nPackets = 0;
            // The packet count is asked for under the resolved function and list names, not the
            // base names used elsewhere in this body. Without an API the count stays 0 and the
            // window is computed from the fixed part alone.
            if (GetApi() != nullptr)
                nPackets = GetApi()->GetPacketCount(getFunctionName("IOData_RNPC").GetBuffer(),
                                                    getPacketListName(strList.c_str()).GetBuffer());
            requireLockProperties("execSetDetailRNPC");
            // The product wraps in 32 bits as the device's own arithmetic would.
            const uint16_t nWindow =
                seconds(static_cast<int32_t>(static_cast<int64_t>(getTimeout(RNECM_TIMEOUT_UNLOCK_BASE)) *
                                             (static_cast<int64_t>(nPackets) + 2)));
            // The window is the unlock base times the packet count plus two. With a base of 5000
            // ms and 4 packets that is 5000 * 6 = 30000 ms, so 30 is written.
            setLock(kLockModeUnlock, nWindow);
            RNECM_RESULT eRun = executeFunction("IOData_RNPC", "Unlock", RNECM_TIMEOUT_UNLOCK_PACKET, true);
            if (eRun != RNECM_RESULT_SUCCESS)
                failStep("execSetDetailRNPC", 1, eRun);
            eRun = executeFunction("IOData_RNPC", strList.c_str(), RNECM_TIMEOUT_SET_DETAIL_PACKET, true);
            if (eRun != RNECM_RESULT_SUCCESS)
            {
                // The stored password has not been changed yet, so this closing Lock goes out
                // under the same one as the Unlock.
                setLock(kLockModeLock, 0);
                const RNECM_RESULT eClose =
                    executeFunction("IOData_RNPC", "Lock", RNECM_TIMEOUT_LOCK_PACKET, true);
                // A failure here is only logged and not thrown, because a throw would replace
                // eRun, the result the caller is to get.
                if (eClose != RNECM_RESULT_SUCCESS)
                    RNLogMessage(
                        RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                        "CRNECMNIFInfo::execSetDetailRNPC(): closing Lock error!, MACAddress=%s, Result=%d",
                        m_strMACAddress.GetBuffer(), static_cast<int>(eClose));
                failStep("execSetDetailRNPC", 2, eRun);
            }
            // Keeps the old password for the rollback below. It must be read before SetPassword is
            // called.
            CRNECMSecret current(GetPassword());
            // The switch waits until the settings step has succeeded, because the closing Lock of
            // the failure branch still needs the old password. It comes before the final Lock
            // because that packet carries the new one. Equal passwords need no switch.
            if (GetNewPassword() != current.Get())
            {
                CRNECMSecret newPassword(GetNewPassword());
                SetPassword(newPassword.Get().GetBuffer());
            }
            bool bEncryption = false;
            {
                CRNVariant encryption;
                // A missing property counts as no encryption.
                if (GetPropertyValue("EncryptionMode", encryption))
                    bEncryption = encryption.AsBool(false);
            }
            // The same window as for the Unlock is written again, this time with the mode that
            // ends the change.
            setLock(bEncryption ? kLockModeSetDetailEncryption : kLockModeSetDetail, nWindow);
            eRun = executeFunction("IOData_RNPC", "Lock", RNECM_TIMEOUT_LOCK_PACKET, true);
            if (eRun != RNECM_RESULT_SUCCESS)
            {
                // The device did not confirm the change, so the record goes back to the old
                // password. When the two were equal this writes the same value again.
                SetPassword(current.Get().GetBuffer());
                failStep("execSetDetailRNPC", 3, eRun);
            }
            CRNTargetLock lock(this);
            // The request for encryption holds for one SetDetail. It is cleared only after
            // success, so a repeat after a failure still uses the encryption mode.
            if (bEncryption)
            {
                CRNProperty* pEncryption = FindProperty("EncryptionMode", false);
                if (pEncryption != nullptr)
                    pEncryption->SetBool(false);
            }
            // Reached only when all three steps succeeded, so edits that did not get through keep
            // their modify state.
            ResetModify();
            return RNECM_RESULT_SUCCESS;
        });
}

// 6. FactReset: unlock, the factory-reset lock, then the closing lock with the empty
// password the reset device has.
RNECM_RESULT CRNECMNIFInfo::execFactResetRNPC()
{
    static const char* const kSignature = "RNECM_RESULT CRNECMNIFInfo::execFactResetRNPC()";
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSignature,
                       [&]
                       {
                           requireCheckedAddress("execFactResetRNPC");
                           requireLockProperties("execFactResetRNPC");
                           // One window, taken from the factory-reset time-out, is used for all
                           // three steps of this command.
                           const uint16_t nWindow = seconds(getTimeout(RNECM_TIMEOUT_FACT_RESET_UNLOCK));
                           setLock(kLockModeUnlock, nWindow);
                           RNECM_RESULT eRun =
                               executeFunction("IOData_RNPC", "Unlock", RNECM_TIMEOUT_UNLOCK_PACKET, true);
                           if (eRun != RNECM_RESULT_SUCCESS)
                               failStep("execFactResetRNPC", 1, eRun);
                           // Sent while the record still holds the old password, the same one as
                           // for the Unlock.
                           setLock(kLockModeFactoryReset, nWindow);
                           eRun = executeFunction("IOData_RNPC", "Lock", RNECM_TIMEOUT_LOCK_PACKET, true);
                           if (eRun != RNECM_RESULT_SUCCESS)
                               failStep("execFactResetRNPC", 2, eRun);
                           // The old password is saved and replaced only once the reset has
                           // succeeded. Doing it earlier would send the first two steps with the
                           // wrong password.
                           CRNECMSecret current(GetPassword());
                           SetPassword("");
                           setLock(kLockModeLock, nWindow);
                           eRun = executeFunction("IOData_RNPC", "Lock", RNECM_TIMEOUT_LOCK_PACKET, true);
                           if (eRun != RNECM_RESULT_SUCCESS)
                           {
                               // The rollback has to come before failStep, which throws.
                               SetPassword(current.Get().GetBuffer());
                               failStep("execFactResetRNPC", 3, eRun);
                           }
                           CRNTargetLock lock(this);
                           ResetModify();
                           return RNECM_RESULT_SUCCESS;
                       });
}

// Opens the device for ulUnlockTimeout milliseconds (rounded up to whole seconds, plus one).
RNECM_RESULT CRNECMNIFInfo::execUnlockRNPC(unsigned long ulUnlockTimeout)
{
    static const char* const kSignature =
        "RNECM_RESULT CRNECMNIFInfo::execUnlockRNPC(unsigned long ulUnlockTimeout)";
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSignature,
                       [&]
                       {
                           RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature,
                                      "ulUnlockTimeout=%lu", ulUnlockTimeout);
                           requireCheckedAddress("execUnlockStartRNPC");
                           requireLockProperties("execUnlockStartRNPC");
                           // One second is added to the whole seconds: 0 gives 1, while 2000 and
                           // 2500 both give 3.
                           setLock(kLockModeUnlock, static_cast<uint16_t>(ulUnlockTimeout / 1000 + 1));
                           RNECM_RESULT eRun =
                               executeFunction("IOData_RNPC", "Unlock", RNECM_TIMEOUT_UNLOCK_PACKET, true);
                           if (eRun != RNECM_RESULT_SUCCESS)
                               failStep("execUnlockStartRNPC", 1, eRun);
                           // Success leaves the device open. The window ends by its own time-out
                           // or by execLockRNPC.
                           return RNECM_RESULT_SUCCESS;
                       });
}

RNECM_RESULT CRNECMNIFInfo::execLockRNPC()
{
    static const char* const kSignature = "RNECM_RESULT CRNECMNIFInfo::execLockRNPC()";
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSignature,
                       [&]
                       {
                           requireCheckedAddress("execUnlockEndRNPC");
                           requireLockProperties("execUnlockEndRNPC");
                           // The counterpart of execUnlockRNPC: it overwrites the mode and window
                           // left in the tree by the Unlock before the Lock is sent.
                           setLock(kLockModeLock, 0);
                           RNECM_RESULT eRun =
                               executeFunction("IOData_RNPC", "Lock", RNECM_TIMEOUT_UNLOCK_PACKET, true);
                           // There is a single step, yet it is logged as Command1, and under the
                           // name execUnlockEndRNPC, which is the text to search for in a trace.
                           if (eRun != RNECM_RESULT_SUCCESS)
                               failStep("execUnlockEndRNPC", 1, eRun);
                           return RNECM_RESULT_SUCCESS;
                       });
}
