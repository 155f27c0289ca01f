// CRNMDRNPC: loading the "RNPC" define node through the framework, the version map, key properties and the load-time refusals.
#include "RNMDRNPC.h"

#include "RNModuleParamCollection.h"
#include "RNPC.h"
#include "RNPCPacketFormat.h"
#include "RNPCPacketList.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

using namespace rnpctest;

// Loads small define nodes through a test framework and checks what the module keeps of them:
// packet lists, packet formats, the version map and the key property paths. The framework loads
// the node while it is constructed and keeps a load error in InitError, so a test builds the node
// text, constructs the framework and then asks the module or the caught error. The key property
// test goes one step further and follows a path into a target's property tree. Refused nodes are
// compared by the exact message, which names the tag and the attribute.
TEST(RNMDRNPCTest, CompareOptionalIndex)
{
    // Two real indexes compare by plain subtraction, 3 - 5 = -2. Exactly -1 means no index and
    // sorts after a real one, so {5, -1} gives -1 and {-1, 5} gives 1. Other negatives are
    // ordinary numbers: {-2, 5} gives -7.
    const int cases[][3] = {{3, 5, -2}, {5, -1, -1}, {-1, 5, 1}, {-1, -1, 0}, {-2, 5, -7}, {7, 7, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[2], CompareOptionalIndex(c[0], c[1])) << c[0] << " " << c[1];
}

TEST(RNMDRNPCTest, DefaultVersionMapWithoutADocument)
{
    // The document has no RNPC node, yet the module exists and answers from its built-in map.
    RNPCFramework framework("<Other/>");
    CRNMDRNPC* pModule = framework.Module();
    ASSERT_NE(nullptr, pModule);
    // Digits '1' and '8' stand for themselves, while '0' and '9' have no entry and give -1. The
    // letters are not a straight count: 'L' and 'M' share 7 before 'N' gives 8. Case matters, as
    // 'A' is mapped and 'a' is not.
    const std::pair<char, int> cases[] = {{'\0', 0}, {'A', 0}, {'E', 0}, {'1', 1}, {'8', 8}, {'F', 1}, {'L', 7},
                                          {'M', 7},  {'N', 8}, {'0', -1}, {'9', -1}, {'O', -1}, {'a', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, pModule->GetVersionNumberOfChar(static_cast<unsigned char>(c.first))) << c.first;
    EXPECT_EQ(0, pModule->GetVersionNumber(""));
    EXPECT_EQ(4, pModule->GetVersionNumber("4"));
    // Two characters give the version of the last one, 4 and not 3. An empty text gives 0, as the
    // zero character does.
    EXPECT_EQ(4, pModule->GetVersionNumber("34"));
    EXPECT_EQ(-1, pModule->GetVersionNumber("xyz"));
    EXPECT_EQ(0, pModule->GetPacketCount("Probe"));
}

TEST(RNMDRNPCTest, LoadsListsFormatsVersionsAndKeyProperties)
{
    // The order inside the node matters. The PacketFormat with version B stands before the
    // VersionMap entry that changes B, and of the two DeviceNumber entries the later one wins. The
    // map entries also cover a character given as hex (0x50 is 'P'), a text of two characters that
    // counts by its first, one with no usable character and one without a number. The last two
    // must not stop the load.
    RNPCFramework framework("<RNPC>"
                            "<PacketList name=\"Probe\"><Function deviceType=\"00\" function=\"0000\" packetType=\"Q\"/>"
                            "<Function deviceType=\"04\" function=\"0000\" packetType=\"Q\"/></PacketList>"
                            "<PacketList name=\"probe\"/>"
                            "<PacketFormat deviceType=\"00\" function=\"0000\" version=\"B\"/>"
                            "<VersionMap char=\"B\" varsionNumber=\"5\"/>"
                            "<VersionMap hex=\"0x50\" varsionNumber=\"9\"/>"
                            "<VersionMap char=\"QR\" varsionNumber=\"3\"/>"
                            "<VersionMap char=\"\" hex=\"zz\" varsionNumber=\"3\"/>"
                            "<VersionMap char=\"S\"/>"
                            "<KeyProperty name=\"DeviceNumber\" propertyPath=\"First\"/>"
                            "<KeyProperty name=\"DeviceNumber\" propertyPath=\"RNPC.DeviceNumber\"/>"
                            "<KeyProperty name=\"MACAddress\" propertyPath=\"\"/>"
                            "</RNPC>");
    ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    CRNMDRNPC* pModule = framework.Module();
    EXPECT_EQ(2, pModule->GetPacketCount("Probe"));
    // List names are case sensitive, so the empty list "probe" neither replaces "Probe" nor
    // clashes with it.
    EXPECT_EQ(0, pModule->GetPacketCount("probe"));
    EXPECT_EQ(0, pModule->GetPacketCount("Nothing"));
    EXPECT_EQ(5, pModule->GetVersionNumberOfChar('B'));
    EXPECT_EQ(9, pModule->GetVersionNumberOfChar('P'));
    EXPECT_EQ(3, pModule->GetVersionNumberOfChar('Q'));
    EXPECT_EQ(-1, pModule->GetVersionNumberOfChar('R'));
    EXPECT_EQ(-1, pModule->GetVersionNumberOfChar('S'));
    // A format reads its version through the map as it stood when the format was read.
    CRNPCPacketFormat* pFormat = pModule->FindPacketFormat(CRNString("000000"));
    // The key is the device type followed by the function code, "00" and "0000", without a packet
    // type.
    ASSERT_NE(nullptr, pFormat);
    // The built-in map gives B the version 0. The entry that makes it 5 came later and does not
    // reach back into this format.
    EXPECT_EQ(0, pFormat->GetVersion());
    ASSERT_NE(nullptr, pModule->FindKeyProperty("DeviceNumber"));
    EXPECT_STREQ("RNPC.DeviceNumber", pModule->FindKeyProperty("DeviceNumber")->GetBuffer());
    EXPECT_EQ(nullptr, pModule->FindKeyProperty("MACAddress"));

    // A key property that the node maps reaches the target; one it does not map is absent.
    RNPCInstance rnpc(framework);
    CRNTarget* pTarget = framework.NewTarget();
    // With false the lookup does not create the property, so this has to run before the next call,
    // which does.
    EXPECT_EQ(nullptr, rnpc->findTargetProperty(pTarget, "DeviceNumber", false));
    CRNProperty* pNumber = rnpc->findTargetProperty(pTarget, "DeviceNumber", true);
    ASSERT_NE(nullptr, pNumber);
    // The same pointer shows that the property was created in the target's own tree, at the mapped
    // path.
    EXPECT_EQ(pNumber, pTarget->GetProperties()->FindByPath("RNPC.DeviceNumber", false));
    // Asking for creation does not help here: the empty propertyPath left MACAddress unmapped, so
    // there is no place to create it.
    EXPECT_EQ(nullptr, rnpc->findTargetProperty(pTarget, "MACAddress", true));
    EXPECT_EQ(nullptr, rnpc->findTargetProperty(nullptr, "DeviceNumber", true));

    // Termination drops the lists and formats and keeps the version map.
    CRNModuleParamCollection params;
    pModule->onTerminate(&params);
    EXPECT_EQ(0, pModule->GetPacketCount("Probe"));
    EXPECT_EQ(nullptr, pModule->FindPacketFormat(CRNString("000000")));
    EXPECT_EQ(5, pModule->GetVersionNumberOfChar('B'));
}

TEST(RNMDRNPCTest, LoadErrorsEndTheNode)
{
    // Each row holds the node's content, the attribute to be blamed and the tag as the message
    // prints it. For two equal PacketFormats the second is reported, under function, although
    // deviceType matches as well. A repeated list is reported by its name and not by the empty
    // Function inside it. Device type "4" is refused where "04" loads.
    const char* const cases[][3] = {
        {"<PacketList/>", "name", "<PacketList/>"},
        {"<PacketList name=\"\"/>", "name", "<PacketList name=\"\"/>"},
        {"<PacketList name=\"Probe\"/><PacketList name=\"Probe\"><Function/></PacketList>", "name",
         "<PacketList name=\"Probe\"/>"},
        {"<PacketFormat deviceType=\"04\" function=\"0000\"/><PacketFormat deviceType=\"04\" function=\"0000\" "
         "version=\"F\"/>",
         "function", "<PacketFormat deviceType=\"04\" function=\"0000\" version=\"F\"/>"},
        {"<PacketFormat deviceType=\"\" function=\"0000\"/>", "deviceType", "<PacketFormat deviceType=\"\" function=\"0000\"/>"},
        {"<PacketList name=\"L\"><Function deviceType=\"4\" function=\"0000\" packetType=\"Q\"/></PacketList>",
         "deviceType", "<Function deviceType=\"4\" function=\"0000\" packetType=\"Q\"/>"},
    };
    for (const auto& c : cases)
    {
        RNPCFramework framework(std::string("<RNPC>") + c[0] + "</RNPC>");
        const RNCaught& caught = framework.InitError();
        EXPECT_EQ("ERNDefineFormatException", caught.strClass) << c[0];
        EXPECT_EQ("RNMDRNPC", caught.strModule) << c[0];
        EXPECT_EQ(std::string("ERNDefineFormatException: Tag name=") + c[2] + ": Attribute name=" + c[1],
                  caught.strMessage);
    }
}

TEST(RNMDRNPCTest, PasswordsAreNotSentPlainFirst)
{
    // A Function that would send its password in the clear before the protected copy is
    // refused when the node loads, whatever list it is in.
    const std::string strFormat = "<PacketFormat deviceType=\"00\" function=\"0100\"><SendDataFormat>"
                                  "<Field name=\"Mode\" type=\"Byte\"/><Field name=\"Keys\" type=\"Byte\">"
                                  "<Field name=\"Password\" type=\"Password\"/></Field></SendDataFormat></PacketFormat>";
    const std::string strFunction =
        "<Function deviceType=\"00\" function=\"0100\" packetType=\"S\" sendUnencryption=\"true\"/>";
    // The password sits inside the nested field Keys, the Function is in the second list and its
    // format follows both lists. The refusal therefore needs a search through nested fields, and
    // it cannot be decided from the Function alone while the list is being read.
    RNPCFramework refused("<RNPC><PacketList name=\"Unlock\"/><PacketList name=\"Unlock_Broadcast\">" + strFunction +
                          "</PacketList>" + strFormat + "</RNPC>");
    EXPECT_EQ("ERNDefineFormatException: Tag name=" + strFunction + ": Attribute name=sendUnencryption",
              refused.InitError().strMessage);

    // Without the plain copy, or without a password, it loads.
    RNPCFramework protectedOnly("<RNPC><PacketList name=\"Unlock\">"
                                "<Function deviceType=\"00\" function=\"0100\" packetType=\"S\"/></PacketList>" +
                                strFormat + "</RNPC>");
    EXPECT_FALSE(protectedOnly.InitError().bThrown) << protectedOnly.InitError().strMessage;
    // This Function carries sendUnencryption too, but its format holds just a Byte, so there is no
    // password to refuse it for.
    RNPCFramework noPassword("<RNPC><PacketList name=\"Set\">"
                             "<Function deviceType=\"04\" function=\"0100\" packetType=\"S\" sendUnencryption=\"1\"/>"
                             "</PacketList><PacketFormat deviceType=\"04\" function=\"0100\"><SendDataFormat>"
                             "<Field name=\"Mode\" type=\"Byte\"/></SendDataFormat></PacketFormat></RNPC>");
    EXPECT_FALSE(noPassword.InitError().bThrown) << noPassword.InitError().strMessage;
}
