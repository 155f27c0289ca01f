// The device communication manager's probe session per answer, at 10, 100 and 1 000 devices answering at once.
#include "BenchECMSupport.h"
#include "RNCMApi.h"
#include "RNECM.h"
#include "RNECMCallbackIF.h"
#include "RNECMNIFInfo.h"
#include "RNECMNIFInfoList.h"
#include "RNModInstanceIF.h"
#include "RNModule.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNTargetList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace
{
// The running probe function, which the benchmark answers through like a receive thread.
std::mutex g_probeMutex;
// Set by CallMethod and cleared by forget, both under g_probeMutex. answer() dereferences it, so a
// probe must be running when an answer is made.
CRNModuleInstance* g_pProbe = nullptr;

// Stands in for the device side: the probe returns at once and is answered by the
// benchmark; every RNPC function succeeds at once.
class CBenchInstanceIF : public IRNModInstanceIF
{
public:
    explicit CBenchInstanceIF(bool bProbe) : m_bProbe(bProbe) {}
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection*) override { forget(pInstance); }
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection*) override
    {
        // Instances of the other modules return here, since storing one would replace the probe
        // that answer() looks its child up from.
        if (!m_bProbe)
            return;
        std::lock_guard<std::mutex> lock(g_probeMutex);
        g_pProbe = pInstance;
    }
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection*) override { forget(pInstance); }

private:
    void forget(CRNModuleInstance* pInstance)
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        // Both Stop and DestroyInstance end here. The comparison keeps a late call for an old
        // instance from clearing the pointer to a newer probe.
        if (g_pProbe == pInstance)
            g_pProbe = nullptr;
    }
    bool m_bProbe;
};

class CBenchModule : public CRNModule
{
public:
    explicit CBenchModule(bool bProbe) : m_bProbe(bProbe) {}
    // Every packet list the manager asks for holds one request.
    int GetPacketCount(RN_CONST_STR) override { return 1; }
    IRNModInstanceIF* onNew() override { return new (std::nothrow) CBenchInstanceIF(m_bProbe); }
    void onDelete(IRNModInstanceIF* pInstanceIF) override { delete pInstanceIF; }

private:
    bool m_bProbe;
};

// One answer of the RNPC UDP probe for the device with that number.
void answer(int nDevice)
{
    // Held until the callback is posted, so that a Stop or DestroyInstance on another thread waits
    // in forget() meanwhile. The mutex is not recursive: nothing called below may reach forget()
    // on this thread.
    std::lock_guard<std::mutex> lock(g_probeMutex);
    CRNModuleInstance* pChild = g_pProbe->Find("Probe.RNPC_for_UDP");
    CRNModuleParamCollection* pParams = g_pProbe->GetParams();
    CRNModuleController* pController = pParams->GetController();
    char szMAC[16];
    // Twelve characters and the terminator fit the buffer; device 10 gives 0026AB00000A, device
    // 999 gives 0026AB0003E7.
    std::snprintf(szMAC, sizeof(szMAC), "0026AB%06X", static_cast<unsigned>(nDevice));
    CRNTarget* pSource = pController->CreateTarget();
    pSource->GetProperties()->FindByPath("MACAddress", true)->SetText(szMAC, RN_ENCODING_UTF8);
    bool bMarge = false;
    CRNTarget* pResult = pParams->GetTargetList()->MargeOrAddTarget(pSource, bMarge);
    pSource->Release(true);
    // Posts the target the list returned, not pSource, which is already released here.
    pController->PostCallbackProbe(pChild, pParams, pResult, bMarge);
}

void BM_ProbeSessionPerAnswer(benchmark::State& state)
{
    const int nDevices = static_cast<int>(state.range(0));
    CBenchUser user;
    CBenchECM ecm;
    CRNECMPropertyMap properties;
    properties[CRNString("Initialize.RootDir")] = CRNString(RN_ECM_BENCH_DATA);
    properties[CRNString("Initialize.BinDefineFile")] = CRNString("absent.dat");
    if (ecm.Initialize(&user, nullptr, nullptr, &properties) != RNECM_RESULT_SUCCESS)
    {
        state.SkipWithError("the manager did not start");
        return;
    }
    for (auto _ : state)
    {
        // Must come before the probe: a count left from the previous iteration would satisfy
        // WaitFor at once.
        user.Reset();
        ecm.Probe();
        for (int i = 0; i < nDevices; ++i)
            answer(i);
        // The list is read only once all reports are in. Every iteration answers with the same MAC
        // addresses, so a count other than nDevices means a device was lost or listed twice.
        if (!user.WaitFor(nDevices) || ecm.GetNIFInfoList()->GetCount() != nDevices)
        {
            state.SkipWithError("not every device became one reported NIF");
            // Leaves the loop rather than the function, so that Terminate still runs.
            break;
        }
    }
    // The inverted rate is seconds per answer: 10 iterations of 1 000 devices in 0.5 s are 20 000
    // answers a second, shown as 50 microseconds.
    state.counters["per_answer"] = benchmark::Counter(
        static_cast<double>(nDevices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ecm.Terminate();
}
// Wall time, because this thread sleeps in WaitFor and its CPU time would leave that out.
BENCHMARK(BM_ProbeSessionPerAnswer)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)
{
    api.AddModuleStaticLibrary("RNMDProbe", new (std::nothrow) CBenchModule(true));
    api.AddModuleStaticLibrary("RNMDRNPC", new (std::nothrow) CBenchModule(false));
    api.AddModuleStaticLibrary("RNMDRebootPolling", new (std::nothrow) CBenchModule(false));
}
