// libFuzzer target for the reboot polling's receive path: right devices' answers, the first of which from the NIF's device must end the polling with its report, or any datagrams as the answers to one of the shipped polling's RNPC or SLP tries, on its own receive thread, waited for or called back.
#include "RNCMApi.h"
#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNFuzzDelivery.h"
#include "RNFuzzFramework.h"
#include "RNFuzzInput.h"
#include "RNFuzzNetDevices.h"
#include "RNFuzzSock.h"
#include "RNFuzzText.h"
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
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{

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

// Right devices and what their plan gave out: the step of the first right answer that
// should end the polling, of the NIF's device (any device's when the NIF names none, and
// over SLP, whose request names the device), and how many steps the polling took.
struct CRightDevices
{
    CRightDevices(CRNFuzzInput& input, bool bSlp, bool bUnicast, const std::vector<RN_BYTE>& mac)
        : devices(input, bSlp ? CRNFuzzNetDevices::PROTOCOL_SLP : CRNFuzzNetDevices::PROTOCOL_RNPC, bUnicast,
                  mac.empty() ? nullptr : mac.data()),
          bAnyDevice(bSlp || std::all_of(mac.begin(), mac.end(), [](RN_BYTE b) { return b == 0; }))
    {
    }

    bool Next(const CRNFuzzSockFeed& feed, CRNFuzzSockFeed::Item& item)
    {
        const size_t nAnswered = devices.answered.size();
        if (!devices.Next(feed, item))
            return false;
        ++nTaken;
        if (nEnding == 0 && devices.answered.size() > nAnswered && (bAnyDevice || devices.answered.back() == 0))
            nEnding = nTaken;
        return true;
    }

    CRNFuzzNetDevices devices;
    bool bAnyDevice;
    size_t nTaken = 0;
    // From 1; 0 while none.
    size_t nEnding = 0;
};

} // namespace

// The first byte: the sub-instance (bits 0-1), waited for rather than called back (bit 2), a
// NIF without a MAC address (bit 3), and (bit 4) right devices (CRNFuzzNetDevices) that the
// rest chooses; without it the rest is any datagrams.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzFramework& fw = framework();
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const size_t nChild = (nMode & 3) % 3;
    const bool bSlp = nChild == 2;
    const bool bUnicast = nChild == 1;
    const bool bWaiting = (nMode & 4) != 0;
    const bool bRight = (nMode & 16) != 0;
    std::vector<RN_BYTE> mac = (nMode & 8) == 0 ? input.Bytes(6) : std::vector<RN_BYTE>();
    // A NIF has all six bytes of its MAC address, or none.
    const bool bMac = mac.size() == 6;
    if (!bMac)
        mac.clear();
    CRNFuzzSockFeed& feed = RNFuzzSockFeed();
    feed.Reset();
    std::unique_ptr<CRightDevices> pRight;
    if (bRight)
    {
        pRight.reset(new CRightDevices(input, bSlp, bUnicast, mac));
        feed.device = [&](CRNFuzzSockFeed::Item& item) { return pRight->Next(feed, item); };
    }
    else
        feed.ReadItems(input);
    if (bSlp)
        feed.fill = echoXID;
    for (size_t n = 0; n < 3; ++n)
        fw.Controller()->EnableFunction(kChildren[n], n == nChild);

    CRNTarget* pTarget = fw.NewTarget();
    pTarget->GetProperties()->FindByPath("IPAddress", true)->SetString(CRNString("127.0.0.1"));
    if (bMac)
        pTarget->GetProperties()->FindByPath("MACAddress", true)->SetString(CRNString(RNFuzzHex(mac.data(), mac.size()).c_str()));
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
        RNFuzzFault("the polling went on after the datagrams were spent");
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
        RNFuzzFault("the receive thread ended more than once");
    if (end.nReady == 1)
    {
        bool bAnswered = false;
        for (const CRNFuzzSockFeed::Delivered& d : feed.delivered)
            bAnswered = bAnswered || couldAnswer(feed, d, bSlp, bUnicast, mac);
        if (!bAnswered)
            RNFuzzFault("the device reported back without an answer of its own");
        if (strReporter != kChildren[nChild])
            RNFuzzFault("the report does not name the sub-instance that saw the device");
    }
    else if (!strReporter.empty())
        RNFuzzFault("a report without a ready device");
    // The device that answers is reported, at its first answer; until it answers the polling
    // goes on trying.
    if (pRight != nullptr)
    {
        if (pRight->nEnding != 0 && end.nReady != 1)
            RNFuzzFault("the device answered and was not reported");
        if (pRight->nEnding != 0 && pRight->nTaken != pRight->nEnding)
            RNFuzzFault("the polling went on after the device answered");
        if (pRight->nEnding == 0 && !pRight->devices.IsSpent())
            RNFuzzFault("the polling gave up before the device answered");
    }
    if (!bWaiting &&
        (listener.nDone != end.nReady || listener.nException != end.nFailed || listener.nStop != 1 || listener.nOther != 0))
        RNFuzzFault("the callbacks do not tell how the polling ended");
    // An SLP request for a NIF with a MAC address asks only that device.
    if (bSlp && bMac)
    {
        const std::string strTag = "{x-4718-p-nd:mac|" + RNFuzzHex(mac.data(), mac.size()) + "}";
        for (const std::vector<RN_BYTE>& request : feed.requests)
        {
            if (std::string(request.begin(), request.end()).find(strTag) == std::string::npos)
                RNFuzzFault("an SLP request without the NIF's MAC address");
        }
    }
    // The NIF keeps its address: a device that comes back elsewhere is found by a later run.
    CRNProperty* pAddress = pTarget->GetProperties()->FindByPath("IPAddress", false);
    if (!bSlp && (pAddress == nullptr || strcmp(pAddress->AsString().GetBuffer(), "127.0.0.1") != 0))
        RNFuzzFault("the RNPC polling moved the NIF's address");
    pTarget->Release(false);
    return 0;
}
