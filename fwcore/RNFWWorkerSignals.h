// CRNFWWorkerSignals, the four semaphores through which a caller hands one command at a time to a core worker.
#pragma once

#include "RNSemaphore.h"

class CRNThread;

// Command lock (1/1), start, done and exit signals (1/0 each). A caller takes the command
// lock, stores its command, releases start and waits for done; the worker waits for start,
// runs the command, then gives the command lock back and releases done. The lock stays
// taken until the worker has finished, so the next post waits for it.
class CRNFWWorkerSignals
{
public:
    CRNFWWorkerSignals();

    bool IsCreated() const;
    // Starts the worker's thread with the owner as its data; false when the signals or
    // the thread could not be had.
    bool StartWorker(CRNThread& thread, void* pOwner);
    // After the end command: waits for the worker's exit signal and ends its thread.
    void StopWorker(CRNThread& thread);
    // Caller: takes the command lock and drops a stale done signal.
    void BeginCommand();
    // Caller: releases start and, with bWait, waits for done.
    void PostCommand(bool bWait);
    // Worker: waits for the next command.
    void WaitForCommand();
    // Worker: the command has finished.
    void FinishCommand();
    // Worker: the last command has finished and the worker ends.
    void SignalExit();

    CRNFWWorkerSignals(const CRNFWWorkerSignals&) = delete;
    CRNFWWorkerSignals& operator=(const CRNFWWorkerSignals&) = delete;

private:
    CRNSemaphore m_commandLock;
    CRNSemaphore m_start;
    CRNSemaphore m_done;
    CRNSemaphore m_exit;
    bool m_bCreated;
};
