// Test support of the socket module tests: the fixture's api, socket instances and test peers.
#include "RNSockTestSupport.h"

#include "RNException.h"
#include "RNLocalizeUtility.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNTarget.h"
#include "RNWinsockErrors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

// Builds a live API from the test define data, makes socket module instances in it and gives the
// tests plain sockets to talk to. The api has to be built first and destroyed last, because
// instances are created through its controller and peers use the socket library it keeps running.
// Peers and free-port probes share one bind loop, which draws its candidates from a counter common
// to the whole process. RNTestStopDuring runs a blocking call on a second thread and measures how
// soon it ends after a stop.
CRNCMApiConfig RNSockTestConfig()
{
    CRNCMApiConfig config;
    CRNLocalizeUtility utility;
    // A full path of the platform: the source folder's path alone names no drive on Windows.
    const std::filesystem::path root =
        std::filesystem::absolute(std::filesystem::u8path(RN_TEST_SOURCE_DIR "/data"));
    utility.SetRootDir(root.lexically_normal().make_preferred().u8string().c_str());
    config.SetLocalizeUtility(utility);
    config.SetXmlDefineConfFile("deflist.xml");
    return config;
}

RNSockTestApi::RNSockTestApi()
{
    CRNCMApiConfig config = RNSockTestConfig();
    api.Initialize(&config, nullptr);
}

RNSockTestApi::~RNSockTestApi()
{
    api.Terminate();
}

CRNModuleController* RNSockTestApi::Controller()
{
    return api.GetModuleController();
}

void RNSockTestApi::Const(const char* szName, const std::string& strValue)
{
    api.SetConst(szName, strValue.c_str(), "RNMDSock", nullptr);
}

RNSockTestInstance::RNSockTestInstance(RNSockTestApi& api)
    : m_pTarget(api.api.CreateTarget()), m_pInstance(nullptr), m_pSock(nullptr)
{
    m_pInstance = api.Controller()->CreateModuleInstance(m_pTarget, "Sock", nullptr);
    if (m_pInstance != nullptr)
        m_pSock = dynamic_cast<CRNSock*>(m_pInstance->GetModInstanceIF());
    // ADD_FAILURE records the failure without leaving the constructor, so the destructor still
    // runs and releases the target.
    if (m_pSock == nullptr)
        ADD_FAILURE() << "the function Sock made no socket module instance";
}

RNSockTestInstance::~RNSockTestInstance()
{
    // The instance was created against the target, so it goes first, while the target still
    // exists.
    if (m_pInstance != nullptr)
        m_pInstance->Release();
    m_pTarget->Release(false);
}

void RNSockTestInstance::Param(const char* szName, const std::string& strText)
{
    m_pInstance->GetParams()->GetParam(szName, true)->SetText(strText.c_str(), RN_ENCODING_UTF8);
}

void RNSockTestInstance::Param(const char* szName, RN_LONG nValue)
{
    m_pInstance->GetParams()->GetParam(szName, true)->SetLong(nValue);
}

CRNModuleParam* RNSockTestInstance::Find(const char* szName)
{
    return m_pInstance->GetParams()->Find(szName);
}

CRNProperty* RNSockTestInstance::Property(const char* szPath)
{
    return m_pTarget->GetProperties()->FindByPath(szPath, true);
}

CRNProperty* RNSockTestInstance::FindProperty(const char* szPath)
{
    return m_pTarget->GetProperties()->FindByPath(szPath, false);
}

void RNSockTestInstance::Write(const std::string& strData)
{
    Stream()->Write(reinterpret_cast<const RN_BYTE*>(strData.data()), static_cast<RN_SIZE_T>(strData.size()));
}

std::string RNSockTestInstance::Read(RN_SIZE_T nSize)
{
    // The extra byte keeps data() pointing at real storage even when nSize is 0. Only the reported
    // bytes are turned into text, zero bytes among them included.
    std::vector<RN_BYTE> buffer(static_cast<size_t>(nSize) + 1);
    const RN_SIZE_T nRead = Stream()->Read(buffer.data(), nSize);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(nRead));
}

namespace
{
// Ports are tried from a start that differs between processes, so that tests running at
// the same time rarely meet.
int nextPort()
{
    // Process 1234 starts at offset 119698 % 20000 = 19698, so its first port is 49698; after
    // 49999 the ports go on at 30000. The counter is atomic because tests may ask for ports from
    // several threads.
    static std::atomic<int> s_nOffset{static_cast<int>((RNGetCurrentProcessId() * 97) % 20000)};
    return 30000 + (s_nOffset++ % 20000);
}

// Binds the socket to the first free port; the port.
int bindFree(CRNSocket& socket, const char* szHost, int nKind)
{
    for (int nTry = 0; nTry < 500; ++nTry)
    {
        const int nPort = nextPort();
        CRNSocketAddress address(nKind, szHost, nPort);
        try
        {
            socket.Bind(&address);
            return nPort;
        }
        catch (ERNCommunicationException* pException)
        {
            const RN_LONG nCode = pException->GetErrorCode();
            pException->Destroy();
            // A port that is taken or refused is a reason to try the next one. Another error, such
            // as an address this machine does not have, would repeat on every port, so the loop
            // ends at once.
            if (nCode != RN_WSAEADDRINUSE && nCode != RN_WSAEACCES)
                break;
        }
    }
    ADD_FAILURE() << "no free port on " << szHost;
    return 0;
}
} // namespace

RNTestPeer::RNTestPeer(const char* szHost, int nKind) : m_strHost(szHost), m_nPort(0)
{
    socket.Create(nKind, 65536, 65536);
    m_nPort = bindFree(socket, szHost, nKind);
    if (nKind == RN_SOCKET_KIND_TCP)
        socket.Listen(4);
}

RNTestPeer::~RNTestPeer()
{
    socket.Close();
}

bool RNTestPeer::Receive(std::string& strData, CRNSocketAddress* pFrom, int nTimeout)
{
    try
    {
        // Waiting first bounds the read that follows. Only a timeout becomes false, with strData
        // and pFrom left as they were; other exceptions go on to the test.
        socket.WaitReadable(nTimeout);
    }
    catch (ERNTimeoutException* pException)
    {
        pException->Destroy();
        return false;
    }
    // Large enough for the biggest UDP datagram, so none is cut.
    std::vector<char> buffer(65536);
    CRNSocketAddress from;
    const int nReceived = socket.RecvFrom(buffer.data(), static_cast<int>(buffer.size()), &from);
    strData.assign(buffer.data(), static_cast<size_t>(nReceived));
    if (pFrom != nullptr)
        *pFrom = from;
    return true;
}

void RNTestPeer::SendTo(const std::string& strData, const CRNSocketAddress& to)
{
    socket.SendTo(strData.data(), static_cast<int>(strData.size()), to);
}

int RNTestFreePort(const char* szHost, int nKind)
{
    CRNSocket probe;
    probe.Create(nKind);
    const int nPort = bindFree(probe, szHost, nKind);
    // From here on the port is free again: the caller gets a likely free port, not a reserved one.
    probe.Close();
    return nPort;
}

RNTestStopped RNTestStopDuring(RNSockTestInstance& instance, const std::function<void()>& call, long nWait)
{
    RNTestStopped stopped;
    RNTestClock clock;
    long nEnded = 0;
    std::thread caller(
        [&]
        {
            // The exception is collected on this thread, since one that leaves a std::thread
            // function ends the whole process.
            stopped.caught = RNCatchOf(call);
            nEnded = clock.Elapsed();
        });
    RNSleep(nWait);
    // Taken before Stop, so the time Stop itself needs counts as well.
    const long nStop = clock.Elapsed();
    instance.Instance()->Stop();
    caller.join();
    // nEnded may be read only after the join, which makes the other thread's write visible. A
    // negative result means that the call ended before the stop: ended at 50, stopped at 200 gives
    // -150.
    stopped.nAfterStop = nEnded - nStop;
    return stopped;
}
