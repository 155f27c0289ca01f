// CRNFuzzFramework: the registration of the module libraries and the framework over the shipped define data.
#include "RNFuzzFramework.h"

#include "RNCMApiConfig.h"
#include "RNFuzzSock.h"
#include "RNLocalizeUtility.h"
#include "RNMDExecFunc.h"
#include "RNMDProbe.h"
#include "RNMDRNPC.h"
#include "RNMDRebootPolling.h"
#include "RNMDSLP.h"
#include "RNMDSNMP.h"
#include "RNModInstanceInfo.h"
#include "RNModuleInstance.h"
#include "RNSocketAddress.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
// Gives each library type a creator of the same signature, so that the table can hold them all.
template <class TLibrary> CRNModule* make()
{
    return new TLibrary();
}

// The libraries of the programs, by name; a target's replacement takes the place of one.
std::map<std::string, CRNModule* (*)()>& libraries()
{
    // Built on the first call, so a replacement made during static initialization finds it ready.
    static std::map<std::string, CRNModule* (*)()> s_libraries = {
        {"RNMDExecFunc", make<CRNMDExecFunc>},         {"RNMDProbe", make<CRNMDProbe>},
        {"RNMDRebootPolling", make<CRNMDRebootPolling>}, {"RNMDRNPC", make<CRNMDRNPC>},
        {"RNMDSNMP", make<CRNMDSNMP>},                 {"RNMDSLP", make<CRNMDSLP>},
        {"RNMDSock", make<CRNFuzzSockLibrary>},
    };
    return s_libraries;
}
} // namespace

// Works only on instances created afterwards, so call it before the libraries are registered. A
// name not in the table is added to it.
void RNFuzzReplaceModule(const char* szName, CRNModule* (*pfnCreate)())
{
    libraries()[szName] = pfnCreate;
}

void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)
{
    // Creates a new instance of each library on every call, in the order of the names.
    for (const auto& entry : libraries())
        api.AddModuleStaticLibrary(entry.first.c_str(), entry.second());
}

// Looks at direct children only and returns the first match, or null.
CRNModuleInstance* RNFuzzChild(CRNModuleInstance* pParent, const char* szName)
{
    for (CRNModuleInstanceIterator it = pParent->GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetInfo()->GetShortName()->CompareText(szName) == 0)
            return it.Get();
    }
    return nullptr;
}

// The socket keeps the port it was given, so a free one is searched for rather than asked of the system.
int CRNFuzzFramework::bindSink()
{
    // Starting from the process id lets fuzz processes running side by side try different ports
    // first.
    const int nBase = 20000 + static_cast<int>(getpid() % 20000);
    for (int nTry = 0; nTry < 500; ++nTry)
    {
        // Stays within 20000 to 59999: process id 12345 gives a base of 32345 and first tries
        // 52345; a sum of 40000 wraps to 20000.
        const int nPort = 20000 + (nBase + nTry) % 40000;
        CRNSocketAddress local(RN_SOCKET_KIND_UDP, "127.0.0.1", nPort);
        try
        {
            sink.Bind(&local);
            return nPort;
        }
        catch (ERNCommunicationException* e)
        {
            // The exception is thrown as a pointer, so it is released here before the next port is
            // tried.
            e->Destroy();
        }
    }
    fprintf(stderr, "no free loopback port for the sink\n");
    abort();
}

CRNFuzzFramework::CRNFuzzFramework()
{
    RNSocketStartup();
    sink.Create(RN_SOCKET_KIND_UDP, 0, 0);
    // The sink is bound first because its port becomes the value of the three port constants. With
    // the loopback addresses below, what is sent by these constants ends at the sink and not on
    // the network.
    const std::string strPort = std::to_string(bindSink());
    for (const char* szPort : {"RNPCPort", "SNMPPort", "SLPPort"})
        api.SetConst(szPort, strPort.c_str(), nullptr, nullptr);
    api.SetConst("BroadcastAddress", "127.0.0.1", nullptr, nullptr);
    api.SetConst("SLPMulticastAddress", "127.0.0.1", nullptr, nullptr);
    CRNCMApiConfig config;
    CRNLocalizeUtility utility;
    utility.SetRootDir(RN_FUZZ_DEFINE_DIR);
    utility.SetDefaultLangDir("");
    config.SetLocalizeUtility(utility);
    config.SetXmlDefineConfFile("rnres201.dat");
    try
    {
        api.Initialize(&config, nullptr);
    }
    catch (ERNException* e)
    {
        fprintf(stderr, "the define data of %s did not load: %s\n", RN_FUZZ_DEFINE_DIR, e->GetMessage().GetBuffer());
        // Without the define data no input could be tested, so the run stops here.
        abort();
    }
}

CRNFuzzFramework::~CRNFuzzFramework()
{
    // The reverse of the setup: the framework ends while the sink and the socket layer still
    // exist.
    api.Terminate();
    sink.Close();
    RNSocketCleanup();
}
