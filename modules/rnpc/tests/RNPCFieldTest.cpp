// CRNPCField: the wire form of every type code in both directions, nested repetitions, passwords, defaults and load errors.
#include "RNPCField.h"

#include "RNMDRNPC.h"
#include "RNPC.h"
#include "RNPCFieldList.h"
#include "RNPCFunction.h"
#include "RNPCPacket.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

using namespace rnpctest;

namespace
{
// Builds payloads from target properties and decodes payloads back into them, one field layout at
// a time. Layout turns field XML into a data format, Build runs it over the target and returns the
// payload as hex, and Expand decodes hex into the target and returns how far the offset moved. Set
// and Get translate between properties and short tagged texts, so most tests are tables of such
// texts. Both directions start behind this header of 14 zero bytes. All rows of a test share one
// target, so a test clears it where old values could mislead.
const char* const kHeader = "0000000000000000000000000000";

class RNPCFieldTest : public ::testing::Test
{
protected:
    RNPCFieldTest() : framework("<RNPC>" + std::string(kKeyProperties) + "</RNPC>"), rnpc(framework)
    {
        pTarget = framework.NewTarget();
    }

    // Used for both directions, although the element is a SendDataFormat. The XML document ends
    // with this call while the returned format lives on, so the format must not depend on it
    // afterwards.
    std::unique_ptr<CRNPCPacketDataFormat> Layout(const std::string& strFields)
    {
        XmlText xml("<SendDataFormat>" + strFields + "</SendDataFormat>");
        std::unique_ptr<CRNPCPacketDataFormat> pFormat(new CRNPCPacketDataFormat());
        pFormat->Analyzes(framework.Controller(), framework.Module(), xml.Root());
        return pFormat;
    }

    // The payload that the fields build from the target, as hex.
    std::string Build(const std::string& strFields, CRNPCFunction* pFunction = nullptr, bool* pbModified = nullptr)
    {
        auto pFormat = Layout(strFields);
        CRNPCPacket packet;
        SetPacket(packet, kHeader);
        const bool bModified = pFormat->MakePayload(rnpc.Get(), pFunction, &packet, pTarget);
        if (pbModified != nullptr)
            *pbModified = bModified;
        // Cuts off the header, 14 bytes at two hex digits each.
        return PacketHex(packet).substr(28);
    }

    // Decodes the payload into the target; answers the payload offset the fields end at.
    int Expand(const std::string& strFields, const std::string& strPayload, CRNPCFunction* pFunction = nullptr)
    {
        auto pFormat = Layout(strFields);
        CRNPCPacket packet;
        SetPacket(packet, kHeader + strPayload);
        // The offset is passed by reference and moved on by the fields, so it has to start at 14,
        // the first payload byte. What is left after subtracting 14 again is the number of payload
        // bytes consumed.
        RN_LONG lOffset = 14;
        pFormat->ExpandPacket(rnpc.Get(), pFunction, &packet, pTarget, nullptr, lOffset);
        return lOffset - 14;
    }

    // "n:" number, "s:" text, "b:" bytes as hex, "a:" address, "-" nothing.
    void Set(const char* szPath, const std::string& strValue)
    {
        // The property exists after this line even for "-", which leaves it without a value; that
        // differs from a field that has no property path.
        CRNProperty* p = Prop(pTarget, szPath);
        // The length test protects "-": substr(2) on a text of one character would throw.
        const std::string strText = strValue.size() > 2 ? strValue.substr(2) : "";
        // Numbers are stored as ULong whatever the field's type is, so a build also shows the
        // narrowing: 238 leaves a Byte field as EE.
        if (strValue.compare(0, 2, "n:") == 0)
            p->SetULong(static_cast<RN_ULONG>(std::stoul(strText)));
        else if (strValue.compare(0, 2, "s:") == 0)
            p->SetString(CRNString(strText.c_str()));
        else if (strValue.compare(0, 2, "b:") == 0)
        {
            Bytes bytes = FromHex(strText);
            p->SetBinaryData(bytes.data(), static_cast<RN_LONG>(bytes.size()));
        }
    }

    std::string Get(const char* szPath)
    {
        // Looks without creating, so asking for a value does not change the tree. A missing and an
        // empty property both read as "-".
        CRNProperty* p = pTarget->GetProperties()->FindByPath(szPath, false);
        if (p == nullptr || p->IsEmpty())
            return "-";
        // The prefix comes from the variant's type, so a comparison fails when the value is right
        // but stored as another type.
        switch (p->GetType())
        {
            case RN_VARIANT_BYTE:
                return "byte:" + std::to_string(p->AsULong());
            case RN_VARIANT_USHORT:
                return "ushort:" + std::to_string(p->AsULong());
            case RN_VARIANT_ULONG:
                return "ulong:" + std::to_string(p->AsULong());
            case RN_VARIANT_STRING:
                return std::string("s:") + p->AsString().GetBuffer();
            case RN_VARIANT_BINARY:
                return "b:" + ToHex(p->GetBinary(), p->GetSize());
            case RN_VARIANT_SOCKET_ADDRESS:
                return std::string("a:") + p->AsString().GetBuffer();
            default:
                return "type " + std::to_string(p->GetType());
        }
    }

    std::unique_ptr<CRNPCFunction> Function(const std::string& strXml)
    {
        XmlText xml(strXml);
        std::unique_ptr<CRNPCFunction> pFunction(new CRNPCFunction());
        pFunction->Analyzes(framework.Controller(), xml.Root());
        return pFunction;
    }

    // framework has to stay in front of rnpc, which is constructed from it.
    RNPCFramework framework;
    RNPCInstance rnpc;
    CRNTarget* pTarget = nullptr;
};

struct WireCase
{
    const char* szField; // attributes of the field F (property F)
    const char* szValue;
    const char* szWire;
};

// After each field a Byte marker (EE) shows where the running offset went on.
const char* const kMarker = "<Field name=\"M\" type=\"Byte\" propertyPath=\"M\"/>";
} // namespace

TEST_F(RNPCFieldTest, BuildsEachTypeCode)
{
    // The number 4660 is 1234 in hex, and LEUShort writes the low byte first. Types with a size
    // are padded with zeros or cut to it. The length of a VarString counts the text alone, 3 for
    // "abc", while that of a LengthString includes its own two bytes, 3 + 2 = 5, so an empty one
    // is 0002. Type names ignore case. Unknown fills its size with zeros, a name that is no type
    // writes nothing, and offset 4 leaves four zero bytes in front.
    const WireCase cases[] = {
        {"type=\"Byte\"", "n:7", "07"},
        {"type=\"UShort\"", "n:4660", "1234"},
        {"type=\"LEUShort\"", "n:4660", "3412"},
        {"type=\"ULong\"", "n:16909060", "01020304"},
        {"type=\"ULong\"", "-", "00000000"},
        {"type=\"ByteArray\" size=\"8\"", "b:414243", "4142430000000000"},
        {"type=\"ByteArray\" size=\"2\"", "b:414243", "4142"},
        {"type=\"NullByteArray\"", "b:0102", "010200"},
        {"type=\"VarByteArray\"", "b:0102", "00020102"},
        {"type=\"String\" size=\"8\"", "s:AB", "4142000000000000"},
        {"type=\"String\" size=\"2\"", "s:abc", "6162"},
        {"type=\"NullString\"", "s:abc", "61626300"},
        {"type=\"VarString\"", "s:abc", "0003616263"},
        {"type=\"VarString\"", "-", "0000"},
        {"type=\"LengthString\"", "s:abc", "0005616263"},
        {"type=\"LengthString\"", "-", "0002"},
        {"type=\"IPV4Address\"", "s:192.168.1.20", "C0A80114"},
        {"type=\"IPV4Address\"", "-", "00000000"},
        {"type=\"MACAddress\"", "s:00-26-ab-01-02-03", "0026AB010203"},
        {"type=\"MACAddress\"", "-", "000000000000"},
        {"type=\"CipherKey\"", "b:0102", "00020102"},
        {"type=\"Unknown\" size=\"3\"", "n:7", "000000"},
        {"type=\"nonsense\"", "n:7", ""},
        {"type=\"ushort\"", "n:1", "0001"},
        {"type=\"Byte\" offset=\"4\"", "n:7", "0000000007"},
        {"type=\"Byte\" offset=\"0\"", "n:7", "07"},
    };
    for (const WireCase& c : cases)
    {
        // Starts each row with an empty tree, so a row with "-" cannot pick up the value of the
        // row before.
        pTarget->GetProperties()->RemoveAllChildren();
        Set("F", c.szValue);
        // 238 is EE, the marker. If a field moved the offset by a wrong amount, the marker would
        // land elsewhere and the comparison would fail.
        Set("M", "n:238");
        EXPECT_EQ(std::string(c.szWire) + "EE",
                  Build(std::string("<Field name=\"F\" propertyPath=\"F\" ") + c.szField + "/>" + kMarker))
            << c.szField << " " << c.szValue;
    }
    // A field without a property path writes its empty form and still advances.
    Set("M", "n:238");
    EXPECT_EQ("0000EE", Build(std::string("<Field name=\"F\" type=\"UShort\"/>") + kMarker));
}

TEST_F(RNPCFieldTest, DecodesEachTypeCode)
{
    // The last column is the number of bytes stepped over, which can differ from the bytes
    // present: the unterminated NullString has three but counts four, as if its zero were there. A
    // LengthString of 0001 is treated as empty and still consumes its two length bytes. String
    // stops at the first zero while ByteArray keeps zeros. Password, WEPKeyInfo and Unknown are
    // stepped over by their size and store nothing.
    const struct
    {
        const char* szField;
        const char* szWire;
        const char* szValue;
        int nConsumed;
    } cases[] = {
        {"type=\"Byte\"", "07", "byte:7", 1},
        {"type=\"UShort\"", "1234", "ushort:4660", 2},
        {"type=\"LEUShort\"", "3412", "ushort:4660", 2},
        {"type=\"ULong\"", "01020304", "ulong:16909060", 4},
        {"type=\"ByteArray\" size=\"4\"", "41424300", "b:41424300", 4},
        {"type=\"NullByteArray\"", "010200", "b:0102", 3},
        {"type=\"VarByteArray\"", "00020102", "b:0102", 4},
        {"type=\"CipherKey\"", "00020102", "b:0102", 4},
        {"type=\"String\" size=\"8\"", "4142000000000000", "s:AB", 8},
        {"type=\"NullString\"", "61626300", "s:abc", 4},
        {"type=\"NullString\"", "616263", "s:abc", 4}, // no terminator: the rest of the packet
        {"type=\"VarString\"", "0003616263", "s:abc", 5},
        {"type=\"LengthString\"", "0005616263", "s:abc", 5},
        {"type=\"LengthString\"", "0002", "s:", 2},
        {"type=\"LengthString\"", "0001", "s:", 2}, // shorter than its own length field
        {"type=\"IPV4Address\"", "C0A80114", "a:192.168.1.20", 4},
        {"type=\"MACAddress\"", "0026ab010203", "s:0026AB010203", 6},
        {"type=\"Password\" size=\"3\"", "000000", "-", 3},
        {"type=\"WEPKeyInfo\" size=\"2\"", "0000", "-", 2},
        {"type=\"Unknown\" size=\"3\"", "000000", "-", 3},
    };
    for (const auto& c : cases)
    {
        pTarget->GetProperties()->RemoveAllChildren();
        EXPECT_EQ(c.nConsumed, Expand(std::string("<Field name=\"F\" propertyPath=\"F\" ") + c.szField + "/>", c.szWire))
            << c.szField << " " << c.szWire;
        EXPECT_EQ(c.szValue, Get("F")) << c.szField << " " << c.szWire;
    }
}

TEST_F(RNPCFieldTest, ReplyEndingEarlyGivesDefaultsOrTheRangeError)
{
    // Beyond the reply's end a field takes its default (not for MAC addresses) and the
    // offset stays where it was.
    EXPECT_EQ(1, Expand("<Field name=\"A\" type=\"Byte\" propertyPath=\"A\"/>"
                        "<Field name=\"U\" type=\"UShort\" propertyPath=\"U\" defaultValue=\"5\"/>"
                        "<Field name=\"B\" type=\"ByteArray\" size=\"2\" propertyPath=\"B\" defaultValue=\"0A0B\"/>"
                        "<Field name=\"I\" type=\"IPV4Address\" propertyPath=\"I\" defaultValue=\"10.0.0.1\"/>"
                        "<Field name=\"S\" type=\"NullString\" propertyPath=\"S\" defaultValue=\"none\"/>"
                        "<Field name=\"M\" type=\"MACAddress\" propertyPath=\"M\" defaultValue=\"001122334455\"/>",
                        "09"));
    EXPECT_EQ("byte:9", Get("A"));
    EXPECT_EQ("ushort:5", Get("U"));
    EXPECT_EQ("b:0A0B", Get("B"));
    EXPECT_EQ("a:10.0.0.1", Get("I"));
    // A NullString takes its default when no byte at all is left. With some bytes but no
    // terminator it takes those bytes instead.
    EXPECT_EQ("s:none", Get("S"));
    // The address field is the exception: its defaultValue is set, yet the property stays empty.
    EXPECT_EQ("-", Get("M"));

    // A field cut short raises the reply's range error; what came before stays written.
    const char* const truncated[][2] = {
        {"<Field name=\"U\" type=\"UShort\" propertyPath=\"U\"/>", "0701"},
        {"<Field name=\"U\" type=\"VarString\" propertyPath=\"U\"/>", "07000561"},
        {"<Field name=\"U\" type=\"String\" size=\"4\" propertyPath=\"U\"/>", "07414243"},
        {"<Field name=\"U\" type=\"MACAddress\" propertyPath=\"U\"/>", "070026AB"},
    };
    // Each payload starts with 07 for field A and then breaks off inside U. The VarString, for
    // example, announces five bytes and has one.
    for (const auto& t : truncated)
    {
        // Without this, the 7 from the row before would satisfy the check on A even if this row
        // had written nothing.
        pTarget->GetProperties()->RemoveAllChildren();
        RNCaught c = RNCatchOf([&] { Expand(std::string("<Field name=\"A\" type=\"Byte\" propertyPath=\"A\"/>") + t[0], t[1]); });
        EXPECT_EQ("ERNInvalidParamException", c.strClass) << t[0];
        EXPECT_EQ("byte:7", Get("A")) << t[0];
    }
}

TEST_F(RNPCFieldTest, CountedRepetitions)
{
    const std::string strList = "<Field name=\"L\" type=\"Byte\" propertyPath=\"L\">"
                                "<Field name=\"X\" type=\"UShort\" propertyPath=\"X\"/>"
                                "<Field name=\"Y\" type=\"UShort\" propertyPath=\"Y\"/></Field>";
    // One count byte and three items of two UShorts, 1 + 3 * 4 = 13.
    EXPECT_EQ(13, Expand(strList, "03" "00010002" "00030004" "00050006"));
    EXPECT_EQ("byte:3", Get("L"));
    EXPECT_EQ(3, Prop(pTarget, "L")->GetChildCount());
    // Items are children of the list property and are addressed by their index, starting at 0.
    EXPECT_EQ("ushort:1", Get("L.0.X"));
    EXPECT_EQ("ushort:4", Get("L.1.Y"));
    EXPECT_EQ("ushort:6", Get("L.2.Y"));
    // A second decode starts the children afresh.
    EXPECT_EQ(5, Expand(strList, "01" "00070008"));
    // The three items of the first decode must not remain behind the single new one, so the count
    // is checked as well.
    EXPECT_EQ(1, Prop(pTarget, "L")->GetChildCount());
    EXPECT_EQ("ushort:7", Get("L.0.X"));

    // Building: at most as many children as the property's value, then the end mark.
    const std::string strMarked = "<Field name=\"L\" type=\"Byte\" propertyPath=\"L\" terminate=\"FFFF\">"
                                  "<Field name=\"X\" type=\"Byte\" propertyPath=\"X\"/></Field>";
    pTarget->GetProperties()->RemoveAllChildren();
    CRNProperty* pList = Prop(pTarget, "L");
    // Each item is a child without a name that carries its own X, here 10, 11 and 12 in hex.
    for (int i = 0; i < 3; ++i)
        pList->AddChild(nullptr)->AddChild("X")->SetByte(static_cast<uint8_t>(0x10 + i));
    // The list's own value is separate from its children and limits them: with 2 of 3 children the
    // wire is 02, 10, 11 and then the mark FFFF.
    pList->SetByte(2);
    EXPECT_EQ("02" "1011" "FFFF", Build(strMarked));
    pList->SetByte(0);
    EXPECT_EQ("00" "FFFF", Build(strMarked));
    // Without any list property the result is the same as for a count of zero, and the end mark is
    // still written.
    pTarget->GetProperties()->RemoveAllChildren();
    EXPECT_EQ("00" "FFFF", Build(strMarked));
}

TEST_F(RNPCFieldTest, TerminatedRepetitions)
{
    const std::string strList = "<Field name=\"L\" type=\"Byte\" propertyPath=\"L\" terminate=\"FF\">"
                                "<Field name=\"X\" type=\"Byte\" propertyPath=\"X\"/></Field>";
    // The first byte says 01, yet two items are read, because with terminate the mark ends the
    // list and not the count. The 4 is made up of the count byte, two items and the mark itself.
    EXPECT_EQ(4, Expand(strList, "01" "00" "02" "FF"));
    // The property keeps the value from the wire, 1, although it has two children.
    EXPECT_EQ("byte:1", Get("L"));
    EXPECT_EQ("byte:0", Get("L.0.X"));
    EXPECT_EQ("byte:2", Get("L.1.X"));
    EXPECT_EQ(2, Prop(pTarget, "L")->GetChildCount());
    // Running into the end without the mark is the reply's range error.
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { Expand(strList, "01" "00" "02"); }).strClass);
}

TEST_F(RNPCFieldTest, RepetitionsEndWithTheReply)
{
    // A count from the reply asks for four billion items; the reply pays for three.
    EXPECT_EQ(7, Expand("<Field name=\"L\" type=\"ULong\" propertyPath=\"L\">"
                        "<Field name=\"X\" type=\"Byte\" propertyPath=\"X\"/></Field>",
                        "FFFFFFFF" "0A0B0C"));
    // The four count bytes and three items make up the 7. The number of children follows the data
    // and not the announced count.
    EXPECT_EQ(3, Prop(pTarget, "L")->GetChildCount());
    EXPECT_EQ("byte:12", Get("L.2.X"));
    // Items that read nothing end the repetition, counted or marked.
    pTarget->GetProperties()->RemoveAllChildren();
    // Unknown without a size consumes nothing, so the offset would stand still for all 65535
    // announced items. The result is 2, the count field alone, and the bytes 0102 stay unread.
    EXPECT_EQ(2, Expand("<Field name=\"L\" type=\"UShort\" propertyPath=\"L\">"
                        "<Field name=\"X\" type=\"Unknown\" propertyPath=\"X\"/></Field>",
                        "FFFF0102"));
    // The repetition may stop before or after the first empty item, so zero and one child are both
    // allowed.
    EXPECT_LE(Prop(pTarget, "L")->GetChildCount(), 1);
    pTarget->GetProperties()->RemoveAllChildren();
    // The same with an end mark that does not occur in the data. Waiting for FF without moving the
    // offset would not end.
    EXPECT_EQ(1, Expand("<Field name=\"L\" type=\"Byte\" propertyPath=\"L\" terminate=\"FF\">"
                        "<Field name=\"X\" type=\"Unknown\" propertyPath=\"X\"/></Field>",
                        "01020304"));
    EXPECT_LE(Prop(pTarget, "L")->GetChildCount(), 1);
}

TEST_F(RNPCFieldTest, WEPKeyInfo)
{
    const std::string strField = "<Field name=\"W\" type=\"WEPKeyInfo\" propertyPath=\"W\"/>";
    CRNProperty* pSlots = Prop(pTarget, "W")->AddChild("Keys");
    for (int i = 0; i < 4; ++i)
        pSlots->AddChild(std::to_string(i).c_str())->SetBinaryData(FromHex("1122334455").data(), 5);
    // The wire form is a two-byte mask with one bit per slot, a count byte, a length byte and then
    // the keys. Slots 0 to 3 set the bits 1 + 2 + 4 + 8 = 000F, followed by 04 keys of 05 bytes
    // each.
    EXPECT_EQ("000F" "04" "05" "1122334455112233445511223344551122334455", Build(strField));

    pTarget->GetProperties()->RemoveAllChildren();
    CRNProperty* pKeys = Prop(pTarget, "W");
    // Here the keys are unnamed children directly below W, without a Keys node, and take the slots
    // 0, 1 and 2 in turn, which gives mask 0007.
    pKeys->AddChild(nullptr)->SetBinaryData(FromHex("0102030405").data(), 5);
    pKeys->AddChild(nullptr)->SetBinaryData(FromHex("A1A2A3A4A5A6A7A8A9AAABACAD").data(), 13);
    pKeys->AddChild(nullptr)->SetString(CRNString("abcde"));
    // There is one length byte for all keys, 05, so the key of 13 bytes is cut to its first five.
    // A key stored as text goes out as its characters.
    EXPECT_EQ("0007" "03" "05" "0102030405" "A1A2A3A4A5" "6162636465", Build(strField));

    // Slot numbers from the names; an empty key is left out.
    pTarget->GetProperties()->RemoveAllChildren();
    pSlots = Prop(pTarget, "W")->AddChild("Keys");
    pSlots->AddChild("2")->SetBinaryData(FromHex("0A0B").data(), 2);
    pSlots->AddChild("3");
    // Name "2" sets bit 2, mask 0004. Slot 3 has no key, so it is missing from the mask as well as
    // from the count.
    EXPECT_EQ("0004" "01" "02" "0A0B", Build(strField));
    pTarget->GetProperties()->RemoveAllChildren();
    EXPECT_EQ("0000" "00" "00", Build(strField));
}

TEST_F(RNPCFieldTest, PasswordByCipherType)
{
    const std::string strField = "<Field name=\"P\" type=\"Password\" propertyPath=\"P\"/>";
    // The password follows a two-byte length. Without a cipher type, and with 0 or 7, it goes out
    // as it is. Type 1 writes Base64, so two characters become four, and type 2 writes 32 bytes
    // (0020) even for an empty password. With 65535 the password is left out and just a zero
    // length remains.
    const struct
    {
        const char* szCipherType; // "" : none set
        const char* szPassword;
        const char* szWire;
    } cases[] = {
        {"", "pw", "0002" "7077"},
        {"0", "pw", "0002" "7077"},
        {"7", "pw", "0002" "7077"},
        {"1", "pw", "0004" "6348633D"}, // "cHc="
        {"1", "", "0000"},
        {"2", "", "0020" "6434316438636439386630306232303465393830303939386563663834323765"},
        {"65535", "pw", "0000"},
    };
    for (const auto& c : cases)
    {
        pTarget->GetProperties()->RemoveAllChildren();
        // An empty text leaves the property absent, which is a different case from the value 0.
        // The instance is not told to read the target again between rows, so the cipher type has
        // to be taken from the target while the payload is built.
        if (c.szCipherType[0] != '\0')
            Prop(pTarget, "RNPC.CipherType")->SetUShort(static_cast<uint16_t>(std::stoul(c.szCipherType)));
        pTarget->SetPassword(c.szPassword);
        EXPECT_EQ(c.szWire, Build(strField)) << c.szCipherType << " " << c.szPassword;
    }
    // Base64 of a long password is one text, without the encoder's line ends.
    Prop(pTarget, "RNPC.CipherType")->SetUShort(1);
    pTarget->SetPassword(std::string(60, 'x').c_str());
    const std::string strWire = Build(strField);
    // 60 characters in groups of three become 60 / 3 * 4 = 80 Base64 characters, 0050 in hex. Line
    // ends inside the text would make this length larger.
    EXPECT_EQ("0050", strWire.substr(0, 4));
    EXPECT_EQ(std::string::npos, strWire.find("0D0A"));
    // Without a target the password is empty.
    auto pFormat = Layout(strField);
    CRNPCPacket packet;
    SetPacket(packet, kHeader);
    pFormat->MakePayload(rnpc.Get(), nullptr, &packet, nullptr);
    EXPECT_EQ("0000", PacketHex(packet).substr(28));
}

TEST_F(RNPCFieldTest, ModifiedValuesAndTheFieldNameMapping)
{
    const std::string strFields = "<Field name=\"A\" type=\"Byte\" propertyPath=\"A\"/>"
                                  "<Field name=\"ModelName\" type=\"String\" size=\"4\" propertyPath=\"Own\"/>"
                                  "<Field name=\"B\" type=\"UShort\" propertyPath=\"B\"/>";
    Set("A", "n:1");
    Set("Own", "s:own");
    Set("Mapped", "s:map");
    Set("B", "n:2");
    // Setting the values above marks them as modified, so the marks have to be cleared before the
    // first build can report false.
    pTarget->ResetModify();
    // Starts as true, so the check for false below proves that Build has written the answer.
    bool bModified = true;
    EXPECT_EQ("01" "6F776E00" "0002", Build(strFields, nullptr, &bModified));
    EXPECT_FALSE(bModified);
    // Changing one of the three values is enough for the whole payload to count as modified.
    Set("B", "n:3");
    EXPECT_EQ("01" "6F776E00" "0003", Build(strFields, nullptr, &bModified));
    EXPECT_TRUE(bModified);

    // Building writes every field, the mapped one from the entry's path; decoding keeps
    // only the mapped fields and steps over the others by their declared sizes.
    auto pFunction = Function("<Function deviceType=\"04\" function=\"0000\" packetType=\"Q\">"
                              "<FieldName name=\"ModelName\" propertyPath=\"Mapped\"/><FieldName name=\"\"/></Function>");
    // The bytes 6D617000 are "map" and one padding zero, taken from Mapped in place of Own. The
    // entry with the empty name has no effect.
    EXPECT_EQ("01" "6D617000" "0003", Build(strFields, pFunction.get()));
    pTarget->GetProperties()->RemoveAllChildren();
    // The offset passes all three fields, 1 + 4 + 2 = 7, although a value is stored for one of
    // them. Without stepping over A, ModelName would be read from the wrong place.
    EXPECT_EQ(7, Expand(strFields, "09" "4B363030" "0004", pFunction.get()));
    EXPECT_EQ("-", Get("A"));
    EXPECT_EQ("s:K600", Get("Mapped"));
    // The mapping replaces the field's own path and does not add to it, so Own stays empty.
    EXPECT_EQ("-", Get("Own"));
    EXPECT_EQ("-", Get("B"));
}

TEST_F(RNPCFieldTest, LoadErrorsNameTheAttribute)
{
    // ByteArray and String cannot be loaded without a size, and a negative size is refused even
    // for Byte, which needs none.
    const char* const cases[][2] = {
        {"<Field type=\"Byte\"/>", "name"},
        {"<Field name=\"\" type=\"Byte\"/>", "name"},
        {"<Field name=\"F\" type=\"ByteArray\"/>", "size"},
        {"<Field name=\"F\" type=\"String\"/>", "size"},
        {"<Field name=\"F\" type=\"Byte\" size=\"-1\"/>", "size"},
    };
    for (const auto& c : cases)
    {
        XmlText xml(c[0]);
        CRNPCField field;
        RNCaught caught = RNCatchOf([&] { field.Analyzes(framework.Controller(), xml.Root()); });
        EXPECT_EQ("ERNDefineFormatException", caught.strClass) << c[0];
        // Searches for the attribute part alone, so the check does not depend on how the message
        // prints the tag.
        EXPECT_NE(std::string::npos, caught.strMessage.find(std::string("Attribute name=") + c[1])) << caught.strMessage;
        EXPECT_EQ("RNMDRNPC", caught.strModule);
    }
    // The blank in front of the inner Field and the element Other are no fields; they have to be
    // skipped without an error and must not be counted.
    XmlText nested("<Field name=\"L\" type=\"Byte\"> <Field name=\"X\" type=\"Byte\"/><Other/></Field>");
    CRNPCField field;
    field.Analyzes(framework.Controller(), nested.Root());
    EXPECT_FALSE(field.HasNoNestedFields());
    EXPECT_EQ(1, field.GetNestedFields()->GetCount());
}
