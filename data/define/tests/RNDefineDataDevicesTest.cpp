// The shipped define data against the device simulators whose descriptions match it.
// sim/devices/korva-devices.json and korva-slp.json: the probe finds every device by RNPC and by SLP, every
// RNPC packet list fills what the devices report, unicast and by broadcast, the lock frame opens and closes
// each device, and the reboot polling sees a device back.
// ctest-labels: network threaded
// ctest-timeout: 120
#include "RNDefineDataSupport.h"

#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNSLPResponder.h"
#include "RNTarget.h"
#include "RNTargetList.h"
#include "RNTestFile.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace definedata;
using rnpctest::Json;
using rnpctest::PropText;
using rnpctest::RNPCSim;

namespace
{
// Runs the packet lists, probes and reboot polling of the shipped data against simulated devices
// and compares what they fill with the devices' description. One RNPC simulator and one SLP
// responder serve the whole suite, while SetUp resets the devices and builds a fresh Framework for
// each test. A test makes a target with Nif, runs lists on it through Run, then reads the target's
// properties or asks the simulator for its state and the datagrams it recorded. An identify list
// (CheckUnicast) has to come before the other IOData lists, for it stores the protection and
// cipher they travel under.
const Json& noValue()
{
    // Static, because Device returns a reference to it.
    static const Json s_none;
    return s_none;
}

// Where the data puts what a device's state holds, function by function.
struct Mapping
{
    const char* szState;
    const char* szPath;
};
// Filled by the CheckUnicast lists. In each of these tables State gives the expected text for the
// first name and PropText the actual text for the second.
const Mapping kIdentify[] = {
    {"MACAddress", "MACAddress"},
    {"RNPCVersion", "RNPCVersion"},
    {"SubnetMask", "RNPC.00_0000.SubnetMask"},
    {"EncryptionMode", "RNPC.EncryptionMode"},
    {"EncryptionType", "RNPC.EncryptionType"},
    {"CipherType", "RNPC.CipherType"},
    {"SupportDevice", "SupportDevice"},
};
const Mapping kListInfo[] = {
    {"NICEnableOperation", "RNPC.00_0005.NICEnableOperation"},
    {"HardwareType", "RNPC.00_0005.HardwareType"},
    {"SoftwareType", "RNPC.00_0005.SoftwareType"},
    {"WebAssistType", "RNPC.00_0005.WebAssistType"},
    {"NICVersionF", "NICVersionF"},
    {"NodeName", "RNPC.00_0005.NodeName"},
};
// Filled by GetDetail. The configured address has a path of its own, apart from the plain
// IPAddress property, which holds the address the device answers at.
const Mapping kDetail[] = {
    {"DHCP", "RNPC.00_0006.DHCP"},
    {"ConfiguredIPAddress", "RNPC.00_0006.IPAddress"},
    {"ConfiguredSubnetMask", "RNPC.00_0006.SubnetMask"},
    {"Gateway", "RNPC.00_0006.Gateway"},
};

class RNDefineDataDevicesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_description = Json::Parse(RNReadTestFile(RN_SIM_DIR "/devices/korva-devices.json"));
        s_pSim = new RNPCSim(RNReadTestFile(RN_SIM_DIR "/devices/korva-devices.json"));
        s_pResponder = new rnslptest::Responder;
        // A responder that does not start is only noted here, so that the tests without SLP still
        // run; ToResponder fails the ones that need it.
        s_bResponder = s_pResponder->Start("korva-slp.json", {"--group", ""});
    }
    static void TearDownTestSuite()
    {
        delete s_pResponder;
        s_pResponder = nullptr;
        delete s_pSim;
        s_pSim = nullptr;
    }

    void SetUp() override
    {
        // Comes before the first control command, which needs a running simulator.
        ASSERT_TRUE(s_pSim->IsReady()) << s_pSim->Error();
        // The devices outlive each test, and tests change their passwords, lock state, cipher and
        // node name; without the reset the next test would compare a changed device with the
        // description.
        s_pSim->Control(R"({"cmd": "reset", "device": "mfp"})");
        s_pSim->Control(R"({"cmd": "reset", "device": "printer"})");
        s_pSim->Control(R"({"cmd": "reset", "device": "scanner"})");
        // The SNMP side of the one device that answers SNMP has a test of its own, with snmpd.
        s_pSim->Control(R"({"cmd": "state", "device": "mfp", "set": {"SNMPEnable": 0}})");
        // Tests count the recorded datagrams, so the records have to start empty.
        s_pSim->Clear();
        if (s_bResponder)
            s_pResponder->Command(R"({"cmd": "clear"})");
        // The devices answer on loopback at the simulator's port; broadcasts go to loopback's.
        framework.reset(new Framework(
            Form::Binary, ProgramFolder(),
            {{"RNPCPort", std::to_string(s_pSim->Port())}, {"BroadcastAddress", "127.255.255.255"}}));
        ASSERT_FALSE(framework->InitError().bThrown) << framework->InitError().strMessage;
    }
    // Takes the framework down while the simulator still runs; the simulator goes with the suite.
    void TearDown() override { framework.reset(); }

    static const Json& Device(const std::string& strName)
    {
        const Json& devices = s_description["devices"];
        for (size_t i = 0; i < devices.Size(); ++i)
        {
            if (devices[i]["name"].s == strName)
                return devices[i];
        }
        return noValue();
    }
    // The device's described state as the simulator reports it: numbers in decimal, the
    // settings the description leaves out at their defaults.
    static std::string State(const std::string& strDevice, const char* szKey)
    {
        const Json& state = Device(strDevice)["state"];
        // Settings the description may omit have to match what the program reports for them:
        // EncryptionMode, EncryptionType and DeviceNumber read as "0", any other missing key, such
        // as Password, as an empty text.
        if (!state.Has(szKey))
            return std::string(szKey) == "DeviceNumber"
                       ? "0"
                       : (std::string(szKey).find("Encryption") == 0 ? "0" : "");
        const Json& value = state[szKey];
        if (value.kind == Json::NUMBER)
            return std::to_string(value.Int());
        // The description writes the device number as hexadecimal text, while the property is read
        // in decimal: "80" becomes "128".
        if (std::string(szKey) == "DeviceNumber")
            return std::to_string(std::stoi(value.s, nullptr, 16));
        return value.s;
    }
    // Tells from the description whether the device has an identity such as "printer" or
    // "scanner"; a device that lacks it must answer that it is not supported.
    static bool HasFunctionSet(const std::string& strDevice, const char* szSet)
    {
        const Json& functions = Device(strDevice)["functions"];
        for (size_t i = 0; i < functions.Size(); ++i)
        {
            if (functions[i].s == szSet)
                return true;
        }
        return false;
    }

    // A NIF of the device as the probe leaves it: its address and MAC address.
    CRNTarget* Nif(const std::string& strDevice, bool bWithAddress = true)
    {
        CRNTarget* pTarget = framework->NewTarget();
        Set(pTarget, "MACAddress", State(strDevice, "MACAddress"));
        // Left out for a device whose address is still to be found; the MAC address alone then
        // tells which answer belongs to the target.
        if (bWithAddress)
            Set(pTarget, "IPAddress", Device(strDevice)["address"].s);
        return pTarget;
    }
    static void Set(CRNTarget* pTarget, const char* szPath, const std::string& strValue)
    {
        pTarget->GetProperties()->FindByPath(szPath, true)->SetString(CRNString(strValue.c_str()));
    }
    // Sets the two values that the next Unlock or Lock list sends. Callers set them anew before
    // each of these lists, as a target keeps the values of the one before.
    static void SetLock(CRNTarget* pTarget, int nMode, int nTimeout)
    {
        pTarget->GetProperties()->FindByPath("RNPC.LockMode", true)->SetByte(static_cast<RN_BYTE>(nMode));
        pTarget->GetProperties()
            ->FindByPath("RNPC.LockTimeout", true)
            ->SetUShort(static_cast<unsigned short>(nTimeout));
    }
    // Runs a packet list as the manager does, with a time-out and retry count for RNPC; the
    // devices answer, however long a busy machine makes them take.
    RNCaught Run(CRNTarget* pTarget, const char* szFunction, const char* szList,
                 long nTimeout = RNTestEventTimeout(), long nRetry = 2)
    {
        CRNModuleParamCollection params;
        params.GetParam("RNMDRNPC.timeout", true)->SetLong(nTimeout);
        params.GetParam("RNMDRNPC.retry", true)->SetLong(nRetry);
        // An exception of the list is turned into a value, so that a test can compare its class
        // and message as well as the plain success.
        return RNCatchOf(
            [&] {
                pTarget->ExecFunction(szFunction, szList, nullptr, nullptr, nullptr, &params, nullptr,
                                      nullptr);
            });
    }
    // Asks the simulator instead of the target's properties, so that the answer is the device's
    // own state and not what the program believes of it. Gives "1" for locked and "0" for open.
    static std::string Locked(const std::string& strDevice)
    {
        const Json state = s_pSim->Control(R"({"cmd": "get", "device": ")" + strDevice + "\"}")["state"];
        return std::to_string(state["Locked"].Int());
    }

    // Points a socket of the data at the SLP responder: broadcasts to loopback on its port.
    void ToResponder(const char* szSocket)
    {
        // Without the responder the SLP requests would just time out; this reports why it did not
        // start.
        ASSERT_TRUE(s_bResponder) << s_pResponder->Error();
        framework->Api().SetConst("castType", "broadcast", nullptr, szSocket);
        framework->Api().SetConst("toAddress", "127.255.255.255", nullptr, szSocket);
        framework->Api().SetConst("toPort", std::to_string(s_pResponder->Port()).c_str(), nullptr, szSocket);
    }
    void OnlyFunctions(const std::set<std::string>& on, const std::set<std::string>& all)
    {
        // Each name in the full set is switched on or off explicitly, whatever the data's default
        // is. A name that stands in the first set but not in the full one is left alone.
        for (const std::string& strName : all)
            framework->Api().EnableFunction(strName.c_str(), on.count(strName) > 0);
    }

    static Json s_description;
    static RNPCSim* s_pSim;
    static rnslptest::Responder* s_pResponder;
    static bool s_bResponder;
    // New for each test, since tests change constants and function switches through its Api.
    std::unique_ptr<Framework> framework;
};
Json RNDefineDataDevicesTest::s_description;
RNPCSim* RNDefineDataDevicesTest::s_pSim = nullptr;
rnslptest::Responder* RNDefineDataDevicesTest::s_pResponder = nullptr;
bool RNDefineDataDevicesTest::s_bResponder = false;

// The full set for OnlyFunctions: it has to name the probes that no test switches on as well, or
// they would keep the state the data gives them.
const std::set<std::string> kProbes = {"Probe.RNPC_for_UDP", "Probe.RNPC_for_UDP_Subnet", "Probe.SLP",
                                       "Probe.SLP_for_Subnet", "Probe.SLP_for_Subnet1dot1"};
const std::set<std::string> kReboots = {"RebootPolling.RNPC_for_UDP", "RebootPolling.RNPC_for_UDP_Subnet",
                                        "RebootPolling.RNPC_for_UDP_Unicast", "RebootPolling.SLP",
                                        "RebootPolling.SLP_for_Subnet"};

// The probe answers, as the manager's probe session receives them: by probe instance, the
// answering device's MAC address and the properties of its NIF.
class ProbeAnswers : public IRNFunctionListener
{
public:
    // Called for each answer while the test dispatches callbacks.
    void OnProbe(CRNCMApi*, CRNModuleInstance*, CRNTarget* pTarget, CRNCallbackInfo* pInfo) override
    {
        // A second answer of the same device to the same probe overwrites the first, so the size
        // of the inner map counts devices and not datagrams. That is what the probe test waits on.
        std::map<std::string, std::string>& nif =
            answers[pInfo->GetInstanceName().GetBuffer()][PropText(pTarget, "MACAddress")];
        for (const char* szPath : {"IPAddress", "RNPCVersion", "SupportDevice", "SLP.ModelName",
                                   "SLP.RNPCVersion", "SLP.PasswordSet", "RNPC.DeviceNumber"})
            nif[szPath] = PropText(pTarget, szPath);
    }
    // Probe instance name, then MAC address, then property path to its text.
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> answers;
};

// The names in the device description. The resets in SetUp and the probe test's wait for three
// answers on each road have to change along with this list.
const char* const kDevices[] = {"mfp", "printer", "scanner"};

// Passwords of the wire test with their Base64 and MD5 forms (worked out apart from the code).
struct WirePassword
{
    const char* szPlain;
    const char* szBase64;
    const char* szMd5;
};
// The lengths 1, 14, 15 and 64 give each Base64 ending: "==" for 1 and 64 bytes, "=" for 14 and
// none for 15. The 64 byte password also grows to 88 characters in Base64.
const WirePassword kWirePasswords[] = {
    {"q", "cQ==", "7694f4a66316e53c8cdd9d9954bd611d"},
    {"correcthorse14", "Y29ycmVjdGhvcnNlMTQ=", "9cb404dff293e53e59a2ebc049a47a66"},
    {"correcthorse-15", "Y29ycmVjdGhvcnNlLTE1", "14e9b77a6bf09ba61d95af6eca8f2c44"},
    {"the-quick-brown-fox-jumps-over-the-lazy-dog-0123456789-abcdefghi",
     "dGhlLXF1aWNrLWJyb3duLWZveC1qdW1wcy1vdmVyLXRoZS1sYXp5LWRvZy0wMTIzNDU2Nzg5LWFiY2RlZmdoaQ==",
     "03a86124906a92f6f1005cd34c25a1d4"},
};

// Brings text into the form of the recorded datagrams. The digits are later compared as text, so
// both sides have to write them in the same letter case.
std::string hexOf(const std::string& strBytes)
{
    return rnpctest::ToHex(reinterpret_cast<const RN_BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
}

// Whether the hex text of a datagram holds the bytes of the other hex text.
bool holdsBytes(const std::string& strHex, const std::string& strBytesHex)
{
    // Goes on one digit after each find, not behind it, since a match at an odd place can overlap
    // a true one: "00" is found in "1000" first at 1 and then at 2.
    for (size_t n = strHex.find(strBytesHex); n != std::string::npos; n = strHex.find(strBytesHex, n + 1))
    {
        // Two digits make a byte, so a match counts only at an even place. In "1234" the text "23"
        // is made of halves of two bytes and is passed over.
        if (n % 2 == 0)
            return true;
    }
    return false;
}

// The most bytes in a row at which the wire holds what the plain text holds.
size_t longestPlainRun(const std::string& strWireHex, const std::string& strPlainHex)
{
    size_t nLongest = 0;
    size_t nRun = 0;
    // Compares byte by byte at equal places and stops at the end of the shorter text. Wire
    // "0005aabb" against plain "0005aacc" gives 3, for 00, 05 and aa; an empty text gives 0.
    for (size_t i = 0; i + 1 < strPlainHex.size() && i + 1 < strWireHex.size(); i += 2)
    {
        nRun = strWireHex.compare(i, 2, strPlainHex, i, 2) == 0 ? nRun + 1 : 0;
        nLongest = std::max(nLongest, nRun);
    }
    return nLongest;
}
} // namespace

// The four lists run in turn on one target, so that each uses what the identify list left there,
// as in a real session.
TEST_F(RNDefineDataDevicesTest, EveryDeviceAnswersTheUnicastListsAsItsDescriptionSays)
{
    for (const char* szDevice : kDevices)
    {
        SCOPED_TRACE(szDevice);
        CRNTarget* pNif = Nif(szDevice);
        RNCaught caught = Run(pNif, "CheckUnicast_RNPC_Unicast", "CheckUnicast_Unicast");
        ASSERT_FALSE(caught.bThrown) << caught.strMessage;
        for (const Mapping& m : kIdentify)
            EXPECT_EQ(State(szDevice, m.szState), PropText(pNif, m.szPath)) << m.szPath;
        EXPECT_EQ(Device(szDevice)["address"].s, PropText(pNif, "IPAddress"));
        // A device number of 80 to FE is kept: the later requests travel under ARC4.
        EXPECT_EQ(State(szDevice, "DeviceNumber"), PropText(pNif, "RNPC.DeviceNumber"));

        caught = Run(pNif, "IOData_RNPC_Unicast", "GetListInfo_Unicast");
        ASSERT_FALSE(caught.bThrown) << caught.strMessage;
        for (const Mapping& m : kListInfo)
            EXPECT_EQ(State(szDevice, m.szState), PropText(pNif, m.szPath)) << m.szPath;
        // SetUp switched SNMP off on the multifunction device. With it reported off, no value of
        // the MIB may appear on the target.
        EXPECT_EQ("0", PropText(pNif, "RNPC.00_0005.SNMPEnable"));
        EXPECT_EQ("<none>", PropText(pNif, "MIB.sysObjectID"));
        // Each identity the device has; "not supported" for the one it lacks.
        const struct
        {
            const char* szSet;
            const char* szState;
            const char* szModel;
            const char* szResult;
        } kIdentities[] = {
            {"printer", "PrinterModelName", "RNPC.02_0000_01.ModelName", "RNPC.02_0000_01.Result"},
            {"scanner", "ScannerModelName", "RNPC.04_0000.ModelName", "RNPC.04_0000.Result"},
        };
        for (const auto& identity : kIdentities)
        {
            if (HasFunctionSet(szDevice, identity.szSet))
            {
                EXPECT_EQ(State(szDevice, identity.szState), PropText(pNif, identity.szModel));
                EXPECT_EQ("0", PropText(pNif, identity.szResult));
            }
            else
            {
                EXPECT_EQ("<none>", PropText(pNif, identity.szModel));
                // 65535 is the result FFFF, "not supported". It is stored for the one function and
                // does not end the list with an exception.
                EXPECT_EQ("65535", PropText(pNif, identity.szResult));
            }
        }

        caught = Run(pNif, "IOData_RNPC_Unicast", "GetDetail_Unicast");
        ASSERT_FALSE(caught.bThrown) << caught.strMessage;
        for (const Mapping& m : kDetail)
            EXPECT_EQ(State(szDevice, m.szState), PropText(pNif, m.szPath)) << m.szPath;

        caught = Run(pNif, "IOData_RNPC_Unicast", "GetLockStatus_Unicast");
        ASSERT_FALSE(caught.bThrown) << caught.strMessage;
        // The expected value follows from whether the description gives the device a password at
        // all.
        EXPECT_EQ(State(szDevice, "Password").empty() ? "0" : "1",
                  PropText(pNif, "RNPC.00_0101.PasswordSet"));
        EXPECT_EQ("0", PropText(pNif, "RNPC.00_0101.LockStatus"));
    }
}

TEST_F(RNDefineDataDevicesTest, TheLockFrameOpensAndClosesEachDevice)
{
    for (const char* szDevice : kDevices)
    {
        SCOPED_TRACE(szDevice);
        CRNTarget* pNif = Nif(szDevice);
        // The target learns here which cipher the device wants its password in, so this has to
        // precede the unlock.
        ASSERT_FALSE(Run(pNif, "CheckUnicast_RNPC_Unicast", "CheckUnicast_Unicast").bThrown);
        // Each device takes the password in its own cipher: plain, Base64 or MD5.
        const std::string strPassword = State(szDevice, "Password");
        // A device without a password has none to refuse, so the refusal is tried just on the
        // others.
        if (!strPassword.empty())
        {
            pNif->SetPassword("wrong");
            SetLock(pNif, 0xF0, 12);
            RNCaught refused = Run(pNif, "IOData_RNPC_Unicast", "Unlock_Unicast");
            // The refusal is the device's own answer, so it arrives as an error result whose
            // message names the request and the code; a time-out would have another class.
            EXPECT_EQ("ERNErrorResultException", refused.strClass);
            EXPECT_NE(std::string::npos, refused.strMessage.find("RNPC(00-0100 I)")) << refused.strMessage;
            EXPECT_NE(std::string::npos, refused.strMessage.find("4096")) << refused.strMessage;
            // The refused attempt must leave the lock closed, otherwise the unlock below would
            // prove nothing.
            EXPECT_EQ("1", Locked(szDevice));
        }
        // For a device without a password this sets an empty one, which also replaces the wrong
        // one of an earlier attempt.
        pNif->SetPassword(strPassword.c_str());
        SetLock(pNif, 0xF0, 12);
        RNCaught caught = Run(pNif, "IOData_RNPC_Unicast", "Unlock_Unicast");
        ASSERT_FALSE(caught.bThrown) << caught.strMessage;
        EXPECT_EQ("0", Locked(szDevice));
        SetLock(pNif, 0x00, 0);
        caught = Run(pNif, "IOData_RNPC_Unicast", "Lock_Unicast");
        ASSERT_FALSE(caught.bThrown) << caught.strMessage;
        EXPECT_EQ("1", Locked(szDevice));
    }
}

TEST_F(RNDefineDataDevicesTest, NoPasswordByteTravelsOutsideTheProtection)
{
    // The datagrams as they reach the device, for each protection and cipher type: the
    // lock control's Password field (payload offset 9, behind MACAddress, LockMode and
    // LockTimeout) never stands there as it would in the clear, and no datagram holds the
    // encoded password. A device without protection is never sent the request at all.
    const size_t nFieldHex = 2 * (14 + 9);
    // The multifunction device is scrambled or unprotected according to the EncryptionType set
    // below; the scanner travels under ARC4 although its type is 0.
    const struct
    {
        const char* szDevice;
        const char* szProtection;
        int nEncryptionType;
    } kKinds[] = {{"mfp", "scramble", 1}, {"scanner", "arc4", 0}, {"mfp", "none", 0}};
    for (const auto& kind : kKinds)
    {
        // 0 sends the password plain, 1 in Base64 and 2 as MD5; 0xFFFF has no encoded form here,
        // so strEncoded stays empty for it.
        for (int nCipherType : {0, 1, 2, 0xFFFF})
        {
            for (const WirePassword& password : kWirePasswords)
            {
                const std::string strPlain = password.szPlain;
                SCOPED_TRACE(std::string(kind.szProtection) + " cipher " + std::to_string(nCipherType) + " password of " +
                             std::to_string(strPlain.size()));
                // Set before the identify list, which tells the target the cipher and encryption
                // type. Locked starts at 1, so that the unlock has something to change.
                s_pSim->Control(std::string(R"({"cmd": "state", "device": ")") + kind.szDevice +
                                R"(", "set": {"Locked": 1, "CipherType": )" + std::to_string(nCipherType) +
                                R"(, "EncryptionType": )" + std::to_string(kind.nEncryptionType) +
                                R"(, "Password": ")" + strPlain + R"("}})");
                // The records are read below without a filter on the round, so those of the round
                // before have to go.
                s_pSim->Clear();
                // A new target in each round, so that no cipher or protection learnt in an earlier
                // one is used again.
                CRNTarget* pNif = Nif(kind.szDevice);
                ASSERT_FALSE(Run(pNif, "CheckUnicast_RNPC_Unicast", "CheckUnicast_Unicast").bThrown);
                pNif->SetPassword(strPlain.c_str());
                SetLock(pNif, 0xF0, 12);
                RNCaught caught = Run(pNif, "IOData_RNPC_Unicast", "Unlock_Unicast");
                if (std::string(kind.szProtection) == "none")
                {
                    // The program itself refuses to send: the exception is not the device's error
                    // result, and the device has no record of the request.
                    EXPECT_EQ("ERNUnexpectedException", caught.strClass);
                    EXPECT_NE(std::string::npos, caught.strMessage.find("RNPC(00-0100 I)")) << caught.strMessage;
                    EXPECT_EQ(0u, s_pSim->Records(kind.szDevice, "00-0100-I").Size());
                    EXPECT_EQ("1", Locked(kind.szDevice));
                    // No password was sent, so there are no datagrams to look through.
                    continue;
                }
                ASSERT_FALSE(caught.bThrown) << caught.strMessage;
                EXPECT_EQ("0", Locked(kind.szDevice));
                SetLock(pNif, 0x00, 0);
                caught = Run(pNif, "IOData_RNPC_Unicast", "Lock_Unicast");
                ASSERT_FALSE(caught.bThrown) << caught.strMessage;
                EXPECT_EQ("1", Locked(kind.szDevice));

                const std::string strEncoded = nCipherType == 0   ? strPlain
                                               : nCipherType == 1 ? std::string(password.szBase64)
                                               : nCipherType == 2 ? std::string(password.szMd5)
                                                                  : std::string();
                // The field as it would look in the clear: the length in two bytes, high byte
                // first, then the text. For "q" that is 00 01 71 plain and 00 04 63 51 3D 3D in
                // Base64.
                const std::string strField = std::string(1, static_cast<char>(strEncoded.size() >> 8)) +
                                             static_cast<char>(strEncoded.size() & 0xFF) + strEncoded;
                const Json records = s_pSim->Records(kind.szDevice);
                size_t nLockControl = 0;
                for (size_t i = 0; i < records.Size(); ++i)
                {
                    const std::string& strHex = records[i]["hex"].s;
                    // The first seven characters leave out the kind of request at the end of the
                    // name, so the unlock and the lock are both taken.
                    if (records[i]["function"].s.compare(0, 7, "00-0100") == 0)
                    {
                        ++nLockControl;
                        EXPECT_EQ(kind.szProtection, records[i]["protection"].s);
                        // The comparison starts at hex digit 46, which is byte 23 of the datagram.
                        // One or two equal bytes in a row may be chance under a cipher; three are
                        // already the whole clear field of the shortest password, 00 01 71.
                        EXPECT_LT(longestPlainRun(strHex.substr(nFieldHex), hexOf(strField)), 3u) << strHex;
                    }
                    // With no encoded text the field would be just two zero bytes, which may stand
                    // anywhere in a datagram.
                    if (strEncoded.empty())
                        continue;
                    EXPECT_FALSE(holdsBytes(strHex, hexOf(strField))) << strHex;
                    // Shorter texts could turn up by chance. This leaves out just the plain "q";
                    // its field of three bytes is still looked for above.
                    if (strEncoded.size() >= 4)
                    {
                        EXPECT_FALSE(holdsBytes(strHex, hexOf(strEncoded))) << strHex;
                    }
                }
                // Shows that the checks in the loop did see both requests and did not pass for
                // want of records.
                EXPECT_EQ(2u, nLockControl) << "the unlock and the lock";
            }
        }
    }
}

TEST_F(RNDefineDataDevicesTest, SetDetailSendsTheChangedSettingsOnly)
{
    CRNTarget* pNif = Nif("mfp");
    ASSERT_FALSE(Run(pNif, "CheckUnicast_RNPC_Unicast", "CheckUnicast_Unicast").bThrown);
    ASSERT_FALSE(Run(pNif, "IOData_RNPC_Unicast", "GetDetail_Unicast").bThrown);
    // Has to stand between GetDetail and the new node name: the values read from the device no
    // longer count as changes, and the one set afterwards does.
    pNif->ResetModify();
    pNif->SetPassword(State("mfp", "Password").c_str());
    SetLock(pNif, 0xF0, 48);
    ASSERT_FALSE(Run(pNif, "IOData_RNPC_Unicast", "Unlock_Unicast").bThrown);

    // Set after the unlock, so that the change is the single difference when SetDetail runs.
    Set(pNif, "RNPC.00_0005.NodeName", "office");
    RNCaught caught = Run(pNif, "IOData_RNPC_Unicast", "SetDetail_Unicast");
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    // Read back from the device, since the target holds "office" whether or not it was sent.
    const Json state = s_pSim->Control(R"({"cmd": "get", "device": "mfp"})")["state"];
    EXPECT_EQ("office", state["NodeName"].s);
    // The node name belongs to 00-0005, which is set once. The DHCP and address settings belong to
    // 00-0006, and as none of them changed, no set request for them may be sent.
    EXPECT_EQ(
        1u,
        s_pSim->Control(R"({"cmd": "record", "device": "mfp", "function": "00-0005-S"})")["records"].Size());
    EXPECT_EQ(
        0u,
        s_pSim->Control(R"({"cmd": "record", "device": "mfp", "function": "00-0006-S"})")["records"].Size());

    SetLock(pNif, 0x01, 48);
    ASSERT_FALSE(Run(pNif, "IOData_RNPC_Unicast", "Lock_Unicast").bThrown);
    EXPECT_EQ("1", Locked("mfp"));
}

TEST_F(RNDefineDataDevicesTest, TheBroadcastListsReachTheNifsDeviceAlone)
{
    // A printer that has no address yet: the identify broadcast finds it among the others.
    CRNTarget* pNif = Nif("printer", false);
    // The request goes to all devices; the target's MAC address picks the printer's answer, whose
    // address is then stored.
    RNCaught caught = Run(pNif, "CheckUnicast_RNPC_Broadcast", "CheckUnicast_Broadcast");
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    EXPECT_EQ("127.0.0.3", PropText(pNif, "IPAddress"));
    EXPECT_EQ("55", PropText(pNif, "RNPCVersion"));

    // Only the printer takes the list request; a "not supported", its own for the scanner
    // identity or another device's for a function that device lacks, reads as another
    // device's answer, which ends that function without a reply.
    // One of the list's functions waits out its time-out, which the printer's answers to the
    // others must come within: 1 s holds on a busy machine.
    s_pSim->Clear();
    // Replaces the long default time-out, which one function waits out in full, and tries fewer
    // times.
    caught = Run(pNif, "IOData_RNPC_Broadcast", "GetListInfo_Broadcast", 1000, 1);
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    EXPECT_EQ("KORVA LP-110", PropText(pNif, "RNPC.02_0000_01.ModelName"));
    EXPECT_EQ(State("printer", "NICVersionF"), PropText(pNif, "NICVersionF"));
    EXPECT_EQ("<none>", PropText(pNif, "RNPC.04_0000.ModelName"));
    for (const char* szOther : {"mfp", "scanner"})
    {
        // The printer's answers can end the list before the other devices have recorded the
        // broadcast, so their records are waited for.
        ASSERT_TRUE(s_pSim->Wait(szOther, 1)) << szOther;
        const Json records = s_pSim->Records(szOther);
        // The loop below would pass on an empty list, which would not show that the broadcast
        // reached the device.
        ASSERT_LT(0u, records.Size()) << szOther;
        for (size_t i = 0; i < records.Size(); ++i)
        {
            // The other devices may ignore the request or say "not supported". An answer with any
            // other result would mean that a device took a request meant for the printer.
            const bool bUnsupported =
                records[i]["action"].s == "answered" && records[i]["result"].s == "FFFF";
            EXPECT_TRUE(records[i]["action"].s == "ignored" || bUnsupported)
                << szOther << " " << records[i]["function"].s << " " << records[i]["action"].s;
        }
    }
}

TEST_F(RNDefineDataDevicesTest, TheProbeFindsEveryDeviceByRNPCAndBySLP)
{
    // The manager's default switches: the subnet probes are off without unicast ranges.
    OnlyFunctions({"Probe.RNPC_for_UDP", "Probe.SLP"}, kProbes);
    // The RNPC probe already goes to loopback through the framework's constants; the SLP socket
    // has to be pointed there on its own, before the probe starts.
    ToResponder("Probe.SLP.Sock");
    CRNTargetList* pList = framework->Api().CreateTargetList();
    ProbeAnswers listener;
    // The answers arrive through the listener while callbacks are dispatched, so the loop below
    // has to keep dispatching.
    CRNModuleInstance* pProbe = framework->Api().Probe(&listener, pList, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, pProbe);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RNTestEventTimeout());
    // Ends as soon as both probes have heard three devices, and at the deadline otherwise; the
    // checks per device then tell which one is missing. The lookups also create an empty entry for
    // a probe without answers.
    while (std::chrono::steady_clock::now() < deadline &&
           (listener.answers["Probe.RNPC_for_UDP"].size() < 3 || listener.answers["Probe.SLP"].size() < 3))
        framework->Api().DispatchCallback(20);
    // The probe is stopped before its target list is emptied and before the listener, a local
    // object, goes out of scope.
    pProbe->Stop();
    pProbe->Release();
    pList->RemoveAll();
    pList->Release();

    for (const char* szDevice : kDevices)
    {
        SCOPED_TRACE(szDevice);
        const std::string strMac = State(szDevice, "MACAddress");
        // Checked before the lookup, which would otherwise insert an empty entry and blame each
        // property in place of the missing device.
        ASSERT_EQ(1u, listener.answers["Probe.RNPC_for_UDP"].count(strMac));
        std::map<std::string, std::string>& rnpc = listener.answers["Probe.RNPC_for_UDP"][strMac];
        EXPECT_EQ(Device(szDevice)["address"].s, rnpc["IPAddress"]);
        EXPECT_EQ(State(szDevice, "RNPCVersion"), rnpc["RNPCVersion"]);
        EXPECT_EQ(State(szDevice, "SupportDevice"), rnpc["SupportDevice"]);
        EXPECT_EQ(State(szDevice, "DeviceNumber"), rnpc["RNPC.DeviceNumber"]);
        // The same MAC address text by SLP, so that the manager keeps one NIF for both.
        ASSERT_EQ(1u, listener.answers["Probe.SLP"].count(strMac));
        std::map<std::string, std::string>& slp = listener.answers["Probe.SLP"][strMac];
        EXPECT_EQ(Device(szDevice)["address"].s, slp["IPAddress"]);
        EXPECT_EQ(State(szDevice, "RNPCVersion"), slp["SLP.RNPCVersion"]);
        // By SLP the password state is the text "true" or "false", where the RNPC lock status
        // gives "1" or "0".
        EXPECT_EQ(State(szDevice, "Password").empty() ? "false" : "true", slp["SLP.PasswordSet"]);
        EXPECT_NE("<none>", slp["SLP.ModelName"]);
    }
    EXPECT_EQ((std::set<std::string>{"Probe.RNPC_for_UDP", "Probe.SLP"}),
              (std::set<std::string>{listener.answers.begin()->first, listener.answers.rbegin()->first}));
}

TEST_F(RNDefineDataDevicesTest, TheRebootPollingSeesTheDeviceBackOnEachRoad)
{
    CRNTarget* pNif = Nif("mfp");
    // One road at a time, so that an answer on another road cannot make the polling succeed.
    OnlyFunctions({"RebootPolling.RNPC_for_UDP_Unicast"}, kReboots);
    RNCaught caught = RNCatchOf(
        [&]
        {
            pNif->ExecFunction("RebootPolling", "RebootPolling", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
        });
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    // The polling's success is backed by the device's record of the query it was sent.
    EXPECT_FALSE(
        s_pSim->Control(R"({"cmd": "record", "device": "mfp", "function": "00-0000-Q"})")["records"].Size() ==
        0);

    // By broadcast, the other devices' answers do not count for this NIF.
    OnlyFunctions({"RebootPolling.RNPC_for_UDP"}, kReboots);
    // The multifunction device is silent while the printer and scanner still answer the broadcast;
    // if their answers counted for this target, the polling would succeed.
    s_pSim->Control(R"({"cmd": "knobs", "device": "mfp", "set": {"silent": true}})");
    // Keeps the expected failure short, at 700 ms. The value stays for the rest of the test, so
    // the later pollings, the one by SLP included, run under it as well.
    framework->Api().SetConst("maxTimeout", "700", nullptr, "RebootPolling");
    caught = RNCatchOf(
        [&]
        {
            pNif->ExecFunction("RebootPolling", "RebootPolling", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
        });
    EXPECT_EQ("ERNTimeoutException", caught.strClass);
    // Shows that the broadcast did go out and reach another device, so the time-out is not that of
    // a request nobody saw.
    EXPECT_LT(0u, s_pSim->Records("printer").Size());
    s_pSim->Control(R"({"cmd": "knobs", "device": "mfp", "remove": ["silent"]})");
    // The same target under the same limit succeeds once the device speaks again, so its silence
    // was the reason for the time-out.
    caught = RNCatchOf(
        [&]
        {
            pNif->ExecFunction("RebootPolling", "RebootPolling", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
        });
    EXPECT_FALSE(caught.bThrown) << caught.strMessage;

    // By SLP the request names the NIF's MAC address, and only that device answers.
    OnlyFunctions({"RebootPolling.SLP"}, kReboots);
    // The polling has an SLP socket of its own, so pointing the probe's socket at the responder
    // would not serve here.
    ToResponder("RebootPolling.SLP.Sock");
    caught = RNCatchOf(
        [&]
        {
            pNif->ExecFunction("RebootPolling", "RebootPolling", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
        });
    ASSERT_FALSE(caught.bThrown) << caught.strMessage;
    const std::string strRecords = s_pResponder->Records();
    EXPECT_NE(std::string::npos, strRecords.find("x-4718-p-nd:mac|0026AB010203")) << strRecords;
    // The responder's records were cleared in SetUp, so these counts belong to this polling. Zero
    // answers from the printer and at least one from the multifunction device show that the MAC
    // address in the request chose the device.
    EXPECT_EQ(0, rnslptest::Count(s_pResponder->Records("printer"), "\"answered\""));
    EXPECT_LT(0, rnslptest::Count(s_pResponder->Records("mfp"), "\"answered\""));
}
