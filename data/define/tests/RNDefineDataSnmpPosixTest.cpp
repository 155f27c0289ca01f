// The SNMP reads of the shipped define data against snmpd serving a Korva device's private MIB.
// sim/korva_mib.py with sim/devices/korva-mib.json, beside the device's RNPC side in the simulator:
// GetListInfo fills the identity, versions and raw-port objects, the status lists the two statuses.
// ctest-labels: network
// ctest-timeout: 120
#include "RNDefineDataSupport.h"

#include "RNModuleParamCollection.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTestFile.h"
#include "RNTestShell.h"
#include "RNTestSnmpd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

using namespace definedata;
using rnpctest::Json;
using rnpctest::PropText;
using rnpctest::RNPCSim;

namespace
{
class RNDefineDataSnmpPosixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!snmpd.Skip().empty())
            GTEST_SKIP() << snmpd.Skip();
        // The description in snmpd's own folder, where a STATUS file beside it changes the
        // device's status.
        strDescription = snmpd.Dir() + "/korva-mib.json";
        std::ofstream(strDescription) << RNReadTestFile(RN_SIM_DIR "/devices/korva-mib.json");
        mib = Json::Parse(RNReadTestFile(strDescription))["devices"][0];
        ASSERT_EQ("mfp", mib["name"].s);
        snmpd.Start("rocommunity public 127.0.0.1\n" +
                    RNShellOutput(RNShellCommand({"/usr/bin/python3", RN_SIM_DIR "/korva_mib.py", strDescription, "mfp",
                                                  "--config", snmpd.Dir()})));
        ASSERT_TRUE(snmpd.WaitAnswering("public"));
        // The multifunction device answers RNPC where snmpd listens.
        sim.reset(
            new RNPCSim(RNReadTestFile(RN_SIM_DIR "/devices/korva-devices.json"), {"--address", "mfp=127.0.0.1"}));
        ASSERT_TRUE(sim->IsReady()) << sim->Error();
        framework.reset(new Framework(
            Form::Binary, ProgramFolder(),
            {{"RNPCPort", std::to_string(sim->Port())}, {"SNMPPort", std::to_string(snmpd.Port())}}));
        ASSERT_FALSE(framework->InitError().bThrown) << framework->InitError().strMessage;
        pNif = framework->NewTarget();
        pNif->GetProperties()->FindByPath("IPAddress", true)->SetString(CRNString("127.0.0.1"));
        pNif->GetProperties()->FindByPath("MACAddress", true)->SetString(CRNString("0026AB010203"));
    }
    void TearDown() override
    {
        framework.reset();
        sim.reset();
    }

    // The simulator and snmpd answer, however long a busy machine makes them take.
    RNCaught Run(const char* szList, long nSnmpTimeout = RNTestEventTimeout())
    {
        CRNModuleParamCollection params;
        params.GetParam("RNMDRNPC.timeout", true)->SetLong(RNTestEventTimeout());
        params.GetParam("RNMDRNPC.retry", true)->SetLong(2);
        params.GetParam("RNMDSNMP.timeout", true)->SetLong(nSnmpTimeout);
        params.GetParam("RNMDSNMP.retry", true)->SetLong(1);
        return RNCatchOf(
            [&] {
                pNif->ExecFunction("IOData_RNPC_Unicast", szList, nullptr, nullptr, nullptr, &params, nullptr,
                                   nullptr);
            });
    }
    // The bytes of a binary property as hex.
    std::string Bytes(const char* szPath)
    {
        CRNProperty* pProperty = pNif->GetProperties()->FindByPath(szPath, false);
        if (pProperty == nullptr)
            return "<none>";
        const CRNByteArray bytes = pProperty->AsBinary();
        return rnpctest::ToHex(bytes.GetData(), static_cast<int>(bytes.GetLength()));
    }

    rntestsnmp::CSnmpd snmpd;
    std::string strDescription;
    Json mib;
    std::unique_ptr<RNPCSim> sim;
    std::unique_ptr<Framework> framework;
    CRNTarget* pNif = nullptr;
};
} // namespace

TEST_F(RNDefineDataSnmpPosixTest, GetListInfoReadsTheIdentityAndTheVersionsBySNMP)
{
    RNCaught caught = Run("GetListInfo_Unicast");
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    EXPECT_EQ("1", PropText(pNif, "RNPC.00_0005.SNMPEnable"));
    // The model name from the sysObjectID, for a device that has no RNPC identity of its own.
    EXPECT_EQ(mib["model"].s, PropText(pNif, "MIB.sysObjectID"));
    const Json& nic = mib["nicVersions"];
    for (size_t i = 0; i < nic.Size(); ++i)
    {
        const std::string strRow = "MIB.krvVersion." + std::to_string(i + 1) + ".";
        EXPECT_EQ(nic[i]["Desc"].s, PropText(pNif, (strRow + "Desc").c_str()));
        EXPECT_EQ(nic[i]["Number"].s, PropText(pNif, (strRow + "Number").c_str()));
    }
    const Json& printer = mib["printerVersions"];
    for (size_t i = 0; i < printer.Size(); ++i)
    {
        const std::string strRow = "MIB.krPrtVersion." + std::to_string(i + 1) + ".";
        EXPECT_EQ(printer[i]["Desc"].s, PropText(pNif, (strRow + "Desc").c_str()));
        EXPECT_EQ(printer[i]["Number"].s, PropText(pNif, (strRow + "Number").c_str()));
        EXPECT_EQ(printer[i]["Attr"].s, Bytes((strRow + "Attr").c_str()));
    }
    // Each walk ends at its column's last row.
    EXPECT_EQ("<none>", PropText(pNif, ("MIB.krPrtVersion." + std::to_string(printer.Size() + 1)).c_str()));
    EXPECT_EQ("<none>", PropText(pNif, ("MIB.krvVersion." + std::to_string(nic.Size() + 1)).c_str()));
    EXPECT_EQ(std::to_string(mib["protocolCapability"].Int()),
              PropText(pNif, "MIB.printServerProtocolCapability"));
    EXPECT_EQ(std::to_string(mib["p9100SettingEnable"].Int()), PropText(pNif, "MIB.krvP9100SettingEnable"));
    EXPECT_EQ("KORVA MX-4200", PropText(pNif, "RNPC.02_0000_01.ModelName"));

    // A device whose list information says it does not answer SNMP is not asked.
    sim->Control(R"({"cmd": "state", "device": "mfp", "set": {"SNMPEnable": 0}})");
    pNif->GetProperties()->FindByPath("MIB", true)->RemoveAllChildren();
    caught = Run("GetListInfo_Unicast");
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    EXPECT_EQ("<none>", PropText(pNif, "MIB.sysObjectID"));
    EXPECT_EQ("<none>", PropText(pNif, "MIB.krPrtVersion.1.Desc"));
}

TEST_F(RNDefineDataSnmpPosixTest, TheStatusListsReadThePrinterStatusAndTheStatusLine)
{
    RNCaught caught = Run("GetStatus_Unicast");
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    EXPECT_EQ(std::to_string(mib["printerStatus"].Int()), PropText(pNif, "MIB.hrPrinterStatus"));
    caught = Run("GetStatus_ZCL_Unicast");
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    const std::string strLine = PropText(pNif, "MIB.krPrtDeviceStatus");
    EXPECT_EQ(mib["deviceStatus"].s, strLine);
    // The network manager reads the status code at offset 21, in four hex digits.
    ASSERT_LE(25u, strLine.size());
    EXPECT_EQ(1001, std::stoi(strLine.substr(21, 4), nullptr, 16));

    // A busy printer.
    std::ofstream(snmpd.Dir() + "/STATUS")
        << R"({"printerStatus": 4, "deviceStatus": "@ZCL ANSWER STATUS=0x0FA6"})";
    ASSERT_FALSE(Run("GetStatus_Unicast").bThrown);
    EXPECT_EQ("4", PropText(pNif, "MIB.hrPrinterStatus"));
    ASSERT_FALSE(Run("GetStatus_ZCL_Unicast").bThrown);
    EXPECT_EQ(4006, std::stoi(PropText(pNif, "MIB.krPrtDeviceStatus").substr(21, 4), nullptr, 16));

    // A device that does not answer SNMP fails the command.
    snmpd.Stop();
    caught = Run("GetStatus_Unicast", 300);
    EXPECT_EQ("ERNErrorResultException", caught.strClass);
}
