// The flat API end to end on the network: the shipped define data and module libraries against the RNPC device
// simulator and snmpd, inside a network namespace the test makes, each query a full life of the core.
// ctest-labels: network threaded
// ctest-timeout: 240
#include "FWApp.h"

#include "FWAppSeam.h"
#include "RNECMSimulator.h"
#include "RNFWTestSupport.h"
#include "RNTestFolder.h"
#include "RNTestSnmpd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace
{

// Run by the shell: the namespace's name is made of the process id only.
bool run(const std::string& strCommand)
{
    return std::system((strCommand + " >/dev/null 2>&1").c_str()) == 0;
}

// A namespace with loopback and a veth pair whose first end carries the devices' addresses
// and the default route, so that the probe's broadcast to 255.255.255.255 reaches the
// simulator. The test's thread moves into it, so that the core's threads, which it starts,
// and the peers it spawns live there too.
class NetworkNamespace
{
public:
    NetworkNamespace() : m_strName("rnfwapp" + std::to_string(getpid()))
    {
        const std::string strIn = "ip -n " + m_strName + " ";
        if (!run("ip netns add " + m_strName))
        {
            m_strError = "cannot create a network namespace";
            return;
        }
        m_bMade = true;
        bool bSetUp = run(strIn + "link set lo up") && run(strIn + "link add v0 type veth peer name v1");
        for (const char* szAddress : {"10.77.0.2/24", "10.77.0.3/24", "10.77.0.4/24"})
            bSetUp = bSetUp && run(strIn + "addr add " + szAddress + " dev v0");
        bSetUp = bSetUp && run(strIn + "link set v0 up") && run(strIn + "link set v1 up") &&
                 run(strIn + "route add default dev v0");
        // The first datagrams are lost until both ends carry.
        for (int nTry = 0; bSetUp && nTry < 100; ++nTry)
        {
            if (run("ip -n " + m_strName + " link show v0 | grep -q 'state UP'") &&
                run("ip -n " + m_strName + " link show v1 | grep -q 'state UP'"))
                break;
            usleep(50000);
        }
        m_nHome = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        int nNamespace = open(("/var/run/netns/" + m_strName).c_str(), O_RDONLY | O_CLOEXEC);
        m_bEntered = bSetUp && m_nHome >= 0 && nNamespace >= 0 && setns(nNamespace, CLONE_NEWNET) == 0;
        if (nNamespace >= 0)
            close(nNamespace);
        if (!m_bEntered)
            m_strError = "cannot set up or enter the network namespace";
    }
    ~NetworkNamespace()
    {
        if (m_bEntered)
            setns(m_nHome, CLONE_NEWNET);
        if (m_nHome >= 0)
            close(m_nHome);
        if (m_bMade)
            run("ip netns delete " + m_strName);
    }
    const std::string& Error() const { return m_strError; }

private:
    std::string m_strName;
    std::string m_strError;
    bool m_bMade = false;
    bool m_bEntered = false;
    int m_nHome = -1;
};

struct Peers
{
    NetworkNamespace space;
    std::unique_ptr<RNECMSimulator> pDevices;
    std::unique_ptr<rntestsnmp::CSnmpd> pAgent;
};
std::unique_ptr<Peers> s_pPeers;

class FWAppNetworkPosixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pPeers.reset(new Peers());
        if (!s_pPeers->space.Error().empty())
            return;
        // The devices at their shipped port (RNPC 46790), on the namespace's addresses.
        s_pPeers->pDevices.reset(new RNECMSimulator(
            "rnpc_sim.py", RN_ECM_SIM_DIR "/devices/korva-devices.json",
            {"--port", "46790", "--address", "mfp=10.77.0.2", "--address", "printer=10.77.0.3", "--address",
             "scanner=10.77.0.4"}));
        // The multifunction device's agent at the SNMP port of its address.
        s_pPeers->pAgent.reset(new rntestsnmp::CSnmpd());
        std::string strConfig = "agentAddress udp:10.77.0.2:161\nrocommunity public\n";
        FILE* pLines = popen("/usr/bin/python3 " RN_ECM_SIM_DIR "/korva_mib.py " RN_ECM_SIM_DIR
                             "/devices/korva-mib.json mfp --config", "r");
        char szLine[512];
        while (pLines != nullptr && std::fgets(szLine, sizeof(szLine), pLines) != nullptr)
            strConfig += szLine;
        if (pLines != nullptr)
            pclose(pLines);
        s_pPeers->pAgent->Start(strConfig);
    }
    static void TearDownTestSuite() { s_pPeers.reset(); }

    void SetUp() override
    {
        if (!s_pPeers->space.Error().empty())
            GTEST_SKIP() << s_pPeers->space.Error();
        if (!s_pPeers->pAgent->Skip().empty())
            GTEST_SKIP() << s_pPeers->pAgent->Skip();
        ASSERT_TRUE(s_pPeers->pDevices->IsReady());
        ASSERT_TRUE(s_pPeers->pAgent->WaitAnswering("public", 5000));
        ASSERT_TRUE(s_pPeers->pDevices->Ok(R"({"cmd": "clear"})"));
        // The core of the program folder: the shipped define data and regex library beside it.
        FWAppSetApplicationOptions(nullptr);
        m_nBaseline = rnfwtest::ThreadBaseline();
    }
    void TearDown() override
    {
        FWApp_Terminate();
        if (m_nBaseline != 0)
        {
            EXPECT_EQ(rnfwtest::WaitThreadCount(m_nBaseline), m_nBaseline);
        }
    }
    // The identify requests the probe rounds have broadcast so far.
    size_t probes()
    {
        size_t nCount = 0;
        for (const RNECMJson& record : s_pPeers->pDevices->Records("mfp", "00-0000-Q"))
            nCount += record["cast"].strValue == "broadcast" ? 1 : 0;
        return nCount;
    }
    // One query as the checker makes it: initialise, ask, terminate.
    template <class TQuery>
    int life(TQuery query, int nBudget = 0)
    {
        if (FWApp_Initialize() != FWAPP_SUCCESS)
            return 99;
        if (nBudget != 0 && FWApp_SetParam(FWAPP_PARAM_TIME_BUDGET, nBudget) != FWAPP_SUCCESS)
            return 98;
        int nResult = query();
        FWApp_Terminate();
        return nResult;
    }
    std::basic_string<FWAPP_WCHAR> package(const std::string& strModel, const std::string& strVersion)
    {
        std::basic_string<RN_WCHAR> strPath = rnfwtest::WidePath(rnfwtest::WriteFile(
            m_folder.Path("h.rcx"), rnfwtest::RcxBytes("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"" + strModel +
                                                       "\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"" + strVersion +
                                                       "\"\r\n5=\"4\"")));
        return std::basic_string<FWAPP_WCHAR>(strPath.begin(), strPath.end());
    }

    RNTestFolder m_folder;
    int m_nBaseline = 0;
};

TEST_F(FWAppNetworkPosixTest, ModelNameOfAnAddressAndOfAMAC)
{
    // The checker's two calls: the length, then the text; each searches once.
    int nLength = -1;
    size_t nBefore = probes();
    EXPECT_EQ(life([&] { return FWApp_GetModelName(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, nullptr, 0, &nLength); },
                   15),
              FWAPP_ERROR_BUFFER_SIZE);
    EXPECT_EQ(nLength, 13);
    char szModel[32] = "";
    EXPECT_EQ(life([&] {
                  return FWApp_GetModelName(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, szModel, nLength + 1, &nLength);
              },
                   15),
              FWAPP_SUCCESS);
    EXPECT_STREQ(szModel, "KORVA MX-4200");
    EXPECT_EQ(probes() - nBefore, 2u);

    // A MAC target as the port monitor stores it, found through a unicast range.
    EXPECT_EQ(life([&] {
                  return FWApp_GetModelName(FWAPP_TARGET_MAC, "0026ab0a0b0c", "10.77.0.0/24", szModel, sizeof(szModel),
                                            &nLength);
              }),
              FWAPP_SUCCESS);
    EXPECT_STREQ(szModel, "KORVA LP-110");
}

TEST_F(FWAppNetworkPosixTest, PasswordStateAndVerification)
{
    bool bSet = false;
    EXPECT_EQ(life([&] { return FWApp_CheckPassword(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, &bSet); }),
              FWAPP_SUCCESS);
    EXPECT_TRUE(bSet);
    bSet = true;
    EXPECT_EQ(life([&] { return FWApp_CheckPassword(FWAPP_TARGET_IPV4, "10.77.0.3", nullptr, &bSet); }),
              FWAPP_SUCCESS);
    EXPECT_FALSE(bSet);
    bool bMatches = false;
    EXPECT_EQ(life([&] { return FWApp_VerifyPassword(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, "admin1", &bMatches); }),
              FWAPP_SUCCESS);
    EXPECT_TRUE(bMatches);
    EXPECT_EQ(life([&] { return FWApp_VerifyPassword(FWAPP_TARGET_MAC, "0026AB010203", nullptr, "admin2", &bMatches); }),
              FWAPP_SUCCESS);
    EXPECT_FALSE(bMatches);
    // Every check opened and closed the device's lock window again.
    EXPECT_FALSE(s_pPeers->pDevices->Records("mfp", "00-0100-S").empty());
}

TEST_F(FWAppNetworkPosixTest, VersionComparisonThroughSNMP)
{
    std::basic_string<FWAPP_WCHAR> strNewer = package("KORVA MX-4200", "2.20");
    int nResult = 7, nLength = -1;
    EXPECT_EQ(life([&] {
                  return FWApp_CompareVersion(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, strNewer.c_str(), &nResult,
                                              nullptr, 0, &nLength);
              }),
              FWAPP_SUCCESS);
    EXPECT_EQ(nResult, FWAPP_COMPARE_NEWER);
    ASSERT_EQ(nLength, 4);
    char szVersion[8] = "";
    EXPECT_EQ(life([&] {
                  return FWApp_CompareVersion(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, strNewer.c_str(), &nResult,
                                              szVersion, sizeof(szVersion), &nLength);
              }),
              FWAPP_SUCCESS);
    EXPECT_STREQ(szVersion, "2.10");
    std::basic_string<FWAPP_WCHAR> strSame = package("KORVA MX-4200", "2.10");
    EXPECT_EQ(life([&] {
                  return FWApp_CompareVersion(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, strSame.c_str(), &nResult,
                                              nullptr, 0, nullptr);
              }),
              FWAPP_SUCCESS);
    EXPECT_EQ(nResult, FWAPP_COMPARE_SAME);
    // A package of another model: the device answered, its row is not usable.
    std::basic_string<FWAPP_WCHAR> strOther = package("KORVA LP-110", "1.00");
    EXPECT_EQ(life([&] {
                  return FWApp_CompareVersion(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, strOther.c_str(), &nResult,
                                              nullptr, 0, nullptr);
              }),
              FWAPP_ERROR_TARGET_UNUSABLE);
}

TEST_F(FWAppNetworkPosixTest, AbsentDeviceIsNotFoundWithinTheBudget)
{
    char szModel[32] = "";
    int nLength = 0;
    EXPECT_EQ(life([&] { return FWApp_GetModelName(FWAPP_TARGET_IPV4, "10.77.0.9", nullptr, szModel, 32, &nLength); },
                   3),
              FWAPP_ERROR_TARGET_NOT_FOUND);
}

} // namespace
