// libFuzzer target for the probe's receive path: right devices' answers, each of which must make one device, or any datagrams as the answers to the shipped probe's RNPC or SLP request, through the probe thread's loop into targets and callbacks.
#include "RNCMApi.h"
#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNFuzzDelivery.h"
#include "RNFuzzFramework.h"
#include "RNFuzzInput.h"
#include "RNFuzzNetDevices.h"
#include "RNFuzzSock.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProbeRecvThread.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetList.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace
{

// The probe's children that answer by one request on loopback.
const char* const kChildren[] = {"RNPC_for_UDP", "SLP"};

struct CListener : public IRNFunctionListener
{
    void OnProbe(CRNCMApi*, CRNModuleInstance*, CRNTarget* pTarget, CRNCallbackInfo*) override
    {
        ++nCalls;
        ++nProbes;
        // Without a list the copy is the taker's; with one it is the list's target.
        if (pList == nullptr)
        {
            checkTarget(pTarget);
            if (pDevices != nullptr)
                delivery.Arrived(pDevices->Record(pTarget));
            pTarget->Release(false);
        }
        else if (listed.count(pTarget) == 0)
            bForeign = true;
    }
    void OnDone(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nCalls; }
    void OnStop(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nCalls; }
    void OnTimeout(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nCalls; }
    void OnException(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nCalls; }

    // A device's address is where its answer came from, never what the answer names.
    void checkTarget(CRNTarget* pTarget)
    {
        CRNProperty* pAddress = pTarget->GetProperties()->FindByPath("IPAddress", false);
        if (pAddress == nullptr)
            return;
        std::string strAddress = pAddress->AsString().GetBuffer();
        for (const CRNFuzzSockFeed::Delivered& d : RNFuzzSockFeed().delivered)
        {
            if (d.strHost == strAddress)
                return;
        }
        RNFuzzFault("a device's address that no answer came from");
    }

    CRNTargetList* pList = nullptr;
    std::set<CRNTarget*> listed;
    // With right devices: what their answers must make, and what they made.
    const CRNFuzzNetDevices* pDevices = nullptr;
    CRNFuzzDelivery delivery;
    int nCalls = 0;
    int nProbes = 0;
    bool bForeign = false;
};

CRNFuzzFramework& framework()
{
    static CRNFuzzFramework* s_pFramework = new CRNFuzzFramework();
    return *s_pFramework;
}

// An SLP answer carries the XID of its request (bytes 10 and 11).
void echoXID(CRNFuzzSockFeed::Item& item, const std::vector<RN_BYTE>& request)
{
    if (item.bytes.size() >= 12 && request.size() >= 12)
    {
        item.bytes[10] = request[10];
        item.bytes[11] = request[11];
    }
}

// The loop's pause after a receive that timed out would only make the input slow.
class CFuzzProbeThread : public CRNProbeRecvThread
{
public:
    using CRNProbeRecvThread::CRNProbeRecvThread;

protected:
    void pause(RN_LONG) override {}
};

} // namespace

// The first byte: SLP rather than RNPC (bit 0), no target list (bit 1), no listener (bit 2),
// and (bit 3) right devices (CRNFuzzNetDevices) that the rest chooses, each of whose answers
// must make one device; without it the rest is any datagrams.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzFramework& fw = framework();
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const char* szChild = kChildren[nMode & 1];
    CRNFuzzSockFeed& feed = RNFuzzSockFeed();
    feed.Reset();
    std::unique_ptr<CRNFuzzNetDevices> pDevices;
    if ((nMode & 8) != 0)
    {
        pDevices.reset(new CRNFuzzNetDevices(input, (nMode & 1) != 0 ? CRNFuzzNetDevices::PROTOCOL_SLP
                                                                     : CRNFuzzNetDevices::PROTOCOL_RNPC,
                                             false, nullptr));
        feed.device = [&](CRNFuzzSockFeed::Item& item) { return pDevices->Next(feed, item); };
    }
    else
        feed.ReadItems(input);
    if ((nMode & 1) != 0)
        feed.fill = echoXID;

    CListener listener;
    listener.pDevices = pDevices.get();
    const bool bList = (nMode & 2) == 0;
    const bool bListener = (nMode & 4) == 0;
    if (bList)
        listener.pList = fw.api.CreateTargetList();
    CRNModuleParamCollection init;
    init.GetParam("packetListName", true)->SetText("Probe", RN_ENCODING_UTF8);
    CRNModuleInstance* pProbe = fw.Controller()->CreateModuleInstance(nullptr, "Probe", &init);
    CRNModuleInstance* pChild = pProbe != nullptr ? RNFuzzChild(pProbe, szChild) : nullptr;
    if (pChild == nullptr)
        RNFuzzFault("the shipped probe has no such child");
    CRNModuleParamCollection* pParams = pProbe->GetParams();
    pParams->SetListener(bListener ? &listener : nullptr);
    pParams->SetTargetList(listener.pList);

    // The thread's loop on this thread: it sends, then receives until the datagrams are
    // spent and the child is stopped.
    {
        CFuzzProbeThread thread(pParams, pChild, pProbe);
        thread.OnThread(nullptr);
    }

    if (bList)
    {
        int nTargets = 0;
        for (CRNTargetIterator it = listener.pList->GetIterator(); !it.IsEnd(); it.Next())
        {
            listener.listed.insert(it.Get());
            listener.checkTarget(it.Get());
            if (pDevices != nullptr)
                listener.delivery.Arrived(pDevices->Record(it.Get()));
            ++nTargets;
        }
        if (static_cast<size_t>(nTargets) > feed.delivered.size())
            RNFuzzFault("more devices than answers");
    }
    for (int nBefore = -1; nBefore != listener.nCalls;)
    {
        nBefore = listener.nCalls;
        fw.api.DispatchCallback(0);
    }
    if (!bListener && listener.nCalls != 0)
        RNFuzzFault("a callback without a listener");
    if (listener.bForeign || static_cast<size_t>(listener.nProbes) > feed.delivered.size())
        RNFuzzFault("a probe callback that no answer made");
    // The probe listens until it is stopped: a device that answers late is found too.
    if (pDevices != nullptr && !pDevices->IsSpent())
        RNFuzzFault("the probe stopped listening before it was stopped");
    // Every right answer makes one device: in the list, or in a callback of its own.
    if (pDevices != nullptr && (bList || bListener))
    {
        for (size_t nDevice : pDevices->answered)
            listener.delivery.Sent(pDevices->Record(pDevices->devices[nDevice]));
        listener.delivery.Check("a right device's answer made no device", "a right device's answer made two",
                                "a device that no right answer made");
        if (bList && bListener && static_cast<size_t>(listener.nProbes) != pDevices->answered.size())
            RNFuzzFault("a listed device without its probe callback, or with two");
    }

    fw.Controller()->DeleteModuleInstance(pProbe);
    if (listener.pList != nullptr)
        listener.pList->Release();
    return 0;
}
