// CRNThread: starting, ending and the body of a worker thread.
#include "RNThread.h"

#include "RNCatch.h"
#include "RNException.h"
#include "RNLog.h"

#include <cstdint>
#include <new>

namespace
{
// Runs a worker thread through a CRNThreadController held in the atomic m_pController, which is
// null before the first Start and after the owner's End. StartDefault sends the thread through
// threadFunc into OnThread, while Start takes a function of the caller's choice. Ending is
// cooperative: SetRequestEnd raises a request that the body is expected to poll with IsRequestEnd.
// The main steps are traced by the signature strings below.
const char* const kThreadFuncSignature = "void CRNThread::threadFunc(void* pData)";
const char* const kStartSignature = "void CRNThread::Start(RN_THREAD_FUNCTION pThreadFunction, void* pData)";
const char* const kSetRequestEndSignature = "void CRNThread::SetRequestEnd(bool bValue)";
const char* const kEndSignature = "void CRNThread::End( void )";

// A pointer as the trace writes it: its low 32 bits.
unsigned int pointerBits(const void* p)
{
    // On a 64-bit system 0x7f1234567890 is traced as 0x34567890, so two different pointers can
    // look alike in the trace.
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}
} // namespace

CRNThread::CRNThread() : m_pController(nullptr), m_pUserData(nullptr) {}

CRNThread::~CRNThread() {}

void CRNThread::Start(RN_THREAD_FUNCTION pThreadFunction, void* pData)
{
    try
    {
        RNLogFunctionIn(RN_MODULE_STD, __FILE__, __LINE__, kStartSignature);
        RNLogParam(RN_MODULE_STD, __FILE__, __LINE__, kStartSignature, "pData=0x%08x", pointerBits(pData));
        // A thread still running is left alone and the new function and data are ignored.
        if (IsRunning())
        {
            RNLogFunctionOut(RN_MODULE_STD, __FILE__, __LINE__, kStartSignature);
            return;
        }
        // Reaps the controller of a thread that has finished on its own.
        End();
        CRNThreadController* pController = CreateController();
        if (pController == nullptr)
        {
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
        }
        // The pointer is published before the thread starts, because IsRequestEnd answers true on
        // a null controller and a body polling it early would quit at once.
        m_pController.store(pController);
        pController->Set(this, pThreadFunction, pData);
        pController->Start();
        RNLogFunctionOut(RN_MODULE_STD, __FILE__, __LINE__, kStartSignature);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNThread::StartDefault(void* pData)
{
    try
    {
        // Set before Start, since threadFunc reads it to hand it to OnThread.
        m_pUserData = pData;
        Start(&CRNThread::threadFunc, this);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

bool CRNThread::IsRunning()
{
    // Loaded once into a local, so the null test and the call see the same pointer even if End
    // clears the member in between.
    CRNThreadController* pController = m_pController.load();
    return pController != nullptr && pController->IsRunning();
}

void CRNThread::SetRequestEnd(bool bValue)
{
    try
    {
        RNLogFunctionIn(RN_MODULE_STD, __FILE__, __LINE__, kSetRequestEndSignature);
        RNLogParam(RN_MODULE_STD, __FILE__, __LINE__, kSetRequestEndSignature, "bValue=%d", bValue ? 1 : 0);
        CRNThreadController* pController = m_pController.load();
        // Without a controller the request is dropped, not kept for a later Start.
        if (pController != nullptr)
        {
            pController->SetRequestEnd(bValue);
        }
        RNLogFunctionOut(RN_MODULE_STD, __FILE__, __LINE__, kSetRequestEndSignature);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

bool CRNThread::IsRequestEnd()
{
    CRNThreadController* pController = m_pController.load();
    // No controller counts as a request to end, so a loop polling this stops when there is nothing
    // to control it.
    return pController == nullptr || pController->IsRequestEnd();
}

void CRNThread::End()
{
    try
    {
        RNLogFunctionIn(RN_MODULE_STD, __FILE__, __LINE__, kEndSignature);
        CRNThreadController* pController = m_pController.load();
        if (pController != nullptr)
        {
            // The thread's own End only requests the end: the owner's side of the
            // controller, and so the pointer, stay for the owner's End.
            bool bOwnThread = pController->IsCurrentThread();
            pController->Stop();
            if (!bOwnThread)
            {
                // From here IsRunning answers false and IsRequestEnd true until the next Start.
                m_pController.store(nullptr);
            }
        }
        RNLogFunctionOut(RN_MODULE_STD, __FILE__, __LINE__, kEndSignature);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

// The default body does nothing, so a thread begun with StartDefault ends at once unless a derived
// class overrides this.
void CRNThread::OnThread(void* pData) {}

CRNThreadController* CRNThread::CreateController()
{
    try
    {
        CRNThreadController* pController = nullptr;
        try
        {
            pController = new CRNThreadController();
        }
        catch (std::bad_alloc&)
        {
            // Turns the standard library's exception into a null, so that the check below reports
            // it as the library's own exception type.
            pController = nullptr;
        }
        if (pController == nullptr)
        {
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
        }
        return pController;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNThread::threadFunc(void* pData)
{
    try
    {
        RNLogFunctionIn(RN_MODULE_STD, __FILE__, __LINE__, kThreadFuncSignature);
        CRNThread* pThread = static_cast<CRNThread*>(pData);
        // Whatever leaves the body ends the thread quietly.
        try
        {
            pThread->OnThread(pThread->m_pUserData);
        }
        catch (ERNException* pException)
        {
            // These exceptions are thrown as pointers to heap objects, so the handler that ends
            // their journey has to dispose of them.
            pException->Destroy();
        }
        catch (...)
        {
        }
        RNLogFunctionOut(RN_MODULE_STD, __FILE__, __LINE__, kThreadFuncSignature);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}
