// The flat API end to end on the network: the shipped define data and module libraries against the RNPC device
// simulator and snmpd, inside a network namespace the test makes, each query a full life of the core.
// ctest-labels: network threaded
// ctest-timeout: 240
#include "FWApp.h"

#include "FWAppSeam.h"
#include "RNFWNetworkPeersPosix.h"
#include "RNFWTestSupport.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class FWAppNetworkPosixTest : public rnfwtest::NetworkPeersTest
{
protected:
    void SetUp() override
    {
        NetworkPeersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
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
    size_t probes() { return s_pPeers->Records("mfp", "00-0000-Q", "broadcast"); }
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
        // Every thread of the core has ended with it.
        if (m_nBaseline != 0)
        {
            EXPECT_EQ(rnfwtest::WaitThreadCount(m_nBaseline), m_nBaseline);
        }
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
    // Each searched, in one round, or two where a busy machine let the core take the answer
    // only after the next round (3 s on) had begun; never in all three.
    EXPECT_GE(probes() - nBefore, 2u);
    EXPECT_LE(probes() - nBefore, 4u);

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
    size_t nBefore = probes();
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
    EXPECT_EQ(probes() - nBefore, 4u); // one search per query
    // Every check opened and closed the device's lock window again.
    EXPECT_GT(s_pPeers->Records("mfp", "00-0100-S"), 0u);
    // A busy device: the code is answered, the out flag is left alone.
    ASSERT_TRUE(s_pPeers->Control(R"({"cmd": "knobs", "device": "mfp", "function": "LockControl", "set": {"busy": true}})"));
    bSet = false;
    EXPECT_EQ(life([&] { return FWApp_CheckPassword(FWAPP_TARGET_IPV4, "10.77.0.2", nullptr, &bSet); }),
              FWAPP_ERROR_DEVICE_BUSY);
    EXPECT_FALSE(bSet);
}

TEST_F(FWAppNetworkPosixTest, VersionComparisonThroughSNMP)
{
    std::basic_string<FWAPP_WCHAR> strNewer = package("KORVA MX-4200", "2.20");
    int nResult = 7, nLength = -1;
    size_t nBefore = probes();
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
    EXPECT_EQ(probes() - nBefore, 4u); // one search per query
}

TEST_F(FWAppNetworkPosixTest, DeviceWithoutVersionsIsOfUnknownVersion)
{
    // The printer has SNMP switched off: none of its versions is read, so none is compared,
    // whatever form the package's version has.
    for (const char* szPackageVersion : {"0105", "1.00"})
    {
        std::basic_string<FWAPP_WCHAR> strPath = package("KORVA LP-110", szPackageVersion);
        int nResult = 7, nLength = -1;
        EXPECT_EQ(life([&] {
                      return FWApp_CompareVersion(FWAPP_TARGET_IPV4, "10.77.0.3", nullptr, strPath.c_str(), &nResult,
                                                  nullptr, 0, &nLength);
                  }),
                  FWAPP_SUCCESS)
            << szPackageVersion;
        EXPECT_EQ(nResult, FWAPP_COMPARE_UNUSABLE) << szPackageVersion;
        EXPECT_EQ(nLength, 0) << szPackageVersion;
    }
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
