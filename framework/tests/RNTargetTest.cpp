// CRNTarget: its property tree, copies and merges, credentials, dump, running instances and deletion.
#include "RNFrameworkTestSupport.h"

#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetList.h"

#include <gtest/gtest.h>


namespace
{
// A target that counts its hooks and can fail its Stop, made by a configured factory.
struct CHooked : public CRNTarget
{
    // Passes the api on unchanged, so a null given by the factory below stays null until something
    // else binds the target.
    explicit CHooked(CRNCMApi* pApi) : CRNTarget(pApi) {}
    void onCopy(CRNTarget* pSource) override { ++nCopies; }
    void onDelete() override { ++s_nDeleted; }
    int nCopies = 0;
    // Static because it is read after the targets are gone; nCopies can be a plain member since it
    // is read while its target lives.
    static int s_nDeleted;
};
int CHooked::s_nDeleted = 0;

CRNTarget* createHooked(CRNCMApi* pApi)
{
    // The api is left out deliberately: the factory test expects GetApi to return the creating api
    // all the same, which then can only have come from CreateTarget.
    return new CHooked(nullptr);
}

// A client's list factory that leaves the api unset.
CRNTargetList* createUnboundList(CRNCMApi* pApi)
{
    return new CRNTargetList(nullptr);
}

// Ids in the order the callbacks ran. Tests empty it before posting, so a comparison sees only the
// callback under test.
std::vector<long> g_user;

// Stores the id alone and never touches a target, which matters because one test posts with the
// address of a target already released.
int recordUser(long lId, void*, CRNCallbackInfo*)
{
    g_user.push_back(lId);
    return 0;
}
} // namespace

// User data follows Assign but not Marge, and the password does not follow Assign; the tree
// follows both.
TEST(RNTargetTest, CopyAssignAndMergeMoveTheTreeAndTheUserData)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    CRNTarget* pSource = api.CreateTarget();
    CRNTarget* pTarget = api.CreateTarget();
    pSource->SetUserData(&fixture);
    pSource->SetPassword("secret");
    // Nothing to take from a source without a tree: the merge changes nothing.
    pTarget->Marge(pSource);
    // With a null heading the dump is empty only while there is no tree, so this also shows that
    // the merge did not build one in the receiver.
    EXPECT_EQ("", std::string(pTarget->DumpProperties(nullptr).GetBuffer()));
    pSource->GetProperties()->FindByPath("Device.Name", false)->SetText("dev", RN_ENCODING_UTF8);
    pTarget->Marge(pSource);
    EXPECT_EQ("dev", std::string(pTarget->GetProperties()->FindByPath("Device.Name", false)->AsString().GetBuffer()));
    EXPECT_EQ(nullptr, pTarget->GetUserData());

    CRNTarget* pCopy = api.CreateTarget();
    EXPECT_EQ(pCopy, pCopy->Assign(pSource));
    EXPECT_EQ(&fixture, pCopy->GetUserData());
    EXPECT_EQ("", std::string(pCopy->GetPassword().GetBuffer()));
    EXPECT_EQ(pSource->DumpProperties("h").GetLength(), pCopy->DumpProperties("h").GetLength());
    // A copy of a source without a tree drops the tree; the next use builds it anew.
    CRNTarget* pEmpty = api.CreateTarget();
    pCopy->CopyFrom(pEmpty);
    // This check has to precede the next one, because GetProperties builds the tree again and the
    // dump would no longer be empty.
    EXPECT_EQ("", std::string(pCopy->DumpProperties(nullptr).GetBuffer()));
    EXPECT_EQ(RN_VARIANT_EMPTY, pCopy->GetProperties()->FindByPath("Device.Name", false)->GetType());
    for (CRNTarget* p : {pSource, pTarget, pCopy, pEmpty})
        p->Release(false);
}

TEST(RNTargetTest, DumpHeadsTheTreeAndNeverShowsCredentials)
{
    RNTestApi fixture;
    CRNTarget* pTarget = fixture.api.CreateTarget();
    // A null and an empty heading both add no line, whereas "H" becomes "H" and a line break even
    // without a tree.
    EXPECT_EQ("", std::string(pTarget->DumpProperties(nullptr).GetBuffer()));
    EXPECT_EQ("", std::string(pTarget->DumpProperties("").GetBuffer()));
    EXPECT_EQ("H\n", std::string(pTarget->DumpProperties("H").GetBuffer()));
    // Clear and ResetModify do not build the tree.
    pTarget->Clear();
    pTarget->ResetModify();
    EXPECT_EQ("H\n", std::string(pTarget->DumpProperties("H").GetBuffer()));
    pTarget->SetUserName("admin");
    pTarget->SetPassword("topsecret");
    pTarget->SetNewPassword("newsecret");
    pTarget->GetProperties()->FindByPath("Device.Name", false)->SetText("printer", RN_ENCODING_UTF8);
    const std::string strDump = pTarget->DumpProperties("Head").GetBuffer();
    // Position 0 means the dump begins with this text; whatever follows is left open. The binary
    // part is the value's bytes in hex: "printer" gives 70 72 69 6E 74 65 72.
    EXPECT_EQ(0u, strDump.find("Head\nProperties\n\tDevice=[<Empty>]\n\t\tName=[printer][binary:7072696E746572]"
                               "(is modify)\n"));
    for (const char* szSecret : {"admin", "topsecret", "newsecret"})
        EXPECT_EQ(std::string::npos, strDump.find(szSecret));
    // The getter still returns the password, so its absence from the dump is not due to it having
    // been lost.
    EXPECT_EQ("topsecret", std::string(pTarget->GetPassword().GetBuffer()));
    pTarget->SetPassword(nullptr);
    EXPECT_EQ("", std::string(pTarget->GetPassword().GetBuffer()));
    pTarget->Release(false);
}

TEST(RNTargetTest, InstancesAreListedWhileTheyRunAgainstTheTarget)
{
    RNTestApi fixture;
    CRNTarget* pTarget = fixture.api.CreateTarget();
    // Added twice and removed twice before the first Stop, which must then find no entry for this
    // instance.
    CRNModuleInstance instance(nullptr);
    pTarget->AddInstance(&instance);
    pTarget->AddInstance(&instance);
    pTarget->RemoveInstance(&instance);
    pTarget->RemoveInstance(&instance);
    // Stop of a target without instances does nothing.
    pTarget->Stop();
    struct CQuiet : public IRNFunctionListener
    {
    } listener;
    CRNModuleInstance* pFirst =
        pTarget->ExecFunction("Plain", nullptr, &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
    CRNModuleInstance* pSecond =
        pTarget->ExecFunction("Plain", "", &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Drops what starting the two instances logged, so that the comparison below holds the stop
    // lines alone.
    fixture.log.Clear();
    pTarget->Stop();
    EXPECT_EQ((std::vector<std::string>{"stop Plain", "stop Plain"}), fixture.log.Lines());
    // Stop cuts the instance's link to the target, but the instance itself lives on and is
    // released by the test.
    EXPECT_EQ(nullptr, pFirst->GetTarget());
    EXPECT_EQ("", std::string(pSecond->GetParams()->GetPacketListName()->GetBuffer()));
    pFirst->Release();
    pSecond->Release();
    pTarget->Release(false);
}

TEST(RNTargetTest, ReleaseLeavesTheListStopsAndUnblocksOnEveryWayOut)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    CRNModuleController* pController = fixture.Controller();
    CRNTargetList* pList = api.CreateTargetList();
    CRNTarget* pTarget = api.CreateTarget();
    pList->Add(pTarget);
    struct CQuiet : public IRNFunctionListener
    {
    } listener;
    CRNModuleInstance* pInstance =
        pTarget->ExecFunction("Plain", nullptr, &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_user.clear();
    // Posted but not dispatched, so the callback is still waiting when the target is released. The
    // dispatch afterwards must not deliver it.
    pController->PostCallbackUser(nullptr, pTarget, recordUser, 1, nullptr, nullptr);
    fixture.log.Clear();
    pTarget->Release(false);
    EXPECT_EQ(0, pList->GetCount());
    // The instance outlives its target: releasing the target stops it, and the test gives it back
    // at the end.
    EXPECT_TRUE(pInstance->IsStopped());
    pController->DispatchCallback(0);
    EXPECT_TRUE(g_user.empty());
    // The address is not blocked any longer, for the next object that gets it.
    pController->PostCallbackUser(nullptr, pTarget, recordUser, 2, nullptr, nullptr);
    pController->DispatchCallback(0);
    EXPECT_EQ((std::vector<long>{2}), g_user);

    // A failing Stop ends the deletion, but the address is unblocked all the same.
    CRNTarget* pFailing = api.CreateTarget();
    // This instance was never started through ExecFunction, and stopping it throws. It lives on
    // the stack until the test ends, so it is still valid when the target is released a second
    // time.
    CRNModuleInstance bare(&api);
    pFailing->AddInstance(&bare);
    EXPECT_EQ("ERNNullObjectException", RNCatchOf([&] { pFailing->Release(false); }).strClass);
    g_user.clear();
    pController->PostCallbackUser(nullptr, pFailing, recordUser, 3, nullptr, nullptr);
    pController->DispatchCallback(0);
    EXPECT_EQ((std::vector<long>{3}), g_user);
    // The first Release threw before the target was destroyed, so it still has to be released;
    // this time nothing is expected to throw.
    pFailing->Release(false);
    pInstance->Release();
    pList->Release();
}

TEST(RNTargetTest, FactoryTargetsAreBoundAndGoBackThroughTheFactory)
{
    // The counter is static and keeps its value between runs in one process, so it starts from
    // zero here.
    CHooked::s_nDeleted = 0;
    // Built by hand instead of through RNTestApi, because the factories must be in the
    // configuration before Initialize is called.
    CRNCMApi api;
    CRNCMApiConfig config;
    config.SetTargetFactory(createHooked, nullptr);
    config.SetTargetListFactory(createUnboundList, nullptr);
    api.Initialize(&config, nullptr);
    CRNTarget* pTarget = api.CreateTarget();
    EXPECT_EQ(&api, pTarget->GetApi());
    CRNTarget* pOther = api.CreateTarget();
    pTarget->Assign(pOther);
    // The copy hook runs on the receiver of Assign. The cast is valid because createHooked makes
    // every target of this api.
    EXPECT_EQ(1, static_cast<CHooked*>(pTarget)->nCopies);
    pTarget->Release(false);
    pOther->Release(false);
    // Two targets were released, so the delete hook ran once for each.
    EXPECT_EQ(2, CHooked::s_nDeleted);
    // A target list is bound to the api as a target is, whatever its factory left.
    CRNTargetList* pList = api.CreateTargetList();
    EXPECT_EQ(&api, pList->GetApi());
    // Targets and list are given back before Terminate ends the api that made them.
    pList->Release();
    api.Terminate();
}
