// CRNSNMPPDU: reading "PDU" elements, resolving their OIDs for a target, and the operation steps' PDUs.
#include "RNSNMPDefineSupport.h"

#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNProperty.h"
#include "RNSNMPOID.h"
#include "RNSNMPOperation.h"
#include "RNSNMPPDU.h"
#include "RNSNMPPacketList.h"
#include "RNTarget.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

using namespace snmpdefine;

namespace
{
// Flattens the PDU's OID names into plain strings in the order GetOIDNames yields them, so that
// one comparison covers order, count and duplicates together.
std::vector<std::string> names(CRNSNMPPDU* pPDU)
{
    std::vector<std::string> result;
    for (const CRNString& strName : pPDU->GetOIDNames())
        result.push_back(strName.GetBuffer());
    return result;
}

// An api without define data, for targets with a plain property tree.
struct CTargets
{
    CTargets()
    {
        CRNCMApiConfig config;
        api.Initialize(&config, nullptr);
        pTarget = api.CreateTarget();
    }
    ~CTargets()
    {
        // The target was made by this api, so it is released while the api is still running, and
        // Terminate comes last.
        pTarget->Release(false);
        api.Terminate();
    }
    CRNCMApi api;
    CRNTarget* pTarget;
};

// Runs MakeOIDList and renders each item as "name=oid", with " table" appended for a table item,
// for example "Column=1.3.6.1.2.1.2.2.1.2 table". An OID that did not resolve shows up as a
// missing entry, because the order of the others is kept.
std::vector<std::string> resolved(CRNMDSNMP& module, CRNSNMPPDU* pPDU, CRNTarget* pTarget)
{
    RNSNMP_OID_LIST list;
    pPDU->MakeOIDList(&module, list, pTarget);
    std::vector<std::string> result;
    for (const RNSNMP_OID_ITEM& item : list)
    {
        // A list that was only just made has not moved yet: the current OID still equals the base
        // OID and no rows are collected. Being in the helper, these checks run for each item of
        // every list the tests resolve.
        EXPECT_EQ(std::string(item.strOID.GetBuffer()), std::string(item.strBaseOID.GetBuffer()));
        EXPECT_TRUE(item.listRows.empty());
        result.push_back(std::string(item.pOID->GetName().GetBuffer()) + "=" + item.strOID.GetBuffer() +
                         (item.bTable ? " table" : ""));
    }
    return result;
}
} // namespace

TEST(RNSNMPPDUTest, AttributesTypesAndOIDChildrenAreRead)
{
    CLoaded loaded(Fixture("pdus.xml"));
    ASSERT_FALSE(loaded.caught.bThrown) << loaded.caught.strMessage;
    CRNSNMPPacketList* pList = loaded.module.FindPacketList("List");
    ASSERT_EQ(3, pList->GetPDUCount());
    CRNSNMPPDU* pWalk = pList->GetPDU(0);
    EXPECT_EQ(RNSNMP_GETNEXT_REQUEST, pWalk->GetType());
    EXPECT_EQ("Walk", std::string(pWalk->GetName().GetBuffer()));
    EXPECT_EQ("Before", std::string(pWalk->GetPremise().GetBuffer()));
    EXPECT_EQ("Check", std::string(pWalk->GetCondition().GetBuffer()));
    EXPECT_EQ("public", std::string(pWalk->GetCommunity().GetBuffer()));
    // The names are kept exactly as the children give them. "Name" stands twice, and "Nobody" is
    // in the list although the resolving test below gets no item for it, so reading does not look
    // the names up.
    EXPECT_EQ((std::vector<std::string>{"Name", "FromTarget", "Nobody", "BothWays", "Name"}), names(pWalk));
    // A PDU read from an element carries operation type 0; the ones built by CreateOperationPDU
    // take theirs from the operation.
    EXPECT_EQ(0, pWalk->GetOperationType());
    EXPECT_EQ(RNSNMP_GET_REQUEST, pList->GetPDU(1)->GetType());
    // A PDU without OID children is accepted and simply has an empty list.
    EXPECT_TRUE(names(pList->GetPDU(1)).empty());
    EXPECT_EQ(RNSNMP_SET_REQUEST, pList->GetPDU(2)->GetType());
    EXPECT_EQ("private", std::string(pList->GetPDU(2)->GetCommunity().GetBuffer()));
}

TEST(RNSNMPPDUTest, IncompletePDUsAreRefusedInTheirOrder)
{
    // The first row has two faults, no community and a bad type, and the message names
    // "community": that attribute is checked first. A missing type and one that is not accepted
    // are both reported as "type". In the last row the first OID is good, and the tag named is the
    // faulty OID's own, not the PDU's.
    const struct
    {
        const char* szPDU;
        const char* szAttribute;
        // Null leaves the tag part of the message unchecked for that row.
        const char* szTag;
    } cases[] = {
        {"<PDU type=\"Wrong\"/>", "community", "<PDU type=\"Wrong\"/>"},
        {"<PDU community=\"public\"/>", "type", nullptr},
        {"<PDU community=\"public\" type=\"GetBulkRequest\"/>", "type", nullptr},
        {"<PDU community=\"public\" type=\"GetRequest\"><OID name=\"A\"/><OID/></PDU>", "name", "<OID/>"},
    };
    for (const auto& c : cases)
    {
        // Each case loads a module of its own, so the packet count checked at the end of the loop
        // can only come from this case's PDU.
        CLoaded loaded(Node(std::string("<PacketList name=\"L\">") + c.szPDU + "</PacketList>"));
        EXPECT_EQ("ERNDefineFormatException", loaded.caught.strClass) << c.szPDU;
        EXPECT_NE(std::string::npos, loaded.caught.strMessage.find(std::string(": Attribute name=") + c.szAttribute))
            << loaded.caught.strMessage;
        if (c.szTag != nullptr)
        {
            EXPECT_NE(std::string::npos, loaded.caught.strMessage.find(std::string("Tag name=") + c.szTag))
                << loaded.caught.strMessage;
        }
        // The refused PDU does not join its list.
        EXPECT_EQ(0, loaded.module.GetPacketCount("L"));
    }
}

TEST(RNSNMPPDUTest, OIDsResolveFromTheirDefinitionOrFromTheTarget)
{
    CLoaded loaded(Fixture("pdus.xml"));
    CRNSNMPPDU* pWalk = loaded.module.FindPacketList("List")->GetPDU(0);
    CTargets targets;
    // Without the property, or without a target, a definition that takes its OID from
    // the target gives nothing; one that also has its own part always uses that.
    const std::vector<std::string> withoutProperty = {"Name=1.3.6.1.2.1.1.5.0", "BothWays=1.3.6.1.2.1.1.6.0",
                                                      "Name=1.3.6.1.2.1.1.5.0"};
    // The PDU names five OIDs and three items come back: "FromTarget" has no target to ask and
    // "Nobody" gives nothing, while both uses of "Name" are resolved. Neither gap stops the names
    // after it.
    EXPECT_EQ(withoutProperty, resolved(loaded.module, pWalk, nullptr));
    EXPECT_EQ(withoutProperty, resolved(loaded.module, pWalk, targets.pTarget));
    // The flag creates the property, but without a value. The next expectation shows that an empty
    // property counts like a missing one.
    CRNProperty* pProperty = targets.pTarget->GetProperties()->FindByPath("Device.OID", true);
    EXPECT_EQ(withoutProperty, resolved(loaded.module, pWalk, targets.pTarget));
    // With a value in place "FromTarget" appears at its own position, second, and not at the end.
    // "BothWays" still gives 1.3.6.1.2.1.1.6.0 from its definition.
    pProperty->SetString(CRNString("1.3.6.1.2.1.1.4.0"));
    EXPECT_EQ((std::vector<std::string>{"Name=1.3.6.1.2.1.1.5.0", "FromTarget=1.3.6.1.2.1.1.4.0",
                                        "BothWays=1.3.6.1.2.1.1.6.0", "Name=1.3.6.1.2.1.1.5.0"}),
              resolved(loaded.module, pWalk, targets.pTarget));
    // A definition with its own OID needs no target, so null is enough here. The table flag
    // reaches the item.
    EXPECT_EQ((std::vector<std::string>{"Column=1.3.6.1.2.1.2.2.1.2 table"}),
              resolved(loaded.module, loaded.module.FindPacketList("List")->GetPDU(2), nullptr));
}

TEST(RNSNMPPDUTest, OperationStepsAskForTheirColumns)
{
    CLoaded loaded(Node("<PacketList name=\"Op\">"
                        "<Operation community=\"opcom\" typeOID=\"T\" settingOID=\"S\" statusOID=\"St\" operationType=\"7\"/>"
                        "<Operation community=\"opcom\" typeOID=\"T\" settingOID=\"S\" operationType=\"7\"/>"
                        "</PacketList>"));
    ASSERT_FALSE(loaded.caught.bThrown) << loaded.caught.strMessage;
    CRNSNMPPacketList* pList = loaded.module.FindPacketList("Op");
    // The request type selects the column: a walk asks for the type OID, a get for the status OID
    // and a set for the setting OID. Operation 1 has no statusOID, so its get falls back to the
    // setting OID "S". Only the set carries a value, 1.
    const struct
    {
        int nOperation;
        RNSNMP_REQUEST_PDU_TYPE eType;
        const char* szName;
        const char* szOID;
        long lIndex;
        long lValue;
    } cases[] = {
        {0, RNSNMP_GETNEXT_REQUEST, "OperationWalk", "T", 0, 0},
        {0, RNSNMP_GET_REQUEST, "OperationGet", "St", 4, 0},
        {0, RNSNMP_SET_REQUEST, "OperationSet", "S", 4, 1},
        {1, RNSNMP_GET_REQUEST, "OperationGet", "S", 4, 0},
    };
    for (const auto& c : cases)
    {
        CRNSNMPPDU pdu;
        // Row index 4 is passed for each step, but the walk has to report 0, since it starts at
        // the column itself and not at a row.
        pdu.CreateOperationPDU(nullptr, pList->GetOperation(c.nOperation), c.eType, 4);
        EXPECT_EQ(c.szName, std::string(pdu.GetName().GetBuffer()));
        EXPECT_EQ(c.eType, pdu.GetType());
        EXPECT_EQ(std::vector<std::string>{c.szOID}, names(&pdu));
        EXPECT_EQ(c.lIndex, pdu.GetOperationIndex()) << c.szName;
        EXPECT_EQ(c.lValue, pdu.GetOperationValue()) << c.szName;
        EXPECT_EQ(7, pdu.GetOperationType());
        EXPECT_EQ("opcom", std::string(pdu.GetCommunity().GetBuffer()));
        // A built step has no premise, so it does not hang on the result of another PDU.
        EXPECT_EQ(0, pdu.GetPremise().GetLength());
    }
}
