// libFuzzer target for the reboot polling's receive path: any datagrams as the answers to one of the shipped polling's RNPC or SLP tries, on its own receive thread, waited for or called back.
#include "RNCMApi.h"
#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNFuzzFramework.h"
#include "RNFuzzInput.h"
#include "RNFuzzSock.h"
#include "RNMDRebootPolling.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNRebootPolling.h"
#include "RNRebootPollingRecvThread.h"
#include "RNTarget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace
{

[[noreturn]] void fault(const char* szWhat)
{
    fprintf(stderr, "property failed: %s\n", szWhat);
    abort();
}

// The shipped polling's sub-instances that ask one device on loopback; one runs per input, so
// that one thread reads the feed.
const char* const kChildren[] = {"RebootPolling.RNPC_for_UDP", "RebootPolling.RNPC_for_UDP_Unicast",
                                 "RebootPolling.SLP"};
const char* const kOthers[] = {"RebootPolling.RNPC_for_UDP_Subnet", "RebootPolling.SLP_for_Subnet"};
const size_t kRnpcHeader = 14;
const size_t kSlpXidAt = 10;

// The end of the receive thread: its report, or the exception it ended by.
struct CEnd
{
    std::mutex mutex;
    std::condition_variable changed;
    int nReady = 0;
    int nFailed = 0;

    void Add(bool bReady)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++(bReady ? nReady : nFailed);
        changed.notify_all();
    }
    bool WaitEnded()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return nReady + nFailed > 0; });
    }
};
CEnd* g_pEnd = nullptr;

// The module's instance, which tells the target how its thread ended. A waiting call whose
// one thread failed is woken as a stop would wake it, instead of waiting out its budget.
class CFuzzRebootPolling : public CRNRebootPolling
{
public:
    void RebootPolling(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override
    {
        m_bWaiting = pParams->GetListener() == nullptr;
        CRNRebootPolling::RebootPolling(pInstance, pParams);
    }
    void OnInstanceReady(CRNRebootPollingRecvThread* pThread) override
    {
        CRNRebootPolling::OnInstanceReady(pThread);
        g_pEnd->Add(true);
    }
    void onThreadException(CRNRebootPollingRecvThread* pThread, ERNException* pException) override
    {
        CRNRebootPolling::onThreadException(pThread, pException);
        if (m_bWaiting)
            Stop(nullptr, nullptr);
        g_pEnd->Add(false);
    }

private:
    bool m_bWaiting = false;
};

class CFuzzRebootPollingLibrary : public CRNMDRebootPolling
{
public:
    IRNModInstanceIF* onNew() override { return new CFuzzRebootPolling(); }
};

struct CListener : public IRNFunctionListener
{
    // The record carries the call's instance and the reporter's name.
    void OnDone(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo* pInfo) override
    {
        ++nDone;
        strReporter = pInfo->GetInstanceName().GetBuffer();
    }
    void OnStop(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nStop; }
    void OnTimeout(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nOther; }
    void OnException(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nException; }
    void OnProbe(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nOther; }

    int Calls() const { return nDone + nStop + nOther + nException; }

    int nDone = 0;
    int nStop = 0;
    int nOther = 0;
    int nException = 0;
    std::string strReporter;
};

CRNFuzzFramework& framework()
{
    static CRNFuzzFramework* s_pFramework = nullptr;
    if (s_pFramework == nullptr)
    {
        RNFuzzReplaceModule("RNMDRebootPolling", [] { return static_cast<CRNModule*>(new CFuzzRebootPollingLibrary()); });
        s_pFramework = new CRNFuzzFramework();
        for (const char* szOther : kOthers)
            s_pFramework->Controller()->EnableFunction(szOther, false);
    }
    return *s_pFramework;
}

std::string hexOf(const std::vector<RN_BYTE>& bytes)
{
    std::string strText;
    char szDigits[3];
    for (RN_BYTE b : bytes)
    {
        snprintf(szDigits, sizeof(szDigits), "%02X", b);
        strText += szDigits;
    }
    return strText;
}

// An SLP answer carries the XID of its request.
void echoXID(CRNFuzzSockFeed::Item& item, const std::vector<RN_BYTE>& request)
{
    if (item.bytes.size() >= kSlpXidAt + 2 && request.size() >= kSlpXidAt + 2)
        memcpy(&item.bytes[kSlpXidAt], &request[kSlpXidAt], 2);
}

// Whether a datagram that the socket layer handed over could be the answer that ended the
// polling: an RNPC reply of the device's MAC address (when the NIF has one), from the
// address asked when the road is unicast; an SLP answer to one of the requests.
bool couldAnswer(const CRNFuzzSockFeed& feed, const CRNFuzzSockFeed::Delivered& d, bool bSlp, bool bUnicast,
                 const std::vector<RN_BYTE>& mac)
{
    if (bSlp)
    {
        for (const std::vector<RN_BYTE>& request : feed.requests)
        {
            if (d.bytes.size() >= kSlpXidAt + 2 && request.size() >= kSlpXidAt + 2 &&
                memcmp(&d.bytes[kSlpXidAt], &request[kSlpXidAt], 2) == 0)
                return true;
        }
        return false;
    }
    if (bUnicast && d.strHost != "127.0.0.1")
        return false;
    // Six zero bytes are no address to the RNPC module: any device's reply counts then.
    if (std::all_of(mac.begin(), mac.end(), [](RN_BYTE b) { return b == 0; }))
        return true;
    return d.bytes.size() >= kRnpcHeader + mac.size() &&
           memcmp(&d.bytes[kRnpcHeader], mac.data(), mac.size()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzFramework& fw = framework();
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const size_t nChild = (nMode & 3) % 3;
    const bool bSlp = nChild == 2;
    const bool bUnicast = nChild == 1;
    const bool bWaiting = (nMode & 4) != 0;
    std::vector<RN_BYTE> mac = (nMode & 8) == 0 ? input.Bytes(6) : std::vector<RN_BYTE>();
    // A NIF has all six bytes of its MAC address, or none.
    const bool bMac = mac.size() == 6;
    if (!bMac)
        mac.clear();
    CRNFuzzSockFeed& feed = RNFuzzSockFeed();
    feed.Reset();
    feed.ReadItems(input);
    if (bSlp)
        feed.fill = echoXID;
    for (size_t n = 0; n < 3; ++n)
        fw.Controller()->EnableFunction(kChildren[n], n == nChild);

    CRNTarget* pTarget = fw.NewTarget();
    pTarget->GetProperties()->FindByPath("IPAddress", true)->SetString(CRNString("127.0.0.1"));
    if (bMac)
        pTarget->GetProperties()->FindByPath("MACAddress", true)->SetString(CRNString(hexOf(mac).c_str()));
    CEnd end;
    g_pEnd = &end;
    CListener listener;
    CRNModuleParamCollection params;
    CRNModuleInstance* pInstance = nullptr;
    try
    {
        pInstance = pTarget->ExecFunction("RebootPolling", "RebootPolling", bWaiting ? nullptr : &listener, nullptr,
                                          nullptr, &params, nullptr, nullptr);
    }
    catch (ERNException* e)
    {
        e->Destroy();
    }
    if (!end.WaitEnded())
        fault("the polling went on after the datagrams were spent");
    if (pInstance != nullptr)
        pInstance->Stop();
    for (int nBefore = -1; nBefore != listener.Calls();)
    {
        nBefore = listener.Calls();
        fw.api.DispatchCallback(0);
    }
    if (pInstance != nullptr)
        pInstance->Release();
    g_pEnd = nullptr;

    // The device is back only by an answer that could be its own; then the report names the
    // sub-instance that saw it, once.
    const std::string strReporter = bWaiting ? std::string(params.GetResult()->AsString().GetBuffer())
                                             : listener.strReporter;
    if (end.nReady + end.nFailed != 1)
        fault("the receive thread ended more than once");
    if (end.nReady == 1)
    {
        bool bAnswered = false;
        for (const CRNFuzzSockFeed::Delivered& d : feed.delivered)
            bAnswered = bAnswered || couldAnswer(feed, d, bSlp, bUnicast, mac);
        if (!bAnswered)
            fault("the device reported back without an answer of its own");
        if (strReporter != kChildren[nChild])
            fault("the report does not name the sub-instance that saw the device");
    }
    else if (!strReporter.empty())
        fault("a report without a ready device");
    if (!bWaiting &&
        (listener.nDone != end.nReady || listener.nException != end.nFailed || listener.nStop != 1 || listener.nOther != 0))
        fault("the callbacks do not tell how the polling ended");
    // An SLP request for a NIF with a MAC address asks only that device.
    if (bSlp && bMac)
    {
        const std::string strTag = "{x-4718-p-nd:mac|" + hexOf(mac) + "}";
        for (const std::vector<RN_BYTE>& request : feed.requests)
        {
            if (std::string(request.begin(), request.end()).find(strTag) == std::string::npos)
                fault("an SLP request without the NIF's MAC address");
        }
    }
    // The NIF keeps its address: a device that comes back elsewhere is found by a later run.
    CRNProperty* pAddress = pTarget->GetProperties()->FindByPath("IPAddress", false);
    if (!bSlp && (pAddress == nullptr || strcmp(pAddress->AsString().GetBuffer(), "127.0.0.1") != 0))
        fault("the RNPC polling moved the NIF's address");
    pTarget->Release(false);
    return 0;
}
