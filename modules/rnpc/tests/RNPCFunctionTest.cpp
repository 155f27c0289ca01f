// CRNPCFunction and CRNPCPacketList: reading <Function> and <PacketList> elements.
#include "RNPCFunction.h"

#include "RNPCPacketList.h"
#include "RNPCTestSupport.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

using namespace rnpctest;

// Each test here parses a short XML text, hands its root to Analyzes and checks the getters or the
// exception that comes out. This one sets every flag to the opposite of its default, so a flag
// that was never read would show up as a failure.
TEST(RNPCFunctionTest, ReadsHeaderValuesFlagsAndMapping)
{
    XmlText xml("<Function deviceType=\"0A\" function=\"01F0\" packetType=\"Query\" deviceNumber=\"85\""
                " onTimeout=\"false\" onError=\"0\" onErrorWithData=\"FALSE\" errorWithDataOK=\"true\""
                " onUnsupported=\"false\" forceSetup=\"1\" saveDeviceNumber=\"true\" sendUnencryption=\"true\""
                " condition=\"Always\">"
                "<FieldName name=\"ModelName\" propertyPath=\"Info.Model\"/><FieldName name=\"\" propertyPath=\"X\"/>"
                "<FieldName name=\"ModelName\" propertyPath=\"Info.Name\"/><Other name=\"Y\"/></Function>");
    CRNPCFunction function;
    // The first argument, a controller elsewhere in these tests, may be null: header values, flags
    // and mapping are all read without it.
    function.Analyzes(nullptr, xml.Root());
    // The key joins the two attributes as text, device type first: "0A" and "01F0" give "0A01F0".
    EXPECT_STREQ("0A01F0", function.GetKey().GetBuffer());
    // Only the first letter of packetType counts, so "Query" and "Q" mean the same.
    EXPECT_EQ('Q', function.GetPacketType());
    EXPECT_EQ(0x0A, function.GetDeviceType());
    EXPECT_EQ("01F0", ToHex(function.GetFunctionCode(), 2));
    // The device number stays text here; a request header later carries it as the byte 0x85.
    EXPECT_STREQ("85", function.GetDeviceNumber().GetBuffer());
    // "false", "0" and "FALSE" all have to read as false, so the three checks from here cover
    // different spellings.
    EXPECT_FALSE(function.IsOnTimeout());
    EXPECT_FALSE(function.IsOnError());
    EXPECT_FALSE(function.IsOnErrorWithData());
    EXPECT_TRUE(function.IsErrorWithDataOK());
    EXPECT_FALSE(function.IsOnUnsupported());
    EXPECT_TRUE(function.IsForceSetup());
    EXPECT_TRUE(function.IsSaveDeviceNumber());
    EXPECT_TRUE(function.IsSendUnencryption());
    EXPECT_STREQ("Always", function.GetCondition().GetBuffer());
    // A later entry of the same name replaces the earlier one; nameless ones are ignored.
    EXPECT_TRUE(function.HasFieldName("ModelName"));
    // Once the mapping has an entry, a name it doesn't list is refused, and looking it up gives an
    // empty string rather than an error.
    EXPECT_FALSE(function.HasFieldName("Other"));
    EXPECT_STREQ("Info.Name", function.GetFieldName("ModelName").GetBuffer());
    EXPECT_STREQ("", function.GetFieldName("Other").GetBuffer());

    // These three attributes are the required ones; everything else falls back to a default.
    XmlText plain("<Function deviceType=\"04\" function=\"0000\" packetType=\"S\"/>");
    CRNPCFunction defaults;
    defaults.Analyzes(nullptr, plain.Root());
    // The four "on" flags default to true and the other four to false, so leaving an attribute out
    // isn't the same as writing "false" for all of them.
    EXPECT_TRUE(defaults.IsOnTimeout() && defaults.IsOnError() && defaults.IsOnErrorWithData() &&
                defaults.IsOnUnsupported());
    EXPECT_FALSE(defaults.IsErrorWithDataOK() || defaults.IsForceSetup() || defaults.IsSaveDeviceNumber() ||
                 defaults.IsSendUnencryption());
    EXPECT_TRUE(defaults.HasFieldName("Anything")); // an empty mapping names every field
}

TEST(RNPCFunctionTest, RefusesMalformedHeaderValues)
{
    // Each row pairs an element with the attribute its error must name. deviceType needs exactly
    // two hex digits and function exactly four; "00x0" and "012 " catch number parsing that would
    // tolerate a prefix or trailing space.
    const char* const cases[][2] = {
        {"<Function function=\"0000\" packetType=\"Q\"/>", "deviceType"},
        {"<Function deviceType=\"4\" function=\"0000\" packetType=\"Q\"/>", "deviceType"},
        {"<Function deviceType=\"004\" function=\"0000\" packetType=\"Q\"/>", "deviceType"},
        {"<Function deviceType=\"0G\" function=\"0000\" packetType=\"Q\"/>", "deviceType"},
        {"<Function deviceType=\"04\" packetType=\"Q\"/>", "function"},
        {"<Function deviceType=\"04\" function=\"000\" packetType=\"Q\"/>", "function"},
        {"<Function deviceType=\"04\" function=\"00000\" packetType=\"Q\"/>", "function"},
        {"<Function deviceType=\"04\" function=\"00x0\" packetType=\"Q\"/>", "function"},
        {"<Function deviceType=\"04\" function=\"000G\" packetType=\"Q\"/>", "function"},
        {"<Function deviceType=\"04\" function=\"012 \" packetType=\"Q\"/>", "function"},
        {"<Function deviceType=\"04\" function=\"0000\"/>", "packetType"},
    };
    for (const auto& c : cases)
    {
        XmlText xml(c[0]);
        CRNPCFunction function;
        RNCaught caught = RNCatchOf([&] { function.Analyzes(nullptr, xml.Root()); });
        EXPECT_EQ("ERNDefineFormatException", caught.strClass) << c[0];
        // The message quotes the whole element, so a row must be spelled just as the message
        // prints it.
        EXPECT_EQ(std::string("ERNDefineFormatException: Tag name=") + c[0] + ": Attribute name=" + c[1],
                  caught.strMessage);
        EXPECT_EQ("RNPCFunction", caught.strFile);
    }
}

TEST(RNPCFunctionTest, PacketListKeepsTheFunctionsInOrder)
{
    // The third Function lacks its function attribute and makes the reading fail, while Other is
    // skipped without an error.
    XmlText xml("<PacketList name=\"L\"><Function deviceType=\"04\" function=\"0000\" packetType=\"Q\"/>"
                "<Other/><Function deviceType=\"04\" function=\"0010\" packetType=\"Q\"/>"
                "<Function deviceType=\"04\" packetType=\"Q\"/></PacketList>");
    CRNPCPacketList list;
    list.SetName("L");
    // The Function that fails stays in the list; its error ends the reading.
    EXPECT_EQ("ERNDefineFormatException", RNCatchOf([&] { list.Analyzes(nullptr, xml.Root()); }).strClass);
    EXPECT_STREQ("L", list.GetName().GetBuffer());
    // Two good Functions plus the failed one make 3; Other adds nothing.
    EXPECT_EQ(3, list.GetCount());
    // Only the first two entries are compared, as the third never got a complete header.
    CRNPCPacketList::Iterator it = list.Begin();
    EXPECT_STREQ("040000", (*it)->GetKey().GetBuffer());
    ++it;
    EXPECT_STREQ("040010", (*it)->GetKey().GetBuffer());
}
