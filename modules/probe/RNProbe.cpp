// CRNProbe: starting a receive thread per child instance and ending them all.
#include "RNProbe.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDProbe.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProbeRecvThread.h"
#include "RNThreadLock.h"

#include <cstdint>
#include <new>

// Turns one "Probe" call into a receive thread per direct child, and takes those threads down
// again. CallMethod checks its arguments and the method name, then hands over to Probe, which
// enters each new thread in m_mapThread and starts it without waiting. Stop and DestroyInstance
// both go through removeAllThread, which ends and deletes what the map holds. The map is used only
// under the object's lock.
#define RN_THIS_FILE "RNProbe"

namespace
{
const char* const kSigConstructor = "CRNProbe::CRNProbe()";
const char* const kSigDestructor = "CRNProbe::~CRNProbe()";
const char* const kSigCallMethod =
    "void CRNProbe::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigStop = "void CRNProbe::Stop( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigDestroy =
    "void CRNProbe::DestroyInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigProbe = "void CRNProbe::Probe( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";

unsigned int pointerBits(const void* p)
{
    // The cast keeps the low bits that fit an unsigned int, as %08x expects: with 32 bits,
    // 0x00007f1234567890 is traced as 34567890.
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

void traceCall(const char* szSignature, const void* pThis, CRNModuleParamCollection* pParams)
{
    RNLogParam(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, szSignature, "Instance=%08x, MethodName=%s",
               pointerBits(pThis), RNTraceMethodName(pParams));
}
} // namespace

CRNProbe::CRNProbe()
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNProbe::~CRNProbe()
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDestructor);
}

void CRNProbe::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigCallMethod);
    try
    {
        // Checked before the trace, which already hands pParams on to read the method name.
        if (pInstance == nullptr || pParams == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__);
        traceCall(kSigCallMethod, this, pParams);
        CRNString* pMethod = pParams->GetMethodName();
        if (pMethod->CompareText("Probe") != 0)
            throw new ERNUnsupportedException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, pMethod->GetBuffer());
        Probe(pInstance, pParams);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDPROBE)
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigCallMethod);
}

void CRNProbe::Probe(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigProbe);
    try
    {
        IRNFunctionListener* pListener = pParams->GetListener();
        CRNModuleController* pController = pParams->GetController();
        for (CRNModuleInstanceIterator it = pInstance->GetIterator(); !it.IsEnd(); it.Next())
        {
            CRNModuleInstance* pChild = it.Get();
            // This try block covers one child. When an exception leaves the loop, the children
            // before it keep their running threads in the map until Stop or DestroyInstance.
            try
            {
                // Held from the lookup to the start, so two Probe calls cannot both make a thread
                // for one child, and removeAllThread cannot delete a thread between its entry and
                // its start. The lock is local to the try block, so it is gone before a catch
                // block posts.
                CRNThreadLock lock(&m_syncObject);
                lock.Lock();
                // A child keeps the thread it was given: a thread is never started twice.
                if (m_mapThread.count(pChild) > 0)
                    continue;
                CRNProbeRecvThread* pThread = newRecvThread(pInstance, pParams, pChild);
                if (pThread == nullptr)
                    throw new ERNMemoryAllocException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__);
                // Entered before it starts: a thread whose start fails is deleted with the others.
                m_mapThread[pChild] = pThread;
                pThread->StartDefault(nullptr);
            }
            catch (ERNException* e)
            {
                if (pListener == nullptr || pController == nullptr)
                    throw;
                pController->PostCallbackException(pInstance, pParams, pParams->GetTarget(), e);
            }
            catch (...)
            {
                throw new ERNUnexpectedException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__);
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDPROBE)
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigProbe);
}

CRNProbeRecvThread* CRNProbe::newRecvThread(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                            CRNModuleInstance* pChild)
{
    // With nothrow a failed allocation gives null, which Probe turns into ERNMemoryAllocException.
    // The constructor takes the child before the probe; both have the same type, so a swap would
    // still compile.
    return new (std::nothrow) CRNProbeRecvThread(pParams, pChild, pInstance);
}

void CRNProbe::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigStop);
    try
    {
        traceCall(kSigStop, this, pParams);
        removeAllThread();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDPROBE)
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigStop);
}

void CRNProbe::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDestroy);
    try
    {
        // After a Stop the map is already empty and this does nothing.
        removeAllThread();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDPROBE)
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDestroy);
}

int CRNProbe::GetThreadCount()
{
    // Threads whose loop has finished still count, since entries leave the map only in
    // removeAllThread.
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    return static_cast<int>(m_mapThread.size());
}

void CRNProbe::removeAllThread()
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    for (const auto& entry : m_mapThread)
    {
        // End has to come before the delete, because OnThread uses the thread object's members
        // until it returns.
        entry.second->End();
        delete entry.second;
    }
    // Done under the same lock, so nobody finds a deleted thread, and a later Probe can start new
    // ones for the same children.
    m_mapThread.clear();
}
