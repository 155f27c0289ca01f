// CRNSLPPacket: the header fields as bytes, derived lengths and the guards of short packets.
#include "RNSLPPacket.h"

#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks the SLP packet class against raw bytes, in both directions. Setter tests build a packet
// and compare every used byte with an expected vector, so a write to a wrong place shows up.
// Getter tests load chosen bytes, including headers whose declared lengths disagree with the bytes
// held, and then read fields and derived lengths. The failure cases compare the class name of the
// thrown exception, which differs with how the packet falls short.
std::vector<int> bytesOf(CRNSLPPacket& packet)
{
    std::vector<int> out;
    for (RN_SIZE_T i = 0; i < packet.GetLength(); ++i)
        out.push_back(packet.GetPtr(i, 1)[0]);
    return out;
}

// Replaces the content rather than adding to it, so a test can load the same packet several times.
// The bytes go in raw, which allows headers that no setter would produce; at most 64 fit.
void setBytes(CRNSLPPacket& packet, const std::vector<int>& bytes)
{
    packet.Alloc(64);
    packet.Clear();
    for (int b : bytes)
    {
        const RN_BYTE n = static_cast<RN_BYTE>(b);
        packet.Append(&n, 1);
    }
}

// Builds the 14 header bytes, all zero but the version 2 in byte 0, and then sets the given
// (offset, value) pairs. Offsets index the vector directly and must be 0 to 13. Multi-byte fields
// are big-endian: {4, 20} is the low byte of the length in bytes 2 to 4, {13, 2} that of the tag
// length in bytes 12 and 13.
std::vector<int> header(std::initializer_list<std::pair<int, int>> fields)
{
    std::vector<int> bytes(14, 0);
    bytes[0] = 2;
    for (const auto& field : fields)
        bytes[field.first] = field.second;
    return bytes;
}
} // namespace

TEST(RNSLPPacketTest, EachHeaderSetterOnAnEmptyPacketWritesOnlyItsFieldIntoAFreshHeader)
{
    struct Case
    {
        const char* szName;
        void (*set)(CRNSLPPacket&);
        std::vector<int> expected;
    } cases[] = {
        {"function", [](CRNSLPPacket& p) { p.SetFunctionID(6); }, header({{1, 6}})},
        {"flags", [](CRNSLPPacket& p) { p.SetFlags(0x20); }, header({{5, 0x20}})},
        {"next extension", [](CRNSLPPacket& p) { p.SetNextExtOffset(0x01020304); }, header({{7, 2}, {8, 3}, {9, 4}})},
        {"small next extension", [](CRNSLPPacket& p) { p.SetNextExtOffset(40); }, header({{9, 0x28}})},
        {"xid", [](CRNSLPPacket& p) { p.SetXID(0xBEEF); }, header({{10, 0xBE}, {11, 0xEF}})},
    };
    for (const Case& c : cases)
    {
        CRNSLPPacket packet;
        packet.Alloc(32);
        // No InitHeader comes first: the setter itself has to lay down the 14 bytes with the
        // version.
        c.set(packet);
        EXPECT_EQ(c.expected, bytesOf(packet)) << c.szName;
    }
    CRNSLPPacket packet;
    // The field has 24 bits, so the top byte 01 is lost and 0x020304 comes back. This packet had
    // no Alloc either.
    packet.SetNextExtOffset(0x01020304);
    EXPECT_EQ(0x020304u, packet.GetNextExtOffset());
}

TEST(RNSLPPacketTest, TheLanguageTagGoesAfterTheHeaderAndASecondCallAppendsAgain)
{
    CRNSLPPacket packet;
    packet.Alloc(32);
    packet.InitHeader();
    packet.SetLanguageTag(CRNString("en"));
    std::vector<int> expected = header({{13, 2}});
    expected.push_back(0x65);
    expected.push_back(0x6E);
    EXPECT_EQ(expected, bytesOf(packet));
    packet.SetLanguageTag(CRNString("en"));
    // 14 header bytes and two tags of two bytes make 18, yet the tag reads back as "en" and not
    // "enen".
    EXPECT_EQ(18, packet.GetLength());
    EXPECT_EQ(std::string("en"), packet.GetLanguageTag().GetBuffer());
}

TEST(RNSLPPacketTest, BuildingARequestEndsWithTheUsedLengthInTheLengthField)
{
    CRNSLPPacket packet;
    packet.Alloc(80);
    packet.SetFunctionID(6);
    packet.SetFlags(0x20);
    packet.SetXID(0x1234);
    packet.SetLanguageTag(CRNString("en"));
    packet.AppendUShort(0);
    // Starts at 14 + 2 + 2 = 18 and adds 26 values of two bytes, so it ends at exactly 70.
    while (packet.GetLength() < 70)
        packet.AppendUShort(0xABCD);
    // Has to follow the last append, as it stores the length used so far: 70, the 0x46 in byte 4
    // below.
    packet.UpdateMessageLength();
    const std::vector<int> bytes = bytesOf(packet);
    EXPECT_EQ((std::vector<int>{2, 6, 0, 0, 0x46, 0x20, 0, 0, 0, 0, 0x12, 0x34, 0, 2, 'e', 'n', 0, 0}),
              std::vector<int>(bytes.begin(), bytes.begin() + 18));
    EXPECT_EQ(70, packet.GetMessageLength());
    // 70 less the 14 header bytes and the 2 tag bytes.
    EXPECT_EQ(54, packet.GetBodyLength());
    EXPECT_EQ(0xABCD, packet.GetBody(2, 2)[0] << 8 | packet.GetBody(2, 2)[1]);
    // The capacity bounds every write: nothing grows the packet.
    packet.SetLength(80);
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { packet.AppendUShort(1); }).strClass);
}

TEST(RNSLPPacketTest, LengthsComeFromTheHeaderFieldsNotFromTheUsedLength)
{
    CRNSLPPacket packet;
    std::vector<int> bytes = header({{4, 20}, {13, 2}});
    bytes.resize(30, 0);
    setBytes(packet, bytes);
    // The declared 20 less 14 and the 2 tag bytes gives 4, although 30 bytes are held.
    EXPECT_EQ(4, packet.GetBodyLength());
    EXPECT_EQ(16, packet.GetHeaderLength());
    EXPECT_TRUE(packet.HasLanguageTag());
    // Without a tag a complete message has no bytes besides its declared body and the header.
    setBytes(packet, header({{4, 18}}));
    packet.SetLength(14);
    EXPECT_FALSE(packet.HasLanguageTag());
}

TEST(RNSLPPacketTest, FlagsAndTheReservedBits)
{
    struct Case
    {
        // nFlags is byte 5 and nReserved byte 6. The top three bits of byte 5 are overflow (0x80),
        // fresh (0x40) and multicast (0x20); the others are reserved, so 0x21 is a multicast with
        // a reserved bit set.
        int nFlags, nReserved;
        bool bReservedZero, bOverflow, bFresh, bMulticast;
    } cases[] = {
        {0x21, 0, false, false, false, true},
        {0xE0, 0, true, true, true, true},
        {0x00, 1, false, false, false, false},
        {0x40, 0, true, false, true, false},
    };
    for (const Case& c : cases)
    {
        CRNSLPPacket packet;
        setBytes(packet, header({{4, 14}, {5, c.nFlags}, {6, c.nReserved}}));
        EXPECT_EQ(c.bReservedZero, packet.IsReservedZero()) << c.nFlags;
        EXPECT_EQ(c.bOverflow, packet.IsOverflow()) << c.nFlags;
        EXPECT_EQ(c.bFresh, packet.IsFresh()) << c.nFlags;
        EXPECT_EQ(c.bMulticast, packet.IsRequestMulticast()) << c.nFlags;
    }
    // A header that declares a tag the packet does not hold.
    CRNSLPPacket packet;
    setBytes(packet, header({{4, 16}, {13, 2}}));
    EXPECT_EQ("ERNUnexpectedException", RNCatchOf([&] { packet.IsReservedZero(); }).strClass);
}

TEST(RNSLPPacketTest, ShortPacketsFailTheHeaderReadsWithTheirOwnExceptions)
{
    CRNSLPPacket packet;
    setBytes(packet, std::vector<int>(13, 0));
    // The unary plus turns each lambda into a plain function pointer, which gives the list one
    // element type.
    for (auto read : {+[](CRNSLPPacket& p) { p.GetXID(); }, +[](CRNSLPPacket& p) { p.GetVersion(); },
                      +[](CRNSLPPacket& p) { p.GetLanguageTag(); }, +[](CRNSLPPacket& p) { p.IsOverflow(); }})
    {
        const RNCaught caught = RNCatchOf([&] { read(packet); });
        EXPECT_EQ("ERNUnexpectedException", caught.strClass);
        EXPECT_EQ("RNMDSLP", caught.strModule);
        EXPECT_EQ("RNSLPPacket", caught.strFile);
    }
    // Three bytes end inside the length field, and the exception differs from that of the 13-byte
    // packet above.
    setBytes(packet, {2, 7, 0});
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { packet.GetMessageLength(); }).strClass);
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { packet.HasLanguageTag(); }).strClass);
    CRNSLPPacket never;
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { never.GetBodyLength(); }).strClass);
}

TEST(RNSLPPacketTest, TheLanguageTagEndsAtAZeroByte)
{
    CRNSLPPacket packet;
    std::vector<int> bytes = header({{4, 18}, {13, 4}});
    for (int b : {int('e'), int('n'), 0, int('x')})
        bytes.push_back(b);
    setBytes(packet, bytes);
    EXPECT_EQ(std::string("en"), packet.GetLanguageTag().GetBuffer());
    // The length still counts all four declared bytes, while the text stops at the zero.
    EXPECT_EQ(4, packet.GetLanguageTagLength());
}
