// CRNSNMPOID: OID text and octet conversions, arc comparisons, element reading, parent chains and text indexes.
#include "RNSNMPDefineSupport.h"

#include "Asn1.h"
#include "RNSNMPOID.h"
#include "RNTestTrace.h"

#include <gtest/gtest.h>

using namespace snmpdefine;

namespace
{
// Gives the content octets of an OID text as spaced hex, such as "2B 06" for 1.3.6. An exception
// from ToOIDOctets passes straight through, so a text that may be refused has to be tried inside
// RNCatchOf.
std::string octetsOf(const char* szText)
{
    CRNByteArray octets;
    CRNSNMPOID::ToOIDOctets(szText, octets);
    return Hex(octets);
}

// The opposite direction: raw content octets to dotted text. The std::string result copies the
// buffer before the temporary that ToOIDString returns is destroyed.
std::string textOf(const std::vector<RN_BYTE>& bytes)
{
    CRNByteArray octets = Bytes(bytes);
    return CRNSNMPOID::ToOIDString(octets).GetBuffer();
}
} // namespace

// Seven bits go into each byte, and each byte but the last has its top bit set. 300 is 2 * 128 +
// 44, which gives 82 2C, and 16384 is 128 * 128, which gives 81 80 00. The -1 row pins down that a
// negative value yields the single byte 7F.
TEST(RNSNMPOIDTest, SubIdentifiersAreWrittenBase128MostSignificantFirst)
{
    const struct
    {
        RN_SIZE_T nValue;
        const char* szHex;
    } cases[] = {{0, "00"},        {6, "06"},           {127, "7F"}, {128, "81 00"}, {300, "82 2C"}, {16384, "81 80 00"},
                 {2147483647, "87 FF FF FF 7F"}, {-1, "7F"}};
    for (const auto& c : cases)
    {
        // Six bytes are more than the longest expected result, which has five. A conversion that
        // appended, or that left the old length in place, would show its leftovers in the hex.
        CRNByteArray octet = Bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
        CRNSNMPOID::ToOIDOctet(c.nValue, octet);
        EXPECT_EQ(c.szHex, Hex(octet)) << c.nValue;
    }
}

// Each text is encoded, compared as hex and decoded again. The first two arcs are packed as 40 *
// first + second: 1.3 is 43 or 2B, and 2.999 is 1079 = 8 * 128 + 55, so 88 37. Later arcs stand
// alone, as 200 = 128 + 72 gives 81 48.
TEST(RNSNMPOIDTest, DottedTextBecomesContentOctetsAndBack)
{
    const struct
    {
        const char* szText;
        const char* szHex;
        // Kept apart from szText because the round trip is not always the identity: a lone "1" is
        // encoded as 40, the same octet as 1.0, and so comes back as "1.0".
        const char* szBack;
    } cases[] = {
        {"1", "28", "1.0"},
        {"1.3", "2B", "1.3"},
        {"1.3.6.1.2.1.1.1.0", "2B 06 01 02 01 01 01 00", "1.3.6.1.2.1.1.1.0"},
        {"1.3.6.1.4.1.200", "2B 06 01 04 01 81 48", "1.3.6.1.4.1.200"},
        {"1.3.6.1.4.1.2147483647", "2B 06 01 04 01 87 FF FF FF 7F", "1.3.6.1.4.1.2147483647"},
        // An agent's OID value may carry any 32-bit arc.
        {"1.3.6.1.4.1.4000000000", "2B 06 01 04 01 8E F3 AC D0 00", "1.3.6.1.4.1.4000000000"},
        // The first two arcs share one sub-identifier, which may take more than a byte.
        {"2.48.1", "81 00 01", "2.48.1"},
        {"2.999.3", "88 37 03", "2.999.3"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.szHex, octetsOf(c.szText)) << c.szText;
        CRNByteArray octets;
        CRNSNMPOID::ToOIDOctets(c.szText, octets);
        EXPECT_EQ(c.szBack, std::string(CRNSNMPOID::ToOIDString(octets).GetBuffer())) << c.szText;
    }
    EXPECT_EQ("", textOf({}));
    // The last byte announces a continuation that never comes. The bits gathered so far still
    // count as an arc, here 1, so cut-off octets give a text and not an empty string.
    EXPECT_EQ("1.3.6.1", textOf({0x2B, 0x06, 0x81}));
    EXPECT_EQ("0.39", textOf({0x27}));
}

// Null and "" take the same path: an ERNErrorResultException with protocol SNMP and code 3003,
// raised by the module itself. Callers can therefore pass an absent attribute's text without
// testing for null first, as long as they handle the exception.
TEST(RNSNMPOIDTest, AnEmptyTextHasNoOctets)
{
    for (const char* szText : {"", static_cast<const char*>(nullptr)})
    {
        RN_LONG nCode = 0;
        std::string strProtocol;
        CRNByteArray octets;
        // The second callable receives the exception object, which is where the code and the
        // protocol name are read. If another type were thrown, the cast would give null, nCode
        // would stay 0 and the expectations below would fail.
        RNCaught caught = RNCatchOf([&] { CRNSNMPOID::ToOIDOctets(szText, octets); },
                                    [&](ERNException* p) {
                                        if (auto* pResult = dynamic_cast<ERNErrorResultException*>(p))
                                        {
                                            nCode = pResult->GetResultCode();
                                            strProtocol = pResult->GetProtocolName().GetBuffer();
                                        }
                                    });
        EXPECT_EQ("ERNErrorResultException", caught.strClass);
        EXPECT_EQ("SNMP", strProtocol);
        EXPECT_EQ(3003, nCode);
        EXPECT_EQ("RNMDSNMP", caught.strModule);
    }
}

// Covers both sides of the 32-bit limit. Under first arc 2 the limit applies to the packed value:
// 80 + 4294967215 is exactly 4294967295 and fits, while 80 + 4294967216 is 2^32 and is refused.
// The long negative arc is there because it would wrap to 1 in unsigned 64-bit arithmetic.
TEST(RNSNMPOIDTest, TextsThatNameNoOIDGiveNoOctets)
{
    // Read in 32 bits, or with the first arcs in one byte, these would be other OIDs
    // (2.4294967295 as 1.39, 3.5 as 2.45, 1.40 as 2.0, 1.3.4294967296 as 1.3.0).
    for (const char* szText :
         {"3", "3.5", "255.1", "4294967298.0", "0.40", "1.40", "1.4294967295", "1.99999999999999999999999",
          "2.4294967216", "2.4294967295", "1.3.4294967296", "1.3.99999999999", "1.3.-1",
          "1.3.-18446744073709551615", "1.3.6.1.4294967296."})
    {
        RNTestTrace trace;
        RN_LONG nCode = 0;
        // A marker byte: a refused text must leave the caller's array as it was, so AA has to be
        // still there after the exception.
        CRNByteArray octets = Bytes({0xAA});
        RNCaught caught = RNCatchOf([&] { CRNSNMPOID::ToOIDOctets(szText, octets); },
                                    [&](ERNException* p)
                                    {
                                        if (auto* pResult = dynamic_cast<ERNErrorResultException*>(p))
                                            nCode = pResult->GetResultCode();
                                    });
        EXPECT_EQ("ERNErrorResultException", caught.strClass) << szText;
        EXPECT_EQ(3003, nCode) << szText;
        EXPECT_EQ("AA", Hex(octets)) << szText;
        // One matching record is enough, whatever else was logged. The refused text itself must be
        // in the log, since code 3003 alone does not tell which OID was wrong.
        bool bLogged = false;
        for (const RNTestRecord& record : RNTestTrace::Records())
            bLogged = bLogged || record.strText.find(std::string("no OID: ") + szText) != std::string::npos;
        EXPECT_TRUE(bLogged) << szText;
    }
    // The largest arcs that fit, under each first arc.
    const struct
    {
        // These texts are also the expected result of decoding, so each must survive the round
        // trip unchanged.
        const char* szText;
        const char* szHex;
    } accepted[] = {{"0.39", "27"},
                    {"1.39.4294967295", "4F 8F FF FF FF 7F"},
                    {"2.4294967215", "8F FF FF FF 7F"},
                    {"1.3.6.1.4.1.4294967295", "2B 06 01 04 01 8F FF FF FF 7F"}};
    for (const auto& c : accepted)
    {
        EXPECT_EQ(c.szHex, octetsOf(c.szText)) << c.szText;
        CRNByteArray octets;
        CRNSNMPOID::ToOIDOctets(c.szText, octets);
        EXPECT_EQ(c.szText, std::string(CRNSNMPOID::ToOIDString(octets).GetBuffer())) << c.szText;
    }
    // Nor do octets with a sub-identifier above 32 bits name one.
    EXPECT_EQ("", textOf({0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}));
    // The same oversized value in first place: 90 contributes 16 * 2^28 = 2^32, one more than an
    // arc can hold. The whole text becomes empty; the arcs before the bad one are not returned as
    // a shorter OID.
    EXPECT_EQ("", textOf({0x90, 0x80, 0x80, 0x80, 0x00}));
    // The sub-identifier's bits add up to just 1, but they are spread over six bytes. Such padding
    // is refused too, so the limit is not only on the resulting number.
    EXPECT_EQ("", textOf({0x2B, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}));
    // The counterpart that fits: 8F FF FF FF 7F is 4294967295, and the arc after it is still read.
    EXPECT_EQ("1.3.4294967295.1", textOf({0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}));
}

TEST(RNSNMPOIDTest, TheEngineAndTheModuleEncodeEveryTextAlike)
{
    // Only digits and dots name an OID; anything else would go out as some other OID.
    // Each text through the engine's encoder and the module's: the same octets, or none
    // with the module's 3003.
    const struct
    {
        std::string strText;
        // Null marks a text that both encoders must refuse.
        const char* szHex;
    } cases[] = {{"1.3.6.1.2.1.1.1.0", "2B 06 01 02 01 01 01 00"},
                 {"1", "28"},
                 {"1.3", "2B"},
                 {"0.39", "27"},
                 {"2.999.3", "88 37 03"},
                 {"1.3.06.01", "2B 06 01"},
                 {"1.3.6.1.4.1.4294967295", "2B 06 01 04 01 8F FF FF FF 7F"},
                 {"1.3.6.1.2.1.1.x", nullptr},
                 {"1.3.6.1x.5", nullptr},
                 {"iso.3.6", nullptr},
                 {"1.3.6..1", nullptr},
                 {"1.3.6.1.", nullptr},
                 {".1.3.6.1", nullptr},
                 {"1.3.", nullptr},
                 {"1.", nullptr},
                 {".", nullptr},
                 {"x", nullptr},
                 {"1.3.x.5", nullptr},
                 {" 1.3.6.1", nullptr},
                 {"1.3.6.1 ", nullptr},
                 {"1.3. 6.1", nullptr},
                 {"1.3.6.1\t", nullptr},
                 {"1,3,6,1", nullptr},
                 {"1.3.+6", nullptr},
                 {"1.3.-6", nullptr},
                 {"1.3.6\xEF\xBC\x91", nullptr},
                 {"", nullptr},
                 {"1.40", nullptr},
                 {"1.3.4294967296", nullptr}};
    for (const auto& c : cases)
    {
        // The engine appends to an empty buffer and reports refusal by returning false; the module
        // replaces the array's content and reports refusal by throwing. The two start states
        // differ so that each can show that a refusal wrote nothing: the engine's buffer stays
        // empty and the module's keeps AA.
        Binary engine;
        const bool bEngine = Asn1::AppendOidContents(c.strText.c_str(), c.strText.size(), engine);
        CRNByteArray module = Bytes({0xAA});
        RN_LONG nCode = 0;
        RNCaught caught = RNCatchOf([&] { CRNSNMPOID::ToOIDOctets(c.strText.c_str(), module); },
                                    [&](ERNException* p)
                                    {
                                        if (auto* pResult = dynamic_cast<ERNErrorResultException*>(p))
                                            nCode = pResult->GetResultCode();
                                    });
        // Copied into the module's array type so that the same Hex can print both results. After a
        // refusal there is nothing to copy and it stays empty.
        CRNByteArray fromEngine;
        if (engine.GetLength() > 0)
            fromEngine.Append(engine.GetData(), static_cast<RN_SIZE_T>(engine.GetLength()));
        if (c.szHex == nullptr)
        {
            EXPECT_FALSE(bEngine) << c.strText;
            EXPECT_EQ(0, engine.GetLength()) << c.strText;
            EXPECT_EQ(3003, nCode) << c.strText;
            EXPECT_EQ("AA", Hex(module)) << c.strText;
        }
        else
        {
            EXPECT_TRUE(bEngine) << c.strText;
            EXPECT_EQ(c.szHex, Hex(fromEngine)) << c.strText;
            EXPECT_FALSE(caught.bThrown) << c.strText << ": " << caught.strMessage;
            EXPECT_EQ(c.szHex, Hex(module)) << c.strText;
        }
    }
}

// IsBelow is strict: an OID is not below itself, nor does a trailing dot make it a child, and
// nothing is below an empty root. A plain text prefix would wrongly put column 20 under column 2.
TEST(RNSNMPOIDTest, SubtreesAndOrderGoByWholeArcs)
{
    EXPECT_TRUE(CRNSNMPOID::IsBelow("1.3.6.1.2.1.2.2.1.2", "1.3.6.1.2.1.2.2.1.2.5"));
    EXPECT_FALSE(CRNSNMPOID::IsBelow("1.3.6.1.2.1.2.2.1.2", "1.3.6.1.2.1.2.2.1.20.1"));
    EXPECT_FALSE(CRNSNMPOID::IsBelow("1.3.6.1.2.1.2.2.1.2", "1.3.6.1.2.1.2.2.1.2"));
    EXPECT_FALSE(CRNSNMPOID::IsBelow("1.3.6.1.2.1.2.2.1.2", "1.3.6.1.2.1.2.2.1.2."));
    EXPECT_FALSE(CRNSNMPOID::IsBelow("", "1.3"));
    // Compared as text, "10" would sort before "2"; compared as numbers, arc 2 comes first.
    EXPECT_LT(CRNSNMPOID::CompareOIDs("1.3.6.1.2", "1.3.6.1.10"), 0);
    // When one OID is the beginning of the other, the shorter one comes first, even if the next
    // arc is 0.
    EXPECT_LT(CRNSNMPOID::CompareOIDs("1.3.6", "1.3.6.0"), 0);
    EXPECT_GT(CRNSNMPOID::CompareOIDs("1.3.6.1.2.1", "1.3.6.1.2"), 0);
    EXPECT_EQ(0, CRNSNMPOID::CompareOIDs("1.3.6.1", "1.3.6.1"));
    // Arcs are unsigned 32-bit numbers: row indexes above 2147483647 keep their order.
    EXPECT_LT(CRNSNMPOID::CompareOIDs("1.3.6.2147483647", "1.3.6.2147483648"), 0);
    EXPECT_LT(CRNSNMPOID::CompareOIDs("1.3.6.2147483648", "1.3.6.2147483649"), 0);
    // The first differing arc decides, so the smaller last arc of the left OID does not matter.
    EXPECT_GT(CRNSNMPOID::CompareOIDs("1.3.6.4294967295.1", "1.3.6.4000000000.9"), 0);
}

TEST(RNSNMPOIDTest, ElementsAreReadAsTheyStandAndChainsLinkInAnyOrder)
{
    CLoaded loaded(Fixture("oids.xml"));
    ASSERT_FALSE(loaded.caught.bThrown) << loaded.caught.strMessage;
    const struct
    {
        const char* szName;
        const char* szFullOID;
    } chains[] = {{"C", "1.3.6.1.5"},      {"B", "1.3.6.1"}, {"A", "1.3.6"},   {"UnderEmptyRoot", "1.3"},
                  {"Deep", "1.3..6"},      {"Orphan", "9"},  {"EmptyRoot", ""}};
    for (const auto& c : chains)
    {
        CRNSNMPOID* pOID = loaded.module.FindOID(c.szName);
        // An assertion rather than an expectation, because the next line dereferences the pointer.
        ASSERT_NE(nullptr, pOID) << c.szName;
        EXPECT_EQ(c.szFullOID, std::string(pOID->GetFullOID().GetBuffer())) << c.szName;
    }
    // The empty part in the middle leaves two dots in a row, which name no OID.
    RN_LONG nCode = 0;
    // Loading accepts such a definition and GetFullOID returns it; the refusal comes only when the
    // text is converted to octets.
    RNCatchOf([&] { octetsOf(loaded.module.FindOID("Deep")->GetFullOID().GetBuffer()); },
              [&](ERNException* p)
              {
                  if (auto* pResult = dynamic_cast<ERNErrorResultException*>(p))
                      nCode = pResult->GetResultCode();
              });
    EXPECT_EQ(3003, nCode);
    CRNSNMPOID* pUpper = loaded.module.FindOID("Upper");
    EXPECT_EQ("Integer", std::string(pUpper->GetType().GetBuffer()));
    EXPECT_TRUE(pUpper->IsTable());
    EXPECT_EQ("T.V", std::string(pUpper->GetPropertyPath().GetBuffer()));
    EXPECT_EQ("P", std::string(pUpper->GetParentPropertyPath().GetBuffer()));
    EXPECT_EQ("S", std::string(pUpper->GetTimeStumpPath().GetBuffer()));
    EXPECT_EQ("1.3.6.1.2.1.1.1.0", std::string(pUpper->GetOID().GetBuffer()));
    EXPECT_FALSE(loaded.module.FindOID("NotTable")->IsTable());
    EXPECT_EQ("Device.Mid", std::string(loaded.module.FindOID("Mid")->GetOIDPath().GetBuffer()));
    EXPECT_EQ("Top", std::string(loaded.module.FindOID("Mid")->GetParentName().GetBuffer()));
}

// GetOIDString drops the matching prefix and turns the remaining arcs into characters. Under the
// prefix XThenY meets first, an arc with the character count comes before them: after 2B 06 01,
// the arcs 03 61 62 63 give "abc". YOnly's prefix has no count, so 61 alone is "a". Whatever does
// not fit gives an empty text and no exception.
TEST(RNSNMPOIDTest, TextIndexesAreReadThroughTheFirstPrefixThatApplies)
{
    CLoaded loaded(Fixture("oids.xml"));
    ASSERT_FALSE(loaded.caught.bThrown) << loaded.caught.strMessage;
    CRNSNMPOID* pXThenY = loaded.module.FindOID("XThenY");
    CRNSNMPOID* pYOnly = loaded.module.FindOID("YOnly");
    const struct
    {
        // Points into the loaded module, so loaded has to outlive the table.
        CRNSNMPOID* pOID;
        std::vector<RN_BYTE> source;
        // An empty text stands both for a valid index of length 0 and for an unreadable one; a
        // caller cannot tell them apart from the result.
        const char* szText;
    } cases[] = {
        {pXThenY, {0x2B, 0x06, 0x01, 0x03, 0x61, 0x62, 0x63}, "abc"},
        {pXThenY, {0x2B, 0x06, 0x01, 0x03, 0x61, 0x62}, ""}, // the length does not fit
        {pXThenY, {0x2B, 0x06, 0x01}, ""},                   // nothing after the prefix
        {pXThenY, {0x2B, 0x06, 0x01, 0x00}, ""},             // an empty index
        {pXThenY, {0x2B, 0x06, 0x01, 0x01, 0x81, 0x00}, ""}, // a character above 127
        // The length counts arcs: a character above 127 is one arc of two bytes.
        {pXThenY, {0x2B, 0x06, 0x01, 0x02, 0xDB, 0x00}, ""},
        {pXThenY, {0x2B, 0x06, 0x01, 0x03, 0x61, 0xDB, 0x00}, ""},
        {pXThenY, {0x2B, 0x06, 0x01, 0x81}, ""}, // the length cut short
        // The first prefix that applies decides, although the second would fit.
        {pXThenY, {0x2B, 0x06, 0x01, 0x61}, ""},
        {pYOnly, {0x2B, 0x06, 0x01, 0x61}, "a"},
        {pYOnly, {0x2B, 0x07, 0x01, 0x61}, ""},
        {loaded.module.FindOID("A"), {0x2B, 0x06, 0x01, 0x61}, ""}, // no prefixes at all
    };
    for (const auto& c : cases)
    {
        CRNByteArray source = Bytes(c.source);
        EXPECT_EQ(c.szText, std::string(c.pOID->GetOIDString(source).GetBuffer())) << Hex(source);
    }
    // A length of 128 arcs takes two bytes itself.
    std::vector<RN_BYTE> long128 = {0x2B, 0x06, 0x01, 0x81, 0x00};
    // 81 00 is 1 * 128 + 0, so exactly 128 characters must follow. Taking only one byte as the
    // length would misread the index.
    long128.insert(long128.end(), 128, 0x61);
    CRNByteArray source = Bytes(long128);
    EXPECT_EQ(std::string(128, 'a'), std::string(pXThenY->GetOIDString(source).GetBuffer()));
}

// Full OIDs are built along the parent chain, and a chain that returns to itself has no top.
// Initialisation therefore fails with a format exception that names the parentName attribute, and
// the module does not count as initialised.
TEST(RNSNMPOIDTest, ParentChainsThatComeBackAreRefused)
{
    // A pair, a node that is its own parent, and a ring of three. The last also holds a sound
    // root, which must not hide the ring beside it.
    const char* cases[] = {
        "<OID name=\"A\" parentName=\"B\" oid=\"1\"/><OID name=\"B\" parentName=\"A\" oid=\"3\"/>",
        "<OID name=\"Self\" parentName=\"Self\" oid=\"1\"/>",
        "<OID name=\"Root\" oid=\"1\"/><OID name=\"A\" parentName=\"B\" oid=\"1\"/>"
        "<OID name=\"B\" parentName=\"C\" oid=\"1\"/><OID name=\"C\" parentName=\"A\" oid=\"1\"/>",
    };
    for (const char* szChildren : cases)
    {
        // CLoaded keeps the exception instead of letting it out, so the object is fully built and
        // its destructor runs. Terminate is thus also called on a module whose initialisation
        // failed.
        CLoaded loaded(Node(szChildren));
        EXPECT_EQ("ERNDefineFormatException", loaded.caught.strClass) << szChildren;
        EXPECT_NE(std::string::npos, loaded.caught.strMessage.find("Attribute name=parentName")) << szChildren;
        EXPECT_FALSE(loaded.module.IsInit());
    }
}
