// CRNFWApplication: set-up and tear-down, the command thread, the manager events and the result list.
#include "RNFWApplication.h"

#include "RNECM.h"
#include "RNException.h"
#include "RNFWDeviceRow.h"
#include "RNFWFileManager.h"
#include "RNFWLocalManager.h"
#include "RNFWNetworkManager.h"
#include "RNFWPlatform.h"
#include "RNFWResultRow.h"
#include "RNFWTargetEntry.h"
#include "RNFilePath.h"
#include "RNSleep.h"
#include "RNSocketSystem.h"
#include "RNThreadLock.h"

#include <new>

// The object is inert until Init has made the managers and started the command thread. Commands
// then pass through a linked queue guarded by m_queueLock, while the result and target lists are
// guarded by m_syncResults.
CRNFWApplication::CRNFWApplication(const RN_FW_APPLICATION_OPTIONS* pOptions)
    : m_nMode(0), m_bStopCollecting(false), m_pTargetList(nullptr), m_pQueue(nullptr), m_pQueueTail(nullptr),
      m_pFileManager(nullptr), m_pLocalManager(nullptr), m_pNetworkManager(nullptr), m_nInstallerHold(0),
      m_nTimeBudget(30), m_nUSBPort(0), m_pResultHead(nullptr), m_pResultTail(nullptr), m_bPasswordCache(false),
      m_bCommandThreadStarted(false), m_bCommandThreadEnded(false)
{
    // The queue semaphore starts at zero, so the command thread sleeps until the first post. The
    // two locks start with one unit free; the exit and keep-alive semaphores start empty and are
    // signalled once their event comes.
    m_queueSemaphore.Create(255, 0);
    m_queueLock.Create(1, 1);
    m_exitSemaphore.Create(1, 0);
    m_installerLock.Create(1, 1);
    m_keepAliveStop.Create(1, 0);
    if (pOptions != nullptr)
        m_options = *pOptions;
}

CRNFWApplication::~CRNFWApplication()
{
    {
        // A device command that completes while the application ends hands its row in
        // after the result list was cleared: it is not taken, or it would be lost.
        CRNThreadLock lock(&m_syncResults);
        lock.Lock();
        m_bStopCollecting = true;
    }
    // The target list, local version rows and result rows go first, because freeing version rows
    // needs the file manager, which is deleted last.
    replaceTarget(nullptr);
    {
        CRNThreadLock lock(&m_syncResults);
        lock.Lock();
        if (m_pFileManager != nullptr)
            m_pFileManager->FreeRows(&m_localRow.m_pVersionRows);
    }
    ClearResultList();
    // The keep-alive thread calls the network manager, so it must have ended before that manager
    // is deleted. The semaphore holds the release if the thread is not waiting at this moment.
    m_keepAliveStop.Release();
    m_keepAliveThread.End();
    // A thread that was not told to end by command 20 is told now: it waits on its queue.
    if (m_bCommandThreadStarted && !m_bCommandThreadEnded)
        PostCommand(RN_FW_COMMAND_EXIT, 0);
    End();
    // The command thread has ended by now, so entries it left behind are freed without the queue
    // lock.
    while (m_pQueue != nullptr)
    {
        QueueEntry* pNext = m_pQueue->pNext;
        delete m_pQueue;
        m_pQueue = pNext;
    }
    UnlockInstaller(true);
    // Both managers were built with a pointer to the file manager, so it outlives them here, as in
    // deleteManagers.
    delete m_pNetworkManager;
    m_pNetworkManager = nullptr;
    delete m_pLocalManager;
    m_pLocalManager = nullptr;
    delete m_pFileManager;
    m_pFileManager = nullptr;
}

void CRNFWApplication::InitSearchSettings()
{
    m_searchSettings.m_nRetryCount = 1;
    m_searchSettings.m_nDeviceTimeout = 6;
    m_searchSettings.m_bUnicast = false;
    m_searchSettings.m_nRangeCount = 0;
    m_searchSettings.m_bSLP = false;
    m_searchSettings.m_nMulticastTTL = 4;
}

bool CRNFWApplication::Init()
{
    InitSearchSettings();
    bool bReady = checkModuleFiles();
    if (bReady)
    {
        m_pFileManager = new (std::nothrow) CRNFWFileManager(this);
        // The order matters: the file manager is tested for null before it is used, and the
        // network checks run just when it is ready.
        bReady = m_pFileManager != nullptr && m_pFileManager->IsInitialized() && checkWinsockProtocols() &&
                 checkSocket();
    }
    if (bReady)
    {
        m_pLocalManager = new (std::nothrow) CRNFWLocalManager(this, m_pFileManager, m_options.pUSBAccess);
        CRNECM* pECM = m_options.fnCreateECM ? m_options.fnCreateECM() : nullptr;
        m_pNetworkManager = new (std::nothrow)
            CRNFWNetworkManager(this, m_pFileManager, pECM,
                                m_options.mapECMProperties.empty() ? nullptr : &m_options.mapECMProperties);
        // If the allocation failed, no manager has received pECM and it is released here.
        // Otherwise it stays with the manager.
        if (m_pNetworkManager == nullptr)
            delete pECM;
        bReady = m_pLocalManager != nullptr && m_pNetworkManager != nullptr && m_pLocalManager->IsInitialized() &&
                 m_pNetworkManager->IsInitialized();
    }
    if (bReady)
    {
        m_pNetworkManager->ApplySearchSettings(&m_searchSettings);
        try
        {
            // The thread starts last, once the managers are ready. The flag is set after a
            // successful start, so the destructor does not post an exit command to a thread that
            // was not started.
            StartDefault(nullptr);
            m_bCommandThreadStarted = true;
        }
        catch (ERNException* pException)
        {
            pException->Destroy();
            bReady = false;
        }
    }
    // The pointers are also set to null, so the destructor can run its own deletes after a failed
    // Init.
    if (!bReady)
        deleteManagers();
    return bReady;
}

void CRNFWApplication::deleteManagers()
{
    delete m_pLocalManager;
    m_pLocalManager = nullptr;
    delete m_pNetworkManager;
    m_pNetworkManager = nullptr;
    delete m_pFileManager;
    m_pFileManager = nullptr;
}

bool CRNFWApplication::checkModuleFiles()
{
    // A folder given in the options takes precedence over the directory of the module. One missing
    // file is enough to make Init fail.
    CRNString strFolder = m_options.strProgramFolder.GetLength() != 0 ? m_options.strProgramFolder
                                                                        : RNGetModuleDirectory();
    for (const char* szName : {RNFWRegexLibraryName(), "Kelvrex0.dat"})
    {
        if (!RNFileExists(RNPathCombine(strFolder.GetBuffer(), szName).GetBuffer(), RN_FILE_KIND_FILE))
            return false;
    }
    return true;
}

bool CRNFWApplication::checkWinsockProtocols()
{
    return RNFWHasTcpAndUdp();
}

bool CRNFWApplication::checkSocket()
{
    // A start and a stop of its own, balanced: the stop never ends a start that another
    // part of the process made and still relies on.
    RN_LONG nError = 0;
    // A failed startup has nothing to balance, so this return skips the cleanup; past this point
    // the cleanup runs whether or not the socket opened.
    if (!RNSysSocketStartup(&nError))
        return false;
    RN_SOCKET_HANDLE hTest = RNSysSocketOpen(RN_SOCKET_KIND_UDP, &nError);
    bool bWorks = hTest != RN_INVALID_SOCKET_HANDLE;
    if (bWorks)
        RNSysSocketClose(hTest);
    RNSysSocketCleanup();
    return bWorks;
}

void CRNFWApplication::OnThread(void* pData)
{
    for (;;)
    {
        // One wake-up empties the whole queue. If three posts arrive before the thread runs, the
        // first pass takes all three and the two remaining wake-ups find nothing and wait again.
        m_queueSemaphore.Wait(-1);
        bool bExit = false;
        for (;;)
        {
            m_queueLock.Wait(-1);
            QueueEntry* pEntry = m_pQueue;
            if (pEntry != nullptr)
            {
                m_pQueue = pEntry->pNext;
                // Without this reset PostCommand would append to an entry that has already been
                // deleted.
                if (m_pQueue == nullptr)
                    m_pQueueTail = nullptr;
            }
            m_queueLock.Release();
            if (pEntry == nullptr)
                break;
            // Entries behind the end command are deleted unread; progress posts have no effect.
            bExit = bExit || pEntry->nCommand == RN_FW_COMMAND_EXIT;
            delete pEntry;
        }
        // Acted on after the queue is drained, not when the command is met.
        if (bExit)
        {
            m_bCommandThreadEnded = true;
            m_exitSemaphore.Release();
            return;
        }
    }
}

void CRNFWApplication::PostCommand(int nCommand, RN_LONG nParameter)
{
    QueueEntry* pEntry = new (std::nothrow) QueueEntry{nCommand, nullptr};
    if (pEntry != nullptr)
    {
        // The entry is linked before the semaphore is released; the other way round, the thread
        // could wake, find the queue empty and sleep again with the command still pending. If the
        // allocation failed, the release causes one empty pass.
        m_queueLock.Wait(-1);
        if (m_pQueueTail != nullptr)
            m_pQueueTail->pNext = pEntry;
        else
            m_pQueue = pEntry;
        m_pQueueTail = pEntry;
        m_queueLock.Release();
    }
    m_queueSemaphore.Release();
}

int CRNFWApplication::WaitExit()
{
    // The command thread releases this semaphore once as it ends, and a successful wait uses that
    // signal up, so a second call would not find it.
    return m_exitSemaphore.Wait(-1);
}

void CRNFWApplication::WaitCommandQueueEmpty()
{
    for (;;)
    {
        m_queueLock.Wait(-1);
        // An empty queue means that the entries have been taken off, not that the thread has
        // finished with the last one.
        bool bEmpty = m_pQueue == nullptr;
        m_queueLock.Release();
        if (bEmpty)
            return;
        RNSleep(100);
    }
}

void CRNFWApplication::Log(const char* szFormat, ...)
{
    // The managers' log lines are discarded.
}

void CRNFWApplication::LockResults()
{
    // Lets a caller hold the lists steady over several calls. Methods that lock again inside, such
    // as CountResultRows, need the lock to be re-entrant on the same thread.
    m_syncResults.Lock();
}

void CRNFWApplication::UnlockResults()
{
    m_syncResults.Unlock();
}

int CRNFWApplication::OnManagerEvent(int nEvent, void* pData)
{
    if (nEvent == RN_FW_EVENT_STOP_COLLECTING)
    {
        {
            CRNThreadLock lock(&m_syncResults);
            lock.Lock();
            m_bStopCollecting = true;
        }
        // Called after the lock is released, so a thread handing in a row meanwhile can still get
        // the lock and see the flag.
        if (m_pNetworkManager != nullptr)
            m_pNetworkManager->StopProbe();
        return 0;
    }
    if (nEvent == RN_FW_EVENT_DEVICE_ROW)
    {
        CRNThreadLock lock(&m_syncResults);
        lock.Lock();
        // Flag test and append happen under one lock, so no row slips in after collecting has
        // stopped. AddResultRow takes the same lock again. A result of 0 means the row was not
        // taken and its version rows still belong to the caller.
        if (!m_bStopCollecting)
            return AddResultRow(static_cast<CRNFWDeviceRow*>(pData));
    }
    return 0;
}

int CRNFWApplication::GetInfo(int nType, void** ppOut)
{
    switch (nType)
    {
    // These types are accepted without writing to ppOut, while an unknown type answers -1.
    case 0:
    case 1:
    case 18:
        return 0;
    case RN_FW_INFO_TARGET_LIST:
        if (ppOut != nullptr)
        {
            // The lock covers the reading of the pointer. The entries stay owned by the
            // application and are freed by the next replaceTarget.
            CRNThreadLock lock(&m_syncResults);
            lock.Lock();
            *ppOut = m_pTargetList;
        }
        return 0;
    case RN_FW_INFO_LOCAL_ROW:
        // The row is rebuilt on each request, even when ppOut is null, and the caller gets a
        // pointer to the member, not a copy.
        buildLocalRow();
        if (ppOut != nullptr)
            *ppOut = &m_localRow;
        return 0;
    default:
        return -1;
    }
}

int CRNFWApplication::AddResultRow(CRNFWDeviceRow* pRow)
{
    if (pRow == nullptr)
        return 0;
    CRNFWResultRow* pResult = new (std::nothrow) CRNFWResultRow();
    if (pResult == nullptr)
        return 0;
    pResult->m_bSelected = true;
    pResult->m_bAccepted = pRow->m_bAccepted;
    pResult->m_bUpdatable = pRow->m_bUpdatable;
    pResult->m_bWebAssist = pRow->m_bWebAssist;
    pResult->m_strModelName = pRow->m_strModelName;
    pResult->m_strIPAddress = pRow->m_strIPAddress;
    pResult->m_strMacAddress = pRow->m_strMacAddress;
    pResult->m_strColumn = pRow->m_strColumn;
    pResult->m_pVersionRows = pRow->m_pVersionRows;
    // The version rows change owner here and ClearResultList frees them later; leaving the pointer
    // in pRow would give them two owners. The move comes after the allocation, so a return of 0
    // leaves pRow unchanged.
    pRow->m_pVersionRows = nullptr;
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    pResult->m_pPrevious = m_pResultTail;
    if (m_pResultTail != nullptr)
        m_pResultTail->m_pNext = pResult;
    else
        m_pResultHead = pResult;
    m_pResultTail = pResult;
    return 1;
}

void CRNFWApplication::ClearResultList()
{
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    while (m_pResultHead != nullptr)
    {
        // The next pointer is read before the row is deleted, and the version rows are freed while
        // the row still exists.
        CRNFWResultRow* pNext = m_pResultHead->m_pNext;
        if (m_pFileManager != nullptr)
            m_pFileManager->FreeRows(&m_pResultHead->m_pVersionRows);
        delete m_pResultHead;
        m_pResultHead = pNext;
    }
    m_pResultTail = nullptr;
}

int CRNFWApplication::CountResultRows()
{
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    int nCount = 0;
    // Rows that are not selected are skipped: three rows with one deselected give 2. New rows
    // start out selected.
    for (CRNFWResultRow* pRow = m_pResultHead; pRow != nullptr; pRow = pRow->m_pNext)
        nCount += pRow->m_bSelected ? 1 : 0;
    return nCount;
}

void CRNFWApplication::replaceTarget(CRNFWTargetEntry* pEntry)
{
    CRNThreadLock lock(&m_syncResults);
    lock.Lock();
    // Frees the whole old list, then takes ownership of pEntry; null just empties the list.
    while (m_pTargetList != nullptr)
    {
        CRNFWTargetEntry* pNext = m_pTargetList->m_pNext;
        delete m_pTargetList;
        m_pTargetList = pNext;
    }
    m_pTargetList = pEntry;
}

void CRNFWApplication::ArmUnlockKeepAlive(const CRNString& strIPAddress, const CRNString& strMacAddress,
                                          const CRNString& strPassword)
{
    // The address and password are stored before the flag is set and the thread started, because
    // keepUnlocked reads them without a lock.
    m_strCachedIPAddress = strIPAddress;
    m_strCachedMacAddress = strMacAddress;
    m_strCachedPassword = strPassword;
    m_bPasswordCache = true;
    m_keepAliveThread.StartDefault(this);
}

void CRNFWApplication::keepUnlocked()
{
    if (!m_bPasswordCache)
        return;
    // A time-out of the wait is the time to unlock again; a release ends the thread.
    while (m_keepAliveStop.Wait(m_options.nKeepAlivePause) == 1)
    {
        // The first unlock comes one full pause after the start, since the loop waits before it
        // sends.
        if (m_pNetworkManager != nullptr)
            m_pNetworkManager->Unlock(m_strCachedMacAddress, m_strCachedPassword, 30000);
    }
}
