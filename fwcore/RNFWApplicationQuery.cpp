// CRNFWApplication: the queries of the flat API, their targets and ranges, and the waits for a device row.
#include "RNFWApplication.h"

#include "RNBoostWrapper.h"
#include "RNECMSecret.h"
#include "RNFWFileManager.h"
#include "RNFWLocalManagerIF.h"
#include "RNFWNetworkManagerIF.h"
#include "RNFWResultRow.h"
#include "RNFWTargetEntry.h"
#include "RNFilePath.h"
#include "RNSleep.h"
#include "RNSocketAddress.h"
#include "RNStopWatch.h"
#include "RNThreadLock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{

const char s_szIPv4[] = "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])\\.){3}"
                        "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])";
const char s_szPrefix[] = "(3[0-2]|[1-2][0-9]|[0-9])";
const char s_szUnknown[] = "COLUMN_VERSION_UNKNOWN";

// Measures a query from its start.
class CQueryClock
{
public:
    // The budget comes in seconds and is kept in milliseconds, so 30 becomes 30000.
    explicit CQueryClock(int nSeconds) : m_watch(0), m_nBudget(static_cast<RN_ULONG>(nSeconds) * 1000), m_nSpent(0)
    {
        m_watch.Start();
    }
    // Adds the latest lap to the running sum and counts a negative lap as zero, so the sum never
    // shrinks. Spending exactly the budget does not yet count as spent.
    bool IsSpent()
    {
        m_watch.Lap();
        RN_LONG nLap = m_watch.GetElapsed();
        m_nSpent += nLap > 0 ? static_cast<RN_ULONG>(nLap) : 0;
        return m_nSpent > m_nBudget;
    }
    // Rests on the sum as of the last IsSpent call; time that passed since then is not taken off.
    // With a budget of 10000 and 2500 spent it gives 7500, and it stops at 0 instead of wrapping
    // round.
    RN_ULONG Rest() const { return m_nSpent < m_nBudget ? m_nBudget - m_nSpent : 0; }

private:
    CRNStopWatch m_watch;
    RN_ULONG m_nBudget;
    RN_ULONG m_nSpent;
};

// Ends a query as every path must: the forced release of the installer mutexes, and the
// unloading of the package for a comparison.
class CQueryEnd
{
public:
    CQueryEnd(CRNFWApplication* pApplication, IRNFWFileManagerIF* pFileManager)
        : m_pApplication(pApplication), m_pFileManager(pFileManager)
    {
    }
    // Runs on every return after the object is declared, and the forced unlock drops the hold
    // count to 0 whatever it was. A null file manager means the query loaded no package.
    ~CQueryEnd()
    {
        m_pApplication->UnlockInstaller(true);
        if (m_pFileManager != nullptr)
            m_pFileManager->Clear();
    }

private:
    CRNFWApplication* m_pApplication;
    IRNFWFileManagerIF* m_pFileManager;
};

// The patterns in use carry no anchors, so refusing extra text around a match depends on
// RNRegexMatch comparing the whole text.
bool matches(const std::string& strPattern, const CRNString& strText)
{
    return RNRegexMatch(strPattern.c_str(), strText.GetBuffer());
}

// A narrow text of the current code page as UTF-8; null stays empty.
CRNString fromAnsi(const char* szText)
{
    if (szText == nullptr)
        return CRNString(RN_ENCODING_UTF8);
    return CRNString(szText, RN_ENCODING_CURRENT).Convert(RN_ENCODING_UTF8);
}

// Kind and port are the same for every address made here, so comparisons between them turn on the
// address alone.
CRNSocketAddress ipv4(const char* szText)
{
    return CRNSocketAddress(RN_SOCKET_KIND_UDP, szText, 0);
}

// Copies the text with its terminator when the buffer is larger than it; answers its length.
int copyOut(const CRNString& strText, char* szBuffer, int nSize, int* pnLength)
{
    // The length leaves out the terminator, so a text of 5 characters needs a buffer of at least
    // 6. A smaller buffer is left untouched, but the length is still reported and tells the caller
    // what to allocate.
    int nLength = static_cast<int>(strText.GetLength());
    if (szBuffer != nullptr && nSize > nLength)
    {
        std::memcpy(szBuffer, strText.GetBuffer(), static_cast<size_t>(nLength));
        szBuffer[nLength] = '\0';
    }
    if (pnLength != nullptr)
        *pnLength = nLength;
    return nLength;
}

} // namespace

int CRNFWApplication::SetParam(int nType, int nValue)
{
    // Both parameters are in seconds and share the range 2 to 120. A value outside it and an
    // unknown type both give -5.
    if (nValue < 2 || nValue > 120)
        return -5;
    if (nType == 1)
    {
        m_searchSettings.m_nDeviceTimeout = nValue;
        if (m_pLocalManager != nullptr)
            m_pLocalManager->SetTimeout(nValue * 1000);
        // The setting and the local manager's timeout are already changed when this gives -3, so
        // that result does not mean nothing happened.
        if (m_pNetworkManager == nullptr || !m_pNetworkManager->SetTimeout(static_cast<unsigned>(nValue) * 1000))
            return -3;
        return 0;
    }
    if (nType == 2)
    {
        m_nTimeBudget = nValue;
        return 0;
    }
    return -5;
}

// Mode 0 makes WaitResult answer 0 at once. The target entry is not touched here; storeTarget puts
// a new one in its place.
void CRNFWApplication::ResetTarget()
{
    m_nMode = 0;
    m_strSubnetAddress.Clear();
    m_strSubnetMask.Clear();
    m_nUSBPort = 0;
}

// Checking and storing are one step: the validators called here also write the target. After a
// false result the mode, and for a bad range the target entry too, may already be set, so the
// fields count only when this returns true.
bool CRNFWApplication::SetTarget(int nKind, const char* szTarget, const char* szRange)
{
    ResetTarget();
    if (szTarget == nullptr)
        return false;
    CRNString strTarget = fromAnsi(szTarget);
    switch (nKind)
    {
    case 1:
        m_nMode = 2;
        return IsValidIPAddress(strTarget) && ParseAddressRange(szRange);
    case 2:
        m_nMode = 2;
        return IsValidMACAddress(strTarget) && ParseAddressRange(szRange);
    case 3:
        m_nMode = 1;
        // A USB target has no range, so szRange is ignored for this kind.
        return IsValidUSBPort(strTarget);
    default:
        return false;
    }
}

bool CRNFWApplication::IsValidIPAddress(const CRNString& strText)
{
    if (!matches(s_szIPv4, strText))
        return false;
    CRNSocketAddress address = ipv4(strText.GetBuffer());
    // These three can never name a single remote device: the unspecified address, the broadcast
    // address and the loopback address.
    for (const char* szRefused : {"0.0.0.0", "255.255.255.255", "127.0.0.1"})
    {
        if (address.Compare(ipv4(szRefused)) == 0)
            return false;
    }
    if (address >= ipv4("224.0.0.0") && ipv4("239.255.255.255") >= address)
        return false;
    return storeTarget(strText, CRNString());
}

bool CRNFWApplication::IsValidMACAddress(const CRNString& strText)
{
    // Twelve hex digits without separators: "00a1b2c3d4e5" passes, "00:a1:b2:c3:d4:e5" does not.
    if (!matches("[0-9a-fA-F]{12}", strText))
        return false;
    return storeTarget(CRNString(), strText);
}

bool CRNFWApplication::storeTarget(const CRNString& strAddress, const CRNString& strMacAddress)
{
    // One of the two addresses is left empty for the callback thread to complete.
    // WaitNetworkResult relies on that: an entry with both filled in means that the device has
    // answered.
    CRNFWTargetEntry* pEntry = new (std::nothrow) CRNFWTargetEntry();
    if (pEntry == nullptr)
        return false;
    pEntry->m_strAddress = strAddress;
    pEntry->m_strMacAddress = strMacAddress;
    replaceTarget(pEntry);
    return true;
}

bool CRNFWApplication::IsValidUSBPort(const CRNString& strText)
{
    if (!matches("[uU][sS][bB][0-9]{3}", strText))
        return false;
    // Skips the three letters and reads the digits as decimal, so "USB007" gives port 7. No target
    // entry is made, because the local search needs just this number.
    m_nUSBPort = std::atoi(strText.GetBuffer() + 3);
    return true;
}

CRNString CRNFWApplication::FormatIPv4(RN_ULONG nAddress)
{
    char szText[20];
    std::snprintf(szText, sizeof(szText), "%d.%d.%d.%d", static_cast<int>(nAddress & 0xFF),
                  static_cast<int>((nAddress >> 8) & 0xFF), static_cast<int>((nAddress >> 16) & 0xFF),
                  static_cast<int>((nAddress >> 24) & 0xFF));
    return CRNString(szText);
}

// Takes "address,mask" or "address/prefix". Null or empty text is valid and means no range, which
// leaves the subnet fields as ResetTarget cleared them.
bool CRNFWApplication::ParseAddressRange(const char* szText)
{
    if (szText == nullptr || *szText == '\0')
        return true;
    CRNString strRange = fromAnsi(szText);
    std::string strText(strRange.GetBuffer(), static_cast<size_t>(strRange.GetLength()));
    std::string strAddress, strMask;
    if (matches(std::string(s_szIPv4) + "," + s_szIPv4, strRange))
    {
        size_t nComma = strText.find(',');
        strAddress = strText.substr(0, nComma);
        strMask = strText.substr(nComma + 1);
    }
    else if (matches(std::string(s_szIPv4) + "/" + s_szPrefix, strRange))
    {
        size_t nSlash = strText.find('/');
        strAddress = strText.substr(0, nSlash);
        int nPrefix = std::atoi(strText.c_str() + nSlash + 1);
        RN_ULONG nMask = nPrefix == 0 ? 0 : static_cast<RN_ULONG>(0xFFFFFFFFu << (32 - nPrefix));
        // The mask's highest byte is written first.
        RN_ULONG nLowFirst = ((nMask >> 24) & 0xFF) | (((nMask >> 16) & 0xFF) << 8) | (((nMask >> 8) & 0xFF) << 16) |
                             ((nMask & 0xFF) << 24);
        strMask = FormatIPv4(nLowFirst).GetBuffer();
    }
    else
        return false;
    m_strSubnetMask.AssignText(strMask.c_str());
    // A mask of all ones, also reached through "/32", is refused as a range.
    if (strMask == "255.255.255.255")
        return false;
    m_strSubnetAddress = RNGetNetworkAddressText(strAddress.c_str(), strMask.c_str());
    return !(m_strSubnetAddress == "0.0.0.0");
}

int CRNFWApplication::LoadRcxHeader(const RN_WCHAR* szPath)
{
    if (szPath == nullptr || m_pFileManager == nullptr)
        return -1;
    // Counts the units before the terminator, because the string constructor below takes its
    // length in bytes.
    RN_LONG nUnits = 0;
    while (szPath[nUnits] != 0)
        ++nUnits;
    CRNString strPath =
        CRNString(szPath, nUnits * static_cast<RN_LONG>(sizeof(RN_WCHAR)), RN_ENCODING_UTF16LE).Convert(RN_ENCODING_UTF8);
    // A path that is no file or cannot be read gives the same -1 as a null path. Past this point
    // the result is LoadHeader's own, and CompareVersion accepts only 0.
    if (!RNFileExists(strPath.GetBuffer(), RN_FILE_KIND_FILE) || !RNCheckAccessMode(strPath.GetBuffer(), "R"))
        return -1;
    return m_pFileManager->LoadHeader(strPath);
}

int CRNFWApplication::WaitResult(RN_ULONG nBudget)
{
    if (m_nMode == 1)
        return WaitLocalResult(nBudget);
    if (m_nMode == 2)
        return WaitNetworkResult(nBudget);
    return 0;
}

// Searches at least once, even with a budget of 0. Ignoring the time the searches take, a budget
// of 2500 means searches at about 0, 1000 and 2000 ms and the answer 0 at about 3000 ms.
int CRNFWApplication::WaitLocalResult(RN_ULONG nBudget)
{
    CRNStopWatch watch(0);
    watch.Start();
    RN_ULONG nSpent = 0;
    for (;;)
    {
        m_pLocalManager->StartSearch(m_nUSBPort);
        // Called for its effect on m_localRow, which is read right after; the null pointer shows
        // that the address is not wanted.
        GetInfo(RN_FW_INFO_LOCAL_ROW, nullptr);
        if (m_localRow.m_bFound)
            return 1;
        // Tested after m_bFound, so an answering port ends the wait with -1 only when no usable
        // row came of it.
        if (m_pLocalManager->IsPortAnswered())
            return -1;
        RNSleep(1000);
        watch.Lap();
        nSpent += watch.GetElapsed() > 0 ? static_cast<RN_ULONG>(watch.GetElapsed()) : 0;
        if (nSpent > nBudget)
            return 0;
    }
}

int CRNFWApplication::WaitNetworkResult(RN_ULONG nBudget)
{
    CRNStopWatch watch(0);
    watch.Start();
    // Works on a copy, so the application's own settings are not what SetUnicastTargets is given.
    // Without a range both fields of the unicast entry are empty.
    CRNFWSearchSettings settings = m_searchSettings;
    CRNFWTargetEntry unicast;
    unicast.m_strAddress = m_strSubnetAddress;
    unicast.m_strMask = m_strSubnetMask;
    m_pNetworkManager->SetUnicastTargets(&settings, &unicast, -1);
    {
        // Rows of the previous query must go before Probe starts: left in place they would pass
        // for this query's answer, and clearing later could drop a row that has just arrived. The
        // block ends the lock before the probe begins.
        CRNThreadLock lock(&m_syncResults);
        lock.Lock();
        m_bStopCollecting = false;
        ClearResultList();
    }
    m_pNetworkManager->Probe();
    RN_ULONG nSpent = 0;
    int nResult = 0;
    for (;;)
    {
        {
            // The callback thread completes the entry and hands its row over in one step
            // under this lock, so an address pair without a row means a refused row.
            CRNThreadLock lock(&m_syncResults);
            lock.Lock();
            // Rows are tested before the address pair, since an accepted device completes the
            // entry as well and would otherwise be taken for a refused one.
            if (CountResultRows() > 0)
            {
                nResult = 1;
                break;
            }
            if (m_pTargetList != nullptr && m_pTargetList->m_strAddress.GetLength() != 0 &&
                m_pTargetList->m_strMacAddress.GetLength() != 0)
            {
                nResult = -1;
                break;
            }
        }
        RNSleep(1000);
        watch.Lap();
        nSpent += watch.GetElapsed() > 0 ? static_cast<RN_ULONG>(watch.GetElapsed()) : 0;
        if (nSpent > nBudget)
            break;
    }
    // Found, refused and timed out all end here. The breaks above leave the scope of the lock
    // first, so the callback thread can still take it while the probe is being stopped.
    m_pNetworkManager->StopProbe();
    return nResult;
}

// Builds the row from what the local manager read off the device and what the file manager holds
// of the package. The verdict is set in stages, and later stages overrule earlier ones, so their
// order matters.
void CRNFWApplication::buildLocalRow()
{
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    m_localRow.m_strModelName = m_pLocalManager->GetModelName();
    m_localRow.m_bFound = m_localRow.m_strModelName.GetLength() != 0;
    m_localRow.m_strPortText = m_pLocalManager->GetPortText();
    // The old rows go first, because BuildRows writes a new list through the same pointer.
    m_pFileManager->FreeRows(&m_localRow.m_pVersionRows);
    bool bRows = m_pFileManager->BuildRows(&m_localRow.m_pVersionRows);
    if (!bRows || !m_localRow.m_bFound || m_localRow.m_pVersionRows == nullptr)
        m_localRow.m_strColumn.Clear();
    else
    {
        // The flags gather over all rows before a verdict is chosen, so row order does not count.
        // One newer and one older part in the package give COLUMN_VERSION_UP, since up is tested
        // before down and down before same.
        bool bUp = false, bDown = false, bSame = false;
        CRNString strFirmware(RN_ENCODING_UTF8);
        for (CRNFWVersionRow* pRow = m_localRow.m_pVersionRows; pRow != nullptr; pRow = pRow->next)
        {
            CRNString strVersion = m_pLocalManager->GetVersion(pRow->type);
            // A part whose version the device did not give is marked unknown and sets no flag.
            // When that holds for every row, the verdict is unknown too.
            if (strVersion.GetLength() == 0)
                pRow->deviceVersion.AssignText(s_szUnknown);
            else
            {
                // Has to precede the comparison, so that a device's "1.0a" and a package's "1.0A"
                // do not differ by case alone.
                if (m_pFileManager->UsesUpperCaseVersions())
                {
                    for (char cLetter = 'a'; cLetter <= 'z'; ++cLetter)
                    {
                        const char szLower[2] = {cLetter, '\0'};
                        const char szUpper[2] = {static_cast<char>(cLetter - 'a' + 'A'), '\0'};
                        strVersion.Replace(szLower, szUpper);
                    }
                }
                pRow->deviceVersion = strVersion;
                m_pFileManager->FormatVersion(pRow);
                // Rows with compare unset still get their device version but have no say in the
                // verdict.
                if (pRow->compare)
                {
                    // The package is the first operand, so a positive result means that the
                    // package is newer than the device.
                    int nCompare =
                        m_pFileManager->CompareVersion(pRow->packageVersion, pRow->deviceVersion, static_cast<int>(pRow->id));
                    bUp = bUp || nCompare > 0;
                    bDown = bDown || nCompare < 0;
                    bSame = bSame || nCompare == 0;
                }
            }
            if (pRow->type.CompareNoCaseText("Firmware") == 0)
                strFirmware = pRow->deviceVersion;
        }
        if (bUp)
            m_localRow.m_strColumn.AssignText("COLUMN_VERSION_UP");
        else if (bDown)
            m_localRow.m_strColumn.AssignText(m_pFileManager->IsDowngradeAllowed() ? "COLUMN_VERSION_DOWN"
                                                                                    : "COLUMN_VERSION_DISABLE_DOWN");
        else if (bSame)
            m_localRow.m_strColumn.AssignText("COLUMN_VERSION_SAME");
        else
            m_localRow.m_strColumn.AssignText(s_szUnknown);
        // Overrules any verdict chosen above, even an upgrade. An unknown firmware version is not
        // put to this check.
        if (strFirmware.CompareNoCaseText(s_szUnknown) != 0 && !m_pFileManager->CheckCustomVersion(strFirmware))
            m_localRow.m_strColumn.AssignText("COLUMN_VERSION_DISABLE_CUSTOM");
    }
    // Comes last because it undoes the results above: the row counts as found although its model
    // name is empty. WaitLocalResult then answers 1, and a comparison ends with -4 as its verdict.
    if (m_pLocalManager->IsIPL())
    {
        m_localRow.m_strModelName.Clear();
        m_localRow.m_strColumn.AssignText(s_szUnknown);
        if (m_localRow.m_pVersionRows != nullptr)
            m_localRow.m_pVersionRows->deviceVersionText.AssignText(s_szUnknown);
        m_localRow.m_bFound = true;
    }
}

// The text is returned by value, so it stays valid after the lock is gone and the row is replaced.
// With no network row it is empty.
CRNString CRNFWApplication::deviceModelName()
{
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    if (m_nMode == 2)
        return m_pResultHead != nullptr ? m_pResultHead->m_strModelName : CRNString();
    return m_localRow.m_strModelName;
}

CRNString CRNFWApplication::deviceColumn()
{
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    if (m_nMode == 2)
        return m_pResultHead != nullptr ? m_pResultHead->m_strColumn : CRNString();
    return m_localRow.m_strColumn;
}

CRNString CRNFWApplication::deviceFirmwareVersion()
{
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    CRNFWVersionRow* pRows = m_localRow.m_pVersionRows;
    // Only the first network row is consulted, as in the other two readers, so model, verdict and
    // version describe the same device.
    if (m_nMode == 2)
        pRows = m_pResultHead != nullptr ? m_pResultHead->m_pVersionRows : nullptr;
    for (CRNFWVersionRow* pRow = pRows; pRow != nullptr; pRow = pRow->next)
    {
        if (pRow->type == "Firmware")
            return pRow->deviceVersion;
    }
    return CRNString();
}

int CRNFWApplication::GetModelName(int nKind, const char* szTarget, const char* szRange, char* szBuffer, int nSize,
                                   int* pnLength)
{
    CQueryClock clock(m_nTimeBudget);
    CQueryEnd end(this, nullptr);
    if (!SetTarget(nKind, szTarget, szRange))
        return -5;
    // A buffer needs a positive size. Without one the size must not be positive and pnLength must
    // be given, since the length would be the only output.
    if (szBuffer != nullptr ? nSize <= 0 : (nSize > 0 || pnLength == nullptr))
        return -5;
    if (clock.IsSpent())
        return -6;
    // Only USB queries take the installer mutexes. Passing false means a single round, though that
    // round may still wait for the second name.
    if (nKind == 3 && !LockInstaller(false))
        return -8;
    int nWait = WaitResult(clock.Rest());
    if (nWait == 0)
        return -6;
    if (nWait < 0)
        return -7;
    int nLength = copyOut(deviceModelName(), szBuffer, nSize, pnLength);
    // A name of 7 characters gives -4 with a size of 7 and 0 with 8. Asking for the length alone,
    // with no buffer, therefore also ends in -4 with *pnLength filled in.
    return nSize <= nLength ? -4 : 0;
}

// Needs no CQueryEnd, because it takes no installer mutex and loads no package. USB targets are
// refused before anything is stored.
int CRNFWApplication::CheckPassword(int nKind, const char* szTarget, const char* szRange, const char* szPassword)
{
    CQueryClock clock(m_nTimeBudget);
    if (nKind == 3 || !SetTarget(nKind, szTarget, szRange) || szPassword == nullptr)
        return -5;
    // This copy of the password is wiped when the query ends, the result row's when the row goes.
    CRNECMSecret password(CRNString(szPassword, RN_ENCODING_UTF8));
    const CRNString& strPassword = password.Get();
    // Accepts printable ASCII from space to tilde, at most 20 characters; an empty password
    // passes.
    if (!matches("[ -~]{0,20}", strPassword))
        return -5;
    // While the cache is armed, its own device is answered from memory without a probe. Any other
    // target goes on to the network.
    if (m_bPasswordCache)
    {
        CRNString strTarget = fromAnsi(szTarget);
        if ((nKind == 1 && strTarget == m_strCachedIPAddress) || (nKind == 2 && strTarget == m_strCachedMacAddress))
            return strPassword == m_strCachedPassword ? 0 : -12;
    }
    if (clock.IsSpent())
        return -6;
    int nWait = WaitResult(clock.Rest());
    if (nWait == 0)
        return -6;
    if (nWait < 0)
        return -7;
    if (clock.IsSpent())
        return -6;
    // The address is copied out under the lock so that the manager's CheckPassword call below runs
    // without it and does not hold up the callback thread.
    CRNString strMacAddress;
    {
        CRNThreadLock lock(&m_syncResults);
        lock.Lock();
        if (m_pResultHead == nullptr)
            return -6;
        // The row keeps it for the update steps; the one it held before is overwritten first.
        CRNECMSecret::Wipe(m_pResultHead->m_strPassword);
        m_pResultHead->m_strPassword = strPassword;
        strMacAddress = m_pResultHead->m_strMacAddress;
    }
    // A result of 1 becomes -12, the same code the cache gives for a mismatch, so callers need not
    // know which way the answer came.
    switch (m_pNetworkManager->CheckPassword(strMacAddress, strPassword))
    {
    case 0:
        return 0;
    case 1:
        return -12;
    case 2:
        return -13;
    case 3:
        return -14;
    default:
        return -9;
    }
}

int CRNFWApplication::CompareVersion(int nKind, const char* szTarget, const char* szRange, const RN_WCHAR* szRcxPath,
                                     int* pnResult, char* szBuffer, int nSize, int* pnLength)
{
    CQueryClock clock(m_nTimeBudget);
    // Stands ahead of the first check, so even a refused call unloads the package. It also
    // outlives the copying of the result at the end.
    CQueryEnd end(this, m_pFileManager);
    if (!SetTarget(nKind, szTarget, szRange) || szRcxPath == nullptr || pnResult == nullptr)
        return -5;
    if (szBuffer != nullptr ? nSize <= 0 : nSize > 0)
        return -5;
    if (clock.IsSpent())
        return -6;
    // Must come before the wait, because buildLocalRow takes its version rows from the loaded
    // package; without them the column would stay empty. A bad package gives -7, as an unusable
    // device does.
    if (LoadRcxHeader(szRcxPath) != 0)
        return -7;
    if (clock.IsSpent())
        return -6;
    if (nKind == 3 && !LockInstaller(false))
        return -8;
    int nWait = WaitResult(clock.Rest());
    if (nWait == 0)
        return -6;
    if (nWait < 0)
        return -7;
    const struct
    {
        const char* szColumn;
        int nResult;
    } verdicts[] = {
        {"COLUMN_VERSION_UP", 1},           {"COLUMN_VERSION_SAME", 0},
        {"COLUMN_VERSION_DOWN", -1},        {"COLUMN_VERSION_DISABLE_DOWN", -2},
        {"COLUMN_VERSION_DISABLE_CUSTOM", -3},
    };
    // Any text outside the table, including an empty or unknown column, leaves the verdict at -4.
    // Returns before this point do not write *pnResult.
    CRNString strColumn = deviceColumn();
    *pnResult = -4;
    for (const auto& verdict : verdicts)
    {
        if (strColumn == verdict.szColumn)
            *pnResult = verdict.nResult;
    }
    int nLength = copyOut(deviceFirmwareVersion(), szBuffer, nSize, pnLength);
    // The verdict is already stored when a short buffer gives -4, so it can still be used; this -4
    // is not the one in *pnResult. Without a buffer the call succeeds.
    return szBuffer != nullptr && nSize <= nLength ? -4 : 0;
}
