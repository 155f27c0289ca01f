// CRNCMApi: the defaults of Probe, its argument checks, constants and callbacks through the API.
#include "RNFrameworkTestSupport.h"

#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"

#include <gtest/gtest.h>

// Drives the API object through its public calls, using test modules whose callbacks and log show
// what reached them. The Probe test reads the collected parameters from inside the module's
// callback, so it sees what Probe supplied for omitted names. The second test uses an API object
// without a call to Initialize, and the third checks that registration goes through the virtual
// method. The registration hook is a global, so the test that sets it also clears it.
TEST(RNCMApiTest, ProbeSuppliesItsNamesAndNeedsAListener)
{
    RNTestApi fixture;
    struct CQuiet : public IRNFunctionListener
    {
    } listener;
    std::string strSeen;
    // Runs inside Probe and leaves its reading in strSeen, so each Probe call has to be followed
    // by its check before the next one overwrites the string.
    fixture.pA->m_onCall = [&](CRNModuleInstance*, CRNModuleParamCollection* pParams) {
        strSeen = std::string(pParams->GetFunctionName()->GetBuffer()) + "/" +
                  pParams->GetPacketListName()->GetBuffer() + "/" +
                  (pParams->GetTarget() == nullptr ? "no target" : "target") + "/" +
                  (pParams->GetStreamCollection() == nullptr ? "no streams" : "streams");
    };
    CRNModuleInstance* pInstance = fixture.api.Probe(&listener, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ("Probe/Probe/no target/no streams", strSeen);
    pInstance->Release();
    pInstance = fixture.api.Probe(&listener, nullptr, "List", "Plain", nullptr);
    EXPECT_EQ("Plain/List/no target/no streams", strSeen);
    pInstance->Release();
    // An empty name is passed on, and names no function.
    EXPECT_EQ("ERNNotExistException", RNCatchOf([&] { fixture.api.Probe(&listener, nullptr, "", "", nullptr); }).strClass);
    // Emptied here so that the empty log further down proves that the refused call never got as
    // far as a module.
    fixture.log.Clear();
    const RNCaught caught = RNCatchOf([&] { fixture.api.Probe(nullptr, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ("ERNInvalidParamException", caught.strClass);
    EXPECT_EQ("RNCMApi", caught.strFile);
    EXPECT_TRUE(fixture.log.Lines().empty());
}

TEST(RNCMApiTest, SmallOperations)
{
    CRNCMApi api;
    EXPECT_EQ("", std::string(api.GetConst("Missing", nullptr, nullptr).GetBuffer()));
    EXPECT_EQ(RN_ENCODING_UTF8, api.GetConst("Missing", nullptr, nullptr).GetEncoding());
    // The two flags start opposite to the values expected of them, so an output that was never
    // written would show.
    bool bFirst = false;
    bool bSecond = true;
    api.GetCapabilities(&bFirst, &bSecond);
    EXPECT_TRUE(bFirst);
    EXPECT_FALSE(bSecond);
    // A successful call would turn this to true; it stays false because both pointers are checked
    // before either is written.
    bFirst = false;
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { api.GetCapabilities(&bFirst, nullptr); }).strClass);
    EXPECT_FALSE(bFirst);
    EXPECT_EQ(api.GetModuleController()->GetSubnetInfoList(), api.GetSubnetInfoList());
    EXPECT_EQ(api.GetModuleController()->GetMargeConditionList(), api.GetMargeConditionList());
}

TEST(RNCMApiTest, ARegistrationOverrideSeesEveryLibrary)
{
    struct CWatching : public CRNCMApi
    {
        void AddModuleStaticLibrary(RN_CONST_STR szName, CRNModule* pModule) override
        {
            // Notes the name and then forwards to the base class, which does the actual
            // registration.
            names.push_back(szName);
            CRNCMApi::AddModuleStaticLibrary(szName, pModule);
        }
        std::vector<std::string> names;
    } api;
    RNTestLog log;
    g_rnTestRegisterLibraries = [&](CRNCMApi& target) { RNTestRegisterPair(target, &log); };
    CRNCMApiConfig config = RNTestFixtureConfig();
    api.Initialize(&config, nullptr);
    // The hook captures locals by reference and must not outlive this test.
    g_rnTestRegisterLibraries = nullptr;
    EXPECT_EQ((std::vector<std::string>{"RNMDTestA", "RNMDTestB"}), api.names);
    api.Terminate();
}
