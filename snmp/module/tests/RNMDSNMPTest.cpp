// CRNMDSNMP: reading the "SNMP" node, its name tables, packet counts, refusals and the end of the library.
#include "RNSNMPDefineSupport.h"

#include "RNSNMPOID.h"
#include "RNSNMPPacketList.h"

#include <gtest/gtest.h>

using namespace snmpdefine;

// Checks how the module turns an "SNMP" node into look-up tables, which faults stop that, and what
// remains after a fault or after Terminate. Each test builds a CLoaded from XML and then examines
// two things: the exception it caught, if one was thrown, and the state of its module through
// IsInit, the two look-ups and the packet counts. Faults are told apart by exception class and
// message text, so a change of wording in the module can break these tests.
TEST(RNMDSNMPTest, TheNodeIsReadByExactTagsIntoSeparateNameSpaces)
{
    CLoaded loaded(Fixture("node.xml"));
    ASSERT_FALSE(loaded.caught.bThrown) << loaded.caught.strMessage;
    EXPECT_TRUE(loaded.module.IsInit());
    // Children spelt otherwise are ignored without a message.
    EXPECT_EQ(nullptr, loaded.module.FindPacketList("Lower"));
    EXPECT_EQ(nullptr, loaded.module.FindPacketList("Upper"));
    EXPECT_EQ(nullptr, loaded.module.FindOID("Lower"));
    // An OID definition and a packet list of one name are each found by their look-up.
    ASSERT_NE(nullptr, loaded.module.FindOID("Both"));
    ASSERT_NE(nullptr, loaded.module.FindPacketList("Both"));
    EXPECT_EQ("1.3.6.1.2.1.1.5.0", std::string(loaded.module.FindOID("Both")->GetFullOID().GetBuffer()));
    EXPECT_EQ("Both", std::string(loaded.module.FindPacketList("Both")->GetName().GetBuffer()));
    // Packet counts are PDU counts; operations are not counted.
    EXPECT_EQ(3, loaded.module.GetPacketCount("Both"));
    EXPECT_EQ(0, loaded.module.GetPacketCount("OnlyOperations"));
    // An unknown name and a null name give 0 as well, so a count of 0 does not tell whether the
    // list exists.
    EXPECT_EQ(0, loaded.module.GetPacketCount("Nobody"));
    EXPECT_EQ(0, loaded.module.GetPacketCount(nullptr));
    EXPECT_EQ(nullptr, loaded.module.FindOID(""));
    EXPECT_EQ(nullptr, loaded.module.FindOID("Trailing "));
    // Look-ups compare the whole name with its case: "both" misses "Both", and "Trailing " with
    // its blank misses "Trailing".
    EXPECT_EQ(nullptr, loaded.module.FindOID("both"));
    EXPECT_NE(nullptr, loaded.module.FindOID("Trailing"));
}

TEST(RNMDSNMPTest, ANodeWithoutDefinitionsGivesAModuleWithoutDefinitions)
{
    // Two kinds of empty node: one with only a comment and loose text inside, and one that closes
    // itself after an XML declaration.
    for (const std::string& strXml :
         {Node("<!-- only a comment --> and text"), std::string("<?xml version=\"1.0\"?><SNMP/>")})
    {
        CLoaded loaded(strXml);
        EXPECT_FALSE(loaded.caught.bThrown) << loaded.caught.strMessage;
        EXPECT_TRUE(loaded.module.IsInit());
        EXPECT_EQ(nullptr, loaded.module.FindOID("A"));
        EXPECT_EQ(0, loaded.module.GetPacketCount("A"));
    }
}

TEST(RNMDSNMPTest, FaultsInTheNodeEndTheInitialisationAndKeepWhatWasRead)
{
    // Each row holds a faulty node and what must be reported and kept. A null szTag, szKeptList or
    // szKeptOID leaves out that check; the class, the attribute and the failed initialisation are
    // checked for every row.
    const struct
    {
        const char* szChildren;
        const char* szClass;
        const char* szAttribute;
        const char* szTag;
        const char* szKeptList;
        const char* szKeptOID;
    } cases[] = {
        {"<PacketList name=\"Twice\"><PDU community=\"a\" type=\"GetRequest\"/></PacketList>"
         "<PacketList name=\"Twice\"/>",
         "ERNDefineFormatException", "name", "<PacketList name=\"Twice\"/>", "Twice", nullptr},
        {"<PacketList/>", "ERNDefineFormatException", "name", "<PacketList/>", nullptr, nullptr},
        {"<PacketList name=\"\"/>", "ERNDefineFormatException", "name", nullptr, nullptr, nullptr},
        {"<OID name=\"Twice\" oid=\"1\"/><OID name=\"Twice\" oid=\"2\"/>", "ERNDefineFormatException", "name", nullptr,
         nullptr, "Twice"},
        {"<OID oid=\"1\"/>", "ERNDefineFormatException", "name", nullptr, nullptr, nullptr},
        {"<OID name=\"NoOID\" type=\"integer\"/>", "ERNDefineFormatException", "oid", "<OID name=\"NoOID\" type=\"integer\"/>",
         nullptr, nullptr},
        {"<OID name=\"A\" oid=\"1\"/><OID name=\"BadType\" oid=\"1\" type=\"string\"/><OID name=\"Later\" oid=\"2\"/>",
         "ERNDefineFormatException", "type", nullptr, nullptr, "A"},
        // The faulty definition is in the table before it reads itself.
        {"<OID name=\"Half\" parentName=\"P\"/>", "ERNDefineFormatException", "oid", nullptr, nullptr, "Half"},
    };
    for (const auto& c : cases)
    {
        CLoaded loaded(Node(c.szChildren));
        EXPECT_EQ(c.szClass, loaded.caught.strClass) << c.szChildren;
        EXPECT_NE(std::string::npos, loaded.caught.strMessage.find(std::string(": Attribute name=") + c.szAttribute))
            << loaded.caught.strMessage;
        if (c.szTag != nullptr)
        {
            EXPECT_NE(std::string::npos, loaded.caught.strMessage.find(std::string("Tag name=") + c.szTag))
                << loaded.caught.strMessage;
        }
        EXPECT_EQ("RNMDSNMP", loaded.caught.strModule);
        EXPECT_FALSE(loaded.module.IsInit()) << c.szChildren;
        if (c.szKeptList != nullptr)
        {
            // The first "Twice" list has one PDU and its duplicate has none, so a count of 1 shows
            // that the first one stayed in the table.
            EXPECT_EQ(1, loaded.module.GetPacketCount(c.szKeptList)) << c.szChildren;
        }
        if (c.szKeptOID != nullptr)
        {
            EXPECT_NE(nullptr, loaded.module.FindOID(c.szKeptOID)) << c.szChildren;
        }
        // Matters for the "BadType" row, where "Later" follows the fault: reading stops there,
        // while "A" before it is kept.
        EXPECT_EQ(nullptr, loaded.module.FindOID("Later"));
    }
}

TEST(RNMDSNMPTest, APrefixWithoutFullOIDFailsTheLinking)
{
    // "FromTarget" has an oidPath but no oid, so there is no OID text to serve as prefix when
    // "Indexed" is linked to it.
    CLoaded loaded(Node("<OID name=\"FromTarget\" oidPath=\"Device.OID\"/>"
                        "<OID name=\"Indexed\" oid=\"1.3.6.1.9\" type=\"oidString\" oidStringPrefix=\"FromTarget\"/>"));
    EXPECT_EQ("ERNErrorResultException", loaded.caught.strClass);
    EXPECT_NE(std::string::npos, loaded.caught.strMessage.find("3003")) << loaded.caught.strMessage;
    EXPECT_FALSE(loaded.module.IsInit());
}

TEST(RNMDSNMPTest, APrefixWhoseOIDNamesNoOIDFailsTheLinking)
{
    // The first arc may be at most 2, and under 0 or 1 the second at most 39, which rules out 3.5
    // and 1.40. The first two arcs are encoded as one number, so 2.4294967295 becomes 80 +
    // 4294967295 and exceeds 32 bits; 4294967296 is too large by itself. The others contain an arc
    // that is a letter, empty or a blank.
    for (const char* szOID :
         {"1.40", "3.5", "2.4294967295", "1.3.4294967296", "1.3.6.x", "1.3.6..1", "1.3.6. "})
    {
        CLoaded loaded(Node(std::string("<OID name=\"Wide\" oid=\"") + szOID +
                            "\"/><OID name=\"Indexed\" oid=\"1.3.6.1.9\" type=\"oidString\" "
                            "oidStringPrefix=\"Wide\"/>"));
        EXPECT_EQ("ERNErrorResultException", loaded.caught.strClass) << szOID;
        EXPECT_NE(std::string::npos, loaded.caught.strMessage.find("3003")) << loaded.caught.strMessage;
        EXPECT_FALSE(loaded.module.IsInit()) << szOID;
    }
    // The counterpart to the refused texts: 4294967295 is the largest 32-bit arc and has to be
    // accepted.
    CLoaded fits(Node("<OID name=\"Wide\" oid=\"1.3.6.1.4.1.4294967295\"/><OID name=\"Indexed\" "
                      "oid=\"1.3.6.1.9\" type=\"oidString\" oidStringPrefix=\"Wide\"/>"));
    EXPECT_FALSE(fits.caught.bThrown) << fits.caught.strMessage;
    // 0x2B is 1.3 (40 + 3), then come 6, 1, 4 and 1. The five bytes from 0x8F to 0x7F carry seven
    // bits each and give 4294967295. That completes the prefix, and the remaining 0x01 0x61 is
    // read as "a".
    CRNByteArray row = Bytes({0x2B, 0x06, 0x01, 0x04, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x61});
    EXPECT_EQ("a", std::string(fits.module.FindOID("Indexed")->GetOIDString(row).GetBuffer()));
}

TEST(RNMDSNMPTest, TerminationEmptiesTheTablesAndInstancesGoBack)
{
    CLoaded loaded(Fixture("node.xml"));
    CRNModuleParamCollection params;
    // The second round terminates a module that is already empty, which must do no harm.
    for (int i = 0; i < 2; ++i)
    {
        loaded.module.Terminate(&params);
        EXPECT_FALSE(loaded.module.IsInit());
        EXPECT_EQ(nullptr, loaded.module.FindOID("Both"));
        EXPECT_EQ(nullptr, loaded.module.FindPacketList("Both"));
    }
    // Instances can still be created after Terminate; each goes back through onDelete, which also
    // has to accept null.
    IRNModInstanceIF* pInstance = loaded.module.onNew();
    ASSERT_NE(nullptr, pInstance);
    loaded.module.onDelete(pInstance);
    loaded.module.onDelete(nullptr);
}
