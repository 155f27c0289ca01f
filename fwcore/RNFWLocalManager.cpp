// CRNFWLocalManager: the worker's commands, the USB device search, version reads and the polling waits.
#include "RNFWLocalManager.h"

#include "RNBoostWrapper.h"
#include "RND4Host.h"
#include "RNFWApplicationIF.h"
#include "RNFWFileManagerIF.h"
#include "RNSleep.h"
#include "RNStopWatch.h"
#include "RNThreadLock.h"
#include "RNUSBHost.h"
#include "RNZCLHost.h"

#include <cstring>
#include <new>
#include <string>

namespace
{

// Compared exactly with the MDL field of the device ID. A match sets m_bIPL and takes the device
// without the model and version checks.
const char s_szIPLModel[] = "MFP-IPL";
// The status of an IEEE 1284.4 device that is ready, idle and back.
const char s_szD4Ready[] = "04";
// ZCL status codes of a device that is still busy.
const char s_szZCLBusy[] = "(4006|6[0-9][0-9][0-9])";
// Wider than the busy pattern: "1001" matches here but not there, so WaitReady accepts that status
// while PrintStatusSheet keeps polling. "4006" matches both.
const char s_szZCLNotIdle[] = "(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])";
const unsigned s_nPollMilliseconds = 1000;
// With rounds of about 1000 ms, PrintStatusSheet looks at the status roughly 30 times before it
// gives up.
const unsigned s_nStatusSheetLimit = 30000;

// The lap since the stopwatch's last tick, never below 0.
unsigned lap(CRNStopWatch& watch)
{
    watch.Lap();
    RN_LONG nElapsed = watch.GetElapsed();
    // Clamped before the cast, since -1 would turn into 4294967295 and end a wait at once.
    return nElapsed > 0 ? static_cast<unsigned>(nElapsed) : 0;
}

} // namespace

// Builds the USB host, then the two protocol hosts on top of it, and starts the worker last
// because its commands use both hosts. If a step fails, everything is torn down again and
// IsInitialized stays false, so callers must check it before posting a command.
CRNFWLocalManager::CRNFWLocalManager(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager,
                                     IRNUSBDeviceAccessIF* pAccess)
    : m_bInitialized(false), m_pApplication(pApplication), m_pFileManager(pFileManager), m_pUSBHost(nullptr),
      m_pD4Host(nullptr), m_pZCLHost(nullptr), m_bIPL(false), m_pVersions(nullptr), m_nPart(0),
      m_bMatchPortText(false), m_nSearchPort(0), m_bPortAnswered(false), m_bFl1Result(false), m_bFl3Result(false),
      m_bStatusResult(false), m_nStatusSheetResult(0), m_bOpenDataResult(false), m_bSendPartResult(false),
      m_bCloseDataResult(false), m_bOpenControlResult(false), m_bCloseControlResult(false), m_bExitResult(false),
      m_nCommand(0), m_nKind(KIND_NONE), m_bConnected(false), m_bWorkerStarted(false)
{
    m_pUSBHost = new (std::nothrow) CRNUSBHost(pAccess);
    if (m_pUSBHost != nullptr && m_pUSBHost->IsInitialized())
    {
        m_pD4Host = new (std::nothrow) CRND4Host(pApplication, pFileManager, m_pUSBHost);
        m_pZCLHost = new (std::nothrow) CRNZCLHost(pApplication, pFileManager, m_pUSBHost);
    }
    if (m_pD4Host != nullptr && m_pZCLHost != nullptr && m_pD4Host->IsInitialized() && m_pZCLHost->IsInitialized())
        m_bWorkerStarted = m_signals.StartWorker(*this, this);
    if (m_bWorkerStarted)
    {
        m_bInitialized = true;
        return;
    }
    // Deleting a null pointer does nothing, so this serves a failure at any step. The pointers are
    // cleared afterwards because the destructor deletes them again and SetTimeout tests them.
    delete m_pD4Host;
    delete m_pZCLHost;
    delete m_pUSBHost;
    m_pD4Host = nullptr;
    m_pZCLHost = nullptr;
    m_pUSBHost = nullptr;
}

CRNFWLocalManager::~CRNFWLocalManager()
{
    // Tests m_bWorkerStarted and not m_bInitialized, because COMMAND_EXIT clears the latter while
    // the worker is still running.
    if (m_bWorkerStarted)
    {
        // COMMAND_END does no work in runCommand but makes OnThread leave its loop. The worker
        // still calls publishConnection for it, so the hosts have to outlive this step.
        postCommand(COMMAND_END, true);
        m_signals.StopWorker(*this);
    }
    delete m_pD4Host;
    delete m_pZCLHost;
    delete m_pUSBHost;
    deleteVersions();
}

bool CRNFWLocalManager::IsInitialized()
{
    return m_bInitialized;
}

// Forgets the device and the results of the last run. It works directly on the calling thread and
// deletes the version list, so it must not overlap a running command. The hosts, the worker and
// the initialized flag stay as they are.
void CRNFWLocalManager::Reset()
{
    m_bIPL = false;
    m_strModelName.Clear();
    m_strPortText.Clear();
    setStatusText(CRNString());
    m_nPart = 0;
    m_bMatchPortText = false;
    m_bFl1Result = m_bFl3Result = m_bStatusResult = false;
    m_nStatusSheetResult = 0;
    m_bOpenDataResult = m_bSendPartResult = m_bCloseDataResult = false;
    m_bOpenControlResult = m_bCloseControlResult = m_bExitResult = false;
    m_nCommand = 0;
    m_nKind = KIND_NONE;
    deleteVersions();
}

void CRNFWLocalManager::SetTimeout(int nMilliseconds)
{
    if (m_pD4Host != nullptr)
        m_pD4Host->SetTimeout(nMilliseconds);
    if (m_pZCLHost != nullptr)
        m_pZCLHost->SetTimeout(nMilliseconds);
}

// A port of 0 or less searches every port; a positive one limits the walk to records with that
// number.
void CRNFWLocalManager::StartSearch(int nPort)
{
    postCommand(COMMAND_SEARCH, true, nPort);
}

// True only after a search for one given port. A device that was then rejected for its model or
// version still counts, because searchDevice sets the flag before those checks.
bool CRNFWLocalManager::IsPortAnswered()
{
    return m_nSearchPort > 0 && m_bPortAnswered;
}

bool CRNFWLocalManager::IsIPL()
{
    return m_bIPL;
}

CRNString CRNFWLocalManager::GetModelName()
{
    return m_strModelName;
}

// Returns the first row with exactly this name. An unknown name and a row without a value, such as
// the one of an IPL device, both give an empty string.
CRNString CRNFWLocalManager::GetVersion(const CRNString& strName)
{
    for (VersionRow* pRow = m_pVersions; pRow != nullptr; pRow = pRow->pNext)
    {
        if (pRow->strName.Compare(strName) == 0)
            return pRow->strValue;
    }
    return CRNString();
}

CRNString CRNFWLocalManager::GetPortText()
{
    return m_strPortText;
}

CRNString CRNFWLocalManager::GetStatusText()
{
    postCommand(COMMAND_STATUS, true);
    return statusText();
}

bool CRNFWLocalManager::OpenControl()
{
    postCommand(COMMAND_OPEN_CONTROL, true);
    return m_bOpenControlResult;
}

// Returns true whatever the device answered; the host's answer is kept in m_bCloseControlResult.
bool CRNFWLocalManager::CloseControl()
{
    postCommand(COMMAND_CLOSE_CONTROL, true);
    return true;
}

bool CRNFWLocalManager::SendFl1()
{
    postCommand(COMMAND_FL1, true);
    return m_bFl1Result;
}

bool CRNFWLocalManager::SendFl3()
{
    postCommand(COMMAND_FL3, true);
    return m_bFl3Result;
}

bool CRNFWLocalManager::OpenData()
{
    postCommand(COMMAND_OPEN_DATA, true);
    return m_bOpenDataResult;
}

bool CRNFWLocalManager::SendFirmwarePart(int nPart)
{
    postCommand(COMMAND_SEND_PART, true, nPart);
    return m_bSendPartResult;
}

bool CRNFWLocalManager::CloseData()
{
    postCommand(COMMAND_CLOSE_DATA, true);
    return m_bCloseDataResult;
}

// A failed exit is logged and otherwise ignored, so this returns true either way. Afterwards
// IsInitialized is false and the version list is gone.
bool CRNFWLocalManager::ExitDevice()
{
    postCommand(COMMAND_EXIT, true);
    return true;
}

// Returns 1 when the device is ready, -1 when the time runs out and -2 when the connection is
// lost. Status requests are posted without waiting, and the loop watches the shared status text
// for the answer. With a time of 0 the loop is skipped and the result is -1.
int CRNFWLocalManager::WaitReady(unsigned nMilliseconds)
{
    int nResult = -1;
    CRNStopWatch watch(0);
    watch.Start();
    // Emptied before the request, because any non-empty text is taken as the answer to it.
    setStatusText(CRNString());
    m_pApplication->LockInstaller(true);
    postCommand(COMMAND_STATUS, false);
    unsigned nSpent = 0;
    while (nMilliseconds != 0 && nSpent < nMilliseconds)
    {
        CRNString strStatus = statusText();
        if (strStatus.GetLength() != 0)
        {
            if (isReady(strStatus))
            {
                nResult = 1;
                break;
            }
            // The next request goes out only after an answer has been consumed, so requests do not
            // pile up behind a slow device.
            setStatusText(CRNString());
            postCommand(COMMAND_STATUS, false);
        }
        if (!isDeviceConnected())
        {
            m_pApplication->UnlockInstaller(true);
            nResult = -2;
            break;
        }
        RNSleep(s_nPollMilliseconds);
        // Adds the measured time, not the nominal pause: a 1000 ms sleep with 200 ms of other work
        // counts as about 1200.
        nSpent += lap(watch);
        postProgress(nSpent, nMilliseconds);
    }
    m_pApplication->UnlockInstaller(false);
    return nResult;
}

// Returns 1 when the sheet was accepted, -2 when the host reported anything else, -3 when the
// device did not become idle within the limit, and 0 when the connection is gone.
int CRNFWLocalManager::PrintStatusSheet()
{
    CRNStopWatch watch(0);
    watch.Start();
    m_pApplication->LockInstaller(true);
    setStatusText(CRNString());
    postCommand(COMMAND_STATUS, false);
    int nResult = -3;
    unsigned nSpent = 0;
    for (;;)
    {
        if (!isDeviceConnected())
        {
            m_pApplication->UnlockInstaller(true);
            return 0;
        }
        CRNString strStatus = statusText();
        if (strStatus.GetLength() != 0)
        {
            if (isIdle(strStatus))
            {
                // Waits for the worker, unlike the status requests, because the next line reads
                // the result it stores.
                postCommand(COMMAND_STATUS_SHEET, true);
                nResult = m_nStatusSheetResult == 1 ? 1 : -2;
                break;
            }
            setStatusText(CRNString());
            postCommand(COMMAND_STATUS, false);
        }
        RNSleep(s_nPollMilliseconds);
        nSpent += lap(watch);
        if (nSpent >= s_nStatusSheetLimit)
            break;
    }
    m_pApplication->UnlockInstaller(false);
    return nResult;
}

// Looks for the device by the port text saved when it was last taken, so it may return under a
// different port number. True means it answered again in time; false means the time ran out.
bool CRNFWLocalManager::WaitReboot(unsigned nMilliseconds)
{
    bool bResult = false;
    CRNStopWatch watch(0);
    watch.Start();
    m_pApplication->LockInstaller(true);
    postCommand(COMMAND_SEARCH_PORT_TEXT, true);
    setStatusText(CRNString());
    postCommand(COMMAND_STATUS, false);
    unsigned nSpent = 0;
    while (nMilliseconds != 0 && nSpent < nMilliseconds)
    {
        int nKind = m_nKind;
        if (nKind == KIND_NONE)
        {
            postCommand(COMMAND_SEARCH_PORT_TEXT, true);
            postCommand(COMMAND_SEARCH_PORT_TEXT, true);
            setStatusText(CRNString());
            postCommand(COMMAND_STATUS, false);
        }
        else if (isDeviceConnected())
        {
            CRNString strStatus = statusText();
            if (strStatus.GetLength() != 0)
            {
                // A ZCL device is back once the search could read versions again.
                bool bBack = nKind == KIND_D4 ? isReady(strStatus) : m_pVersions != nullptr;
                if (bBack)
                {
                    bResult = true;
                    break;
                }
                setStatusText(CRNString());
                postCommand(COMMAND_STATUS, false);
            }
        }
        else
        {
            // The kind is known but the connection has dropped, so the device must be searched and
            // selected anew before a status can arrive.
            postCommand(COMMAND_SEARCH_PORT_TEXT, true);
            setStatusText(CRNString());
            postCommand(COMMAND_STATUS, false);
        }
        RNSleep(s_nPollMilliseconds);
        nSpent += lap(watch);
        postProgress(nSpent, nMilliseconds);
    }
    m_pApplication->UnlockInstaller(false);
    return bResult;
}

void CRNFWLocalManager::OnThread(void* pData)
{
    for (;;)
    {
        m_signals.WaitForCommand();
        // Copied because the caller may post the next command once FinishCommand has run, and the
        // end test below must still see this one.
        int nCommand = m_nCommand;
        runCommand(nCommand);
        // Published before FinishCommand, so a caller released by it sees the connection state its
        // own command left behind.
        publishConnection();
        m_signals.FinishCommand();
        if (nCommand == COMMAND_END)
            break;
    }
    m_signals.SignalExit();
}

// The command and its argument are written between BeginCommand and PostCommand, so the worker
// finds both in place when it wakes. nValue is the part for COMMAND_SEND_PART and the port for
// COMMAND_SEARCH; other commands ignore it. StartSearch(3), for example, sets m_nSearchPort to 3
// and turns port text matching off.
void CRNFWLocalManager::postCommand(int nCommand, bool bWait, int nValue)
{
    m_signals.BeginCommand();
    m_nCommand = nCommand;
    if (nCommand == COMMAND_SEND_PART)
        m_nPart = nValue;
    else if (nCommand == COMMAND_SEARCH)
    {
        m_nSearchPort = nValue;
        m_bMatchPortText = false;
    }
    else if (nCommand == COMMAND_SEARCH_PORT_TEXT)
    {
        m_nSearchPort = 0;
        m_bMatchPortText = true;
    }
    m_signals.PostCommand(bWait);
}

// Runs on the worker thread. Results go into member fields, which the public methods read after a
// waiting post.
void CRNFWLocalManager::runCommand(int nCommand)
{
    int nKind = m_nKind;
    switch (nCommand)
    {
    case COMMAND_SEARCH:
    case COMMAND_SEARCH_PORT_TEXT:
        searchDevice(m_bMatchPortText, m_nSearchPort);
        break;
    case COMMAND_STATUS:
    {
        CRNString strStatus;
        // An IPL device is not asked for a status and yields an empty text. Without any device the
        // case leaves early and the old text stays.
        if (m_bIPL)
            m_bStatusResult = false;
        else if (nKind == KIND_D4)
            m_bStatusResult = m_pD4Host->GetStatus(&strStatus);
        else if (nKind == KIND_ZCL)
            m_bStatusResult = m_pZCLHost->GetStatus(&strStatus);
        else
            break;
        setStatusText(strStatus);
        break;
    }
    case COMMAND_STATUS_SHEET:
        if (m_bIPL)
            m_nStatusSheetResult = 0;
        else if (nKind == KIND_D4)
            m_nStatusSheetResult = m_pD4Host->PrintStatusSheet();
        else if (nKind == KIND_ZCL)
            m_nStatusSheetResult = m_pZCLHost->PrintStatusSheet();
        break;
    case COMMAND_OPEN_DATA:
        m_bOpenDataResult = m_pD4Host->OpenData();
        break;
    case COMMAND_SEND_PART:
        if (nKind == KIND_D4)
            m_bSendPartResult = m_pD4Host->SendFirmwarePart(m_bIPL, m_nPart);
        else if (nKind == KIND_ZCL)
            m_bSendPartResult = m_pZCLHost->SendFirmwarePart(m_nPart);
        else
            m_bSendPartResult = false;
        break;
    case COMMAND_CLOSE_DATA:
        m_bCloseDataResult = m_pD4Host->CloseData();
        break;
    case COMMAND_OPEN_CONTROL:
        m_bOpenControlResult = m_pD4Host->OpenControl();
        break;
    case COMMAND_FL1:
        m_bFl1Result = m_pD4Host->SendFl1();
        break;
    case COMMAND_FL3:
        m_bFl3Result = m_pD4Host->SendFl3();
        break;
    case COMMAND_CLOSE_CONTROL:
        m_bCloseControlResult = m_pD4Host->CloseControl();
        break;
    case COMMAND_EXIT:
        m_bExitResult = m_pD4Host->Exit();
        m_pApplication->Log(m_bExitResult ? "LO : Exit command succeed.\n"
                                          : "LO : Exit command failed, but ignored.\n");
        m_bInitialized = false;
        deleteVersions();
        break;
    default:
        break;
    }
}

// Works in two passes: the walk enters and leaves candidates until one fits, then the chosen
// device is entered again and kept open. m_strPortText is not cleared at the start, since the
// search by port text compares against it and WaitReboot repeats that search.
void CRNFWLocalManager::searchDevice(bool bMatchPortText, int nPort)
{
    m_bPortAnswered = false;
    m_bIPL = false;
    m_strModelName.Clear();
    setStatusText(CRNString());
    deleteVersions();
    m_nKind = KIND_NONE;
    // Leaves the current device before the device list is refreshed.
    m_pD4Host->Exit();
    m_pUSBHost->Refresh();
    m_pApplication->LockInstaller(true);

    RN_USB_DEVICE_RECORD record;
    bool bTaken = false;
    // A negative port number cannot be walked past (it would start the walk again). The walk stops
    // on the record it takes: a port number that several interfaces share names the walk's record,
    // so every later transfer of the run reaches this one.
    for (int nRecord = m_pUSBHost->NextPort(-1); nRecord >= 0; nRecord = m_pUSBHost->NextPort(nRecord))
    {
        if (!m_pUSBHost->GetDeviceRecord(nRecord, &record))
            continue;
        if (nPort > 0 && nPort != record.nPortNumber)
            continue;
        m_bPortAnswered = true;
        if (bMatchPortText && std::strcmp(record.szPortText, m_strPortText.GetBuffer()) != 0)
            continue;
        std::string strModel;
        if (!CRNUSBHost::FindDeviceIdField(record.abDeviceId, RN_USB_DEVICE_ID_SIZE, "MDL:", strModel))
            strModel.clear();
        CRNString strModelText(strModel.c_str());
        if (strModel == s_szIPLModel)
        {
            m_bIPL = true;
            bTaken = true;
        }
        else
        {
            // Leaves the candidate again after reading its versions, so the walk can go on to the
            // next one.
            askDevice(record, true);
            CRNString strFirst = m_pVersions != nullptr ? m_pVersions->strValue : CRNString();
            // The first version row decides. A rejected device's rows must be dropped, or
            // readVersions would find a complete list and keep them for the next candidate.
            bTaken = m_pFileManager->MatchModel(strModelText) && m_pFileManager->CheckDeviceVersion(strFirst, true);
            if (!bTaken)
                deleteVersions();
        }
        if (bTaken)
        {
            m_strModelName = strModelText;
            m_strPortText.AssignText(record.szPortText);
            break;
        }
    }

    if (bTaken)
    {
        // The taken device is entered again and stays so for the commands that follow.
        if (m_pUSBHost->GetDeviceRecord(record.nPortNumber, &record))
            askDevice(record, false);
    }
    else
    {
        // Undoes what the last rejected candidate left behind, including its kind and the port
        // selected in the hosts.
        m_strModelName.Clear();
        setStatusText(CRNString());
        deleteVersions();
        m_nKind = KIND_NONE;
        m_pD4Host->SelectPort(-1);
        m_pZCLHost->SelectPort(-1);
    }
    m_pApplication->UnlockInstaller(false);
}

// Selects the device in the host for its protocol and reads its versions. With bLeave a D4 session
// is closed again; without it the session stays open for later commands. The ZCL path has no
// session to start or leave here.
void CRNFWLocalManager::askDevice(const RN_USB_DEVICE_RECORD& record, bool bLeave)
{
    if (record.bIEEE1284_4 != 0)
    {
        m_nKind = KIND_D4;
        m_pD4Host->SelectPort(record.nPortNumber);
        bool bStarted = m_pD4Host->Start();
        // A trial visit relies on the result of Start, while the final visit goes by whether the
        // host is connected.
        if (bLeave ? bStarted : m_pD4Host->IsConnected())
            readVersions();
        if (bLeave && bStarted)
            m_pD4Host->Exit();
    }
    else
    {
        m_nKind = KIND_ZCL;
        m_pZCLHost->SelectPort(record.nPortNumber);
        readVersions();
    }
}

void CRNFWLocalManager::readVersions()
{
    // An IPL device gets a single "Firmware" row with no value; the null test avoids adding a
    // second one.
    if (m_bIPL)
    {
        if (m_pVersions == nullptr)
            appendVersion(CRNString("Firmware"), CRNString());
        return;
    }
    // When the chosen device is entered again, a complete list from the walk is kept. One empty
    // value is enough to have everything read anew.
    if (hasVersions())
        return;
    deleteVersions();
    if (m_nKind == KIND_D4)
    {
        appendVersion(CRNString("Firmware"), m_pD4Host->GetVersion());
        return;
    }
    int nParts = m_pFileManager->GetPartCount();
    // Parts count from 1. Parts without a type or key, or without an answer, add no row, so the
    // list can stay null; WaitReboot takes that as a ZCL device not yet back.
    for (int nPart = 1; nPart <= nParts; ++nPart)
    {
        CRNString strType, strKey;
        if (!m_pFileManager->GetPartType(nPart, &strType) || !m_pFileManager->GetPartText7(nPart, &strKey))
            continue;
        CRNString strValue = m_pZCLHost->Inquire(strKey);
        if (strValue.GetLength() != 0)
            appendVersion(strType, strValue);
    }
}

void CRNFWLocalManager::appendVersion(const CRNString& strName, const CRNString& strValue)
{
    VersionRow* pRow = new (std::nothrow) VersionRow{strName, strValue, nullptr};
    if (pRow == nullptr)
        return;
    // Walks the links themselves, so an empty list needs no special case. Appending keeps the
    // reading order, which matters because searchDevice checks the first row.
    VersionRow** ppTail = &m_pVersions;
    while (*ppTail != nullptr)
        ppTail = &(*ppTail)->pNext;
    *ppTail = pRow;
}

void CRNFWLocalManager::deleteVersions()
{
    while (m_pVersions != nullptr)
    {
        VersionRow* pNext = m_pVersions->pNext;
        delete m_pVersions;
        m_pVersions = pNext;
    }
}

// True when the list exists and every row has a value.
bool CRNFWLocalManager::hasVersions()
{
    if (m_pVersions == nullptr)
        return false;
    for (VersionRow* pRow = m_pVersions; pRow != nullptr; pRow = pRow->pNext)
    {
        if (pRow->strValue.GetLength() == 0)
            return false;
    }
    return true;
}

// Called by the worker after each command, so the waiting loops can test a flag instead of calling
// into the hosts from another thread.
void CRNFWLocalManager::publishConnection()
{
    int nKind = m_nKind;
    m_bConnected = (nKind == KIND_D4 && m_pD4Host->IsConnected()) || (nKind == KIND_ZCL && m_pZCLHost->IsConnected());
}

bool CRNFWLocalManager::isDeviceConnected()
{
    int nKind = m_nKind;
    return (nKind == KIND_D4 || nKind == KIND_ZCL) && m_bConnected;
}

CRNString CRNFWLocalManager::statusText()
{
    // The worker writes this text while the waits read it, so the copy is made under the lock.
    CRNThreadLock lock(&m_syncStatus);
    lock.Lock();
    return m_strStatusText;
}

void CRNFWLocalManager::setStatusText(const CRNString& strText)
{
    CRNThreadLock lock(&m_syncStatus);
    lock.Lock();
    m_strStatusText = strText;
}

// A D4 device must answer exactly "04". A ZCL device counts as ready unless its code matches the
// busy pattern: "6012" is busy, "1001" is ready.
bool CRNFWLocalManager::isReady(const CRNString& strStatus)
{
    if (m_nKind == KIND_D4)
        return strStatus == s_szD4Ready;
    return !RNRegexMatch(s_szZCLBusy, strStatus.Convert(RN_ENCODING_UTF8).GetBuffer());
}

bool CRNFWLocalManager::isIdle(const CRNString& strStatus)
{
    if (m_nKind == KIND_D4)
        return strStatus == s_szD4Ready;
    return !RNRegexMatch(s_szZCLNotIdle, strStatus.Convert(RN_ENCODING_UTF8).GetBuffer());
}

void CRNFWLocalManager::postProgress(unsigned nSpent, unsigned nTotal)
{
    // Widened to 64 bits because 100 times the elapsed milliseconds overflows 32 bits after about
    // 12 hours. 15000 of 60000 gives 25.
    if (nTotal != 0)
        m_pApplication->PostCommand(RN_FW_COMMAND_PROGRESS, static_cast<RN_LONG>((static_cast<unsigned long long>(nSpent) * 100) / nTotal));
}
