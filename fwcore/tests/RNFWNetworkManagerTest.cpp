// Tests of CRNFWNetworkManager on the shipped define data without device traffic: device rows from synthetic NIF
// properties and RCX headers, time-outs, retries, probe switches, unicast ranges, and the senders' steps.
// ctest-labels: threaded
#include "RNFWNetworkManager.h"

#include "RNECM.h"
#include "RNECMNIFInfo.h"
#include "RNFWDeviceRow.h"
#include "RNFWResultRow.h"
#include "RNFWFileManager.h"
#include "RNFWSearchSettings.h"
#include "RNFWTargetEntry.h"
#include "RNFWTestSupport.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"
#include "RNVariant.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>

using rnfwtest::RcxBytes;
using rnfwtest::WriteFile;

namespace
{

// A device manager that records the switches and refuses the option keys it is told to.
class SwitchRecordingECM : public CRNECM
{
public:
    // Records the key before it looks at the refusals, so a refused key also shows in keys. A
    // refusal returns false without calling the base class, which leaves the value stored there as
    // it was.
    bool SetPropertyInt(RN_CONST_STR szPropertyKey, int nValue) override
    {
        keys.push_back(szPropertyKey);
        if (refused.count(szPropertyKey) != 0)
            return false;
        return CRNECM::SetPropertyInt(szPropertyKey, nValue);
    }
    // Passes each switch on after recording it. The map keeps one entry a name, so a later call
    // for the same function replaces the earlier state and the number of calls is lost.
    void EnableFunction(RN_CONST_STR szFunctionName, bool bEnable) override
    {
        functions[szFunctionName] = bEnable;
        CRNECM::EnableFunction(szFunctionName, bEnable);
    }
    // Recorded under the constant's name alone: the module and instance names reach the base class
    // but not the map, so two instances setting the same constant would leave the later value
    // here.
    void SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                  RN_CONST_STR szInstanceName) override
    {
        constants[szConstName] = szValue;
        CRNECM::SetConst(szConstName, szValue, szModuleName, szInstanceName);
    }
    std::vector<std::string> keys;
    // Matched as whole keys, so a test has to give the complete text, such as
    // "Option.Timeout.GetDetailPacket".
    std::set<std::string> refused;
    std::map<std::string, bool> functions;
    std::map<std::string, std::string> constants;
};

// Two parts, Firmware 0105 and Web 0200, shared by the headers built on it. It has to stay above
// them: namespace constants of one source are initialized from top to bottom, and a header placed
// earlier would append a string not yet constructed.
const std::string s_parts = "[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"\r\n[Z_2]\r\n1=\"Web\"\r\n3=\"0200\"\r\n5=\"4\"";
const std::string s_kind8 = "[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-1\"\r\n" + s_parts;
// The FALSE in section B is what turns a device newer than the package from COLUMN_VERSION_DOWN
// into COLUMN_VERSION_DISABLE_DOWN in the cases below.
const std::string s_kind8NoDowngrade = "[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[B]\r\n6=\"FALSE\"\r\n" + s_parts;
// With 10 instead of 8 as the second value of section A, the device's raw port setting takes part
// in the result; the same device values under s_kind8 leave it out.
const std::string s_kind10 = "[A]\r\n1=\"1\"\r\n2=\"10\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"";
// Joins both reasons to refuse an update, to show which of them names the column: the downgrade
// does.
const std::string s_kind10NoDowngrade =
    "[A]\r\n1=\"1\"\r\n2=\"10\"\r\n[B]\r\n6=\"FALSE\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"";
// Its version 1.00 stands against a device that reports none, so a comparison made by mistake
// would give some other column than the unknown one.
const std::string s_kind8Dotted = "[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1.00\"\r\n5=\"4\"";
// For this package the Firmware row takes its device version from NICVersionF, not from the
// krPrtVersion entries: 0x0105 becomes the text "0105" and the 0999 reported there is passed over.
const std::string s_kind1 = "[A]\r\n1=\"1\"\r\n2=\"1\"\r\n6=\"0\"\r\n7=\"0\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"";

class RNFWNetworkManagerTest : public ::testing::Test
{
protected:
    // The manager is given the recording device manager instead of creating its own, so each
    // switch it sets can be read back through m_pECM. The initialization check is fatal because no
    // test here means anything without the define data.
    void SetUp() override
    {
        // The device manager of the program folder, with the shipped define data.
        m_pECM = new SwitchRecordingECM();
        m_pManager.reset(new CRNFWNetworkManager(&m_application, &m_fileManager, m_pECM, nullptr));
        ASSERT_TRUE(m_pManager->IsInitialized());
    }
    // Replaces the package of the previous case; an empty header stops after Clear() and so leaves
    // no package loaded. A failed assertion ends only this helper, not the calling test, which is
    // why the message carries the header text.
    void load(const std::string& strHeader)
    {
        m_fileManager.Clear();
        if (strHeader.empty())
            return;
        std::string strPath = WriteFile(m_folder.Path("p.rcx"), RcxBytes(strHeader));
        ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0) << strHeader;
    }
    RNTestFolder m_folder;
    rnfwtest::RecordingApplication m_application;
    CRNFWFileManager m_fileManager{&m_application};
    SwitchRecordingECM* m_pECM = nullptr;
    // Declared last and therefore destroyed first: the manager holds the addresses of
    // m_application and m_fileManager, which have to outlive it. The folder, declared first, goes
    // last, after the file manager that loaded files from it.
    std::unique_ptr<CRNFWNetworkManager> m_pManager;
};

// Calls buildDeviceRow() directly on a target filled by hand, so the row's result depends on
// nothing but the listed properties and the loaded header.
TEST_F(RNFWNetworkManagerTest, DeviceRows)
{
    // One device property. Text wins if it is given; otherwise the number is stored as an integer,
    // or as a single binary byte with bBinary. {"RNPCVersion", nullptr, 55} is the integer 55, and
    // an Attr of 0x41 with true is the one byte 0x41.
    struct Value
    {
        const char* szPath;
        const char* szText; // null with a binary byte or a number
        int nNumber = 0;
        bool bBinary = false;
    };
    // Each case changes one thing against the package's Firmware 0105 and Web 0200. Several
    // krPrtVersion entries may name the same part: those with Attr 0x41 or 0x40 win over the
    // others, so of 0101 (0x00), 0105 (0x41) and 0199 (0x80) the row takes 0105, and a Web 0200
    // with 0x40 is not replaced by a later 0300 without Attr.
    const struct
    {
        const char* szName;
        const std::string& strPackage;
        std::vector<Value> values;
        // The result for the whole device. Against 0105 a device at 0104 is UP, at 0105 SAME and
        // at 0106 DOWN. Interface 55 is unknown if SupportDevice is 0, interface 56 if
        // NICEnableOperation is 1; a missing flag does not block the comparison, and at 60 a
        // SupportDevice of 0 is not looked at.
        const char* szColumn;
        // False in the cases whose column is a DISABLE one. An unknown version does not forbid the
        // update, so those rows stay true.
        bool bUpdatable;
        const char* szFirmware; // the Firmware row's device version, found flag and text
        // Tells more than whether a version text exists: an entry with Attr 0x00 still fills in
        // 0101 and is compared, giving UP, but leaves this false. An entry without any Attr sets
        // it.
        bool bFound;
        // Null leaves the text unchecked. If given, it is expected in all version rows of the
        // device, Web included, not in the Firmware row alone.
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
        {"a marked entry of another part is not overridden by an entry without Attr", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0105"},
          {"MIB.krPrtVersion.2.Desc", "Web"}, {"MIB.krPrtVersion.2.Number", "0200"},
          {"MIB.krPrtVersion.2.Attr", nullptr, 0x40, true},
          {"MIB.krPrtVersion.3.Desc", "Web"}, {"MIB.krPrtVersion.3.Number", "0300"}},
         "COLUMN_VERSION_SAME", true, "0105", true, nullptr},
        {"old interface without the support flag", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"RNPCVersion", nullptr, 55}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"new interface without the operation flag", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"RNPCVersion", nullptr, 60}, {"SupportDevice", nullptr, 0}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"raw port off, package without the check", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"MIB.printServerProtocolCapability", nullptr, 0x8001}, {"MIB.krvP9100SettingEnable", nullptr, 0}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        {"refused downgrade keeps its column with the raw port off", s_kind10NoDowngrade,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0106"},
          {"MIB.printServerProtocolCapability", nullptr, 0x8000}, {"MIB.krvP9100SettingEnable", nullptr, 0}},
         "COLUMN_VERSION_DISABLE_DOWN", false, "0106", true, nullptr},
        {"network interface's version unused by the package", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"},
          {"NICVersionF", nullptr, 0x0105}},
         "COLUMN_VERSION_UP", true, "0104", true, nullptr},
        // A part whose device version was not read is not compared, whatever the package's
        // version looks like; with no part compared the device is of unknown version.
        {"no device version", s_kind8, {}, "COLUMN_VERSION_UNKNOWN", true, "", false, "COLUMN_VERSION_UNKNOWN"},
        {"no device version, package version with a dot", s_kind8Dotted, {}, "COLUMN_VERSION_UNKNOWN", true, "",
         false, "COLUMN_VERSION_UNKNOWN"},
        {"a part the device does not report", s_kind8,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0105"}},
         "COLUMN_VERSION_SAME", true, "0105", true, nullptr},
        {"network interface's version", s_kind1,
         {{"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0999"},
          {"NICVersionF", nullptr, 0x0105}},
         "COLUMN_VERSION_SAME", true, "0105", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        load(c.strPackage);
        // The target comes from the device manager's own API, the same type the manager reads
        // properties from, and is released by hand further down.
        CRNECMNIFInfo* pNIFInfo = static_cast<CRNECMNIFInfo*>(m_pECM->GetApi()->CreateTarget());
        ASSERT_NE(pNIFInfo, nullptr);
        pNIFInfo->SetPropertyString("RNPC.04_0000.ModelName", "PX-1");
        pNIFInfo->SetPropertyString("IPAddress", "192.0.2.7");
        pNIFInfo->SetPropertyString("MACAddress", "0026AB010203");
        for (const Value& value : c.values)
        {
            // The three kinds have to stay apart: the byte 0x00 of an Attr entry and the integer 0
            // of SupportDevice would otherwise both be stored as plain numbers.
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
        // Released before the row is looked at, so the checks that follow also show that the row
        // does not lean on the target's memory.
        pNIFInfo->Release(false);
        EXPECT_STREQ(row.m_strModelName.GetBuffer(), "PX-1");
        EXPECT_STREQ(row.m_strIPAddress.GetBuffer(), "192.0.2.7");
        EXPECT_STREQ(row.m_strMacAddress.GetBuffer(), "0026AB010203");
        // For the raw port cases the column hangs on bit 0x8000 of the capability: 0x8001 with the
        // setting at 0 gives DISABLE_RAWPORT, while 0x0001 with the same setting is compared as
        // usual and gives UP.
        EXPECT_STREQ(row.m_strColumn.GetBuffer(), c.szColumn);
        EXPECT_EQ(row.m_bUpdatable, c.bUpdatable);
        ASSERT_NE(row.m_pVersionRows, nullptr);
        // The rows follow the package's parts, not the device's entries: Firmware from Z_1 comes
        // first even when the device reports nothing, and Web from Z_2, where the header has it,
        // is next.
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
        // The version rows belong to the caller after buildDeviceRow(), and the file manager that
        // made them frees the list. It has to happen in every pass, since the row itself ends with
        // the loop body.
        m_fileManager.FreeRows(&row.m_pVersionRows);
    }

    // Without a package nothing but the names is built; the model falls back in order.
    load("");
    CRNECMNIFInfo* pNIFInfo = static_cast<CRNECMNIFInfo*>(m_pECM->GetApi()->CreateTarget());
    // Present but empty: the fallback has to go on past an empty name to sysObjectID instead of
    // taking the first property that exists.
    pNIFInfo->SetPropertyString("RNPC.02_0000_01.ModelName", "");
    pNIFInfo->SetPropertyString("MIB.sysObjectID", "1.3.6.1.4.1.99");
    CRNFWDeviceRow row;
    m_pManager->buildDeviceRow(pNIFInfo, &row);
    pNIFInfo->Release(false);
    EXPECT_STREQ(row.m_strModelName.GetBuffer(), "1.3.6.1.4.1.99");
    EXPECT_EQ(row.m_pVersionRows, nullptr);
    EXPECT_STREQ(row.m_strColumn.GetBuffer(), "");
}

TEST_F(RNFWNetworkManagerTest, TimeoutsRetriesAndSwitches)
{
    EXPECT_TRUE(m_pManager->SetTimeout(4000));
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.FactResetUnlock"), 4000);
    // Emptied so that the comparison below sees the keys of the second SetTimeout() alone.
    m_pECM->keys.clear();
    m_pECM->refused.insert("Option.Timeout.GetDetailPacket");
    EXPECT_FALSE(m_pManager->SetTimeout(7000));
    // The order is part of the check. SetTimeout() stops at the first refused key, which is the
    // fourth here and is listed because the recorder notes it before refusing.
    EXPECT_EQ(m_pECM->keys, (std::vector<std::string>{"Option.Timeout.UnlockPacket", "Option.Timeout.CheckUnicastPacket",
                                                      "Option.Timeout.GetListInfoPacket",
                                                      "Option.Timeout.GetDetailPacket"}));
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.GetListInfoPacket"), 7000);
    // What a refusal leaves behind is a mixture: keys before the refused one already hold 7000,
    // those after it still 4000. GetTimeout() answers with the old value, so a caller must not
    // take a failed call as having changed nothing.
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.GetStatusPacket"), 4000);
    EXPECT_EQ(m_pManager->GetTimeout(), 4000u);
    // Without this the recorder would go on refusing that key in the calls below.
    m_pECM->refused.clear();
    EXPECT_TRUE(m_pManager->SetRetry(2));
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Retry.FactResetUnlock"), 2);

    CRNFWSearchSettings settings;
    m_pManager->ApplySearchSettings(&settings);
    // Untouched settings stand for 6000 ms and one retry; they replace the 4000 and 2 set above.
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Timeout.LockPacket"), 6000);
    EXPECT_EQ(m_pECM->GetPropertyInt("Option.Retry.LockPacket"), 1);
    const std::map<std::string, bool> defaults = {
        {"Probe.RNPC_for_UDP", true},          {"RebootPolling.RNPC_for_UDP", true},
        {"Probe.RNPC_for_UDP_Subnet", false},  {"RebootPolling.RNPC_for_UDP_Subnet", false},
        {"RebootPolling.RNPC_for_UDP_Unicast", true}, {"Probe.SLP", false},
        {"RebootPolling.SLP", false},          {"Probe.SLP_for_Subnet", false},
        {"Probe.SLP_for_Subnet1dot1", false},  {"RebootPolling.SLP_for_Subnet", false}};
    // Compares the whole map, so a switch missing from the list fails as much as one with the
    // wrong state. A new function switched by the manager has to be added to the defaults.
    EXPECT_EQ(m_pECM->functions, defaults);
    EXPECT_EQ(m_pECM->constants["TTL_MULTI"], "1");

    // Two entries of one subnet make one range; with SLP every function is on.
    CRNFWTargetEntry second;
    second.m_strAddress.AssignText("192.168.5.0");
    second.m_strMask.AssignText("255.255.255.0");
    CRNFWTargetEntry first;
    first.m_strAddress.AssignText("192.168.5.0");
    first.m_strMask.AssignText("255.255.255.0");
    // The list runs from first to second, so second is declared before it and is destroyed after
    // it.
    first.m_pNext = &second;
    settings.m_bSLP = true;
    // Writes the merged range back into the settings and also brings the switches and the constant
    // to the device manager: no ApplySearchSettings() stands between this call and the checks.
    m_pManager->SetUnicastTargets(&settings, &first, -1);
    EXPECT_EQ(settings.m_nRangeCount, 1);
    EXPECT_TRUE(settings.m_bUnicast);
    // The map still holds the states of the first round, so each function that was off there
    // passes only if it has been switched on since.
    for (const auto& entry : m_pECM->functions)
        EXPECT_TRUE(entry.second) << entry.first;
    EXPECT_EQ(m_pECM->constants["TTL_MULTI"], "4");
}

TEST_F(RNFWNetworkManagerTest, UpdateWaitPostsProgressEverySecond)
{
    // A wait of zero succeeds at once and posts no progress, which also leaves the list empty for
    // the timed wait that follows.
    EXPECT_TRUE(m_pManager->WaitUpdating(0));
    EXPECT_TRUE(m_application.Progress().empty());
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_TRUE(m_pManager->WaitUpdating(1000));
    watch.Lap();
    EXPECT_GE(watch.GetElapsed(), 1000);
    // One step of a second (two where the clock's ticks are coarse), the last at the end.
    std::vector<int> progress = m_application.Progress();
    // Fatal, because back() must not be called on an empty vector.
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.size(), 2u);
    // At least 100 rather than exactly 100: the last step is taken when the time is already up,
    // and a late tick can carry it past the end.
    EXPECT_GE(progress.back(), 100);
}

TEST_F(RNFWNetworkManagerTest, WebServerAndRawPortSteps)
{
    // A header without part data is enough to be loaded, but the senders need bytes to send; the
    // second file has the same header followed by the four bytes that its size value of 4
    // announces.
    load("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"4\"");
    std::string strPath = WriteFile(m_folder.Path("d.rcx"), RcxBytes("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n"
                                                                      "1=\"Firmware\"\r\n3=\"1\"\r\n5=\"4\"",
                                                                      "abcd"));
    // Drops the package loaded just above before the one with data takes its place.
    m_fileManager.Clear();
    ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    rnfwtest::CaptureServer web(rnfwtest::CaptureServer::MODE_HTTP);
    // A row carries an address but no port, so the server has to listen on the very port the
    // sender uses: 80 here, 9100 for the raw port further down.
    ASSERT_TRUE(web.Start(80));
    web.SetReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    CRNFWResultRow row;
    row.m_strIPAddress.AssignText(web.Host().c_str());
    row.m_strPassword.AssignText("pw");
    // Waits for the given number of requests and cuts each down to method and path. The server
    // keeps what it has received, so the counts 3, 9 and 14 run on from the start of the test and
    // the lists begin with the oldest request.
    auto requestLines = [&](size_t nCount) {
        std::vector<std::string> lines;
        for (const std::string& strRequest : web.WaitRequests(nCount))
            lines.push_back(strRequest.substr(0, strRequest.find(" HTTP/1.1")));
        return lines;
    };
    // Neither page answers: the second form is tried, and nothing is waited for.
    EXPECT_EQ(m_pManager->Connect_Http_PS(&row), 404);
    EXPECT_EQ(m_pManager->Connect_Http_IJP(&row), 404);
    EXPECT_EQ(requestLines(3), (std::vector<std::string>{"GET /dnver.htm", "GET /firmwareupdate/", "GET /FIRMWAREUPDATE"}));
    // The server's kind is not known: a refused check ends the step at once.
    web.SetReply("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
    CRNStopWatch watch(0);
    watch.Start();
    // The two connects ended in 404 and settled no form, so the check goes to /data_check.cgi. It
    // is not repeated, and the time limit and the single entry in the list below both show it.
    EXPECT_EQ(m_pManager->Send_Http_PS(&row, 1), 401);
    watch.Lap();
    EXPECT_LT(watch.GetElapsed(), 5000);
    web.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // These three steps send one request each and need no check first, as the list of nine shows.
    EXPECT_EQ(m_pManager->Send_Http_Net(&row, 1), 200);
    EXPECT_EQ(m_pManager->Send_Http_Rom2(&row, 1), 200);
    EXPECT_EQ(m_pManager->Send_Http_Web(&row, 1), 200);
    // The web page's form is the second one: its check and its write.
    EXPECT_EQ(m_pManager->Send_Http_PS(&row, 1), 200);
    // Three connects, one refused check, one request for each of the three senders, then a check
    // and a write make nine. Send_Http_PS() now uses /firmwareupdate/checknew where it used
    // /data_check.cgi before: the manager remembers the form between calls, so moving a call in
    // this test changes the paths that follow.
    EXPECT_EQ(requestLines(9), (std::vector<std::string>{"GET /dnver.htm", "GET /firmwareupdate/", "GET /FIRMWAREUPDATE",
                                                         "POST /data_check.cgi", "POST /DOWN/FIRMWAREUPDATE/NET",
                                                         "POST /DOWN/FIRMWAREUPDATE/ROM2", "POST /cgi_page_down",
                                                         "POST /firmwareupdate/checknew",
                                                         "POST /firmwareupdate/writenew"}));
    // Without a row the step answers 0, which is no HTTP status, and sends nothing; a request from
    // here would show as the tenth in the last list.
    EXPECT_EQ(m_pManager->Send_Http_Main(nullptr, 1), 0);

    // The first form (pauses shortened): a connect that works settles first; a check that
    // is refused is sent once more after the pause, and without a check no write follows.
    m_pManager->SetWebServerPauses(300, 100);
    watch.Start();
    // /dnver.htm answers this time, so /firmwareupdate/ is not asked for and the first form holds
    // for the sends that follow.
    EXPECT_EQ(m_pManager->Connect_Http_PS(&row), 200);
    watch.Lap();
    EXPECT_GE(watch.GetElapsed(), 90);
    EXPECT_EQ(m_pManager->Send_Http_PS(&row, 1), 200);
    web.SetReply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    watch.Start();
    // With the form known, a failed check is worth a second try. Both get 500, and the step
    // returns that status without posting to /update.cgi.
    EXPECT_EQ(m_pManager->Send_Http_PS(&row, 1), 500);
    watch.Lap();
    EXPECT_GE(watch.GetElapsed(), 290);
    std::vector<std::string> lines = requestLines(14);
    // Skips the nine requests compared above. The five new ones are one connect, a check with its
    // write, and the refused check sent twice.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()),
              (std::vector<std::string>{"GET /dnver.htm", "POST /data_check.cgi", "POST /update.cgi",
                                        "POST /data_check.cgi", "POST /data_check.cgi"}));

    rnfwtest::CaptureServer raw(rnfwtest::CaptureServer::MODE_RAW);
    ASSERT_TRUE(raw.Start(9100));
    CRNFWResultRow printer;
    printer.m_strIPAddress.AssignText(raw.Host().c_str());
    EXPECT_TRUE(m_pManager->Send_P9100(&printer, 1));
    // The raw port gets the part's bytes and nothing else: no header, no length and no password.
    EXPECT_EQ(raw.WaitRequests(1), (std::vector<std::string>{"abcd"}));
    EXPECT_FALSE(m_pManager->Send_P9100(nullptr, 1));
    // The password was sent several times above; it must not turn up in what the application was
    // told. The search is for the bare letters, so a message holding "pw" for another reason would
    // fail too.
    EXPECT_EQ(m_application.Text().find("pw"), std::string::npos);
}

TEST_F(RNFWNetworkManagerTest, ARowWithoutAnAddressSendsNothing)
{
    // 0.0.0.0, which an empty address becomes, is this computer elsewhere than under
    // Winsock: the listeners of its loopback address would get the firmware and password.
    std::string strPath = WriteFile(m_folder.Path("d.rcx"), RcxBytes("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n"
                                                                      "1=\"Firmware\"\r\n3=\"1\"\r\n5=\"4\"",
                                                                      "abcd"));
    ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    rnfwtest::CaptureServer web(rnfwtest::CaptureServer::MODE_HTTP);
    // Both servers listen on loopback and would answer readily, so a sender that connects in spite
    // of the missing address is noticed instead of failing by itself and passing the test.
    ASSERT_TRUE(web.StartOn("127.0.0.1", 80));
    web.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    rnfwtest::CaptureServer raw(rnfwtest::CaptureServer::MODE_RAW);
    ASSERT_TRUE(raw.StartOn("127.0.0.1", 9100));
    for (const char* szAddress : {"", "0.0.0.0"})
    {
        CRNFWResultRow row;
        row.m_strIPAddress.AssignText(szAddress);
        row.m_strPassword.AssignText("pw");
        // The answer 0 sets this apart from a real exchange, which would return the server's 200.
        EXPECT_EQ(m_pManager->Send_Http_Web(&row, 1), 0) << szAddress;
        EXPECT_FALSE(m_pManager->Send_P9100(&row, 1)) << szAddress;
    }
    // Gives a stray request up to 300 ms to arrive. The raw server needs no wait of its own,
    // because that time has passed for it as well.
    EXPECT_TRUE(web.WaitRequests(1, 300).empty());
    EXPECT_TRUE(raw.WaitRequests(1, 0).empty());
    // Stricter than the empty request lists: a connection opened and closed without a byte counts
    // here too.
    EXPECT_EQ(web.Connections() + raw.Connections(), 0u);
}

TEST_F(RNFWNetworkManagerTest, TheRawPortTimeOutIsAnOptionOfTheDeviceManager)
{
    // A device that takes the connection and reads nothing fails the step once nothing has
    // moved for the option's time (a minute without it).
    const std::string strPart = rnfwtest::PatternBytes(16u << 20, 3);
    // The size in the header is taken from the data itself, 16 << 20 or 16777216 bytes. The part
    // has to be far larger than the socket buffers on both ends, or the send would finish without
    // the device reading anything.
    std::string strPath = WriteFile(m_folder.Path("big.rcx"), RcxBytes("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n"
                                                                        "1=\"Firmware\"\r\n3=\"1\"\r\n5=\"" +
                                                                            std::to_string(strPart.size()) + "\"",
                                                                        strPart));
    ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    rnfwtest::CaptureServer raw(rnfwtest::CaptureServer::MODE_RAW);
    ASSERT_TRUE(raw.Start(9100));
    raw.Hold(true);
    // Set on the device manager directly and not through the manager, which shows that
    // Send_P9100() reads the option when it sends. SetTimeout() is not involved.
    ASSERT_TRUE(m_pECM->SetPropertyInt("Option.Timeout.P9100Send", 300));
    CRNFWResultRow printer;
    printer.m_strIPAddress.AssignText(raw.Host().c_str());
    // Runs on its own thread so that a sender which never returns fails the test instead of
    // hanging it.
    std::future<bool> sent = std::async(std::launch::async, [&] { return m_pManager->Send_P9100(&printer, 1); });
    const bool bReturned =
        sent.wait_for(std::chrono::milliseconds(RNTestEventTimeout())) == std::future_status::ready;
    // Has to come before the assertion: a future from std::async waits for its task when
    // destroyed, so leaving the test with the server still holding would block there for as long
    // as the sender does.
    raw.Hold(false);
    ASSERT_TRUE(bReturned) << "the device holds the sender";
    // Returning in time is not enough; the stalled transfer also has to be reported as failed.
    EXPECT_FALSE(sent.get());
}

} // namespace
