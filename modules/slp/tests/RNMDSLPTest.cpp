// CRNMDSLP: the "SLP" define node, the packet size, packet counts and the XID counter.
// ctest-labels: threaded
#include "RNMDSLP.h"

#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNSLP.h"
#include "RNSLPAttr.h"
#include "RNSLPAttrRqst.h"
#include "RNSLPTestSupport.h"
#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace rnslptest;

namespace
{
// Checks CRNMDSLP from the outside, mostly by building a small define document with slp, loading
// it through DefineSet and TestApi, and querying the resulting tables. The table-driven tests
// build a fresh fixture for each case and attach the case name to each expectation, so a failure
// names its input. The tests of termination and of the XID counter create a module object of their
// own, which keeps the state they change away from the fixture's module.
const char* const kURL = "serviceURL=\"service:x\"";

// The root attributes are pasted directly behind "<SLP", so a non-empty argument has to begin with
// a space.
std::string slp(const std::string& strBody, const std::string& strRootAttributes = "")
{
    return "<SLP" + strRootAttributes + ">" + strBody + "</SLP>";
}
} // namespace

TEST(RNMDSLPTest, TheFixtureLoadsItsTables)
{
    TestApi api;
    CRNMDSLP* pModule = api.Module();
    ASSERT_NE(nullptr, pModule);
    EXPECT_TRUE(pModule->IsInit());
    EXPECT_EQ(1400, pModule->GetPacketSize());
    EXPECT_EQ(3, pModule->GetPacketCount("Several"));
    // List names are case-sensitive: "several" does not find "Several", and an unknown name counts
    // as 0 instead of raising an error.
    EXPECT_EQ(0, pModule->GetPacketCount("several"));
    EXPECT_EQ(0, api.Controller()->GetPacketCount("SLP_Scripted", "Nothing"));
    EXPECT_EQ(1, api.Controller()->GetPacketCount("SLP_Scripted", "GetDeviceInfo"));
    CRNSLPAttrRqst* pRequest = pModule->FindAttrRqst(CRNString("German"));
    ASSERT_NE(nullptr, pRequest);
    EXPECT_EQ(std::string("de"), pRequest->GetLanguage().GetBuffer());
    EXPECT_EQ(std::string("service:x-4718-p-nd"), pRequest->GetServiceURL().GetBuffer());
    CRNSLPAttr* pAttr = pModule->FindAttr(CRNString("x-le"));
    ASSERT_NE(nullptr, pAttr);
    EXPECT_EQ(RNSLP_ATTR_HEXUINT32LE, pAttr->GetType());
    EXPECT_EQ(std::string("Test.LE"), pAttr->GetPropertyPath().GetBuffer());
    // An attribute with the type RNSLP_ATTR_NONE still stays in the table and can be found. A
    // reply that carries it is accepted, but setValue writes nothing for it.
    EXPECT_EQ(RNSLP_ATTR_NONE, pModule->FindAttr(CRNString("x-float"))->GetType());
}

TEST(RNMDSLPTest, DefineDataThatLoads)
{
    // Loading is lenient about the packet size: text that is not a number falls back to 1400,
    // while -5 is kept as it stands. A negative size fails only when an instance is created, which
    // a later test covers.
    struct Case
    {
        const char* szName;
        std::string strSlp;
        int nPacketSize;
        const char* szList;
        // Counts the "AttrRqst" entries of the list, whether or not a definition exists and with
        // repeats included. Two entries "X" give 2, and the element "Other" adds nothing.
        int nCount;
    } cases[] = {
        {"no SLP document", "", 1400, "A", 0},
        {"no children", slp("", " PacketSize=\"512\""), 512, "A", 0},
        {"packet size not numeric", slp("", " PacketSize=\"big\""), 1400, "A", 0},
        {"negative packet size", slp("", " PacketSize=\"-5\""), -5, "A", 0},
        {"list and definition of one name",
         slp("<PacketList name=\"A\"><AttrRqst name=\"A\"/></PacketList><AttrRqst name=\"A\" " + std::string(kURL) + "/>"),
         1400, "A", 1},
        {"entries without definitions count",
         slp("<PacketList name=\"A\"><AttrRqst name=\"X\"/><AttrRqst name=\"X\"/><Other name=\"Y\"/></PacketList>"),
         1400, "A", 2},
        {"lower-case element skipped", slp("<packetlist name=\"A\"><AttrRqst name=\"X\"/></packetlist>"), 1400, "A", 0},
    };
    for (const Case& c : cases)
    {
        // Declared before the TestApi so that it is destroyed after it, because the loaded
        // definitions keep pointers to elements of the define document.
        DefineSet set(c.strSlp);
        TestApi api(set.Root());
        ASSERT_NE(nullptr, api.Module()) << c.szName;
        EXPECT_EQ(c.nPacketSize, api.Module()->GetPacketSize()) << c.szName;
        EXPECT_EQ(c.nCount, api.Module()->GetPacketCount(c.szList)) << c.szName;
    }
}

TEST(RNMDSLPTest, DefineErrorsNameTheElementAndTheAttribute)
{
    struct Case
    {
        const char* szName;
        std::string strSlp;
        // The attribute the message has to name. A duplicate list or definition is reported
        // against "name" too, just like a missing one.
        const char* szAttribute;
    } cases[] = {
        {"list without name", slp("<PacketList/>"), "name"},
        {"two lists of one name", slp("<PacketList name=\"A\"/><PacketList name=\"A\"/>"), "name"},
        {"entry without name", slp("<PacketList name=\"A\"><AttrRqst/></PacketList>"), "name"},
        {"definition without name", slp("<AttrRqst " + std::string(kURL) + "/>"), "name"},
        {"two definitions of one name",
         slp("<AttrRqst name=\"R\" " + std::string(kURL) + "/><AttrRqst name=\"R\" " + std::string(kURL) + "/>"), "name"},
        // The definition that fails to load must not be lost (the leak check of the
        // sanitizer build fails the test otherwise).
        {"definition without URL", slp("<AttrRqst name=\"R\"><Tag name=\"t\"/></AttrRqst>"), "serviceURL"},
        {"attribute without name", slp("<AttrRply><Attr propertyPath=\"P\" type=\"String\"/></AttrRply>"), "name"},
        {"attribute without path", slp("<AttrRply><Attr name=\"a\" type=\"String\"/></AttrRply>"), "propertyPath"},
        {"attribute without type", slp("<AttrRply><Attr name=\"a\" propertyPath=\"P\" type=\"\"/></AttrRply>"), "type"},
    };
    for (const Case& c : cases)
    {
        DefineSet set(c.strSlp);
        // The tables load while the TestApi is constructed, so the construction itself has to
        // happen inside the lambda for the exception to be caught.
        const RNCaught caught = RNCatchOf([&] { TestApi api(set.Root()); });
        EXPECT_EQ("ERNDefineFormatException", caught.strClass) << c.szName;
        EXPECT_NE(std::string::npos, caught.strMessage.find(std::string("Attribute name=") + c.szAttribute))
            << c.szName << ": " << caught.strMessage;
        EXPECT_NE(std::string::npos, caught.strMessage.find("Tag name=<")) << c.szName << ": " << caught.strMessage;
        EXPECT_EQ("RNMDSLP", caught.strModule) << c.szName;
    }
}

// An empty language counts as a missing one and gives "en", and the "fr" of the list entry does
// not reach the definition of the same name. A repeated "Attr" replaces the earlier one, so
// "Second" and Integer win, whereas a repeated "AttrRqst" definition is an error.
TEST(RNMDSLPTest, DefinitionDetails)
{
    DefineSet set(slp("<AttrRqst name=\"R\" language=\"\" " + std::string(kURL) +
                      "/><PacketList name=\"L\"><AttrRqst name=\"R\" language=\"fr\"/></PacketList>"
                      "<AttrRply><Attr name=\"a\" propertyPath=\"First\" type=\"String\"/></AttrRply>"
                      "<AttrRply><Attr name=\"a\" propertyPath=\"Second\" type=\"Integer\"/></AttrRply>"));
    TestApi api(set.Root());
    EXPECT_EQ(std::string("en"), api.Module()->FindAttrRqst(CRNString("R"))->GetLanguage().GetBuffer());
    EXPECT_EQ(std::string("Second"), api.Module()->FindAttr(CRNString("a"))->GetPropertyPath().GetBuffer());
    EXPECT_EQ(RNSLP_ATTR_INTEGER, api.Module()->FindAttr(CRNString("a"))->GetType());
}

TEST(RNMDSLPTest, PacketsTakeThePacketSizeAndANegativeOneFailsEveryInstance)
{
    DefineSet small(slp("<PacketList name=\"Request\"/>", " PacketSize=\"512\""));
    TestApi api(small.Root());
    Call call(api, "SLP_Scripted");
    EXPECT_EQ(512, call.SLP()->GetSendPacket()->GetCapacity());
    EXPECT_EQ(512, call.SLP()->GetRecvPacket()->GetCapacity());
    // The capacity is there from creation on, but no header is written yet. In this state
    // checkReply refuses every reply, as no request is outstanding.
    EXPECT_EQ(0, call.SLP()->GetSendPacket()->GetLength());

    DefineSet negative(slp("", " PacketSize=\"-1\""));
    // Loading with a size of -1 has to succeed here, since only the instance creation below runs
    // inside the catching lambda.
    TestApi broken(negative.Root());
    CRNModuleParamCollection init;
    const RNCaught caught = RNCatchOf([&] { broken.Controller()->CreateModuleInstance(nullptr, "SLP_Scripted", &init); });
    EXPECT_EQ("ERNInvalidParamException", caught.strClass);
}

TEST(RNMDSLPTest, TerminateEmptiesTheTablesAndKeepsTheAttributes)
{
    TestApi api;
    // A separate module that only borrows the fixture's controller, so terminating it leaves the
    // fixture's own module loaded.
    CRNMDSLP module;
    CRNModuleParamCollection params;
    params.SetController(api.Controller());
    module.Initialize(&params);
    EXPECT_EQ(1, module.GetPacketCount("Request"));
    module.Terminate(&params);
    EXPECT_FALSE(module.IsInit());
    EXPECT_EQ(0, module.GetPacketCount("Request"));
    EXPECT_EQ(nullptr, module.FindAttrRqst(CRNString("Everything")));
    // The attribute table is the exception: it survives Terminate, while the packet lists and
    // request definitions are gone.
    EXPECT_NE(nullptr, module.FindAttr(CRNString("x-le")));
}

TEST(RNMDSLPTest, TheXIDCounterWrapsAndNoTwoThreadsTakeOneValue)
{
    CRNMDSLP module;
    // NextXID advances first and then answers, so the value set here is not handed out itself. The
    // 16-bit counter goes from 0xFFFF to 0, and 0 is a valid XID.
    module.SetXIDCounter(0xFFFE);
    EXPECT_EQ(0xFFFF, module.NextXID());
    EXPECT_EQ(0, module.NextXID());
    EXPECT_EQ(1, module.NextXID());

    // 8 threads with 4000 calls each take 32000 values, fewer than the 65536 a 16-bit counter has.
    // A repeated value can therefore not come from wrapping, only from two calls taking the same
    // one.
    const int kThreads = 8;
    const int kEach = 4000;
    // Sized before the threads start, so each thread appends to its own inner vector and the test
    // needs no lock that could hide a race in the counter.
    std::vector<std::vector<uint16_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                taken[t].push_back(module.NextXID());
        });
    // All threads have to be joined before their vectors are read below.
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint16_t> all;
    for (const auto& values : taken)
        all.insert(values.begin(), values.end());
    // The set drops duplicates, so a single XID taken twice makes its size fall below 32000.
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), all.size());
}
