// CRNFWWorkerSignals: the hand-over of one command between a caller and a core worker.
#include "RNFWWorkerSignals.h"

#include "RNException.h"
#include "RNThread.h"

// Four semaphores carry commands one at a time from callers to a single worker thread:
// BeginCommand and PostCommand belong to the calling side, WaitForCommand and FinishCommand to the
// worker. SignalExit pairs with StopWorker at the end.
CRNFWWorkerSignals::CRNFWWorkerSignals()
{
    m_bCreated = m_commandLock.Create(1, 1) && m_start.Create(1, 0) && m_done.Create(1, 0) && m_exit.Create(1, 0);
}

bool CRNFWWorkerSignals::IsCreated() const
{
    return m_bCreated;
}

bool CRNFWWorkerSignals::StartWorker(CRNThread& thread, void* pOwner)
{
    if (!m_bCreated)
        return false;
    try
    {
        thread.StartDefault(pOwner);
        return true;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
        return false;
    }
}

void CRNFWWorkerSignals::StopWorker(CRNThread& thread)
{
    m_exit.Wait(-1);
    thread.End();
}

void CRNFWWorkerSignals::BeginCommand()
{
    m_commandLock.Wait(-1);
    // A command posted without waiting leaves its done signal behind; taking it here with no
    // time-out keeps the next wait from ending early.
    m_done.Wait(0);
}

void CRNFWWorkerSignals::PostCommand(bool bWait)
{
    m_start.Release();
    if (bWait)
        m_done.Wait(-1);
}

void CRNFWWorkerSignals::WaitForCommand()
{
    m_start.Wait(-1);
}

void CRNFWWorkerSignals::FinishCommand()
{
    m_commandLock.Release();
    m_done.Release();
}

void CRNFWWorkerSignals::SignalExit()
{
    m_exit.Release();
}
