// Test support of the SLP module: a scripted socket module, define data on disk and module calls through the framework.
#pragma once

#include "RNCMApi.h"
#include "RNModInstanceIF.h"
#include "RNModule.h"
#include "RNStream.h"
#include "RNTestFolder.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

class CRNMDSLP;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNSLP;
class CRNTarget;

namespace rnslptest
{

// What the scripted socket instances of a test wrote and are to read; tests run on one thread.
struct FakeWire
{
    struct Read
    {
        long nTimeout;
        long nRetry;
    };
    std::vector<std::string> sent;
    // One datagram per Read; with none left a Read raises the socket layer's time-out,
    // or answers 0 bytes when bZeroWhenEmpty (as the socket's multi path does).
    std::deque<std::string> replies;
    bool bZeroWhenEmpty = false;
    std::vector<Read> reads;
    int nOpens = 0;
    int nFlushes = 0;
};

// The wire of the running test (set by FakeWireScope).
extern FakeWire* g_pWire;

struct FakeWireScope
{
    FakeWire wire;
    FakeWireScope() { g_pWire = &wire; }
    ~FakeWireScope() { g_pWire = nullptr; }
};

// "RNMDTestSock": a socket module whose stream is the wire of the running test.
class CFakeSockModule : public CRNModule
{
public:
    IRNModInstanceIF* onNew() override;
    void onDelete(IRNModInstanceIF* pInstanceIF) override;
};

// The folder of the fixed define fixtures (tests/data).
std::string FixtureDir();
// The bytes of a hex text (spaces and line breaks ignored), and back as upper-case hex.
std::string Bytes(const std::string& strHex);
std::string Hex(const std::string& strBytes);

// Define data written into a fresh folder: the fixtures' mapping and property files and the
// given "SLP" document text (empty: no SLP document at all), listed in list.xml.
class DefineSet
{
public:
    explicit DefineSet(const std::string& strSlp);
    std::string Root() const { return m_folder.Path(); }

private:
    RNTestFolder m_folder;
};

// An API object initialised from a define folder with the registered module libraries and
// the scripted socket module; terminated at the end. Construction lets a framework
// exception of Initialize through (after tidying up).
class TestApi
{
public:
    explicit TestApi(const std::string& strRoot = FixtureDir(), const char* szList = "list.xml");
    ~TestApi();
    CRNModuleController* Controller() { return api.GetModuleController(); }
    CRNMDSLP* Module();
    // A target of the api, released at the end.
    CRNTarget* NewTarget();

    CRNCMApi api;

private:
    std::vector<CRNTarget*> m_targets;
};

// One module instance of a function, kept across calls as the probe keeps it; deleted at the end.
class Call
{
public:
    typedef std::vector<std::pair<std::string, std::string>> Params;

    // The function's instance with the parameters (texts; "#n" for the long n).
    Call(TestApi& api, const char* szFunction, CRNTarget* pTarget = nullptr, const Params& params = Params());
    ~Call();
    // Runs the method on the packet list (empty: no "packetListName").
    void Run(const char* szMethod, const char* szPacketList = "");
    CRNSLP* SLP();
    CRNModuleInstance* Instance() { return m_pInstance; }

private:
    TestApi& m_api;
    CRNModuleInstance* m_pInstance;
};

} // namespace rnslptest
