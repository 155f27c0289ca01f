// CRNFWNetworkManager: construction, search settings, password operations, the waits and the device callbacks.
#include "RNFWNetworkManager.h"

#include "RNBoostWrapper.h"
#include "RNECM.h"
#include "RNECMNIFInfo.h"
#include "RNECMNIFInfoFactory.h"
#include "RNException.h"
#include "RNFWApplicationIF.h"
#include "RNFWDeviceRow.h"
#include "RNFWFileManagerIF.h"
#include "RNFWResultRow.h"
#include "RNFWSearchSettings.h"
#include "RNFWTargetEntry.h"
#include "RNHTTP.h"
#include "RNP9100.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNSocketAddress.h"
#include "RNStopWatch.h"
#include "RNSubnetInfo.h"
#include "RNTargetLock.h"
#include "RNVariant.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace
{

// Turns the application's network requests into device manager calls: settings become properties
// and enabled functions, and a MAC address is looked up as the target of password, status, version
// and reboot operations. Replies arrive in the On callbacks. Version and reboot results pass
// through a result field and a semaphore, status results through properties of the target, and the
// waits poll these while measuring their own time. After a failed construction there is no device
// manager, and the device operations answer with an error. The time-out and retry count should be
// set first, as later wait limits are derived from them.
const char* const s_aszTimeoutKeys[] = {
    "Option.Timeout.UnlockPacket",     "Option.Timeout.CheckUnicastPacket", "Option.Timeout.GetListInfoPacket",
    "Option.Timeout.GetDetailPacket",  "Option.Timeout.GetStatusPacket",    "Option.Timeout.SetDetailPacket",
    "Option.Timeout.LockPacket",       "Option.Timeout.FactResetUnlock",    nullptr};
// Both key tables end in a null pointer, the only thing that stops the loop in setKeys, so a new
// key goes before it.
const char* const s_aszRetryKeys[] = {
    "Option.Retry.UnlockPacket",    "Option.Retry.CheckUnicastPacket", "Option.Retry.GetListInfoPacket",
    "Option.Retry.GetDetailPacket", "Option.Retry.GetStatusPacket",    "Option.Retry.SetDetailPacket",
    "Option.Retry.LockPacket",      "Option.Retry.FactResetUnlock",    nullptr};

// The port-9100 sender's send time-out, an option of the device manager's property map in
// milliseconds like the other time-outs; without a positive value, a minute.
const char s_szP9100TimeoutKey[] = "Option.Timeout.P9100Send";
const int s_nP9100DefaultTimeout = 60000;

// ZCL status codes of a device that is still busy.
const char s_szZCLBusy[] = "(4006|6[0-9][0-9][0-9])";

// Closes a lap and adds it to the caller's running total, so nSpent must start at 0 and be passed
// to every call on the same watch. A negative lap counts as 0, which keeps the unsigned total from
// jumping to a huge value.
unsigned elapsedOf(CRNStopWatch& watch, unsigned& nSpent)
{
    watch.Lap();
    RN_LONG nLap = watch.GetElapsed();
    nSpent += nLap > 0 ? static_cast<unsigned>(nLap) : 0;
    return nSpent;
}

// The 4 bytes of a range as dotted text.
CRNString dotted(const CRNByteArray& bytes)
{
    CRNSocketAddress address;
    // A range with fewer than 4 bytes is not read; the text is then that of a default address.
    if (bytes.GetLength() >= 4)
        address.SetAddressBytes(bytes.GetData());
    return address.GetHost();
}

// The network manager's answer for a device manager result of a password operation.
int passwordAnswer(RNECM_RESULT eResult, bool bUnlockOrLock)
{
    switch (eResult)
    {
    case RNECM_RESULT_SUCCESS:
        return 0;
    case RNECM_RESULT_PASSWORD_ERROR:
        return 1;
    case RNECM_RESULT_LOCK_ERROR:
        return 2;
    case RNECM_RESULT_BUSY_ERROR:
        return 3;
    case RNECM_RESULT_NOT_SUPPORTED:
        return 4;
    case RNECM_RESULT_TIMEOUT:
        return bUnlockOrLock ? 5 : -1;
    default:
        return -1;
    }
}

} // namespace

CRNFWNetworkManager::CRNFWNetworkManager(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager)
    : CRNFWNetworkManager(pApplication, pFileManager, nullptr, nullptr)
{
}

// A given device manager is taken over: it is deleted here when the construction fails, otherwise
// by the destructor. The caller must not delete it in either case.
CRNFWNetworkManager::CRNFWNetworkManager(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager,
                                         CRNECM* pECM, const CRNECMPropertyMap* pProperties)
    : m_bInitialized(false), m_pApplication(pApplication), m_pFileManager(pFileManager), m_pECM(nullptr),
      m_pNIFInfoFactory(nullptr), m_pHTTP(nullptr), m_pP9100(nullptr), m_nTimeout(0), m_nRetry(0),
      m_nListInfoResult(RNECM_RESULT_UNKNOWN_ERROR), m_nRebootResult(RNECM_RESULT_UNKNOWN_ERROR), m_nRetryPause(45000),
      m_nConnectPause(5000)
{
    construct(pECM, pProperties);
}

void CRNFWNetworkManager::construct(CRNECM* pECM, const CRNECMPropertyMap* pProperties)
{
    m_pHTTP = new (std::nothrow) CRNHTTP(m_pApplication, m_pFileManager);
    m_pP9100 = new (std::nothrow) CRNP9100(m_pApplication, m_pFileManager);
    m_pECM = pECM != nullptr ? pECM : new (std::nothrow) CRNECM();
    // Initialize receives this object for its callbacks, so both semaphores have to exist before
    // it is called.
    if (m_pHTTP != nullptr && m_pP9100 != nullptr && m_pECM != nullptr && m_pHTTP->IsInitialized() &&
        m_pP9100->IsInitialized() && m_listInfoSemaphore.Create(1, 0) && m_rebootSemaphore.Create(1, 0))
    {
        m_pNIFInfoFactory = new (std::nothrow) CRNECMNIFInfoFactory();
        if (m_pNIFInfoFactory != nullptr)
        {
            try
            {
                m_bInitialized = m_pECM->Initialize(this, m_pNIFInfoFactory, nullptr, pProperties) == RNECM_RESULT_SUCCESS;
            }
            catch (ERNException* pException)
            {
                pException->Destroy();
            }
        }
    }
    // On failure the helpers are deleted and their pointers cleared, because later methods and the
    // destructor test these pointers, not m_bInitialized.
    if (m_bInitialized)
        return;
    delete m_pHTTP;
    delete m_pP9100;
    delete m_pECM;
    m_pHTTP = nullptr;
    m_pP9100 = nullptr;
    m_pECM = nullptr;
}

CRNFWNetworkManager::~CRNFWNetworkManager()
{
    m_bInitialized = false;
    delete m_pHTTP;
    delete m_pP9100;
    if (m_pECM != nullptr)
    {
        // Terminate may throw; catching it here keeps the exception inside the destructor and lets
        // the deletes below still run.
        try
        {
            m_pECM->Terminate();
        }
        catch (ERNException* pException)
        {
            pException->Destroy();
        }
        delete m_pECM;
    }
    // The device manager was given this factory in Initialize, so the factory is deleted after it.
    delete m_pNIFInfoFactory;
}

bool CRNFWNetworkManager::IsInitialized()
{
    return m_bInitialized;
}

RNECM_RESULT CRNFWNetworkManager::Probe()
{
    if (m_pECM == nullptr)
        return RNECM_RESULT_NOT_INITIALIZED;
    m_pApplication->Log("NW : Probe()\n");
    // A search that still runs is stopped before the new one starts.
    StopProbe();
    return m_pECM->Probe();
}

RNECM_RESULT CRNFWNetworkManager::StopProbe()
{
    if (m_pECM == nullptr)
        return RNECM_RESULT_NOT_INITIALIZED;
    m_pECM->StopProbe();
    return RNECM_RESULT_SUCCESS;
}

// Gives every key of a table the same value and stops at the first one refused. SetTimeout and
// SetRetry record their value only when all keys took it, so the fields used for wait limits don't
// change after a refusal.
bool CRNFWNetworkManager::setKeys(const char* const* pszKeys, unsigned nValue)
{
    if (m_pECM == nullptr)
        return false;
    for (; *pszKeys != nullptr; ++pszKeys)
    {
        if (!m_pECM->SetPropertyInt(*pszKeys, static_cast<int>(nValue)))
            return false;
    }
    return true;
}

bool CRNFWNetworkManager::SetTimeout(unsigned nMilliseconds)
{
    if (!setKeys(s_aszTimeoutKeys, nMilliseconds))
        return false;
    m_nTimeout = nMilliseconds;
    return true;
}

bool CRNFWNetworkManager::SetRetry(unsigned nCount)
{
    if (!setKeys(s_aszRetryKeys, nCount))
        return false;
    m_nRetry = nCount;
    return true;
}

void CRNFWNetworkManager::ApplySearchSettings(CRNFWSearchSettings* pSettings)
{
    applySettings(pSettings, false);
}

// With bKeepUnicast the ranges already in the device manager stay, which SetUnicastTargets needs
// because it has just entered its own. Otherwise they are cleared and rebuilt from the settings.
void CRNFWNetworkManager::applySettings(CRNFWSearchSettings* pSettings, bool bKeepUnicast)
{
    if (pSettings == nullptr || m_pECM == nullptr)
        return;
    // The setting is in seconds and the properties are in milliseconds: 5 becomes 5000.
    SetTimeout(static_cast<unsigned>(pSettings->m_nDeviceTimeout) * 1000);
    SetRetry(static_cast<unsigned>(pSettings->m_nRetryCount));
    try
    {
        if (!bKeepUnicast)
        {
            m_pECM->ClearUnicastRanges();
            // The count is capped at RN_FW_MAX_RANGES before it indexes the address and mask
            // arrays. With m_bUnicast off the loop adds nothing, so the old ranges are just
            // cleared.
            int nRanges = static_cast<int>(std::min<RN_LONG>(pSettings->m_nRangeCount, RN_FW_MAX_RANGES));
            for (int i = 0; pSettings->m_bUnicast && i < nRanges; ++i)
            {
                CRNSubnetInfo subnet;
                subnet.SetSubnetAddress(dotted(pSettings->m_rangeAddresses[i]).GetBuffer());
                subnet.SetSubnetMask(dotted(pSettings->m_rangeMasks[i]).GetBuffer());
                m_pECM->AddUnicastRange(&subnet);
            }
        }
        // The subnet functions need both the switch and at least one range. With unicast on but a
        // count of 0 they are turned off, like with the switch off.
        bool bUnicast = pSettings->m_bUnicast && pSettings->m_nRangeCount > 0;
        bool bSLP = pSettings->m_bSLP;
        const struct
        {
            const char* szFunction;
            bool bOn;
        } functions[] = {
            {"Probe.RNPC_for_UDP", true},
            {"RebootPolling.RNPC_for_UDP", true},
            {"Probe.RNPC_for_UDP_Subnet", bUnicast},
            {"RebootPolling.RNPC_for_UDP_Subnet", bUnicast},
            {"RebootPolling.RNPC_for_UDP_Unicast", true},
            {"Probe.SLP", bSLP},
            {"RebootPolling.SLP", bSLP},
            {"Probe.SLP_for_Subnet", bSLP && bUnicast},
            {"Probe.SLP_for_Subnet1dot1", bSLP && bUnicast},
            {"RebootPolling.SLP_for_Subnet", bSLP && bUnicast},
        };
        // Each function is set on or off explicitly, so nothing enabled by earlier settings stays
        // on.
        for (const auto& function : functions)
            m_pECM->EnableFunction(function.szFunction, function.bOn);
        // The configured TTL counts only when unicast, SLP and ranges are all in use; in every
        // other case it is put back to 1.
        bool bTTL = pSettings->m_bUnicast && bSLP && pSettings->m_nRangeCount != 0;
        char szTTL[16];
        std::snprintf(szTTL, sizeof(szTTL), "%d", bTTL ? static_cast<int>(pSettings->m_nMulticastTTL) : 1);
        m_pECM->SetConst("TTL_MULTI", szTTL, nullptr, nullptr);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
}

// Replaces the search ranges by those of the target entries: all of them for an nIndex of -1,
// otherwise just the entry at that position, counted from 0. It also changes the settings passed
// in, whose range count becomes the number added here.
void CRNFWNetworkManager::SetUnicastTargets(CRNFWSearchSettings* pSettings, CRNFWTargetEntry* pEntries, int nIndex)
{
    if (pSettings == nullptr || pEntries == nullptr || m_pECM == nullptr)
        return;
    int nAdded = 0;
    try
    {
        m_pECM->ClearUnicastRanges();
        int nPosition = 0;
        for (CRNFWTargetEntry* pEntry = pEntries; pEntry != nullptr; pEntry = pEntry->m_pNext, ++nPosition)
        {
            if ((nIndex != -1 && nPosition != nIndex) || pEntry->m_strMask.GetLength() == 0)
                continue;
            CRNSubnetInfo subnet;
            subnet.SetSubnetAddress(pEntry->m_strAddress.GetBuffer());
            subnet.SetSubnetMask(pEntry->m_strMask.GetBuffer());
            // A subnet entered by an earlier entry is skipped, so nAdded counts distinct ranges.
            // Three entries of which two share a subnet give 2.
            if (m_pECM->IsNewSubnet(&subnet))
            {
                m_pECM->AddUnicastRange(&subnet);
                ++nAdded;
            }
        }
    }
    catch (ERNException* pException)
    {
        // A range that is no address is left out.
        pException->Destroy();
    }
    // The count must be stored before applySettings, which decides from it whether the subnet
    // functions are on.
    pSettings->m_nRangeCount = nAdded;
    if (nAdded > 0)
        pSettings->m_bUnicast = true;
    applySettings(pSettings, true);
    // Only the first entry is cleared, and only when it has a MAC address. This has to follow the
    // loop, which reads both texts.
    if (pEntries->m_strMacAddress.GetLength() != 0)
    {
        pEntries->m_strAddress.Clear();
        pEntries->m_strMask.Clear();
    }
}

// Returns null without a device manager as well as for an unknown address. That is why callers may
// use m_pECM once they have tested this result.
CRNECMNIFInfo* CRNFWNetworkManager::findDevice(const CRNString& strMacAddress)
{
    if (m_pECM == nullptr)
        return nullptr;
    return m_pECM->FindNIFInfo(strMacAddress.Convert(RN_ENCODING_UTF8).GetBuffer());
}

int CRNFWNetworkManager::CheckPassword(const CRNString& strMacAddress, const CRNString& strPassword)
{
    CRNECMNIFInfo* pNIFInfo = findDevice(strMacAddress);
    m_pApplication->Log("NW : CheckPassword() MACAddress=%s\n", strMacAddress.GetBuffer());
    if (pNIFInfo == nullptr)
        return -1;
    return passwordAnswer(m_pECM->ExecCheckPassword(pNIFInfo, strPassword.Convert(RN_ENCODING_UTF8)), false);
}

int CRNFWNetworkManager::Unlock(const CRNString& strMacAddress, const CRNString& strPassword, unsigned nUnlockTimeout)
{
    CRNECMNIFInfo* pNIFInfo = findDevice(strMacAddress);
    m_pApplication->Log("NW : Unlock() MACAddress=%s\n", strMacAddress.GetBuffer());
    if (pNIFInfo == nullptr)
        return -1;
    return passwordAnswer(m_pECM->ExecUnlock(pNIFInfo, strPassword.Convert(RN_ENCODING_UTF8), nUnlockTimeout), true);
}

int CRNFWNetworkManager::Lock(const CRNString& strMacAddress, const CRNString& strPassword)
{
    CRNECMNIFInfo* pNIFInfo = findDevice(strMacAddress);
    m_pApplication->Log("NW : Lock() MACAddress=%s\n", strMacAddress.GetBuffer());
    if (pNIFInfo == nullptr)
        return -1;
    return passwordAnswer(m_pECM->ExecLock(pNIFInfo, strPassword.Convert(RN_ENCODING_UTF8)), true);
}

// Returns 1 when the device is ready, -1 when the time is over and -2 when the device is unknown
// or a status request failed. The limit is tested at the end of a pass, so even a limit of 0 asks
// once and looks at the answer after half a second.
int CRNFWNetworkManager::WaitIdle(const CRNString& strMacAddress, unsigned nMilliseconds)
{
    CRNECMNIFInfo* pNIFInfo = findDevice(strMacAddress);
    if (pNIFInfo == nullptr)
        return -2;
    CRNStopWatch watch(0);
    watch.Start();
    unsigned nSpent = 0;
    // A placeholder, so that the first pass asks for the status.
    CRNString strLastText("-");
    int nLastStatus = 0;
    for (;;)
    {
        if (m_pFileManager->UsesZCLStatus())
        {
            // An empty text means that the last request is still unanswered, so no second one is
            // sent. Any text, even one that isn't ready, leads to a new request on the next pass.
            if (strLastText.GetLength() != 0)
            {
                strLastText.Clear();
                // Emptied before the request, so that a text found later belongs to this request
                // and not to an earlier one.
                pNIFInfo->SetPropertyString("MIB.krPrtDeviceStatus", "");
                if (m_pECM->GetStatusZCL(pNIFInfo) != RNECM_RESULT_SUCCESS)
                    return -2;
            }
            RNSleep(500);
            strLastText = pNIFInfo->GetPropertyString("MIB.krPrtDeviceStatus");
            if (strLastText.GetLength() != 0)
            {
                // The code is read as four hexadecimal digits from position 21 and compared in
                // decimal: "0FA6" is 4006 and "1770" is 6000, both busy. The failure text of
                // OnGetStatusZCL is shorter than 21 characters, so it yields no code and the
                // device is asked again.
                CRNString strCode = strLastText.Mid(21, 4);
                unsigned nCode = 0;
                int nUsed = 0;
                // The %n count demands that all four characters are digits: "12G4" would convert
                // as 12 but uses only 2 characters, so it is rejected.
                if (strCode.GetLength() == 4 && std::sscanf(strCode.GetBuffer(), "%4x%n", &nCode, &nUsed) == 1 &&
                    nUsed == 4)
                {
                    char szDecimal[16];
                    std::snprintf(szDecimal, sizeof(szDecimal), "%u", nCode);
                    if (!RNRegexMatch(s_szZCLBusy, szDecimal))
                        return 1;
                }
            }
        }
        else
        {
            // Here -1 marks a request without an answer yet. It is written before asking, and
            // while it is still read back no further request goes out.
            if (nLastStatus != -1)
            {
                CRNVariant status;
                status.SetInt(-1);
                pNIFInfo->SetPropertyValue("MIB.hrPrinterStatus", status);
                if (m_pECM->GetStatus(pNIFInfo) != RNECM_RESULT_SUCCESS)
                {
                    // A request that can't be started leaves the same -2 that OnGetStatus writes
                    // for a failed reply, so one test below covers both.
                    status.SetInt(-2);
                    pNIFInfo->SetPropertyValue("MIB.hrPrinterStatus", status);
                }
            }
            RNSleep(500);
            CRNVariant status;
            if (pNIFInfo->GetPropertyValue("MIB.hrPrinterStatus", status))
                nLastStatus = status.AsInt(0);
            // 3 is the only status taken as ready; other values lead to another request, apart
            // from -1 and -2.
            if (nLastStatus == 3)
                return 1;
            if (nLastStatus == -2)
                return -2;
        }
        if (elapsedOf(watch, nSpent) >= nMilliseconds)
            return -1;
        postProgress(nSpent, nMilliseconds);
    }
}

// Just lets the time pass while reporting progress; it asks no device and the result is true in
// every case. A time of 0 returns at once.
bool CRNFWNetworkManager::WaitUpdating(unsigned nMilliseconds)
{
    CRNStopWatch watch(0);
    watch.Start();
    unsigned nSpent = 0;
    while (nSpent < nMilliseconds)
    {
        RNSleep(1000);
        postProgress(elapsedOf(watch, nSpent), nMilliseconds);
    }
    return true;
}

bool CRNFWNetworkManager::RebootPolling(CRNFWResultRow* pRow, unsigned nMilliseconds)
{
    if (pRow == nullptr)
        return false;
    CRNECMNIFInfo* pNIFInfo = findDevice(pRow->m_strMacAddress);
    if (pNIFInfo == nullptr)
        return false;
    // The wait is never shorter than the packet time-out: with a time-out of 5000 and a request
    // for 3000 the limit is 5000. The device manager gets the same limit as this loop.
    unsigned nLimit = std::max(m_nTimeout, nMilliseconds);
    CRNVariant value;
    value.SetUInt(nLimit);
    pNIFInfo->SetPropertyValue("Option.Timeout.RebootPollingMax", value);
    value.SetUInt(m_nRetry);
    pNIFInfo->SetPropertyValue("Option.Retry.RebootPollingMax", value);
    // A release left from an earlier polling belongs to nothing now.
    m_rebootSemaphore.Wait(0);
    m_nRebootResult = pNIFInfo->RebootPolling();
    if (m_nRebootResult != RNECM_RESULT_SUCCESS)
        return false;
    CRNStopWatch watch(0);
    watch.Start();
    unsigned nSpent = 0;
    // The semaphore is only tested, not waited on, so that progress can be posted between the
    // tests. A finished polling is noticed up to about 2 seconds late.
    while (m_rebootSemaphore.Wait(0) != 0)
    {
        RNSleep(2000);
        if (elapsedOf(watch, nSpent) >= nLimit)
        {
            // The polling is told to stop, since it would otherwise go on after the caller has
            // been given its answer.
            m_nRebootResult = RNECM_RESULT_TIMEOUT;
            pNIFInfo->Stop();
            break;
        }
        postProgress(nSpent, nLimit);
    }
    return m_nRebootResult == RNECM_RESULT_SUCCESS;
}

unsigned CRNFWNetworkManager::listInfoLimit(CRNECMNIFInfo* pNIFInfo)
{
    // Every packet of the list may take each of its attempts (the retries and the first)
    // to its time-out; a second on top covers the delivery.
    const char* szSuffix = pNIFInfo->IsUnicast() ? "_Unicast" : "_Broadcast";
    int nPackets = 0;
    try
    {
        nPackets = m_pECM->GetApi()->GetPacketCount((std::string("IOData_RNPC") + szSuffix).c_str(),
                                                    (std::string("GetListInfo") + szSuffix).c_str());
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    // The product is formed in 64 bits and then capped at the largest positive int, so that large
    // settings can't wrap around to a short limit.
    unsigned long long nLimit =
        static_cast<unsigned long long>(m_nTimeout) * (m_nRetry + 2) * static_cast<unsigned>(std::max(nPackets, 1)) +
        1000;
    return static_cast<unsigned>(std::min<unsigned long long>(nLimit, 0x7FFFFFFF));
}

// Reads the versions from the device again and returns whether they give the same-version column.
// The row's version list is replaced whenever the read succeeds, also when the answer is false;
// after a failed read it keeps its old list.
bool CRNFWNetworkManager::CheckVersion(CRNFWResultRow* pRow)
{
    if (pRow == nullptr)
        return false;
    CRNECMNIFInfo* pNIFInfo = findDevice(pRow->m_strMacAddress);
    if (pNIFInfo == nullptr)
        return false;
    {
        // Versions of an earlier read are removed under the target's lock, so they can't pass for
        // new ones if the device no longer reports them. The block ends the lock before the read
        // is started.
        CRNTargetLock lock(pNIFInfo);
        for (const char* szPath : {"MIB.krvVersion", "MIB.krPrtVersion", "MIB.krFaxVersion"})
        {
            CRNProperty* pProperty = pNIFInfo->FindProperty(szPath, false);
            if (pProperty != nullptr)
                pProperty->RemoveAllChildren();
        }
    }
    // Takes a release left by an earlier read that ended late; otherwise the loop below would end
    // at once with an old result.
    m_listInfoSemaphore.Wait(0);
    RNECM_RESULT eStart = pNIFInfo->GetListInfo();
    // The start result is stored only on failure. After a successful start the field belongs to
    // OnGetListInfo, which may already have written it.
    if (eStart != RNECM_RESULT_SUCCESS)
        m_nListInfoResult = eStart;
    else
    {
        // The read is bounded: a device that never answers ends the wait with false.
        unsigned nLimit = listInfoLimit(pNIFInfo);
        CRNStopWatch watch(0);
        watch.Start();
        unsigned nSpent = 0;
        while (m_listInfoSemaphore.Wait(0) != 0)
        {
            if (elapsedOf(watch, nSpent) >= nLimit)
            {
                pNIFInfo->Stop();
                m_nListInfoResult = RNECM_RESULT_TIMEOUT;
                break;
            }
            // Sleeps no longer than the time left: at 15400 of 16000 it is 600. The test above
            // guarantees that nSpent is below nLimit, so the subtraction can't wrap.
            RNSleep(std::min(1000u, nLimit - nSpent));
        }
    }
    if (m_nListInfoResult != RNECM_RESULT_SUCCESS)
        return false;
    CRNFWDeviceRow row;
    buildDeviceRow(pNIFInfo, &row);
    bool bSame = row.m_strColumn == "COLUMN_VERSION_SAME";
    m_pFileManager->FreeRows(&pRow->m_pVersionRows);
    // The list moves from the local row to pRow. Clearing the local pointer leaves it with one
    // owner, and the old list was freed just before.
    pRow->m_pVersionRows = row.m_pVersionRows;
    row.m_pVersionRows = nullptr;
    return bSame;
}

bool CRNFWNetworkManager::Send_P9100(CRNFWResultRow* pRow, int nPart)
{
    if (pRow == nullptr || m_pP9100 == nullptr)
        return false;
    // Read anew for each send, so a changed property takes effect with the next part. Zero, a
    // negative value or no device manager gives the default.
    int nTimeout = m_pECM != nullptr ? m_pECM->GetPropertyInt(s_szP9100TimeoutKey) : 0;
    m_pP9100->SetTimeout(nTimeout > 0 ? nTimeout : s_nP9100DefaultTimeout);
    return m_pP9100->Send(&pRow->m_strIPAddress, nPart);
}

void CRNFWNetworkManager::OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    // The result is written before the release, because CheckVersion reads it as soon as it gets
    // the semaphore.
    m_nListInfoResult = eResult;
    m_listInfoSemaphore.Release();
}

void CRNFWNetworkManager::OnRebootPolling(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    // Same order as for the list: RebootPolling returns this value once it has taken the release.
    m_nRebootResult = eResult;
    m_rebootSemaphore.Release();
}

void CRNFWNetworkManager::OnGetStatus(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    // Only a failure is written. On success the status property is left alone, and WaitIdle reads
    // the value it holds.
    if (pNIFInfo == nullptr || eResult == RNECM_RESULT_SUCCESS)
        return;
    CRNVariant status;
    status.SetInt(-2);
    pNIFInfo->SetPropertyValue("MIB.hrPrinterStatus", status);
}

void CRNFWNetworkManager::OnGetStatusZCL(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    // A text that isn't empty ends the unanswered state in WaitIdle; left empty, the failed
    // request would keep it from asking again until its time is over.
    if (pNIFInfo != nullptr && eResult != RNECM_RESULT_SUCCESS)
        pNIFInfo->SetPropertyString("MIB.krPrtDeviceStatus", "GetStatusZCL Failed");
}

void CRNFWNetworkManager::postProgress(unsigned nSpent, unsigned nTotal)
{
    // Posts the share in percent: 30000 of 120000 gives 25. The product is 64 bits wide because it
    // would pass 32 bits after about 12 hours, and a total of 0 posts nothing instead of dividing
    // by it.
    if (nTotal != 0)
        m_pApplication->PostCommand(RN_FW_COMMAND_PROGRESS,
                                    static_cast<RN_LONG>(static_cast<unsigned long long>(nSpent) * 100 / nTotal));
}
