// Tests of CRNFWNetworkManager over the device manager with scripted modules: device rows, matching, passwords, settings and waits.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNFWNetworkManager.h"

#include "RNECM.h"
#include "RNECMNIFInfo.h"
#include "RNECMTestDevice.h"
#include "RNECMTestSupport.h"
#include "RNFWDeviceRow.h"
#include "RNFWFileManager.h"
#include "RNFWResultRow.h"
#include "RNFWSearchSettings.h"
#include "RNFWTargetEntry.h"
#include "RNFWTestSupport.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"
#include "RNVariant.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>

using rnfwtest::RcxBytes;
using rnfwtest::WriteFile;

namespace
{

// The rows handed in, and the target list the manager matches them with.
class RowApplication : public rnfwtest::RecordingApplication
{
public:
    struct Row
    {
        std::string strModel, strIP, strMAC, strColumn;
        bool bAccepted;
    };
    int OnManagerEvent(int nEvent, void* pData) override
    {
        if (nEvent != RN_FW_EVENT_DEVICE_ROW)
            return 0;
        CRNFWDeviceRow* pRow = static_cast<CRNFWDeviceRow*>(pData);
        std::lock_guard<std::mutex> lock(m_rowMutex);
        m_rows.push_back({pRow->m_strModelName.GetBuffer(), pRow->m_strIPAddress.GetBuffer(),
                          pRow->m_strMacAddress.GetBuffer(), pRow->m_strColumn.GetBuffer(), pRow->m_bAccepted});
        return 0;
    }
    int GetInfo(int nType, void** ppOut) override
    {
        if (nType == RN_FW_INFO_TARGET_LIST && ppOut != nullptr)
            *ppOut = pTargets;
        return RecordingApplication::GetInfo(nType, ppOut);
    }
    std::vector<Row> Rows()
    {
        std::lock_guard<std::mutex> lock(m_rowMutex);
        return m_rows;
    }
    void LockResults() override { m_results.lock(); }
    void UnlockResults() override { m_results.unlock(); }

    CRNFWTargetEntry* pTargets = nullptr;
    std::recursive_mutex m_results;

private:
    std::mutex m_rowMutex;
    std::vector<Row> m_rows;
};

// A device manager that records the switches and refuses the option keys it is told to.
class SwitchRecordingECM : public CRNECM
{
public:
    bool SetPropertyInt(RN_CONST_STR szPropertyKey, int nValue) override
    {
        keys.push_back(szPropertyKey);
        if (refused.count(szPropertyKey) != 0)
            return false;
        return CRNECM::SetPropertyInt(szPropertyKey, nValue);
    }
    void EnableFunction(RN_CONST_STR szFunctionName, bool bEnable) override
    {
        functions[szFunctionName] = bEnable;
        CRNECM::EnableFunction(szFunctionName, bEnable);
    }
    void SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                  RN_CONST_STR szInstanceName) override
    {
        constants[szConstName] = szValue;
        CRNECM::SetConst(szConstName, szValue, szModuleName, szInstanceName);
    }
    std::vector<std::string> keys;
    std::set<std::string> refused;
    std::map<std::string, bool> functions;
    std::map<std::string, std::string> constants;
};

const std::string s_parts = "[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"\r\n[Z_2]\r\n1=\"Web\"\r\n3=\"0200\"\r\n5=\"4\"";
const std::string s_kind8 = "[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-1\"\r\n" + s_parts;
const std::string s_kind8NoDowngrade = "[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[B]\r\n6=\"FALSE\"\r\n" + s_parts;
const std::string s_kind10 = "[A]\r\n1=\"1\"\r\n2=\"10\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"";
const std::string s_kind1 = "[A]\r\n1=\"1\"\r\n2=\"1\"\r\n6=\"0\"\r\n7=\"0\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"";

class RNFWNetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ecmTestDevice.Reset();
        m_pECM = new SwitchRecordingECM();
        const CRNECMPropertyMap properties = RNECMTestProperties();
        m_pManager.reset(new CRNFWNetworkManager(&m_application, &m_fileManager, m_pECM, &properties));
        ASSERT_TRUE(m_pManager->IsInitialized());
    }
    void TearDown() override
    {
        m_pManager.reset();
        g_ecmTestDevice.Reset();
    }
    void load(const std::string& strHeader)
    {
        m_fileManager.Clear();
        if (strHeader.empty())
            return;
        std::string strPath = WriteFile(m_folder.Path("p.rcx"), RcxBytes(strHeader));
        ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0) << strHeader;
    }
    size_t probeReports()
    {
        size_t nCount = 0;
        for (const std::string& strLine : m_application.Lines())
            nCount += strLine.rfind("NW : OnProbe()", 0) == 0 ? 1 : 0;
        return nCount;
    }
    // A probe answered by one device, waited for until the manager has seen it.
    void probe(const std::map<std::string, std::string>& properties)
    {
        size_t nBefore = probeReports();
        ASSERT_EQ(m_pManager->Probe(), RNECM_RESULT_SUCCESS);
        ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", properties));
        ASSERT_TRUE(RNECMWaitUntil([&] { return probeReports() > nBefore; }));
    }

    RNTestFolder m_folder;
    RowApplication m_application;
    CRNFWFileManager m_fileManager{&m_application};
    SwitchRecordingECM* m_pECM = nullptr;
    std::unique_ptr<CRNFWNetworkManager> m_pManager;
};

TEST_F(RNFWNetworkManagerTest, DeviceRows)
{
    struct Value
    {
        const char* szPath;
        const char* szText; // null with a binary byte or a number
        int nNumber = 0;
        bool bBinary = false;
    };
    const struct
    {
        const char* szName;
        const std::string& strPackage;
        std::vector<Value> values;
        const char* szColumn;
        bool bUpdatable;
        const char* szFirmware; // the Firmware row's device version, found flag and text
        bool bFound;
        const char* szFirmwareText;
    } cases[] = {
        {"newer package", s_kind8, {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"same versions", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "FIRMWARE"}, {"MIB.krPrtVersion.1.Number", "0105"},
          {"MIB.krvVersion.1.Desc", "web"}, {"MIB.krvVersion.1.Number", "0200"}},
         "COLUMN_VERSION_SAME", true, "0105", true, nullptr},
        {"older device firmware allowed", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0106"},
          {"MIB.krvVersion.1.Desc", "Web"}, {"MIB.krvVersion.1.Number", "0200"}},
         "COLUMN_VERSION_DOWN", true, "0106", true, nullptr},
        {"downgrade refused", s_kind8NoDowngrade,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0106"},
          {"MIB.krvVersion.1.Desc", "Web"}, {"MIB.krvVersion.1.Number", "0200"}},
         "COLUMN_VERSION_DISABLE_DOWN", false, "0106", true, nullptr},
        {"marked entry overrides, unmarked never", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0101"},
          {"MIB.krPrtVersion.1.Attr", nullptr, 0x00, true},
          {"MIB.krPrtVersion.2.Desc", "Firmware"}, {"MIB.krPrtVersion.2.Number", "0105"},
          {"MIB.krPrtVersion.2.Attr", nullptr, 0x41, true},
          {"MIB.krPrtVersion.3.Desc", "Firmware"}, {"MIB.krPrtVersion.3.Number", "0199"},
          {"MIB.krPrtVersion.3.Attr", nullptr, 0x80, true},
          {"MIB.krvVersion.1.Desc", "Web"}, {"MIB.krvVersion.1.Number", "0200"}},
         "COLUMN_VERSION_SAME", true, "0105", true, nullptr},
        {"unmarked only", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0101"},
          {"MIB.krPrtVersion.1.Attr", nullptr, 0x00, true}},
         "COLUMN_VERSION_UP", true, "0101", false, nullptr},
        {"old interface, no support", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0105"},
          {"RNPCVersion", nullptr, 55}, {"SupportDevice", nullptr, 0}},
         "COLUMN_VERSION_UNKNOWN", true, "0105", true, "COLUMN_VERSION_UNKNOWN"},
        {"old interface, supported", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"RNPCVersion", nullptr, 55}, {"SupportDevice", nullptr, 1}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"new interface, operation off", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"RNPCVersion", nullptr, 56}, {"RNPC.00_0005.NICEnableOperation", nullptr, 1}},
         "COLUMN_VERSION_UNKNOWN", true, "0104", true, "COLUMN_VERSION_UNKNOWN"},
        {"new interface, operation on", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"RNPCVersion", nullptr, 56}, {"RNPC.00_0005.NICEnableOperation", nullptr, 2}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"raw port off", s_kind10,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"MIB.printServerProtocolCapability", nullptr, 0x8001}, {"MIB.krvP9100SettingEnable", nullptr, 0}},
         "COLUMN_VERSION_DISABLE_RAWPORT", false, "0104", true, nullptr},
        {"raw port on", s_kind10,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"MIB.printServerProtocolCapability", nullptr, 0x8001}, {"MIB.krvP9100SettingEnable", nullptr, 1}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"raw port without the capability", s_kind10,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"MIB.printServerProtocolCapability", nullptr, 0x0001}, {"MIB.krvP9100SettingEnable", nullptr, 0}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"network interface's version", s_kind1,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0999"},
          {"NICVersionF", nullptr, 0x0105}},
         "COLUMN_VERSION_SAME", true, "0105", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        load(c.strPackage);
        CRNECMNIFInfo* pNIFInfo = static_cast<CRNECMNIFInfo*>(m_pECM->GetApi()->CreateTarget());
        ASSERT_NE(pNIFInfo, nullptr);
        pNIFInfo->SetPropertyString("RNPC.04_0000.ModelName", "PX-1");
        pNIFInfo->SetPropertyString("IPAddress", "192.0.2.7");
        pNIFInfo->SetPropertyString("MACAddress", "0026AB010203");
        for (const Value& value : c.values)
        {
            CRNVariant variant;
            if (value.szText != nullptr)
                variant.SetText(value.szText, RN_ENCODING_UTF8);
            else if (value.bBinary)
            {
                RN_BYTE bByte = static_cast<RN_BYTE>(value.nNumber);
                variant.SetBinaryData(&bByte, 1);
            }
            else
                variant.SetInt(value.nNumber);
            ASSERT_TRUE(pNIFInfo->SetPropertyValue(value.szPath, variant));
        }
        CRNFWDeviceRow row;
        m_pManager->buildDeviceRow(pNIFInfo, &row);
        pNIFInfo->Release(false);
        EXPECT_STREQ(row.m_strModelName.GetBuffer(), "PX-1");
        EXPECT_STREQ(row.m_strIPAddress.GetBuffer(), "192.0.2.7");
        EXPECT_STREQ(row.m_strMacAddress.GetBuffer(), "0026AB010203");
        EXPECT_STREQ(row.m_strColumn.GetBuffer(), c.szColumn);
        EXPECT_EQ(row.m_bUpdatable, c.bUpdatable);
        ASSERT_NE(row.m_pVersionRows, nullptr);
        CRNFWVersionRow* pFirmware = row.m_pVersionRows;
        EXPECT_STREQ(pFirmware->type.GetBuffer(), "Firmware");
        EXPECT_STREQ(pFirmware->deviceVersion.GetBuffer(), c.szFirmware);
        EXPECT_EQ(pFirmware->deviceVersionFound, c.bFound);
        if (c.szFirmwareText != nullptr)
        {
            for (CRNFWVersionRow* pRow = row.m_pVersionRows; pRow != nullptr; pRow = pRow->next)
                EXPECT_STREQ(pRow->deviceVersionText.GetBuffer(), c.szFirmwareText);
        }
        // A part without a device version is unknown.
        if (pFirmware->next != nullptr && pFirmware->next->deviceVersion.GetLength() == 0)
        {
            EXPECT_STREQ(pFirmware->next->deviceVersionText.GetBuffer(), "COLUMN_VERSION_UNKNOWN");
        }
        m_fileManager.FreeRows(&row.m_pVersionRows);
    }

    // Without a package nothing but the names is built; the model falls back in order.
    load("");
    CRNECMNIFInfo* pNIFInfo = static_cast<CRNECMNIFInfo*>(m_pECM->GetApi()->CreateTarget());
    pNIFInfo->SetPropertyString("RNPC.02_0000_01.ModelName", "");
    pNIFInfo->SetPropertyString("MIB.sysObjectID", "1.3.6.1.4.1.99");
    CRNFWDeviceRow row;
    m_pManager->buildDeviceRow(pNIFInfo, &row);
    pNIFInfo->Release(false);
    EXPECT_STREQ(row.m_strModelName.GetBuffer(), "1.3.6.1.4.1.99");
    EXPECT_EQ(row.m_pVersionRows, nullptr);
    EXPECT_STREQ(row.m_strColumn.GetBuffer(), "");
}

TEST_F(RNFWNetworkManagerTest, ProbedDevicesAreMatchedAndHandedOver)
{
    load(s_kind8);
    CRNFWTargetEntry target;
    target.m_strAddress.AssignText("192.0.2.10");
    m_application.pTargets = &target;
    // Another device first: not matched, not handed over.
    probe({{"MACAddress", "0026AB0000FF"}, {"IPAddress", "192.0.2.99"}, {"RNPC.04_0000.ModelName", "PX-1"}});
    EXPECT_TRUE(m_application.Rows().empty());
    EXPECT_STREQ(target.m_strMacAddress.GetBuffer(), "");
    // The target with a model the package does not name: completed, not handed over.
    probe({{"MACAddress", "0026AB010203"}, {"IPAddress", "192.0.2.10"}, {"RNPC.04_0000.ModelName", "PX-9"}});
    EXPECT_TRUE(m_application.Rows().empty());
    EXPECT_STREQ(target.m_strMacAddress.GetBuffer(), "0026AB010203");

    // A MAC target in other letters gets the IP address, and its accepted row goes over.
    target.m_strAddress.Clear();
    target.m_strMacAddress.AssignText("0026ab010203");
    probe({{"MACAddress", "0026AB010203"}, {"IPAddress", "192.0.2.11"}, {"RNPC.04_0000.ModelName", "PX-1"},
           {"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"}});
    ASSERT_EQ(m_application.Rows().size(), 1u) << m_application.Text();
    EXPECT_STREQ(target.m_strAddress.GetBuffer(), "192.0.2.11");
    RowApplication::Row row = m_application.Rows()[0];
    EXPECT_EQ(row.strModel, "PX-1");
    EXPECT_EQ(row.strColumn, "COLUMN_VERSION_UP");
    EXPECT_TRUE(row.bAccepted);
    m_pManager->StopProbe();
    m_application.pTargets = nullptr;
}

TEST_F(RNFWNetworkManagerTest, PasswordOperationsMapTheDeviceAnswers)
{
    probe({{"MACAddress", "0026AB010203"}, {"IPAddress", "192.0.2.10"}});
    m_pManager->StopProbe();
    const CRNString strMAC("0026AB010203");
    const CRNString strPassword("s3cret-pw");
    const struct
    {
        std::function<void(RNECMTestCallContext&)> unlock;
        int nCheck;
        int nUnlock;
    } cases[] = {
        {nullptr, 0, 0},
        {[](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0x1000); }, 1, 1},
        {[](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0x2000, "RNPC(00-0100 S)"); }, 2, 2},
        {[](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0x3000); }, 3, 3},
        {[](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0xFFFF); }, 4, 4},
        {[](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); }, -1, 5},
        {[](RNECMTestCallContext&) { RNECMTestDevice::Communication(); }, -1, -1},
    };
    for (const auto& c : cases)
    {
        g_ecmTestDevice.On("Unlock_Unicast", c.unlock);
        EXPECT_EQ(m_pManager->CheckPassword(strMAC, strPassword), c.nCheck);
        EXPECT_EQ(m_pManager->Unlock(strMAC, strPassword, 30000), c.nUnlock);
    }
    g_ecmTestDevice.On("Lock_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    EXPECT_EQ(m_pManager->Lock(strMAC, strPassword), 5);
    EXPECT_EQ(m_pManager->CheckPassword(CRNString("0026AB0000FF"), strPassword), -1);
    EXPECT_EQ(m_pManager->Unlock(CRNString("0026AB0000FF"), strPassword, 1000), -1);
    for (const RNECMTestCall& call : g_ecmTestDevice.Calls())
    {
        if (call.strPacketList == "Unlock_Unicast")
        {
            EXPECT_EQ(call.strPassword, "s3cret-pw");
        }
    }
    EXPECT_EQ(m_application.Text().find("s3cret"), std::string::npos);
}

TEST_F(RNFWNetworkManagerTest, TimeoutsRetriesAndSwitches)
{
    EXPECT_TRUE(m_pManager->SetTimeout(4000));
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.FactResetUnlock"), 4000);
    m_pECM->keys.clear();
    m_pECM->refused.insert("Option.Timeout.GetDetailPacket");
    EXPECT_FALSE(m_pManager->SetTimeout(7000));
    EXPECT_EQ(m_pECM->keys, (std::vector<std::string>{"Option.Timeout.UnlockPacket", "Option.Timeout.CheckUnicastPacket",
                                                      "Option.Timeout.GetListInfoPacket",
                                                      "Option.Timeout.GetDetailPacket"}));
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.GetListInfoPacket"), 7000);
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.GetStatusPacket"), 4000);
    m_pECM->refused.clear();
    EXPECT_TRUE(m_pManager->SetRetry(2));
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Retry.FactResetUnlock"), 2);

    CRNFWSearchSettings settings;
    m_pManager->ApplySearchSettings(&settings);
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.LockPacket"), 6000);
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Retry.LockPacket"), 1);
    const std::map<std::string, bool> defaults = {
        {"Probe.RNPC_for_UDP", true},          {"RebootPolling.RNPC_for_UDP", true},
        {"Probe.RNPC_for_UDP_Subnet", false},  {"RebootPolling.RNPC_for_UDP_Subnet", false},
        {"RebootPolling.RNPC_for_UDP_Unicast", true}, {"Probe.SLP", false},
        {"RebootPolling.SLP", false},          {"Probe.SLP_for_Subnet", false},
        {"Probe.SLP_for_Subnet1dot1", false},  {"RebootPolling.SLP_for_Subnet", false}};
    EXPECT_EQ(m_pECM->functions, defaults);
    EXPECT_EQ(m_pECM->constants["TTL_MULTI"], "1");

    // Two entries of one subnet make one range; with SLP every function is on.
    CRNFWTargetEntry second;
    second.m_strAddress.AssignText("192.168.5.0");
    second.m_strMask.AssignText("255.255.255.0");
    CRNFWTargetEntry first;
    first.m_strAddress.AssignText("192.168.5.0");
    first.m_strMask.AssignText("255.255.255.0");
    first.m_pNext = &second;
    settings.m_bSLP = true;
    m_pManager->SetUnicastTargets(&settings, &first, -1);
    EXPECT_EQ(settings.m_nRangeCount, 1);
    EXPECT_TRUE(settings.m_bUnicast);
    for (const auto& entry : m_pECM->functions)
        EXPECT_TRUE(entry.second) << entry.first;
    EXPECT_EQ(m_pECM->constants["TTL_MULTI"], "4");
}

TEST_F(RNFWNetworkManagerTest, VersionCheckIsBoundedByTheTimeOut)
{
    load(s_kind8);
    probe({{"MACAddress", "0026AB010203"}, {"IPAddress", "192.0.2.10"}});
    m_pManager->StopProbe();
    CRNFWResultRow row;
    row.m_strMacAddress.AssignText("0026AB010203");
    g_ecmTestDevice.On("GetListInfo_Unicast", [](RNECMTestCallContext& context) {
        context.SetProperty("MIB.krPrtVersion.1.Desc", "Firmware");
        context.SetProperty("MIB.krPrtVersion.1.Number", "0105");
        context.SetProperty("MIB.krvVersion.1.Desc", "Web");
        context.SetProperty("MIB.krvVersion.1.Number", "0200");
    });
    EXPECT_TRUE(m_pManager->CheckVersion(&row));
    ASSERT_NE(row.m_pVersionRows, nullptr);
    EXPECT_STREQ(row.m_pVersionRows->deviceVersion.GetBuffer(), "0105");

    // A device that never answers: the wait ends after the time-out and retries.
    ASSERT_TRUE(m_pManager->SetTimeout(200));
    ASSERT_TRUE(m_pManager->SetRetry(0));
    bool bStopped = false;
    g_ecmTestDevice.On("GetListInfo_Unicast", [&](RNECMTestCallContext& context) {
        bStopped = true;
        context.WaitForStop();
    });
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_FALSE(m_pManager->CheckVersion(&row));
    watch.Lap();
    EXPECT_LT(watch.GetElapsed(), 5000);
    EXPECT_TRUE(bStopped);
    EXPECT_FALSE(m_pManager->CheckVersion(nullptr));
}

TEST_F(RNFWNetworkManagerTest, RebootPollingAndIdleWait)
{
    probe({{"MACAddress", "0026AB010203"}, {"IPAddress", "192.0.2.10"}});
    m_pManager->StopProbe();
    CRNFWResultRow row;
    row.m_strMacAddress.AssignText("0026AB010203");
    EXPECT_TRUE(m_pManager->RebootPolling(&row, 10000));
    std::vector<std::string> lists = g_ecmTestDevice.Lists();
    EXPECT_NE(std::find(lists.begin(), lists.end(), "RebootPolling"), lists.end());

    ASSERT_TRUE(m_pManager->SetTimeout(200));
    g_ecmTestDevice.On("RebootPolling", [](RNECMTestCallContext& context) { context.WaitForStop(); });
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_FALSE(m_pManager->RebootPolling(&row, 0));
    watch.Lap();
    EXPECT_LT(watch.GetElapsed(), 5000);

    g_ecmTestDevice.On("GetStatus_Unicast",
                       [](RNECMTestCallContext& context) { context.SetProperty("MIB.hrPrinterStatus", "3"); });
    EXPECT_EQ(m_pManager->WaitIdle(CRNString("0026AB010203"), 5000), 1);
    g_ecmTestDevice.On("GetStatus_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    EXPECT_EQ(m_pManager->WaitIdle(CRNString("0026AB010203"), 5000), -2);
    EXPECT_EQ(m_pManager->WaitIdle(CRNString("0026AB0000FF"), 5000), -2);
    EXPECT_TRUE(m_pManager->WaitUpdating(0));
}

} // namespace
