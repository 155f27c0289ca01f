// CRNThreadController, the owner of one started system thread, released from both sides.
#pragma once

#include "RNLockableObject.h"
#include "RNTypes.h"

// The body that a controller runs on its thread.
typedef void (*RN_THREAD_FUNCTION)(void* pData);

class CRNThread;

// Created on the heap by CRNThread::CreateController. Its two users, the owning CRNThread
// (through Stop) and the thread itself (through ExitThread), each release it once; the
// side that releases last deletes it, so nobody else ever deletes a controller. The
// thread handle is the owner's: only the owner's Stop waits for the thread and frees it.
class CRNThreadController : public virtual CRNLockableObject
{
public:
    CRNThreadController();

    virtual void Set(CRNThread* pOwner, RN_THREAD_FUNCTION pThreadFunction, void* pData);
    // Starts the thread suspended, records its handle and id, then lets it run; throws
    // ERNStartThreadException (running cleared) when the system refuses the thread.
    virtual void Start();
    // Requests the end, releases the owner side and waits for the thread without a time
    // limit; the controller may be gone when Stop returns. Called on the thread itself it
    // only requests the end and releases nothing.
    virtual void Stop();
    // True on the controller's thread until that thread has released its side.
    virtual bool IsCurrentThread();
    virtual bool IsRunning();
    virtual void SetRequestEnd(bool bValue);
    virtual bool IsRequestEnd();
    // One side lets go (the thread with bFromThread true, else the owner); the last one
    // deletes the controller.
    virtual void Release(bool bFromThread);
    // Releases the thread side and ends the calling thread.
    virtual void ExitThread();

protected:
    // Only Release deletes a controller.
    ~CRNThreadController() override;

    // What the thread runs: the thread function, then ExitThread.
    void runThread();

private:
    // Creates the thread suspended and stores its handle and id; false when refused.
    bool createSuspended();
    void resumeThread(void* hThread);
    // Waits for the thread to end, then frees its handle.
    static void joinThread(void* hThread);
    static void exitCurrentThread();
    friend struct RNThreadControllerEntry;

    CRNThread* m_pOwner;
    RN_THREAD_FUNCTION m_pThreadFunction;
    void* m_pData;
    bool m_bRequestEnd;
    bool m_bOwnerAttached;
    bool m_bRunning;
    void* m_hThread;
    RN_ULONG m_nThreadId;
};
