// libFuzzer target for the probe's receive path: any datagrams as the answers to the shipped probe's RNPC or SLP request, through the probe thread's loop into targets and callbacks.
#include "RNCMApi.h"
#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNFuzzFramework.h"
#include "RNFuzzInput.h"
#include "RNFuzzSock.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProbeRecvThread.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace
{

[[noreturn]] void fault(const char* szWhat)
{
    fprintf(stderr, "property failed: %s\n", szWhat);
    abort();
}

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
        fault("a device's address that no answer came from");
    }

    CRNTargetList* pList = nullptr;
    std::set<CRNTarget*> listed;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzFramework& fw = framework();
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const char* szChild = kChildren[nMode & 1];
    CRNFuzzSockFeed& feed = RNFuzzSockFeed();
    feed.Reset();
    feed.ReadItems(input);
    if ((nMode & 1) != 0)
        feed.fill = echoXID;

    CListener listener;
    const bool bList = (nMode & 2) == 0;
    const bool bListener = (nMode & 4) == 0;
    if (bList)
        listener.pList = fw.api.CreateTargetList();
    CRNModuleParamCollection init;
    init.GetParam("packetListName", true)->SetText("Probe", RN_ENCODING_UTF8);
    CRNModuleInstance* pProbe = fw.Controller()->CreateModuleInstance(nullptr, "Probe", &init);
    CRNModuleInstance* pChild = pProbe != nullptr ? RNFuzzChild(pProbe, szChild) : nullptr;
    if (pChild == nullptr)
        fault("the shipped probe has no such child");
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
            ++nTargets;
        }
        if (static_cast<size_t>(nTargets) > feed.delivered.size())
            fault("more devices than answers");
    }
    for (int nBefore = -1; nBefore != listener.nCalls;)
    {
        nBefore = listener.nCalls;
        fw.api.DispatchCallback(0);
    }
    if (!bListener && listener.nCalls != 0)
        fault("a callback without a listener");
    if (listener.bForeign || static_cast<size_t>(listener.nProbes) > feed.delivered.size())
        fault("a probe callback that no answer made");

    fw.Controller()->DeleteModuleInstance(pProbe);
    if (listener.pList != nullptr)
        listener.pList->Release();
    return 0;
}
