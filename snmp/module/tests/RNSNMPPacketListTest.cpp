// CRNSNMPPacketList and CRNSNMPOperation: reading packet lists with their PDUs and operations, and refusals.
#include "RNSNMPDefineSupport.h"

#include "RNSNMPOperation.h"
#include "RNSNMPPDU.h"
#include "RNSNMPPacketList.h"

#include <gtest/gtest.h>

using namespace snmpdefine;

TEST(RNSNMPPacketListTest, PDUsAndOperationsAreKeptApartInDocumentOrder)
{
    CLoaded loaded(Fixture("packetlists.xml"));
    ASSERT_FALSE(loaded.caught.bThrown) << loaded.caught.strMessage;
    CRNSNMPPacketList* pList = loaded.module.FindPacketList("Mixed");
    ASSERT_NE(nullptr, pList);
    std::vector<std::string> pdus;
    // One position serves all the loops. The Begin methods set it through a reference, so the
    // starting value is never used as an index, and BeginOperation brings it back after the PDU
    // loop has run past its end.
    int nPosition = -1;
    for (pList->BeginPDU(nPosition); pList->IsPDUValid(nPosition); ++nPosition)
        pdus.push_back(pList->GetPDU(nPosition)->GetName().GetBuffer());
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), pdus);
    EXPECT_EQ(2, pList->GetPDUCount());
    // "operationType" counts only as a whole decimal number.
    const struct
    {
        long lType;
        const char* szStatus;
    } operations[] = {{-2, "Status"}, {0, ""}, {0, ""}, {7, "NoSuchOID"}};
    int nCount = 0;
    for (pList->BeginOperation(nPosition); pList->IsOperationValid(nPosition); ++nPosition, ++nCount)
    {
        // Stops before a fifth operation would index past the table; the count after the loop
        // catches too few.
        ASSERT_LT(nCount, 4);
        CRNSNMPOperation* pOperation = pList->GetOperation(nPosition);
        EXPECT_EQ(operations[nCount].lType, pOperation->GetOperationType()) << nCount;
        EXPECT_EQ(operations[nCount].szStatus, std::string(pOperation->GetStatusOID().GetBuffer()));
        EXPECT_EQ("Type", std::string(pOperation->GetTypeOID().GetBuffer()));
        EXPECT_EQ("Setting", std::string(pOperation->GetSettingOID().GetBuffer()));
        EXPECT_EQ("public", std::string(pOperation->GetCommunity().GetBuffer()));
    }
    EXPECT_EQ(4, nCount);
    CRNSNMPPacketList* pEmpty = loaded.module.FindPacketList("Empty");
    pEmpty->BeginPDU(nPosition);
    EXPECT_FALSE(pEmpty->IsPDUValid(nPosition));
    pEmpty->BeginOperation(nPosition);
    EXPECT_FALSE(pEmpty->IsOperationValid(nPosition));
    // On an empty list the position set by BeginOperation is invalid, and GetOperation answers it
    // with null.
    EXPECT_EQ(nullptr, pEmpty->GetOperation(nPosition));
}

TEST(RNSNMPPacketListTest, AFaultyChildEndsTheListAfterTheChildrenBeforeIt)
{
    // Reading stops at the first faulty child. In the first row two PDUs stand before the stray
    // OID and one after it, so 2 are kept, not 3. An empty settingOID is refused like a missing
    // one, and the third row, which lacks both community and typeOID, is reported for its
    // community.
    const struct
    {
        const char* szChildren;
        const char* szAttribute;
        int nPDUsKept;
    } cases[] = {
        {"<PDU community=\"a\" type=\"GetRequest\"/><PDU community=\"a\" type=\"GetRequest\"/><OID name=\"X\" oid=\"1\"/>"
         "<PDU community=\"a\" type=\"GetRequest\"/>",
         "name", 2},
        {"<Operation community=\"a\" typeOID=\"T\" settingOID=\"\"/>", "settingOID", 0},
        {"<Operation settingOID=\"S\"/>", "community", 0},
        {"<PDU community=\"a\" type=\"GetRequest\"/><Operation community=\"a\" settingOID=\"S\"/>", "typeOID", 1},
    };
    for (const auto& c : cases)
    {
        CLoaded loaded(Node(std::string("<PacketList name=\"L\">") + c.szChildren + "</PacketList>"));
        EXPECT_EQ("ERNDefineFormatException", loaded.caught.strClass) << c.szChildren;
        EXPECT_NE(std::string::npos, loaded.caught.strMessage.find(std::string(": Attribute name=") + c.szAttribute))
            << loaded.caught.strMessage;
        // The list itself stays in the module although its reading failed, so it can still be
        // found together with the PDUs read up to then.
        ASSERT_NE(nullptr, loaded.module.FindPacketList("L"));
        EXPECT_EQ(c.nPDUsKept, loaded.module.GetPacketCount("L")) << c.szChildren;
    }
}
