// CRNPC against the RNPC device simulator on loopback: byte-exact requests, decoding, retries, skips, error results, protection, broadcasts and the time-out.
// ctest-timeout: 120
#include "RNPC.h"

#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNPCTestSupport.h"
#include "RNProgressListener.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTestTrace.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace rnpctest;

namespace
{
const char* const kMfp = "127.0.0.2";
const char* const kSecure = "127.0.0.3";
const char* const kArc4 = "127.0.0.4";
const char* const kOther = "127.0.0.5";

class CProgress : public IRNProgressListener
{
public:
    void OnProgress(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo* pInfo) override
    {
        events.push_back(std::string(pInfo->GetEventCode().GetBuffer()) + " " +
                         std::to_string(pInfo->GetProgressValue()));
    }
    std::vector<std::string> events;
};

class RNPCTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_pSim = new RNPCSim(ReadFixture("sim-devices.json")); }
    static void TearDownTestSuite()
    {
        delete s_pSim;
        s_pSim = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_pSim->IsReady()) << s_pSim->Error();
        try
        {
            for (const char* szDevice : {"mfp", "secure", "arc4", "other"})
                s_pSim->Control(std::string("{\"cmd\": \"reset\", \"device\": \"") + szDevice + "\"}");
            s_pSim->Clear();
        }
        catch (const std::exception& e)
        {
            FAIL() << e.what();
        }
        ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    }

    // A target for the device at that MAC address, with further key properties.
    CRNTarget* Target(const char* szMac, int nDeviceNumber = -1, bool bScramble = false)
    {
        CRNTarget* pTarget = framework.NewTarget();
        Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString(szMac));
        if (nDeviceNumber >= 0)
            Prop(pTarget, "RNPC.DeviceNumber")->SetByte(static_cast<uint8_t>(nDeviceNumber));
        if (bScramble)
        {
            Prop(pTarget, "RNPC.EncryptionMode")->SetByte(1);
            Prop(pTarget, "RNPC.EncryptionType")->SetByte(1);
        }
        return pTarget;
    }

    void Params(CRNModuleParamCollection& params, const char* szAddress, int nTimeout, int nRetry)
    {
        params.GetParam("toAddress", true)->SetText(szAddress, RN_ENCODING_UTF8);
        params.GetParam("toPort", true)->SetLong(s_pSim->Port());
        params.GetParam("timeout", true)->SetLong(nTimeout);
        params.GetParam("retry", true)->SetLong(nRetry);
    }

    // Runs the function's packet list against the address; what it threw. The time-out is as
    // long as a busy machine makes the simulator's answers take, unless a silence is shown.
    RNCaught Run(CRNTarget* pTarget, const char* szFunction, const char* szList, const char* szAddress,
                 int nTimeout = RNTestEventTimeout(), int nRetry = 1,
                 IRNProgressListener* pProgress = nullptr)
    {
        CRNModuleParamCollection params;
        Params(params, szAddress, nTimeout, nRetry);
        return RNCatchOf([&] {
            pTarget->ExecFunction(szFunction, szList, nullptr, pProgress, nullptr, &params, nullptr, nullptr);
        });
    }

    Json Records(const char* szDevice) { return s_pSim->Records(szDevice); }

    void Knobs(const char* szDevice, const char* szFunction, const std::string& strSet)
    {
        Json answer = s_pSim->Control(std::string("{\"cmd\": \"knobs\", \"device\": \"") + szDevice + "\"" +
                                      (szFunction != nullptr ? std::string(", \"function\": \"") + szFunction + "\"" : "") +
                                      ", \"set\": " + strSet + "}");
        EXPECT_TRUE(answer["ok"].b) << strSet;
    }

    Json State(const char* szDevice)
    {
        return s_pSim->Control(std::string("{\"cmd\": \"get\", \"device\": \"") + szDevice + "\"}")["state"];
    }

    static RNPCSim* s_pSim;
    RNPCFramework framework{ReadFixture("rnpc-e2e.xml")};
};

RNPCSim* RNPCTest::s_pSim = nullptr;
} // namespace

TEST_F(RNPCTest, RequestIsByteExactAndTheReplyDecoded)
{
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    RNCaught c = Run(pTarget, "RNPC", "GetModelName", kMfp);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    Json records = Records("mfp");
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("4B4F525641" "51" "04" "00" "0000" "0000" "0006" "0026AB010203", records[0]["hex"].s);
    EXPECT_EQ("unicast", records[0]["cast"].s);
    EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));
    EXPECT_EQ("0026AB010203", PropText(pTarget, "RNPC.04_0000.MACAddress"));
    EXPECT_EQ("0", PropText(pTarget, "RNPC.04_0000.Result"));

    // Three functions, nested lists among them.
    c = Run(pTarget, "RNPC", "GetInfo", kMfp);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ(4u, Records("mfp").Size());
    EXPECT_EQ("2", PropText(pTarget, "RNPC.Versions"));
    EXPECT_EQ("Engine", PropText(pTarget, "RNPC.Versions.1.Desc"));
    EXPECT_EQ("2.10", PropText(pTarget, "RNPC.Versions.1.Number"));
    EXPECT_EQ("0", PropText(pTarget, "RNPC.LockMode")); // locked
    EXPECT_EQ("1", PropText(pTarget, "RNPC.PasswordSet"));
}

TEST_F(RNPCTest, SendPostsProgressAndReadsNothing)
{
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    // A function listener keeps the instance, so that its progress records are still
    // queued when the call returns.
    struct CListener : public IRNFunctionListener
    {
    } listener;
    CProgress progress;
    CRNModuleParamCollection params;
    Params(params, kMfp, 2000, 1);
    CRNModuleInstance* pInstance = nullptr;
    RNCaught c = RNCatchOf([&] {
        pInstance = pTarget->ExecFunction("RNPCSend", "GetInfo", &listener, &progress, nullptr, &params, nullptr, nullptr);
    });
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    for (int i = 0; i < 10; ++i)
        framework.Api().DispatchCallback(0);
    pInstance->Release();
    EXPECT_EQ((std::vector<std::string>{"EVENT_START_PACKETLIST 3", "EVENT_DONE_ONE_PACKET 1", "EVENT_DONE_ONE_PACKET 2",
                                        "EVENT_DONE_ONE_PACKET 3", "EVENT_END_PACKETLIST 3"}),
              progress.events);
    EXPECT_TRUE(s_pSim->Wait("mfp", 3));
    EXPECT_EQ("<none>", PropText(pTarget, "RNPC.04_0000.ModelName"));
}

TEST_F(RNPCTest, RecvWaitsForTheReplyToTheLastSend)
{
    struct CListener : public IRNFunctionListener
    {
    } listener;
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    CRNModuleParamCollection params;
    Params(params, kMfp, RNTestEventTimeout(), 1);
    CRNModuleInstance* pInstance = nullptr;
    // Recv before anything was sent has nothing to wait for.
    RNCaught c = RNCatchOf([&] {
        pInstance = pTarget->ExecFunction("RNPCSend", "GetModelName", &listener, nullptr, nullptr, &params, nullptr, nullptr);
    });
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    ASSERT_NE(nullptr, pInstance);
    pInstance->GetParams()->SetMethodName("Recv");
    c = RNCatchOf([&] { pInstance->Run(); });
    EXPECT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));
    EXPECT_EQ(1u, Records("mfp").Size());
    pInstance->Release();

    // A fresh instance: Recv first times out at once.
    params.GetParam("packetListName", true)->SetText("GetModelName", RN_ENCODING_UTF8);
    pInstance = framework.Controller()->CreateModuleInstance(pTarget, "RNPCSend", &params);
    ASSERT_NE(nullptr, pInstance);
    pInstance->GetParams()->SetMethodName("Recv");
    EXPECT_EQ("ERNTimeoutException", RNCatchOf([&] { pInstance->Run(); }).strClass);
    // After a Send to a device that keeps silent, Recv waits "retry" times and sends nothing.
    pInstance->GetParams()->GetParam("packetListName", true)->SetText("Quiet", RN_ENCODING_UTF8);
    pInstance->GetParams()->SetMethodName("Send");
    ASSERT_FALSE(RNCatchOf([&] { pInstance->Run(); }).bThrown);
    pInstance->GetParams()->SetMethodName("Recv");
    pInstance->GetParams()->GetParam("timeout", true)->SetLong(150);
    pInstance->GetParams()->GetParam("retry", true)->SetLong(2);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("ERNTimeoutException", RNCatchOf([&] { pInstance->Run(); }).strClass);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(280));
    EXPECT_EQ(2u, Records("mfp").Size());
    pInstance->Release();
}

TEST_F(RNPCTest, RecvAfterASendWhoseLastFunctionWasSkippedWaitsForTheRequestSent)
{
    struct CListener : public IRNFunctionListener
    {
    } listener;
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    // The node name is unchanged, so the list's second function sends nothing.
    Prop(pTarget, "RNPC.NodeName")->SetString(CRNString("lobby"));
    pTarget->ResetModify();
    CRNModuleParamCollection params;
    Params(params, kMfp, RNTestEventTimeout(), 1);
    CRNModuleInstance* pInstance = nullptr;
    RNCaught c = RNCatchOf([&] {
        pInstance = pTarget->ExecFunction("RNPCSend", "ModelThenUnchangedName", &listener, nullptr, nullptr, &params,
                                          nullptr, nullptr);
    });
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    ASSERT_NE(nullptr, pInstance);
    EXPECT_TRUE(s_pSim->Wait("mfp", 1));
    pInstance->GetParams()->SetMethodName("Recv");
    c = RNCatchOf([&] { pInstance->Run(); });
    EXPECT_FALSE(c.bThrown) << c.strClass << " " << c.strMessage;
    EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));
    EXPECT_EQ(1u, Records("mfp").Size());
    pInstance->Release();
}

TEST_F(RNPCTest, RetriesSendTheRequestAgain)
{
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    Knobs("mfp", "GetModelName", "{\"silentFirst\": 2}");
    // Each try waits out a silence, and the last one an answer: 1 s holds on a busy machine.
    RNCaught c = Run(pTarget, "RNPC", "GetModelName", kMfp, 1000, 3);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    Json records = Records("mfp");
    ASSERT_EQ(3u, records.Size());
    EXPECT_EQ(records[0]["hex"].s, records[2]["hex"].s);
    EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));

    // A device that never answers: every attempt, then the time-out ends the list.
    s_pSim->Clear();
    c = Run(pTarget, "RNPC", "Quiet", kMfp, 150, 2);
    EXPECT_EQ("ERNTimeoutException", c.strClass);
    EXPECT_EQ(2u, Records("mfp").Size());
    // With onTimeout false the list goes on; retry 0 or less means one attempt.
    s_pSim->Clear();
    c = Run(pTarget, "RNPC", "QuietThenModel", kMfp, 150, -2);
    EXPECT_FALSE(c.bThrown) << c.strMessage;
    records = Records("mfp");
    ASSERT_EQ(2u, records.Size());
    EXPECT_EQ("04-0000-Q", records[1]["function"].s);
}

TEST_F(RNPCTest, SkippedFunctionsSendNothing)
{
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    // No format, a version the device does not reach, a false or missing condition, a
    // setting without layout: only the header-only query goes out.
    RNCaught c = Run(pTarget, "RNPC", "Skips", kMfp);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    Json records = Records("mfp");
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("4B4F52564151000000000000" "0000", records[0]["hex"].s);
    EXPECT_EQ("127.0.0.2", PropText(pTarget, "RNPC.Found.IPAddress"));

    // A setting whose values are unchanged is skipped with a log record, unless forced.
    Prop(pTarget, "RNPC.NodeName")->SetString(CRNString("lobby"));
    pTarget->ResetModify();
    s_pSim->Clear();
    {
        RNTestTrace trace;
        ASSERT_FALSE(Run(pTarget, "RNPC", "SetNodeName", kMfp).bThrown);
        bool bLogged = false;
        for (const RNTestRecord& r : RNTestTrace::Records())
            bLogged |= r.nKind == RN_LOG_TYPE_MESSAGE && r.strText == "CRNPC::requestOneFunction() : Skip send packet.(000005)";
        EXPECT_TRUE(bLogged);
    }
    ASSERT_FALSE(Run(pTarget, "RNPC", "SetNodeNameForced", kMfp).bThrown);
    EXPECT_EQ(1u, Records("mfp").Size()); // the forced one alone
    Prop(pTarget, "RNPC.NodeName")->SetString(CRNString("hall"));
    ASSERT_FALSE(Run(pTarget, "RNPC", "SetNodeName", kMfp).bThrown);
    EXPECT_EQ(2u, Records("mfp").Size());
    EXPECT_EQ("hall", State("mfp")["NodeName"].s);
}

TEST_F(RNPCTest, ErrorResults)
{
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    // An error result ends the list whatever onTimeout says.
    RNCaught c = Run(pTarget, "RNPC", "Failing", kMfp);
    EXPECT_EQ("ERNErrorResultException: ProtocolName=RNPC(04-0050 Q): Result code=61441", c.strMessage);
    EXPECT_EQ(1u, Records("mfp").Size());
    // With onError false the request ends quietly, its result code kept, and the list goes on.
    s_pSim->Clear();
    c = Run(pTarget, "RNPC", "FailingQuiet", kMfp);
    EXPECT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ("61441", PropText(pTarget, "RNPC.04_0050.Result"));
    EXPECT_EQ(2u, Records("mfp").Size());
    EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));
}

TEST_F(RNPCTest, CallsThatRunNoList)
{
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    EXPECT_FALSE(Run(pTarget, "RNPC", "NoSuchList", kMfp).bThrown);
    RNCaught c = Run(pTarget, "RNPCLowerCase", "GetModelName", kMfp);
    EXPECT_EQ("ERNUnsupportedException", c.strClass);
    // Without a socket sub-instance nothing is sent, and nothing fails.
    Prop(pTarget, "RNPC.04_0000.Result")->SetUShort(7);
    EXPECT_FALSE(Run(pTarget, "RNPCAlone", "GetModelName", kMfp).bThrown);
    EXPECT_EQ("<empty>", PropText(pTarget, "RNPC.04_0000.Result"));
    ASSERT_FALSE(Run(pTarget, "RNPC", "GetModelName", kMfp).bThrown);
    EXPECT_EQ(1u, s_pSim->Records().Size()); // the last call's alone
}

TEST_F(RNPCTest, ScrambledRoundTripWithAddressCheck)
{
    // The request's MACAddress field is what the scrambled reply must carry: the check
    // takes it from the plain request, not from the bytes that went out.
    CRNTarget* pTarget = Target("00:26:AB:00:12:34", -1, true);
    RNCaught c = Run(pTarget, "RNPC", "GetModelName", kSecure);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    Json records = Records("secure");
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("scramble", records[0]["protection"].s);
    EXPECT_EQ("0026AB001234", records[0]["fields"]["MACAddress"].s);
    const std::string strWire = records[0]["hex"].s;
    EXPECT_EQ("4B4F525641510400000000000006", strWire.substr(0, 28)) << "the header stays plain";
    EXPECT_EQ(12u, strWire.size() - 28);
    EXPECT_NE("0026AB001234", strWire.substr(28)) << "the payload travels scrambled";
    EXPECT_EQ("KORVA LP-20", PropText(pTarget, "RNPC.04_0000.ModelName"));
}

TEST_F(RNPCTest, Arc4RoundTrip)
{
    // Device number 0x85: ARC4. The 6-byte request has nothing to cover and goes plain;
    // the 38-byte reply has its first 24 bytes covered.
    CRNTarget* pTarget = Target("00:26:AB:0C:0D:0E", 0x85);
    RNTestTrace trace;
    RNCaught c = Run(pTarget, "RNPC", "GetModelName", kArc4);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    Json records = Records("arc4");
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("arc4", records[0]["protection"].s);
    EXPECT_EQ("4B4F525641510485000000000006" "0026AB0C0D0E", records[0]["hex"].s);
    const std::string strReply = records[0]["reply"].s;
    ASSERT_EQ(2u * (14 + 38), strReply.size());
    EXPECT_EQ("4B4F525641710485000000000026", strReply.substr(0, 28));
    EXPECT_NE("0026AB0C0D0E", strReply.substr(28, 12)) << "the covered bytes travel ciphered";
    EXPECT_EQ(std::string(28, '0'), strReply.substr(2 * (14 + 24))) << "the last 14 travel plain";
    EXPECT_EQ("KORVA SC-7", PropText(pTarget, "RNPC.04_0000.ModelName"));
    for (const RNTestRecord& r : RNTestTrace::Records())
    {
        EXPECT_EQ(std::string::npos, r.strText.find("73920461858207314692057381649028"));
        EXPECT_EQ(std::string::npos, r.strSecondText.find("73920461858207314692057381649028"));
    }
}

TEST_F(RNPCTest, PasswordsTravelOnlyProtected)
{
    // Scrambled, with the device's MD5 cipher type: the device unlocks.
    CRNTarget* pSecure = Target("00:26:AB:00:12:34", -1, true);
    Prop(pSecure, "RNPC.CipherType")->SetUShort(2);
    Prop(pSecure, "RNPC.LockRequest.Mode")->SetByte(0xF0);
    pSecure->SetPassword("s3cret");
    RNTestTrace trace;
    RNCaught c = Run(pSecure, "RNPC", "Unlock", kSecure);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ("0", PropText(pSecure, "RNPC.00_0100.Result"));
    EXPECT_EQ(0, State("secure")["Locked"].Int());

    // ARC4 covers the password of a payload longer than 14 bytes (Base64 here).
    CRNTarget* pArc4 = Target("00:26:AB:0C:0D:0E", 0x85);
    Prop(pArc4, "RNPC.CipherType")->SetUShort(1);
    Prop(pArc4, "RNPC.LockRequest.Mode")->SetByte(0xF0);
    pArc4->SetPassword("scan");
    c = Run(pArc4, "RNPC", "Unlock", kArc4);
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ(0, State("arc4")["Locked"].Int());
    for (const RNTestRecord& r : RNTestTrace::Records())
        for (const char* szSecret : {"s3cret", "scan", "c2Nhbg=="})
            EXPECT_EQ(std::string::npos, (r.strText + r.strSecondText + r.strData).find(szSecret));

    // A device without protection never gets the password.
    CRNTarget* pPlain = Target("00:26:AB:01:02:03");
    Prop(pPlain, "RNPC.LockRequest.Mode")->SetByte(0xF0);
    pPlain->SetPassword("admin1");
    c = Run(pPlain, "RNPC", "Unlock", kMfp, 300);
    EXPECT_EQ("ERNUnexpectedException", c.strClass);
    EXPECT_NE(std::string::npos, c.strMessage.find("RNPC(00-0100 S)")) << c.strMessage;
    ASSERT_FALSE(Run(pPlain, "RNPC", "GetModelName", kMfp).bThrown);
    Json records = Records("mfp");
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("04-0000-Q", records[0]["function"].s);
    EXPECT_EQ(1, State("mfp")["Locked"].Int());
}

TEST_F(RNPCTest, APasswordOutsideItsProtectionIsNotSent)
{
    // Define data that ends the payload with the Password field: ARC4 leaves the last 14
    // payload bytes plain, so a short password would travel wholly in the clear and a long
    // one in part. The word scramble covers every byte, so there the request goes out.
    std::string strNode = ReadFixture("rnpc-e2e.xml");
    const std::string strTail = "\n      <Field name=\"Reserved\" type=\"ByteArray\" size=\"14\"/>";
    const size_t nTail = strNode.find(strTail);
    ASSERT_NE(std::string::npos, nTail);
    RNPCFramework passwordLast(strNode.erase(nTail, strTail.size()));
    ASSERT_FALSE(passwordLast.InitError().bThrown) << passwordLast.InitError().strMessage;
    auto lockTarget = [&](const char* szMac, int nDeviceNumber, bool bScramble, int nCipherType, const char* szPassword) {
        CRNTarget* pTarget = passwordLast.NewTarget();
        Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString(szMac));
        Prop(pTarget, "RNPC.DeviceNumber")->SetByte(static_cast<uint8_t>(nDeviceNumber));
        Prop(pTarget, "RNPC.EncryptionMode")->SetByte(bScramble ? 1 : 0);
        Prop(pTarget, "RNPC.EncryptionType")->SetByte(bScramble ? 1 : 0);
        Prop(pTarget, "RNPC.CipherType")->SetUShort(static_cast<unsigned short>(nCipherType));
        Prop(pTarget, "RNPC.LockRequest.Mode")->SetByte(0xF0);
        pTarget->SetPassword(szPassword);
        return pTarget;
    };
    for (const char* szPassword : {"scan", "a-password-of-forty-characters-012345678"})
    {
        SCOPED_TRACE(szPassword);
        RNCaught c = Run(lockTarget("00:26:AB:0C:0D:0E", 0x85, false, 1, szPassword), "RNPC", "Unlock", kArc4, 300);
        EXPECT_EQ("ERNUnexpectedException", c.strClass);
        EXPECT_NE(std::string::npos, c.strMessage.find("RNPC(00-0100 S): a request whose password lies outside"))
            << c.strMessage;
        EXPECT_EQ(0u, Records("arc4").Size());
        EXPECT_EQ(1, State("arc4")["Locked"].Int());
    }
    // (The device, which expects the shipped layout, answers it as malformed.)
    Run(lockTarget("00:26:AB:00:12:34", 0, true, 2, "s3cret"), "RNPC", "Unlock", kSecure, 500);
    Json records = Records("secure");
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("scramble", records[0]["protection"].s);
}

TEST_F(RNPCTest, BroadcastTakesTheTargetsDeviceOnly)
{
    // Another device answers first with its own address; the reply that carries the
    // target's address is the one decoded.
    Knobs("mfp", nullptr, "{\"ignoreForeignMAC\": false}");
    Knobs("other", "GetModelName", "{\"delayMs\": 100}");
    CRNTarget* pTarget = Target("00:26:AB:0A:0B:0C");
    RNCaught c = Run(pTarget, "RNPCBroadcast", "GetModelName", "127.255.255.255");
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ("KORVA OTHER", PropText(pTarget, "RNPC.04_0000.ModelName"));
    EXPECT_EQ("broadcast", Records("mfp")[0]["cast"].s);
    EXPECT_EQ("answered", Records("mfp")[0]["action"].s);
}

TEST_F(RNPCTest, ASenderOtherThanTheAddressedDeviceChangesNothing)
{
    // The reply comes from another port of the device's address, with a device number
    // that would switch the target to ARC4: it is not the device's, and nothing changes.
    Knobs("mfp", "Probe", "{\"foreign\": true, \"replyDeviceNumber\": \"FE\"}");
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    RNCaught c = Run(pTarget, "RNPC", "ProbeSave", kMfp, 300);
    EXPECT_EQ("ERNTimeoutException", c.strClass);
    EXPECT_EQ("<none>", PropText(pTarget, "RNPC.DeviceNumber"));
    EXPECT_EQ("<none>", PropText(pTarget, "RNPC.Found.MACAddress"));
    // The device's own reply after the foreign one is taken.
    Knobs("mfp", "Probe", "{\"foreign\": {\"alsoReal\": true}, \"replyDeviceNumber\": \"05\"}");
    c = Run(pTarget, "RNPC", "ProbeSave", kMfp);
    EXPECT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ("5", PropText(pTarget, "RNPC.DeviceNumber"));
}

TEST_F(RNPCTest, ForeignDatagramsDoNotStretchTheTimeout)
{
    // Four devices answer a broadcast with error results, spread over the wait; none is
    // the reply, so the wait ends on time and the result property stays empty. A wait that
    // each datagram restarted would end a time-out after the last, beyond a busy machine's
    // lateness.
    const int nTimeout = 2 * RNTestLateness();
    const auto delay = [&](int nQuarters)
    { return "{\"delayMs\": " + std::to_string(nTimeout / 4 * nQuarters) + "}"; };
    Knobs("mfp", "Failing", delay(1));
    Knobs("secure", "Failing", delay(2));
    Knobs("arc4", "Failing", delay(3));
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    const auto start = std::chrono::steady_clock::now();
    RNCaught c = Run(pTarget, "RNPCBroadcast", "Failing", "127.255.255.255", nTimeout);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ("ERNTimeoutException", c.strClass);
    EXPECT_GE(elapsed, std::chrono::milliseconds(nTimeout - 10));
    EXPECT_LT(elapsed, std::chrono::milliseconds(nTimeout + RNTestLateness())) << "each datagram restarted the wait";
    EXPECT_TRUE(s_pSim->Wait("arc4", 1));
    EXPECT_EQ("answered", Records("arc4")[0]["action"].s);
    EXPECT_EQ("<empty>", PropText(pTarget, "RNPC.04_0050.Result"));
}

TEST_F(RNPCTest, EmptyDestinationLeavesTheSocketsOwn)
{
    RNPCFramework own(ReadFixture("rnpc-e2e.xml"),
                      "<Module name=\"RNMDSock\"><Const name=\"toAddress\" value=\"127.0.0.2\"/></Module>");
    ASSERT_FALSE(own.InitError().bThrown) << own.InitError().strMessage;
    CRNTarget* pTarget = own.NewTarget();
    Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString("00:26:AB:01:02:03"));
    RNCaught c = Run(pTarget, "RNPC", "GetModelName", "");
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));
}
