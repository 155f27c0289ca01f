// CRNECMNIFInfo: owners and flags, property access, the command thread, completions and function runs.
#include "RNECMNIFInfo.h"

#include "RNCMApi.h"
#include "RNCatch.h"
#include "RNECM.h"
#include "RNECMCallbackIF.h"
#include "RNECMCallbackInfo.h"
#include "RNECMFence.h"
#include "RNECMProbeInstance.h"
#include "RNECMProperty.h"
#include "RNLog.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNTargetLock.h"
#include "RNThreadLock.h"
#include "RNVariant.h"

// Runs the commands of one NIF, each on the record's own thread, and reports how they ended. A
// public operation goes through startPublic to startCommand, which ends the running command,
// stores the new one and starts the thread; OnThread runs the body and posts a completion, and
// onThreadCallback later hands it to the receiver on the manager's callback thread. The target
// lock guards the stored command, the receiver and the list of waiting merges, while m_syncCommand
// keeps starts and stops apart and is taken before it. Property trees that arrive during a body
// are queued and merged when it ends. Bodies reach the device functions through executeFunction,
// which turns exceptions into results.
#define RN_THIS_FILE "RNECMNIFInfo"

namespace
{
// The record whose command the calling thread runs, if any.
thread_local CRNECMNIFInfo* t_pRunningRecord = nullptr;

const char* const kSigStop = "void CRNECMNIFInfo::Stop()";
const char* const kSigOnThread = "void CRNECMNIFInfo::OnThread(void* pData)";
const char* const kSigStartAsync =
    "RNECM_RESULT CRNECMNIFInfo::StartCommandAsync(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF)";
const char* const kSigStartThread =
    "RNECM_RESULT CRNECMNIFInfo::startCommandThread(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF)";
const char* const kSigExecuteParams =
    "RNECM_RESULT CRNECMNIFInfo::executeFunction(RN_CONST_STR szFunctionName, "
    "RN_CONST_STR szPacketListName, CRNModuleParamCollection& Params, bool bUseSuffix)";
const char* const kSigExecuteType =
    "RNECM_RESULT CRNECMNIFInfo::executeFunction(RN_CONST_STR szFunctionName, "
    "RN_CONST_STR szPacketListName, RNECM_TIMEOUT_TYPE eTimeoutType, bool bUseSuffix)";

// Builds a string marked as UTF-8. Null gives an empty string, so the callers need no check of
// their own.
CRNString utf8(RN_CONST_STR szText)
{
    CRNString strText(RN_ENCODING_UTF8);
    if (szText != nullptr)
        strText.AssignText(szText);
    return strText;
}

// Compares the whole name, so a protocol with any other spelling does not match. executeFunction
// gives three result codes their special meaning for these two names alone.
bool isUnlockProtocol(const CRNString& strProtocol)
{
    return strProtocol == "RNPC(00-0100 I)" || strProtocol == "RNPC(00-0100 S)";
}
} // namespace

CRNECMNIFInfo::CRNECMNIFInfo()
    : m_pOwnerRNECMInstance(nullptr), m_pOwnerProbeInstance(nullptr), m_strMACAddress(RN_ENCODING_UTF8),
      m_bProbed(false), m_bListInfoCompleted(false), m_bUnicast(false), m_bStateFlag(false), m_nProbeType(0),
      m_bFoundByUDPProbe(false), m_eCommand(RNECM_COMMAND_NONE), m_pCallbackIF(nullptr),
      m_eResult(RNECM_RESULT_SUCCESS), m_bProbeCallbackCompletion(false), m_bHasPropertyTree(false),
      m_bBodyRunning(false)
{
    // Stop releases this semaphore to wake waitSemaphore, so a record without one could not be
    // stopped promptly and is not created at all.
    if (!m_Semaphore.Create(1, 0))
    {
        RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                     "CRNECMNIFInfo::CRNECMNIFInfo(): Semaphore create error!");
        // Thrown as a plain result, not as an exception object: RNECMFenced hands a thrown
        // RNECM_RESULT back unchanged, so there is nothing to destroy.
        throw RNECM_RESULT_INTERNAL_ERROR;
    }
}

CRNECMNIFInfo::~CRNECMNIFInfo()
{
    // The list holds one reference to each waiting tree. Those that endBody did not take over are
    // given back here.
    for (CRNProperty* pPending : m_listPendingMerges)
        pPending->Release();
}

// Owners, flags and the MAC address

CRNECM* CRNECMNIFInfo::GetOwnerRNECMInstance()
{
    return m_pOwnerRNECMInstance.load();
}

void CRNECMNIFInfo::SetOwnerRNECMInstance(CRNECM* pOwnerRNECMInstance)
{
    m_pOwnerRNECMInstance.store(pOwnerRNECMInstance);
}

void CRNECMNIFInfo::SetOwnerProbeInstance(CRNECMProbeInstance* pOwnerProbeInstance)
{
    m_pOwnerProbeInstance.store(pOwnerProbeInstance);
}

CRNECMProbeInstance* CRNECMNIFInfo::GetOwnerProbeInstance()
{
    return m_pOwnerProbeInstance.load();
}

// Returns a reference to the member, so a caller that keeps it sees the text change with
// SetMACAddress. The address has no lock of its own and should be set before other threads use the
// record.
const CRNString& CRNECMNIFInfo::GetMACAddress()
{
    return m_strMACAddress;
}

// Null stores an empty address, which MargeFrom treats as not yet known.
void CRNECMNIFInfo::SetMACAddress(RN_CONST_STR szMACAddress)
{
    m_strMACAddress = utf8(szMACAddress);
}

bool CRNECMNIFInfo::IsUnicast()
{
    return m_bUnicast.load();
}

bool CRNECMNIFInfo::IsFoundByUDPProbe()
{
    return m_bFoundByUDPProbe.load();
}

void CRNECMNIFInfo::SetFoundByUDPProbe(bool bFound)
{
    m_bFoundByUDPProbe.store(bFound);
}

int32_t CRNECMNIFInfo::GetProbeType()
{
    return m_nProbeType.load();
}

void CRNECMNIFInfo::SetProbeType(int32_t nProbeType)
{
    m_nProbeType.store(nProbeType);
}

bool CRNECMNIFInfo::getStateFlag()
{
    return m_bStateFlag.load();
}

// The write waits for whoever holds the target lock, so the flag does not change under a holder on
// another thread. getStateFlag reads without that lock.
void CRNECMNIFInfo::setStateFlag(bool bStateFlag)
{
    CRNTargetLock lock(this);
    m_bStateFlag.store(bStateFlag);
}

void CRNECMNIFInfo::SetProbed(bool bProbed)
{
    m_bProbed.store(bProbed);
}

bool CRNECMNIFInfo::IsProbed()
{
    return m_bProbed.load();
}

// Set by CRNECM::OnProbe just before the user is called, so it tells of a report that got past the
// switches, not merely of one that was queued.
void CRNECMNIFInfo::SetProbeCallbackCompletion(bool bCompletion)
{
    m_bProbeCallbackCompletion.store(bCompletion);
}

bool CRNECMNIFInfo::GetProbeCallbackCompletion()
{
    return m_bProbeCallbackCompletion.load();
}

void CRNECMNIFInfo::SetListInfoCompleted(bool bCompleted)
{
    m_bListInfoCompleted.store(bCompleted);
}

bool CRNECMNIFInfo::IsListInfoCompleted()
{
    return m_bListInfoCompleted.load();
}

// Takes over the NIF's identity, flags, command and receiver. The result, the state flag, the
// body-running flag and the waiting merges are not copied, because they belong to what this record
// itself is doing. A source of another type, or the record itself, changes nothing.
void CRNECMNIFInfo::onCopy(CRNTarget* pSource)
{
    CRNECMNIFInfo* pOther = dynamic_cast<CRNECMNIFInfo*>(pSource);
    if (pOther == nullptr || pOther == this)
        return;
    m_pOwnerRNECMInstance.store(pOther->m_pOwnerRNECMInstance.load());
    m_pOwnerProbeInstance.store(pOther->m_pOwnerProbeInstance.load());
    m_strMACAddress = pOther->m_strMACAddress;
    m_bProbed.store(pOther->m_bProbed.load());
    m_bListInfoCompleted.store(pOther->m_bListInfoCompleted.load());
    m_bUnicast.store(pOther->m_bUnicast.load());
    m_eCommand = pOther->m_eCommand;
    m_nProbeType.store(pOther->m_nProbeType.load());
    m_bFoundByUDPProbe.store(pOther->m_bFoundByUDPProbe.load());
    m_pCallbackIF = pOther->m_pCallbackIF;
    m_bProbeCallbackCompletion.store(pOther->m_bProbeCallbackCompletion.load());
    // Follows the source also when that has no tree; getPropertyRoot then answers null for this
    // record.
    m_bHasPropertyTree.store(pOther->m_bHasPropertyTree.load());
}

// Adds what the source knows without losing what is known here: owners and address are taken where
// missing, the four flags are or-ed and the higher probe type wins. With type 2 here, a source of
// type 1 leaves 2 and one of type 3 gives 3. Command, receiver and result stay untouched. Null or
// the record itself is ignored.
void CRNECMNIFInfo::MargeFrom(CRNECMNIFInfo* pSource)
{
    if (pSource == nullptr || pSource == this)
        return;
    if (m_pOwnerRNECMInstance.load() == nullptr)
        m_pOwnerRNECMInstance.store(pSource->m_pOwnerRNECMInstance.load());
    if (m_pOwnerProbeInstance.load() == nullptr)
        m_pOwnerProbeInstance.store(pSource->m_pOwnerProbeInstance.load());
    if (m_strMACAddress.GetLength() == 0)
        m_strMACAddress = pSource->m_strMACAddress;
    m_bProbed.store(m_bProbed.load() || pSource->m_bProbed.load());
    m_bListInfoCompleted.store(m_bListInfoCompleted.load() || pSource->m_bListInfoCompleted.load());
    m_bUnicast.store(m_bUnicast.load() || pSource->m_bUnicast.load());
    m_bFoundByUDPProbe.store(m_bFoundByUDPProbe.load() || pSource->m_bFoundByUDPProbe.load());
    if (pSource->m_nProbeType.load() > m_nProbeType.load())
        m_nProbeType.store(pSource->m_nProbeType.load());
    // The test and the merge or queueing happen under one lock, the same that beginBody and
    // endBody take. Otherwise a body could end in between, and the copy would wait in the list
    // until the next body ended.
    CRNTargetLock lock(this);
    if (!m_bBodyRunning)
    {
        Marge(pSource);
        return;
    }
    // The running body uses the tree on its thread: the answer's tree waits as a copy.
    if (!pSource->HasProperties())
        return;
    // The copy is needed because the source may change or go away before the body ends. Once it is
    // in the list, the list owns it; if copying or queueing throws, it is released here and the
    // exception goes on to the caller.
    CRNProperty* pCopy = GetApi()->CreateProperty(nullptr);
    try
    {
        pCopy->Assign(pSource->GetProperties());
        m_listPendingMerges.push_back(pCopy);
    }
    catch (...)
    {
        pCopy->Release();
        throw;
    }
}

// A snapshot: the lock is gone when the caller gets the answer, so a body may have begun or ended
// since. MargeFrom therefore tests the member itself under its own lock.
bool CRNECMNIFInfo::isBodyRunning()
{
    CRNTargetLock lock(this);
    return m_bBodyRunning;
}

void CRNECMNIFInfo::beginBody()
{
    CRNTargetLock lock(this);
    m_bBodyRunning = true;
}

// Ends the body and merges the trees that came in meanwhile, in the order of their arrival.
// OnThread calls it directly and again through CBodyScope; the second call finds the flag down and
// returns.
void CRNECMNIFInfo::endBody()
{
    CRNTargetLock lock(this);
    if (!m_bBodyRunning)
        return;
    m_bBodyRunning = false;
    std::vector<CRNProperty*> pending;
    // The swap empties the member list at once, so a tree is neither merged twice nor released
    // again by the destructor.
    pending.swap(m_listPendingMerges);
    for (CRNProperty* pPending : pending)
    {
        // Each merge is fenced by itself: one that fails neither stops the rest nor skips the
        // release, and nothing it throws escapes into the CBodyScope destructor that may be
        // calling.
        RNECMQuiet([&] { GetProperties()->MergeFrom(pPending); });
        pPending->Release();
    }
}

// The property tree

CRNProperty* CRNECMNIFInfo::GetProperties()
{
    // The mark is set after the base call, so it stays down if that throws. It lets
    // getPropertyRoot tell whether a tree was asked for before.
    CRNProperty* pRoot = CRNTarget::GetProperties();
    m_bHasPropertyTree.store(true);
    return pRoot;
}

// For readers: gives null instead of asking the base for a tree that nobody has used yet, so a
// mere lookup leaves the record as it was.
CRNProperty* CRNECMNIFInfo::getPropertyRoot()
{
    return m_bHasPropertyTree.load() ? CRNTarget::GetProperties() : nullptr;
}

// Goes through GetProperties, so it marks the record as having a tree even if bCreate is false. It
// takes no lock: a caller that goes on to use the property must hold the target lock, as
// SetPropertyValue does. A framework exception is answered with null.
CRNProperty* CRNECMNIFInfo::FindProperty(RN_CONST_STR szPath, bool bCreate)
{
    try
    {
        return GetProperties()->FindByPath(szPath, bCreate);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    return nullptr;
}

// Copies the value out under the target lock, so the caller keeps no pointer into the tree. False
// means no tree, no such property or a framework exception; when nothing is found, value stays as
// it was.
bool CRNECMNIFInfo::GetPropertyValue(RN_CONST_STR szPath, CRNVariant& value)
{
    try
    {
        CRNTargetLock lock(this);
        CRNProperty* pRoot = getPropertyRoot();
        if (pRoot == nullptr)
            return false;
        CRNECMProperty* pECMRoot = dynamic_cast<CRNECMProperty*>(pRoot);
        // A root of the manager's own property class is searched by its dotted-path method. Any
        // other root gets the general search with creation switched off, so reading adds no nodes.
        CRNProperty* pFound =
            pECMRoot != nullptr ? pECMRoot->FindByDottedPath(szPath) : pRoot->FindByPath(szPath, false);
        if (pFound == nullptr)
            return false;
        // The qualified call uses the variant's Assign, which deals with the value alone, and not
        // the property's, with which MargeFrom copies a tree.
        value.CRNVariant::Assign(*pFound);
        return true;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    return false;
}

// Creates the property if it is missing. The lock spans lookup and assignment, so the node found
// is still the one written.
bool CRNECMNIFInfo::SetPropertyValue(RN_CONST_STR szPath, const CRNVariant& value)
{
    try
    {
        CRNTargetLock lock(this);
        CRNProperty* pFound = FindProperty(szPath, true);
        if (pFound == nullptr)
            return false;
        pFound->CRNVariant::Assign(value);
        return true;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    return false;
}

// A missing property and one with an empty text both give an empty string; a caller that must tell
// them apart uses GetPropertyValue.
CRNString CRNECMNIFInfo::GetPropertyString(RN_CONST_STR szPath)
{
    try
    {
        CRNVariant value;
        if (GetPropertyValue(szPath, value))
            return value.AsString().Convert(RN_ENCODING_UTF8);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    return CRNString(RN_ENCODING_UTF8);
}

// Null is stored as an empty text, so it does not remove the property; a missing one is created.
bool CRNECMNIFInfo::SetPropertyString(RN_CONST_STR szPath, RN_CONST_STR szText)
{
    try
    {
        CRNVariant value;
        value.SetText(szText != nullptr ? szText : "", RN_ENCODING_UTF8);
        return SetPropertyValue(szPath, value);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    return false;
}

// Starting, running and stopping commands

RNECM_RESULT CRNECMNIFInfo::CheckUnicast()
{
    return startPublic("CheckUnicast", "RNECM_RESULT CRNECMNIFInfo::CheckUnicast()",
                       RNECM_COMMAND_CHECK_UNICAST, nullptr);
}

RNECM_RESULT CRNECMNIFInfo::GetListInfo()
{
    return startPublic("GetListInfo", "RNECM_RESULT CRNECMNIFInfo::GetListInfo()",
                       RNECM_COMMAND_GET_LIST_INFO, nullptr);
}

RNECM_RESULT CRNECMNIFInfo::GetDetail()
{
    return startPublic("GetDetail", "RNECM_RESULT CRNECMNIFInfo::GetDetail()", RNECM_COMMAND_GET_DETAIL,
                       nullptr);
}

RNECM_RESULT CRNECMNIFInfo::GetStatus()
{
    return startPublic("GetStatus", "RNECM_RESULT CRNECMNIFInfo::GetStatus()", RNECM_COMMAND_GET_STATUS,
                       nullptr);
}

RNECM_RESULT CRNECMNIFInfo::GetStatusZCL()
{
    return startPublic("GetStatusZCL", "RNECM_RESULT CRNECMNIFInfo::GetStatusZCL()",
                       RNECM_COMMAND_GET_STATUS_ZCL, nullptr);
}

RNECM_RESULT CRNECMNIFInfo::RebootPolling()
{
    return startPublic("RebootPolling", "RNECM_RESULT CRNECMNIFInfo::RebootPolling()",
                       RNECM_COMMAND_REBOOT_POLLING, nullptr);
}

// The credentials borrow the caller's pointers and live on this stack frame. That suffices because
// startCommand reads them before this call returns; the command thread is given the record, not
// the structure.
RNECM_RESULT CRNECMNIFInfo::CheckPassword(RN_CONST_STR szCurrentPassword)
{
    const Credentials credentials = {szCurrentPassword, nullptr, false};
    return startPublic("CheckPassword",
                       "RNECM_RESULT CRNECMNIFInfo::CheckPassword(RN_CONST_STR szCurrentPassword)",
                       RNECM_COMMAND_CHECK_PASSWORD, &credentials);
}

// The flag is true even for a null szNewPassword, so SetNewPassword is called in either case. The
// other operations leave an earlier new password alone.
RNECM_RESULT CRNECMNIFInfo::SetDetail(RN_CONST_STR szCurrentPassword, RN_CONST_STR szNewPassword)
{
    const Credentials credentials = {szCurrentPassword, szNewPassword, true};
    return startPublic(
        "SetDetail",
        "RNECM_RESULT CRNECMNIFInfo::SetDetail(RN_CONST_STR szCurrentPassword, RN_CONST_STR szNewPassword)",
        RNECM_COMMAND_SET_DETAIL, &credentials);
}

RNECM_RESULT CRNECMNIFInfo::FactReset(RN_CONST_STR szCurrentPassword)
{
    const Credentials credentials = {szCurrentPassword, nullptr, false};
    return startPublic("FactReset", "RNECM_RESULT CRNECMNIFInfo::FactReset(RN_CONST_STR szCurrentPassword)",
                       RNECM_COMMAND_FACT_RESET, &credentials);
}

// Frame of the public operations: traces them, requires an owner and makes that owner the receiver
// of the completion.
RNECM_RESULT CRNECMNIFInfo::startPublic(const char* szName, const char* szSignature, RNECM_COMMAND eCommand,
                                        const Credentials* pCredentials)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, szSignature);
    // The passwords are named, never shown.
    if (pCredentials != nullptr)
        RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, szSignature,
                   pCredentials->bNewPassword ? "szCurrentPassword, szNewPassword" : "szCurrentPassword");
    RNECM_RESULT eResult = RNECMFenced(
        [&]
        {
            CRNECM* pOwner = m_pOwnerRNECMInstance.load();
            if (pOwner == nullptr)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::%s(): internal error!, m_pOwnerRNECMInstance=NULL", szName);
                // Without an owner there would be no receiver and no queue for the completion, so
                // nothing is started. The fence catches the thrown value and it becomes the return
                // value.
                throw RNECM_RESULT_FAILED;
            }
            return startCommand(eCommand, static_cast<IRNECMCallbackIF*>(pOwner), pCredentials);
        });
    RNECMTraceResult(RN_THIS_FILE, __LINE__, szSignature, eResult);
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, szSignature);
    return eResult;
}

// Starts a command for a receiver of the caller's choice instead of the owner. The pointer is kept
// in the record and in the queued completion, so the receiver must live until the report was
// delivered or purged.
RNECM_RESULT CRNECMNIFInfo::StartCommandAsync(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF)
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSigStartAsync,
                       [&]
                       {
                           RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigStartAsync,
                                      "eCommand=%d, pCallbackIF=%08X", static_cast<int>(eCommand),
                                      RNECMPointerBits(pCallbackIF));
                           if (pCallbackIF == nullptr)
                           {
                               RNLogMessage(
                                   RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                                   "CRNECMNIFInfo::StartCommandAsync(): parameter error!, pCallbackIF=NULL");
                               throw RNECM_RESULT_FAILED;
                           }
                           return startCommandThread(eCommand, pCallbackIF);
                       });
}

// Passes no credentials, so a command that needs a password works with the one already stored in
// the record.
RNECM_RESULT CRNECMNIFInfo::startCommandThread(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF)
{
    return startCommand(eCommand, pCallbackIF, nullptr);
}

RNECM_RESULT CRNECMNIFInfo::startCommand(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF,
                                         const Credentials* pCredentials)
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSigStartThread,
                       [&]
                       {
                           // Held over the whole change of command, so two starters cannot both
                           // find the thread stopped. Stop takes the same lock again on this
                           // thread, so it must remain one that its holder can re-enter.
                           CRNThreadLock command(&m_syncCommand);
                           command.Lock();
                           // The running command ends first; it reports nothing once its end was requested.
                           Stop();
                           // Taken after Stop, not before: the ending thread needs the target lock
                           // in endBody, and holding it here would keep that thread from
                           // finishing.
                           CRNTargetLock lock(this);
                           if (pCredentials != nullptr)
                           {
                               // Credentials, command and receiver change within one lock.
                               // OnThread copies command and receiver under the same lock, so it
                               // cannot see a mixture of old and new.
                               SetUserName(nullptr);
                               SetPassword(pCredentials->szPassword);
                               if (pCredentials->bNewPassword)
                                   SetNewPassword(pCredentials->szNewPassword);
                           }
                           m_eCommand = eCommand;
                           m_pCallbackIF = pCallbackIF;
                           // Forgets the previous command's result. Say GET_DETAIL ended with a
                           // timeout and GET_STATUS starts before the report is delivered: this
                           // member then says success, while the queued record still says timeout.
                           m_eResult.store(RNECM_RESULT_SUCCESS);
                           StartDefault(this);
                           return RNECM_RESULT_SUCCESS;
                       });
}

// Picks the body for a command and runs it on the calling thread. A command without a case does
// nothing and counts as success; a new command needs a case here, one in onThreadCallback and a
// place in OnThread's bReported test.
RNECM_RESULT CRNECMNIFInfo::runBody(RNECM_COMMAND eCommand)
{
    switch (eCommand)
    {
        case RNECM_COMMAND_CHECK_UNICAST:
            return execCheckUnicastRNPC(false);
        case RNECM_COMMAND_GET_LIST_INFO:
            return execGetListInfoRNPC();
        case RNECM_COMMAND_GET_DETAIL:
            return execGetDetailRNPC();
        case RNECM_COMMAND_CHECK_PASSWORD:
            return execCheckPasswordRNPC();
        case RNECM_COMMAND_SET_DETAIL:
            return execSetDetailRNPC();
        case RNECM_COMMAND_FACT_RESET:
            return execFactResetRNPC();
        case RNECM_COMMAND_REBOOT_POLLING:
            return execRebootPollingRNPC();
        case RNECM_COMMAND_GET_STATUS:
            return execGetStatusRNPC();
        case RNECM_COMMAND_GET_STATUS_ZCL:
            return execGetStatusZCLRNPC();
        default:
            return RNECM_RESULT_SUCCESS;
    }
}

// Entry of the command thread. It works on this record and does not use pData; whatever is thrown
// inside ends the command without a report.
void CRNECMNIFInfo::OnThread(void* pData)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigOnThread);
    RNECMQuiet(
        [&]
        {
            RNECM_COMMAND eCommand = RNECM_COMMAND_NONE;
            IRNECMCallbackIF* pCallbackIF = nullptr;
            {
                // Works from copies afterwards, so the completion goes out with the command and
                // receiver that this run began with.
                CRNTargetLock lock(this);
                eCommand = m_eCommand;
                pCallbackIF = m_pCallbackIF;
            }
            // Ends the body if runBody throws. Otherwise the body-running flag would stay up, and
            // MargeFrom would queue trees without merging them.
            struct CBodyScope
            {
                CRNECMNIFInfo* pRecord;
                ~CBodyScope() { pRecord->endBody(); }
            } body{this};
            beginBody();
            // Tells isStopRequestedHere that this thread runs this record's command.
            t_pRunningRecord = this;
            const RNECM_RESULT eResult = runBody(eCommand);
            t_pRunningRecord = nullptr;
            // Comes before the completion is posted, so the trees that arrived during the body are
            // already merged when the receiver is told.
            endBody();
            m_eResult.store(eResult);
            // The range test relies on the numeric order of RNECM_COMMAND: moving or inserting
            // values changes which commands report. Value 4 is left out explicitly.
            const bool bReported = eCommand == RNECM_COMMAND_CHECK_UNICAST ||
                                   eCommand == RNECM_COMMAND_GET_LIST_INFO ||
                                   (eCommand >= RNECM_COMMAND_GET_DETAIL &&
                                    eCommand <= RNECM_COMMAND_GET_STATUS_ZCL && eCommand != 4);
            // Covers a body that ended normally although a stop was requested meanwhile: its
            // result is stored, but no report follows, as startCommand relies on.
            if (IsRequestEnd())
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 1,
                             "CRNECMNIFInfo::OnThread() : Stop . MACAddress=%s", m_strMACAddress.GetBuffer());
                return;
            }
            // A body that was broken off gives this result, and it too ends without a report.
            if (eResult == RNECM_RESULT_STOP_FUNCTION || !bReported)
                return;
            CRNECM* pOwner = m_pOwnerRNECMInstance.load();
            // The unicast flag is read now, after the body, which may have changed it, and travels
            // with the record together with the result.
            if (pOwner != nullptr && pCallbackIF != nullptr)
                pOwner->PostNIFCallback(this, &CRNECMNIFInfo::onThreadCallback, eCommand, pCallbackIF,
                                        eResult, m_bUnicast.load());
        });
    // Repeated here because an exception from runBody skips the reset inside the fence.
    t_pRunningRecord = nullptr;
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigOnThread);
}

// Runs on the manager's callback thread while the dispatch loop holds m_syncDispatch, so the NIF
// is not removed during the report. Records without a target or receiver, or with a target that is
// no NIF, are passed over.
int CRNECMNIFInfo::onThreadCallback(long lCallbackId, void* pCallbackParam, CRNCallbackInfo* pInfo)
{
    RNECMQuiet(
        [&]
        {
            if (pInfo == nullptr || pCallbackParam == nullptr || pInfo->GetTarget() == nullptr)
                return;
            CRNECMNIFInfo* pNIFInfo = dynamic_cast<CRNECMNIFInfo*>(pInfo->GetTarget()->GetThis());
            if (pNIFInfo == nullptr)
                return;
            // The cast back from void* is valid because the pointer went in as an
            // IRNECMCallbackIF*. Storing a pointer to the implementing class instead could give a
            // wrong address, since that class may have several bases.
            IRNECMCallbackIF* pCallbackIF = static_cast<IRNECMCallbackIF*>(pCallbackParam);
            // The record carries the result of its own command; a record of another kind
            // falls back on the NIF as it stands.
            CRNECMCallbackInfo* pCompletion = dynamic_cast<CRNECMCallbackInfo*>(pInfo);
            const RNECM_RESULT eResult =
                pCompletion != nullptr ? pCompletion->GetResult() : pNIFInfo->m_eResult.load();
            const bool bUnicast =
                pCompletion != nullptr ? pCompletion->IsUnicast() : pNIFInfo->m_bUnicast.load();
            // The id is the command number that PostNIFCallback stored; an id without a case
            // reports nothing.
            switch (static_cast<RNECM_COMMAND>(lCallbackId))
            {
                case RNECM_COMMAND_CHECK_UNICAST:
                    pCallbackIF->OnCheckUnicast(pNIFInfo, eResult, bUnicast);
                    break;
                case RNECM_COMMAND_GET_LIST_INFO:
                    pCallbackIF->OnGetListInfo(pNIFInfo, eResult);
                    break;
                case RNECM_COMMAND_GET_DETAIL:
                    pCallbackIF->OnGetDetail(pNIFInfo, eResult);
                    break;
                case RNECM_COMMAND_CHECK_PASSWORD:
                    pCallbackIF->OnCheckPassword(pNIFInfo, eResult);
                    break;
                case RNECM_COMMAND_SET_DETAIL:
                    pCallbackIF->OnSetDetail(pNIFInfo, eResult);
                    break;
                case RNECM_COMMAND_FACT_RESET:
                    pCallbackIF->OnFactReset(pNIFInfo, eResult);
                    break;
                case RNECM_COMMAND_REBOOT_POLLING:
                    pCallbackIF->OnRebootPolling(pNIFInfo, eResult);
                    break;
                case RNECM_COMMAND_GET_STATUS:
                    pCallbackIF->OnGetStatus(pNIFInfo, eResult);
                    break;
                case RNECM_COMMAND_GET_STATUS_ZCL:
                    pCallbackIF->OnGetStatusZCL(pNIFInfo, eResult);
                    break;
                default:
                    break;
            }
        });
    // The answer is the same for delivered and ignored records.
    return 0;
}

// Asks the running command to end and waits for its thread. The caller must not hold the target
// lock, which that thread needs in order to finish.
void CRNECMNIFInfo::Stop()
{
    try
    {
        RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigStop);
        RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                     "CRNECMNIFInfo::Stop(): Info 1! MACAddress=%s, this=%08X", m_strMACAddress.GetBuffer(),
                     RNECMPointerBits(this));
        CRNThreadLock command(&m_syncCommand);
        command.Lock();
        // Raised before the semaphore is released: a body woken first could find no end request
        // yet and carry on.
        SetRequestEnd(true);
        {
            CRNTargetLock lock(this);
            // Wakes a body that sits in waitSemaphore, which would otherwise sleep until its time
            // ran out.
            m_Semaphore.Release();
        }
        CRNTarget::Stop();
        End();
        RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                     "CRNECMNIFInfo::Stop(): Info 2! MACAddress=%s, this=%08X", m_strMACAddress.GetBuffer(),
                     RNECMPointerBits(this));
        RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigStop);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
}

// The thread is ended before the manager forgets the NIF. In the other order, a late
// PostNIFCallback could enter the pointer in the map again after it was erased.
void CRNECMNIFInfo::onDelete()
{
    try
    {
        End();
        CRNECM* pOwner = m_pOwnerRNECMInstance.load();
        if (pOwner != nullptr)
            pOwner->ForgetNIFInfo(this);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
}

// Progress notices are accepted and ignored; the receiver hears of a command when it has ended.
void CRNECMNIFInfo::OnProgress(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                               CRNCallbackInfo* pInfo)
{
}

// True just on the thread that runs this record's command. The password operations use the same
// functions on a caller's thread, and an end request left from an earlier Stop must not break
// those off.
bool CRNECMNIFInfo::isStopRequestedHere()
{
    return t_pRunningRecord == this && IsRequestEnd();
}

int32_t CRNECMNIFInfo::waitSemaphore(int32_t nMilliseconds)
{
    // Uses up a release left over from an earlier Stop, since with one pending the real wait below
    // would return at once.
    m_Semaphore.Wait(0);
    return m_Semaphore.Wait(nMilliseconds);
}

// Options and function runs

int32_t CRNECMNIFInfo::getOptionInt(RN_CONST_STR szKey)
{
    // A record without an owner works with the built-in defaults rather than failing.
    CRNECM* pOwner = m_pOwnerRNECMInstance.load();
    return pOwner != nullptr ? pOwner->GetPropertyInt(szKey) : CRNECM::GetDefaultPropertyInt(szKey);
}

// The check keeps the table index in range; a type outside it gives 0.
int32_t CRNECMNIFInfo::getTimeout(RNECM_TIMEOUT_TYPE eTimeoutType)
{
    if (eTimeoutType < 0 || eTimeoutType >= RNECM_TIMEOUT_TYPE_COUNT)
        return 0;
    return getOptionInt(RNECM_TIMEOUT_KEY_TABLE[eTimeoutType].szTimeoutKey);
}

int32_t CRNECMNIFInfo::getRetry(RNECM_TIMEOUT_TYPE eTimeoutType)
{
    if (eTimeoutType < 0 || eTimeoutType >= RNECM_TIMEOUT_TYPE_COUNT)
        return 1;
    // The option counts from zero and the parameter from one: an option of 2 gives 3, and 0 gives
    // 1, the same as the answer for a type out of range.
    return getOptionInt(RNECM_TIMEOUT_KEY_TABLE[eTimeoutType].szRetryKey) + 1;
}

// The suffix follows how the NIF is reached: "Unlock" becomes "Unlock_Unicast" or
// "Unlock_Broadcast". The define data must hold functions and packet lists under these full names.
CRNString CRNECMNIFInfo::getFunctionName(RN_CONST_STR szFunctionName)
{
    CRNString strName = utf8(szFunctionName);
    strName.AppendText(m_bUnicast.load() ? "_Unicast" : "_Broadcast");
    return strName;
}

CRNString CRNECMNIFInfo::getPacketListName(RN_CONST_STR szPacketListName)
{
    return getFunctionName(szPacketListName);
}

// Gives an empty extension whatever the command is.
CRNString CRNECMNIFInfo::getPacketListExtension(RNECM_COMMAND eCommand)
{
    return CRNString(RN_ENCODING_UTF8);
}

// Writes two parameters named after the module, such as "RNMDSNMP.timeout" and "RNMDSNMP.retry",
// and creates them if they are missing.
void CRNECMNIFInfo::setModuleParams(RNECM_TIMEOUT_TYPE eTimeoutType, CRNModuleParamCollection& params,
                                    RN_CONST_STR szModuleName)
{
    CRNString strTimeout = utf8(szModuleName);
    strTimeout.AppendText(".timeout");
    CRNString strRetry = utf8(szModuleName);
    strRetry.AppendText(".retry");
    params.GetParam(strTimeout.GetBuffer(), true)->SetInt(getTimeout(eTimeoutType));
    params.GetParam(strRetry.GetBuffer(), true)->SetInt(getRetry(eTimeoutType));
}

RNECM_RESULT CRNECMNIFInfo::executeFunction(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName,
                                            RNECM_TIMEOUT_TYPE eTimeoutType, bool bUseSuffix)
{
    return RNECMTraced(RN_THIS_FILE, __LINE__, kSigExecuteType,
                       [&]
                       {
                           CRNModuleParamCollection params;
                           // Both modules get the same timeout and retry values, so the settings
                           // hold whichever of the two the packet list uses.
                           setModuleParams(eTimeoutType, params, "RNMDRNPC");
                           setModuleParams(eTimeoutType, params, "RNMDSNMP");
                           return executeFunction(szFunctionName, szPacketListName, params, bUseSuffix);
                       });
}

// Runs one device function to its end on the calling thread and turns the ways it can fail into
// results. The outer fence catches what is thrown while the names are built; the inner handlers
// deal with the run itself.
RNECM_RESULT CRNECMNIFInfo::executeFunction(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName,
                                            CRNModuleParamCollection& params, bool bUseSuffix)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigExecuteParams);
    RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigExecuteParams,
               "szFunctionName=%s, szPacketListName=%s, bUseSuffix=%d",
               szFunctionName != nullptr ? szFunctionName : "",
               szPacketListName != nullptr ? szPacketListName : "", bUseSuffix ? 1 : 0);
    RNECM_RESULT eResult = RNECMFenced(
        [&]() -> RNECM_RESULT
        {
            const CRNString strFunction = bUseSuffix ? getFunctionName(szFunctionName) : utf8(szFunctionName);
            const CRNString strPacketList =
                bUseSuffix ? getPacketListName(szPacketListName) : utf8(szPacketListName);
            // Kept without the suffix, so that the comparison with "Unlock" below works for
            // unicast, broadcast and unsuffixed runs alike.
            const CRNString strBaseList = utf8(szPacketListName);
            try
            {
                // A command whose end was requested starts no further function: a stop that
                // came between two functions of a body ends it as a stop inside one would.
                if (isStopRequestedHere())
                    throw new ERNStopFunctionException(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__);
                // The device functions run a packet list of the define data; a list the data
                // lacks would run nothing and look like success, so it fails as a missing
                // function does.
                if (bUseSuffix &&
                    (GetApi() == nullptr ||
                     GetApi()->GetPacketCount(strFunction.GetBuffer(), strPacketList.GetBuffer()) <= 0))
                {
                    RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                                 "CRNECMNIFInfo::executeFunction(): no packet list!, szFunctionName=%s, "
                                 "szPacketListName=%s",
                                 strFunction.GetBuffer(), strPacketList.GetBuffer());
                    return RNECM_RESULT_FAILED;
                }
                // Failure is signalled by an exception, so a normal return counts as success.
                // params is a reference that has to stay valid for the length of this call.
                ExecFunction(strFunction.GetBuffer(), strPacketList.GetBuffer(), nullptr, this, nullptr,
                             &params, nullptr, nullptr);
                return RNECM_RESULT_SUCCESS;
            }
            catch (ERNCommunicationException* pException)
            {
                // The handlers are tried in order, so the specific classes must stand before
                // ERNException, which would otherwise take them all. Exceptions come as pointers,
                // and the handler that catches one destroys it.
                pException->Destroy();
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::executeFunction(): catch ERNCommunicationException!");
                return RNECM_RESULT_COMMUNICATION_ERROR;
            }
            catch (ERNErrorResultException* pException)
            {
                // Code and protocol are read before Destroy, after which the exception must not be
                // touched.
                const RN_LONG nCode = pException->GetResultCode();
                const bool bUnlock =
                    strBaseList == "Unlock" && isUnlockProtocol(pException->GetProtocolName());
                pException->Destroy();
                // The three codes have their own results for the "Unlock" list under the two known
                // protocols. There 0x2000 gives RNECM_RESULT_LOCK_ERROR; from another list the
                // same code ends as RNECM_RESULT_REQUEST_ERROR.
                if (bUnlock && nCode == 0x1000)
                    return RNECM_RESULT_PASSWORD_ERROR;
                if (bUnlock && nCode == 0x2000)
                    return RNECM_RESULT_LOCK_ERROR;
                if (bUnlock && nCode == 0x3000)
                    return RNECM_RESULT_BUSY_ERROR;
                // Tested without bUnlock, so it holds for every function and protocol.
                if (nCode == 0xFFFF)
                    return RNECM_RESULT_NOT_SUPPORTED;
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::executeFunction(): catch ERNErrorResultException!");
                return RNECM_RESULT_REQUEST_ERROR;
            }
            catch (ERNTimeoutException* pException)
            {
                pException->Destroy();
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::executeFunction(): catch ERNTimeoutException!");
                return RNECM_RESULT_TIMEOUT;
            }
            catch (ERNStopFunctionException* pException)
            {
                pException->Destroy();
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::executeFunction(): catch ERNStopFunctionException!");
                // OnThread recognises this result and posts no completion for it.
                return RNECM_RESULT_STOP_FUNCTION;
            }
            catch (ERNException* pException)
            {
                // Logged before Destroy, because class name and message come from the exception.
                // The result is RNECM_RESULT_FAILED, not the internal error that the outer fence
                // would give.
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::executeFunction(): catch %s!\r\n%s",
                             pException->GetClassName().GetBuffer(), pException->GetMessage().GetBuffer());
                pException->Destroy();
                return RNECM_RESULT_FAILED;
            }
            catch (RNECM_RESULT eThrown)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::executeFunction(): catch RNECM_RESULT[%d]!",
                             static_cast<int>(eThrown));
                // A result thrown from inside the run is passed through as it is, and the log
                // keeps its number.
                return eThrown;
            }
            catch (...)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMNIFInfo::executeFunction(): catch exception!");
                // Also reached by standard exceptions: a failed allocation during the run ends
                // here as RNECM_RESULT_FAILED and not as RNECM_RESULT_NO_MEMORY, which the outer
                // fence would answer.
                return RNECM_RESULT_FAILED;
            }
        });
    RNECMTraceResult(RN_THIS_FILE, __LINE__, kSigExecuteParams, eResult);
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigExecuteParams);
    return eResult;
}
