// CRNECMProbeInstance: the probe session's life cycle, its answers, the ranking filter and the NIF list.
#include "RNECMProbeInstance.h"

#include "RNCallbackInfo.h"
#include "RNCatch.h"
#include "RNECM.h"
#include "RNECMApi.h"
#include "RNECMFence.h"
#include "RNECMNIFInfo.h"
#include "RNECMNIFInfoList.h"
#include "RNLog.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNTargetLock.h"
#include "RNThreadLock.h"

#include <string>

// Runs a probe and turns its answers into one NIF record for each MAC address. An answer enters at
// OnProbe, is checked and then either indexed as new, merged into the kept record or rejected. A
// new record goes through CheckUnicast and GetListInfo, each started from the callback of the step
// before, and is reported to the callback interface at the end. m_syncNIFInfo is held while the
// MAC index, the list pointer or the running probe instance is changed. Initialize must come
// before StartProbe, and Terminate undoes both.
#define RN_THIS_FILE "RNECMProbeInstance"

namespace
{
// szName is compared with the probe's instance name, a higher nRank wins over a lower one, and
// szType is the text that the filter writes to the trace.
struct ProbeKind
{
    const char* szName;
    int nRank;
    const char* szType;
};

// Ranks order the sources: any SLP probe (4) beats RNPC over UDP (2), which beats the subnet
// broadcast (1). A name that is not listed ranks 0.
const ProbeKind kProbeKinds[] = {
    {"Probe.SLP", 4, "SLP"},
    {"Probe.SLP_for_Subnet", 4, "SLP"},
    {"Probe.SLP_for_Subnet1dot1", 4, "SLP"},
    {"Probe.RNPC_for_UDP", 2, "RNPC(UDP)"},
    {"Probe.RNPC_for_UDP_Subnet", 1, "RNPC(Subnet Broadcast UDP)"},
};

// Must match the rank of Probe.RNPC_for_UDP in the table and of no other entry, because the filter
// recognises a UDP answer by this number and not by its name.
const int kRankRNPCUDP = 2;

// A message whose text is the NIF's property dump under the header; the dump is made
// only for a trace that is switched on.
void traceDump(CRNECMNIFInfo* pNIFInfo, int nLevel, const std::string& strHeader)
{
    if (!g_bLogEnable)
        return;
    RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, nLevel, "%s",
                 pNIFInfo->DumpProperties(strHeader.c_str()).GetBuffer());
}
// The paths where the define data puts the address an answer names, beside its sender's
// address in "IPAddress".
const char* const kNamedAddressPaths[] = {"RNPC.00_0000.IPAddress", "SLP.IPAddress"};

// False when the answer names an address other than the one it came from: such an answer
// is not taken as the device it names, so that no command goes to another host. The caller
// holds the NIF lock.
bool namesItsSender(CRNECMNIFInfo* pNIFInfo)
{
    CRNProperty* pSender = pNIFInfo->FindProperty("IPAddress", false);
    // Without a sender address there is nothing to compare with, so the answer passes.
    if (pSender == nullptr)
        return true;
    // Both sides are converted to UTF-8 before they are compared. The comparison is of text, so
    // two spellings of one address count as different.
    const CRNString strSender = pSender->AsString().Convert(RN_ENCODING_UTF8);
    for (const char* szPath : kNamedAddressPaths)
    {
        // An answer need not carry both paths; one that is absent is skipped and the other can
        // still reject the answer.
        CRNProperty* pNamed = pNIFInfo->FindProperty(szPath, false);
        if (pNamed == nullptr)
            continue;
        const CRNString strNamed = pNamed->AsString().Convert(RN_ENCODING_UTF8);
        if (strNamed.GetLength() > 0 && strNamed.Compare(strSender) != 0)
            return false;
    }
    return true;
}
} // namespace

// All pointers start as null, which lets Terminate run from the destructor even if Initialize was
// never called.
CRNECMProbeInstance::CRNECMProbeInstance()
    : m_pOwnerRNECMInstance(nullptr), m_pCallbackIF(nullptr), m_pProbeModuleInstance(nullptr),
      m_pNIFInfoList(nullptr)
{
}

CRNECMProbeInstance::~CRNECMProbeInstance()
{
    // Terminate may throw through its catch macro, and an exception must not leave a destructor,
    // hence the quiet wrapper.
    RNECMQuiet([&] { Terminate(); });
}

// Exact match on the name, first hit wins. An unknown name gives rank 0 and an empty type, so its
// answer loses against a kept NIF of any listed kind. pszType may be null when only the rank is
// wanted.
int CRNECMProbeInstance::RankOf(const CRNString& strProbeName, const char** pszType)
{
    for (const ProbeKind& kind : kProbeKinds)
    {
        if (strProbeName == kind.szName)
        {
            if (pszType != nullptr)
                *pszType = kind.szType;
            return kind.nRank;
        }
    }
    if (pszType != nullptr)
        *pszType = "";
    return 0;
}

// Life cycle

void CRNECMProbeInstance::Initialize(CRNECM* pRNECM, IRNECMCallbackIF* pCallbackIF)
{
    static const char* const kSignature =
        "void CRNECMProbeInstance::Initialize(CRNECM* pRNECM, IRNECMCallbackIF* pCallbackIF)";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature, "pRNECM=%08X, pCallbackIF=%08X",
                   RNECMPointerBits(pRNECM), RNECMPointerBits(pCallbackIF));
        // Tested before any member is assigned, so a refused call leaves an earlier setup as it
        // was.
        if (pRNECM == nullptr || pCallbackIF == nullptr)
        {
            RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                         "CRNECMProbeInstance::Initialize(): parameter error!, pRNECM=%08X, pCallbackIF=%08X",
                         RNECMPointerBits(pRNECM), RNECMPointerBits(pCallbackIF));
            throw RNECM_RESULT_PARAMETER_ERROR;
        }
        m_pOwnerRNECMInstance = pRNECM;
        m_pCallbackIF = pCallbackIF;
        CRNThreadLock lock(&m_syncNIFInfo);
        // Creating the lock object does not take the lock; each user in this class calls Lock()
        // explicitly.
        lock.Lock();
        // A second Initialize keeps the existing list. The cast is unchecked, so the API's
        // CreateTargetList has to deliver a CRNECMNIFInfoList.
        if (m_pNIFInfoList == nullptr)
            m_pNIFInfoList = static_cast<CRNECMNIFInfoList*>(pRNECM->GetApi()->CreateTargetList());
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNECMProbeInstance::Terminate()
{
    static const char* const kSignature = "void CRNECMProbeInstance::Terminate()";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // The order matters: the probe is stopped before its list is emptied, the list is emptied
        // before it is released, and owner and callback go last because the earlier steps may
        // still lead to code that uses them.
        StopProbe();
        ClearNIFList();
        {
            CRNThreadLock lock(&m_syncNIFInfo);
            lock.Lock();
            CRNECMNIFInfoList* pList = m_pNIFInfoList;
            // The member is cleared before the release, so that code reached from Release finds no
            // list rather than one that is going away.
            m_pNIFInfoList = nullptr;
            if (pList != nullptr)
                pList->Release();
        }
        m_pOwnerRNECMInstance = nullptr;
        m_pCallbackIF = nullptr;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

CRNECM* CRNECMProbeInstance::GetOwner()
{
    return m_pOwnerRNECMInstance;
}

void CRNECMProbeInstance::StartProbe()
{
    static const char* const kSignature = "void CRNECMProbeInstance::StartProbe()";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // A start is always a restart. The former probe and its NIFs are gone even when the test
        // below then refuses the start.
        StopProbe();
        ClearNIFList();
        if (m_pOwnerRNECMInstance == nullptr || m_pCallbackIF == nullptr)
        {
            RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                         "CRNECMProbeInstance::StartProbe(): not initialized!,m_pOwnerRNECMInstance=%08X, "
                         "m_pCallbackIF=%08X",
                         RNECMPointerBits(m_pOwnerRNECMInstance), RNECMPointerBits(m_pCallbackIF));
            throw RNECM_RESULT_NOT_INITIALIZED;
        }
        // Called without m_syncNIFInfo held, because the filter takes that lock for the answers of
        // this probe.
        CRNModuleInstance* pInstance =
            m_pOwnerRNECMInstance->GetApi()->Probe(this, m_pNIFInfoList, nullptr, nullptr, nullptr);
        CRNThreadLock lock(&m_syncNIFInfo);
        lock.Lock();
        // Usually null, since StopProbe has just emptied the member. If two threads start
        // together, the first stores its instance, and the second finds that one here, replaces it
        // and ends it.
        CRNModuleInstance* pFormer = m_pProbeModuleInstance;
        m_pProbeModuleInstance = pInstance;
        // Unlocked before Stop for the same reason as in StopProbe: the wait for the probe's
        // threads must not happen under the lock.
        lock.Unlock();
        // Two starts at once leave one probe running; the other is ended here.
        if (pFormer != nullptr)
        {
            pFormer->Stop();
            pFormer->Release();
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNECMProbeInstance::StopProbe()
{
    static const char* const kSignature = "void CRNECMProbeInstance::StopProbe()";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // Taken out under the lock, ended outside it: the instance's stop waits for the
        // probe's threads, which never need the session.
        CRNModuleInstance* pInstance = nullptr;
        {
            CRNThreadLock lock(&m_syncNIFInfo);
            lock.Lock();
            // Taking the pointer and clearing the member in one hold gives the instance to just
            // one caller, so two simultaneous stops do not release it twice.
            pInstance = m_pProbeModuleInstance;
            m_pProbeModuleInstance = nullptr;
        }
        if (pInstance != nullptr)
        {
            pInstance->Stop();
            pInstance->Release();
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

// The NIF list and the MAC index

CRNECMNIFInfo* CRNECMProbeInstance::FindNIFInfo(RN_CONST_STR szMACAddress)
{
    // The lock covers the search only. No reference is added for the caller, so the pointer must
    // not be used past a ClearNIFList or DestroyNIFInfo. A null address is looked up as an empty
    // one.
    CRNThreadLock lock(&m_syncNIFInfo);
    lock.Lock();
    std::map<CRNString, CRNECMNIFInfo*>::const_iterator found =
        m_mapNIFInfo.find(CRNString(szMACAddress != nullptr ? szMACAddress : "", RN_ENCODING_UTF8));
    return found != m_mapNIFInfo.end() ? found->second : nullptr;
}

CRNECMNIFInfoList* CRNECMProbeInstance::GetNIFInfoList()
{
    return m_pNIFInfoList;
}

void CRNECMProbeInstance::ClearNIFList()
{
    static const char* const kSignature = "void CRNECMProbeInstance::ClearNIFList()";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // List and index are emptied in one hold. The index stores plain pointers, so clearing
        // only the list would leave entries for NIFs that the list has given up.
        CRNThreadLock lock(&m_syncNIFInfo);
        lock.Lock();
        if (m_pNIFInfoList != nullptr)
            m_pNIFInfoList->RemoveAll();
        m_mapNIFInfo.clear();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNECMProbeInstance::DestroyNIFInfo(CRNECMNIFInfo* pNIFInfo)
{
    static const char* const kSignature = "void CRNECMProbeInstance::DestroyNIFInfo(CRNECMNIFInfo* pNIFInfo)";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature, "pNIFInfo=%08X",
                   RNECMPointerBits(pNIFInfo));
        CRNThreadLock lock(&m_syncNIFInfo);
        lock.Lock();
        if (pNIFInfo != nullptr)
        {
            // The NIF's own MAC finds its entry at once; a NIF kept under another key is
            // looked for among all of them.
            std::map<CRNString, CRNECMNIFInfo*>::iterator it = m_mapNIFInfo.find(pNIFInfo->GetMACAddress());
            // Finding the MAC is not enough: the entry may belong to another NIF with the same
            // address, for example when a duplicate answer is destroyed. That entry must stay.
            if (it == m_mapNIFInfo.end() || it->second != pNIFInfo)
            {
                for (it = m_mapNIFInfo.begin(); it != m_mapNIFInfo.end() && it->second != pNIFInfo; ++it)
                {
                }
            }
            if (it != m_mapNIFInfo.end())
                m_mapNIFInfo.erase(it);
            // Released whether or not an entry was found, since a rejected answer may never have
            // been indexed.
            pNIFInfo->Release(false);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

// Answers

void CRNECMProbeInstance::reject(CRNTarget* pTarget)
{
    RNECMQuiet([&] { pTarget->Release(false); });
}

void CRNECMProbeInstance::OnProbe(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                                  CRNCallbackInfo* pInfo)
{
    static const char* const kSignature =
        "void CRNECMProbeInstance::OnProbe(CRNCMApi* pApi, CRNModuleInstance* "
        "pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo)";
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
    // With no target there is nothing to judge and nothing to release.
    if (pTarget == nullptr)
    {
        RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
        return;
    }
    // Stays false until the answer has earned its place, so every early return below leads to the
    // rejection at the end.
    bool bKeep = false;
    RNECMQuiet(
        [&]
        {
            CRNECMNIFInfo* pNIFInfo = dynamic_cast<CRNECMNIFInfo*>(pTarget->GetThis());
            if (pNIFInfo == nullptr)
                return;
            // Owners are filled in only where none is set, so a NIF that comes back after a merge
            // keeps the ones it has.
            if (pNIFInfo->GetOwnerRNECMInstance() == nullptr)
                pNIFInfo->SetOwnerRNECMInstance(m_pOwnerRNECMInstance);
            if (pNIFInfo->GetOwnerProbeInstance() == nullptr)
                pNIFInfo->SetOwnerProbeInstance(this);
            {
                // This block ends before the filter is called, because the filter takes the
                // session's lock and a NIF lock must not be held at that point.
                CRNTargetLock lock(pNIFInfo);
                CRNProperty* pMAC = pNIFInfo->FindProperty("MACAddress", false);
                if (pMAC == nullptr)
                {
                    traceDump(pNIFInfo, 1, "CRNECM::OnProbe : Destroy NIFInfo(MACAddress not found)");
                    return;
                }
                const CRNString strMAC = pMAC->AsString().Convert(RN_ENCODING_UTF8);
                if (strMAC.GetLength() == 0)
                {
                    traceDump(pNIFInfo, 1, "CRNECM::OnProbe : Destroy NIFInfo(invalid MACCAddress)");
                    return;
                }
                if (!namesItsSender(pNIFInfo))
                {
                    traceDump(pNIFInfo, 1, "CRNECM::OnProbe : Destroy NIFInfo(IPAddress is not the sender)");
                    return;
                }
                pNIFInfo->SetProbed(true);
                // Must be done before the filter runs, since the filter takes its index key from
                // GetMACAddress and not from the property tree.
                pNIFInfo->SetMACAddress(strMAC.GetBuffer());
                traceDump(pNIFInfo, 0, "CRNECMProbeInstance::OnDummyProbe(): Info Property Map");
            }
            // Without the callback info there is no probe name to rank, so the answer is rejected.
            if (pInfo == nullptr)
                return;
            bool bDrop = false;
            CRNECMNIFInfo* pResult =
                probeFilteringForLANConnect(pInfo->GetInstanceName().GetBuffer(), pNIFInfo, bDrop);
            // Null means that the kept NIF was left alone, either because its state flag is set or
            // because this answer ranks lower. The new copy is rejected.
            if (pResult == nullptr)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 1,
                             "CRNECM::OnProbe : Destroy NIFInfo(Marge)");
                return;
            }
            // The answer's data is already in the kept NIF, so no new command chain is started. A
            // separate copy has served its purpose and is rejected.
            if (bDrop)
            {
                // The framework's own merge gave the kept NIF itself: it stays, refreshed.
                bKeep = pResult == pNIFInfo;
                return;
            }
            // Only a NIF whose MAC was not in the index gets here. The session passes itself as
            // the callback, so the chain goes on in OnCheckUnicast.
            const RNECM_RESULT eResult = pResult->StartCommandAsync(RNECM_COMMAND_CHECK_UNICAST, this);
            if (eResult != RNECM_RESULT_SUCCESS)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMProbeInstance::OnProbe(): start command error!, eResult=%d",
                             static_cast<int>(eResult));
                return;
            }
            bKeep = true;
        });
    if (!bKeep)
        reject(pTarget);
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSignature);
}

// Looks the MAC up in the index and settles one of three cases: a new NIF is indexed, the kept NIF
// itself comes back refreshed, or a second copy is merged into the kept one. Returns the NIF that
// now stands for the device, or null when the answer is to be ignored. bDrop tells the caller that
// no command chain is needed.
CRNECMNIFInfo* CRNECMProbeInstance::probeFilteringForLANConnect(RN_CONST_STR szProbeName,
                                                                CRNECMNIFInfo* pNIFInfo, bool& bDrop)
{
    const char* szType = "";
    const int nRank = RankOf(CRNString(szProbeName != nullptr ? szProbeName : "", RN_ENCODING_UTF8), &szType);
    CRNECMNIFInfo* pResult = nullptr;
    bool bSelf = false;
    {
        // The answer's own NIF is not locked here: only this thread uses it, and a NIF lock
        // must never be held while the session's lock is taken, since the session holds its
        // lock while the framework deletes NIFs under the controller's lock.
        bDrop = false;
        const CRNString strMAC = pNIFInfo->GetMACAddress();
        CRNThreadLock lock(&m_syncNIFInfo);
        lock.Lock();
        std::map<CRNString, CRNECMNIFInfo*>::iterator found = m_mapNIFInfo.find(strMAC);
        if (found == m_mapNIFInfo.end())
        {
            m_mapNIFInfo[strMAC] = pNIFInfo;
            pResult = pNIFInfo;
        }
        else if (found->second == pNIFInfo)
        {
            // Merged into the kept NIF by the define data's merge conditions: no copy to drop.
            bDrop = true;
            bSelf = true;
            pResult = pNIFInfo;
        }
        else
        {
            CRNECMNIFInfo* pKept = found->second;
            // The kept NIF is locked while the session's lock is held, never the other way round.
            // Both locks are gone before the result is locked again below.
            CRNTargetLock lockKept(pKept);
            // Returns before bDrop is set and before anything is merged, so a NIF in this state
            // keeps its data and its probe type.
            if (pKept->getStateFlag())
                return nullptr;
            bDrop = true;
            // With a kept SLP NIF (4), a UDP answer (2) is ignored. Equal ranks pass and are
            // merged, so a repeated answer refreshes the data.
            if (nRank < pKept->GetProbeType())
                return nullptr;
            // Recorded apart from the probe type, because a later SLP answer raises the type to 4
            // and the UDP find would otherwise be lost.
            if (nRank == kRankRNPCUDP)
                pKept->SetFoundByUDPProbe(true);
            pKept->MargeFrom(pNIFInfo);
            pResult = pKept;
        }
    }
    CRNTargetLock lockResult(pResult);
    // A self-merge skipped the rank test above, so here its type may only rise: a NIF of type 4
    // refreshed by a subnet answer (1) stays 4. In the other two cases the new rank is already
    // known to be no lower, or the NIF has no earlier one in this index.
    if (!bSelf || nRank > pResult->GetProbeType())
        pResult->SetProbeType(nRank);
    // A tree that a running command body uses is not read from this thread.
    if (!pResult->isBodyRunning())
        traceDump(pResult, 1, std::string("CRNECM::probeFilteringForLANConnect() : Probe type=") + szType);
    return pResult;
}

// The session's chain: CheckUnicast, then GetListInfo, then the report

void CRNECMProbeInstance::OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast)
{
    RNECMQuiet(
        [&]
        {
            // A failed check ends the chain without a report to the callback. A check that
            // succeeded by broadcast only does go on, since just eResult is tested here.
            if (pNIFInfo == nullptr || eResult != RNECM_RESULT_SUCCESS)
                return;
            // Started from the callback and not directly after CheckUnicast in OnProbe, so the two
            // commands of one NIF run in sequence.
            const RNECM_RESULT eStart = pNIFInfo->StartCommandAsync(RNECM_COMMAND_GET_LIST_INFO, this);
            if (eStart != RNECM_RESULT_SUCCESS)
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECMProbeInstance::OnCheckUnicast(): start command error!, eResult=%d",
                             static_cast<int>(eStart));
        });
}

void CRNECMProbeInstance::OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    RNECMQuiet(
        [&]
        {
            // Terminate clears m_pCallbackIF, so a result that arrives after it is dropped.
            if (pNIFInfo == nullptr || m_pCallbackIF == nullptr || eResult != RNECM_RESULT_SUCCESS)
                return;
            // Set before the callback, so that the receiver already sees the NIF as complete.
            pNIFInfo->SetListInfoCompleted(true);
            // The end of the chain: the unicast flag is read at this moment, and so reports what
            // the CheckUnicast step left in the NIF.
            m_pCallbackIF->OnProbe(pNIFInfo, pNIFInfo->IsUnicast(), pNIFInfo->GetProbeCallbackCompletion());
        });
}
