// CRNPC::checkReply over hand-built replies: the header tests, the result-code ranges with the Function's flags, unicast and broadcast, the MAC check.
#include "RNPC.h"

#include "RNMDRNPC.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNPCFunction.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCPacketFormat.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

using namespace rnpctest;

namespace
{
// Runs CRNPC::checkReply on replies written as hex and compares its verdict: 0 accepted, 1 not a
// reply to this request, 2 not taken as this device's answer, 3 a failure result reported quietly,
// or an exception text. The fixture loads the two formats below, Mode passes the unicast setting
// and the target's properties to the instance, and Check builds a matching request and judges one
// reply against it. Mode has to run before Check, and again after a target property that the
// instance reads has changed. Accepted replies are also decoded into the target, which the tests
// use as a second witness.
const char* const kNode = "<PacketFormat deviceType=\"04\" function=\"0010\">"
                          "<SendDataFormat><Field name=\"MAC\" type=\"MACAddress\" propertyPath=\"RNPC.Want\"/>"
                          "</SendDataFormat>"
                          "<RecvDataFormat><Field name=\"MAC\" type=\"MACAddress\" propertyPath=\"Reply.MAC\"/>"
                          "<Field name=\"Value\" type=\"UShort\" propertyPath=\"Reply.Value\"/></RecvDataFormat>"
                          "</PacketFormat>"
                          "<PacketFormat deviceType=\"04\" function=\"0020\">"
                          "<RecvDataFormat><Field name=\"MAC\" type=\"MACAddress\" propertyPath=\"Reply.MAC\"/>"
                          "</RecvDataFormat></PacketFormat>";
const char* const kOwnMac = "0026AB010203";
const char* const kOtherMac = "0026AB0A0B0C";

class RNPCCheckReplyTest : public ::testing::Test
{
protected:
    RNPCCheckReplyTest() : framework("<RNPC>" + std::string(kKeyProperties) + kNode + "</RNPC>"), rnpc(framework)
    {
        pTarget = framework.NewTarget();
    }

    // Reads the settings as a call does, unicast or not.
    void Mode(bool bUnicast)
    {
        // The constant has to be set before readDefineParams, which picks it up through the
        // controller in params.
        framework.Controller()->SetConst("unicast", bUnicast ? "true" : "false", "RNMDRNPC", nullptr);
        CRNModuleParamCollection params;
        params.SetController(framework.Controller());
        params.SetTarget(pTarget);
        rnpc->readDefineParams(nullptr, &params);
        rnpc->readTargetProperties(&params);
    }

    // "0" to "3", or the exception's message.
    std::string Check(const std::string& strFlags, const std::string& strReplyHex, const char* szFunction = "0010")
    {
        XmlText xml(std::string("<Function deviceType=\"04\" function=\"") + szFunction + "\" packetType=\"Q\" " +
                    strFlags + "/>");
        CRNPCFunction function;
        function.Analyzes(nullptr, xml.Root());
        // The result is used without a null test, so szFunction has to name a format in kNode,
        // "0010" or "0020".
        CRNPCPacketFormat* pFormat = framework.Module()->FindPacketFormat(function.GetKey());
        // Function 0020 has no SendDataFormat, so this is null for it. The request then stays a
        // bare header, and checkReply gets the null as well.
        CRNPCPacketDataFormat* pSend = pFormat->findSendDataFormat(framework.Module(), 0, 'Q');
        CRNPCPacket request;
        request.MakeHeader(rnpc.Get(), &function);
        if (pSend != nullptr)
            pSend->MakePayload(rnpc.Get(), &function, &request, pTarget);
        // Comes after MakePayload, because the length is known once the payload is written.
        request.SetDataLength();
        CRNPCPacket reply;
        SetPacket(reply, strReplyHex);
        int nResult = -1;
        // checkReply may throw, so the call is wrapped and a raised exception becomes the text to
        // compare. nResult starts at -1, which is none of the four verdicts.
        RNCaught c = RNCatchOf([&] { nResult = rnpc->checkReply(pTarget, &reply, &request, &function, pFormat, pSend); });
        return c.bThrown ? c.strMessage : std::to_string(nResult);
    }

    static std::string Reply(const char* szResult, const char* szMac, const char* szType = "71",
                             const char* szFunction = "0010")
    {
        // Five magic bytes, then packet type, device type, device number 00, function code, result
        // code and payload length 0008: 5 + 1 + 1 + 1 + 2 + 2 + 2 = 14 bytes. The payload is six
        // address bytes and the value 0102, which decodes as 258. In the hex text the device type
        // starts at position 12 and the device number at 14, which the tests rely on when they
        // replace them.
        return std::string("4B4F525641") + szType + "04" + "00" + szFunction + szResult + "0008" + szMac + "0102";
    }

    // The order of the members matters: rnpc is constructed from framework, so framework has to be
    // declared first, and it is destroyed last.
    RNPCFramework framework;
    RNPCInstance rnpc;
    CRNTarget* pTarget = nullptr;
};

// Switches off all three kinds of exception at once, so a failing result comes back as 3.
const char* const kQuiet = "onError=\"false\" onUnsupported=\"false\" onErrorWithData=\"false\"";
const char* const kWithData = "errorWithDataOK=\"true\"";
// The text contains function 0010 and type Q, so it fits checks that leave szFunction at its
// default.
std::string raised(int nResult)
{
    return "ERNErrorResultException: ProtocolName=RNPC(04-0010 Q): Result code=" + std::to_string(nResult);
}
} // namespace

TEST_F(RNPCCheckReplyTest, HeaderTestsRejectWhatIsNoReply)
{
    // The request's MACAddress field is filled from this property, so it sets the address that a
    // reply has to carry.
    Prop(pTarget, "RNPC.Want")->SetString(CRNString(kOwnMac));
    Mode(true);
    // Each row spoils one thing in a reply that would otherwise be accepted. The reply type is the
    // request's letter in lower case, 'Q' (51) answered by 'q' (71), so 51 itself and 72 are both
    // refused.
    const std::string cases[] = {
        Reply("0000", kOwnMac).substr(0, 20),          // shorter than the header
        "" ,                                           // an empty read
        "4B4F525642" + Reply("0000", kOwnMac).substr(10), // magic
        Reply("0000", kOwnMac, "00"),                  // packet type 0
        Reply("0000", kOwnMac, "51"),                  // the request's own type
        Reply("0000", kOwnMac, "72"),                  // another type
        Reply("0000", kOwnMac).replace(12, 2, "05"),   // device type
        Reply("0000", kOwnMac, "71", "0011"),          // function code
    };
    for (const std::string& strReply : cases)
        EXPECT_EQ("1", Check("", strReply)) << strReply;
    // One look after the loop is enough, since nothing clears the target in between: a value
    // decoded from any row would still be there.
    EXPECT_EQ("<none>", PropText(pTarget, "Reply.Value"));
}

TEST_F(RNPCCheckReplyTest, ResultRangesFlagsAndCastType)
{
    Prop(pTarget, "RNPC.Want")->SetString(CRNString(kOwnMac));
    // The rows probe the edges of the ranges. 0000 to 0FFF and E000 to EFFF are good results, 1000
    // to DFFF are errors that errorWithDataOK can turn into accepted replies, and F000 upwards are
    // failures. In unicast a failure such as FEFF is raised even with a foreign address, while in
    // broadcast F000 and FFFF give 2 without an exception.
    const struct
    {
        bool bUnicast;
        const char* szFlags;
        const char* szResult;
        const char* szMac;
        std::string strExpected;
    } cases[] = {
        {true, "", "0000", kOwnMac, "0"},
        {true, "", "0FFF", kOwnMac, "0"},
        {true, "", "E000", kOwnMac, "0"},
        {true, "", "EFFF", kOwnMac, "0"},
        {true, "", "0000", kOtherMac, "2"},
        {true, "", "F001", kOwnMac, raised(0xF001)},
        {true, kQuiet, "F001", kOwnMac, "3"},
        {true, "", "FEFF", kOtherMac, raised(0xFEFF)}, // judged before the MAC check
        {true, "", "FF00", kOwnMac, raised(0xFF00)},
        {true, kQuiet, "FFFF", kOwnMac, "3"},
        {true, "", "1000", kOwnMac, raised(0x1000)},
        {true, kQuiet, "DFFF", kOwnMac, "3"},
        {true, kWithData, "1234", kOwnMac, "0"},
        {true, kWithData, "1234", kOtherMac, "2"},
        {false, "", "F000", kOwnMac, "2"},
        {false, "", "FFFF", kOwnMac, "2"},
        {false, "", "0000", kOwnMac, "0"},
        {false, "", "0000", kOtherMac, "2"},
        {false, "", "2000", kOtherMac, "2"}, // other devices first, then the result
        {false, "", "2000", kOwnMac, raised(0x2000)},
        {false, kQuiet, "2000", kOwnMac, "3"},
        {false, kWithData, "2000", kOwnMac, "0"},
    };
    for (const auto& c : cases)
    {
        // Removes what an earlier accepted row decoded; otherwise its 258 would still be found
        // after a row that is rejected.
        pTarget->GetProperties()->FindByPath("Reply", true)->RemoveAllChildren();
        Mode(c.bUnicast);
        EXPECT_EQ(c.strExpected, Check(c.szFlags, Reply(c.szResult, c.szMac)))
            << (c.bUnicast ? "unicast " : "broadcast ") << c.szFlags << " " << c.szResult << " " << c.szMac;
        // Only an accepted reply reaches the target.
        EXPECT_EQ(c.strExpected == "0" ? "258" : "<none>", PropText(pTarget, "Reply.Value")) << c.szResult;
    }
}

TEST_F(RNPCCheckReplyTest, ExpectedAddressWithoutARequestField)
{
    // No MACAddress field in the request: the target's address is expected, and without
    // one any device's reply is taken.
    Mode(true);
    // The target has no address yet, so nothing is compared and the foreign device's reply passes.
    // The two payload bytes behind the address are not part of format 0020 and do no harm.
    EXPECT_EQ("0", Check("", Reply("0000", kOtherMac, "71", "0020"), "0020"));
    Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString("00:26:AB:01:02:03"));
    // Runs again so that readTargetProperties sees the address just set. Its text form with colons
    // has to match the six raw bytes of the reply.
    Mode(true);
    EXPECT_EQ("2", Check("", Reply("0000", kOtherMac, "71", "0020"), "0020"));
    EXPECT_EQ("0", Check("", Reply("0000", kOwnMac, "71", "0020"), "0020"));
    // A reply too short for its MACAddress field is not the device's.
    EXPECT_EQ("2", Check("", Reply("0000", kOwnMac, "71", "0020").substr(0, 36), "0020"));
    // A binary value of six bytes is an address too.
    Prop(pTarget, "RNPC.MACAddress")->SetBinaryData(FromHex(kOtherMac).data(), 6);
    Mode(true);
    EXPECT_EQ("0", Check("", Reply("0000", kOtherMac, "71", "0020"), "0020"));
}

TEST_F(RNPCCheckReplyTest, SavesTheDeviceNumberOfAnAcceptedReply)
{
    Prop(pTarget, "RNPC.Want")->SetString(CRNString(kOwnMac));
    Mode(true);
    std::string strReply = Reply("0000", kOtherMac);
    // Position 14 is byte 7 of the header, the device number, which Reply writes as 00.
    strReply.replace(14, 2, "85");
    // The rejected reply goes first, while the property is still absent, so the next line can show
    // that its number was not saved.
    EXPECT_EQ("2", Check("saveDeviceNumber=\"true\"", strReply));
    EXPECT_EQ("<none>", PropText(pTarget, "RNPC.DeviceNumber"));
    strReply = Reply("0000", kOwnMac);
    strReply.replace(14, 2, "85");
    EXPECT_EQ("0", Check("saveDeviceNumber=\"true\"", strReply));
    // Looks without creating, so a number that was not saved shows up as null.
    CRNProperty* pNumber = pTarget->GetProperties()->FindByPath("RNPC.DeviceNumber", false);
    ASSERT_NE(nullptr, pNumber);
    EXPECT_EQ(RN_VARIANT_BYTE, pNumber->GetType());
    EXPECT_EQ(0x85, pNumber->AsByte());
    // The number selects ARC4 for the next call.
    Mode(true);
    CRNPCPacket packet;
    // The device number byte in this packet is 00, so the expected 2 has to come from the saved 85
    // that Mode has just read from the target.
    SetPacket(packet, "4B4F525641510400001000000001" "00");
    EXPECT_EQ(2, packet.GetProtection(rnpc.Get(), nullptr));
}
