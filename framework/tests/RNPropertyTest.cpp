// The property tree: building from "PropertyRoot", paths, copy and merge, clearing, dump and the value side.
#include "RNFrameworkTestSupport.h"

#include "RNModuleController.h"
#include "RNProperty.h"
#include "RNPropertyCollection.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

namespace
{
// The names of the children, in their order.
std::vector<std::string> childNames(CRNProperty* pProperty)
{
    std::vector<std::string> names;
    for (CRNPropertyIterator it = pProperty->GetChildIterator(); !it.IsEnd(); it.Next())
        names.push_back(it.Get()->GetName()->GetBuffer());
    return names;
}

std::string dumpOf(const CRNProperty* pProperty, int nIndent = 0, const char* szRoot = "Properties")
{
    return pProperty->Dump(nIndent, szRoot).GetBuffer();
}

// A property that counts its copies and deletions, made by a configured factory.
struct CCounting : public CRNProperty
{
    CCounting(CRNCMApi* pApi, CRNProperty* pParent) : CRNProperty(pApi, pParent) {}
    void onCopy(CRNProperty* pSource) override { s_copied.push_back(GetName()->GetBuffer()); }
    void onDelete() override { ++s_nDeleted; }
    static std::vector<std::string> s_copied;
    static int s_nDeleted;
};
std::vector<std::string> CCounting::s_copied;
int CCounting::s_nDeleted = 0;

CRNProperty* createCounting(CRNCMApi* pApi, CRNProperty* pParent)
{
    return new CCounting(pApi, pParent);
}
} // namespace

TEST(RNPropertyTest, TheRootIsBuiltFromTheDefinition)
{
    RNTestApi fixture;
    CRNTarget* pTarget = fixture.api.CreateTarget();
    CRNProperty* pRoot = pTarget->GetProperties();
    EXPECT_EQ(pRoot, pTarget->GetProperties());
    // Unnamed "Property" elements are named by their position; other tags are skipped.
    EXPECT_EQ((std::vector<std::string>{"Device", "Status", "Lazy", "Flags", "Upper", "5", "6"}), childNames(pRoot));
    EXPECT_EQ((std::vector<std::string>{"Name", "MACAddress"}), childNames(pRoot->FindChild("Device")));
    // "variable" nodes never build their children, "auto" nodes on the first lookup through them.
    CRNProperty* pStatus = pRoot->FindChild("Status");
    EXPECT_TRUE(pStatus->IsVariable());
    EXPECT_EQ(0, pStatus->GetChildCount());
    CRNProperty* pLazy = pRoot->FindChild("Lazy");
    EXPECT_EQ(0, pLazy->GetChildCount());
    EXPECT_EQ(pLazy, pRoot->FindByPath("Lazy", false));
    EXPECT_EQ(0, pLazy->GetChildCount());
    EXPECT_NE(nullptr, pRoot->FindByPath("Lazy.A.Leaf", false));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), childNames(pLazy));
    // "yes" and "0.5" read as false, "TRUE" and "1" as true.
    CRNProperty* pFlags = pRoot->FindChild("Flags");
    EXPECT_FALSE(pFlags->IsVariable());
    EXPECT_EQ((std::vector<std::string>{"X"}), childNames(pFlags));
    EXPECT_TRUE(pRoot->FindChild("Upper")->IsVariable());
    EXPECT_EQ(".Device.Name", std::string(pRoot->FindByPath("Device.Name", false)->GetFullPath().GetBuffer()));
    EXPECT_EQ("", std::string(pRoot->GetFullPath().GetBuffer()));
    pTarget->Release(false);
}

TEST(RNPropertyTest, PathsFindOrCreateExactParts)
{
    CRNCMApi api;
    CRNProperty* pRoot = api.CreateProperty(nullptr);
    CRNProperty* pB = pRoot->FindByPath("a.b", true);
    ASSERT_NE(nullptr, pB);
    struct Case
    {
        const char* szPath;
        bool bCreate;
        CRNProperty* pExpected;
    };
    const Case cases[] = {
        {"a.b", false, pB},
        {"a.b.", false, pB},
        {"", true, nullptr},
        {nullptr, true, nullptr},
        {".a", true, nullptr},
        {".", true, nullptr},
        {"a..b", false, nullptr},
        {"A.b", false, nullptr},
        {"a.b.c", false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pExpected, pRoot->FindByPath(c.szPath, c.bCreate)) << (c.szPath ? c.szPath : "null");
    EXPECT_EQ((std::vector<std::string>{"a"}), childNames(pRoot));
    // The parts before an empty part are created all the same.
    EXPECT_EQ(nullptr, pRoot->FindByPath("x..y", true));
    EXPECT_NE(nullptr, pRoot->FindChild("x"));
    EXPECT_EQ((std::vector<std::string>{"a", "x"}), childNames(pRoot));

    // Unnamed children take the count; a taken name is refused and changes nothing.
    CRNProperty* pNode = pRoot->FindChild("x");
    pNode->AddChild(nullptr);
    pNode->AddChild("");
    pNode->AddChild("2");
    pNode->RemoveChild("0");
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { pNode->AddChild(nullptr); }).strClass);
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { pNode->AddChild("1"); }).strClass);
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), childNames(pNode));
    // A renamed child stays filed under its old name; a dotted name cannot be reached by path.
    pNode->FindChild("1")->SetName("renamed");
    EXPECT_NE(nullptr, pNode->FindChild("1"));
    EXPECT_EQ(".x.renamed", std::string(pNode->FindChild("1")->GetFullPath().GetBuffer()));
    pNode->AddChild("d.e");
    EXPECT_EQ(nullptr, pNode->FindByPath("d.e", false));
    // A leaf gets no collection from removals or counts.
    pB->RemoveChild("none");
    pB->RemoveAllChildren();
    EXPECT_EQ(0, pB->GetChildCount());
    EXPECT_TRUE(pB->GetChildIterator().IsEnd());
    EXPECT_EQ(nullptr, pB->GetChildIterator().Get());
    pRoot->Release();
}

TEST(RNPropertyTest, DumpFollowsTheTreeLineByLine)
{
    CRNCMApi api;
    CRNProperty* pRoot = api.CreateProperty(nullptr);
    pRoot->AddChild("Model")->SetText("abc", RN_ENCODING_UTF8);
    CRNProperty* pStatus = pRoot->AddChild("Status");
    pStatus->SetInt(5);
    pStatus->ResetModified();
    EXPECT_EQ("Properties\n\tModel=[abc][binary:616263](is modify)\n\tStatus=[5]\n", dumpOf(pRoot));
    CRNProperty* pLone = api.CreateProperty(nullptr);
    EXPECT_EQ("<root>\n", dumpOf(pLone, 0, nullptr));
    pLone->Release();
    CRNProperty* pNamed = pRoot->AddChild("Named");
    pNamed->AddChild("Inner");
    EXPECT_EQ("\t\tNamed=[<Empty>]\n\t\t\tInner=[<Empty>]\n", dumpOf(pNamed, 2, "ignored"));
    pRoot->Release();
}

TEST(RNPropertyTest, ClearResetAndEmptinessCoverTheSubtree)
{
    RNTestApi fixture;
    CRNTarget* pTarget = fixture.api.CreateTarget();
    CRNProperty* pRoot = pTarget->GetProperties();
    EXPECT_TRUE(pRoot->IsEmpty());
    EXPECT_FALSE(pRoot->IsModified());
    pRoot->FindByPath("Device.Name", false)->SetText("x", RN_ENCODING_UTF8);
    pRoot->FindByPath("Status.Dynamic", true)->SetInt(1);
    EXPECT_FALSE(pRoot->IsEmpty());
    EXPECT_TRUE(pRoot->IsModified());
    pTarget->ResetModify();
    EXPECT_FALSE(pRoot->IsModified());
    EXPECT_FALSE(pRoot->IsEmpty());
    pRoot->FindByPath("Device.Name", false)->SetText("y", RN_ENCODING_UTF8);
    pTarget->Clear();
    EXPECT_TRUE(pRoot->IsEmpty());
    EXPECT_FALSE(pRoot->IsModified());
    // A variable node loses its children and gets new ones later; the others keep theirs.
    EXPECT_EQ(0, pRoot->FindChild("Status")->GetChildCount());
    EXPECT_EQ(2, pRoot->FindChild("Device")->GetChildCount());
    EXPECT_NE(nullptr, pRoot->FindByPath("Status.Again", true));

    // The value layer's own clear (an empty value assigned) touches no child.
    CRNProperty* pDevice = pRoot->FindChild("Device");
    pDevice->SetInt(3);
    pDevice->Assign(CRNVariant());
    EXPECT_EQ(RN_VARIANT_EMPTY, pDevice->GetType());
    EXPECT_EQ(2, pDevice->GetChildCount());
    pTarget->Release(false);
}

TEST(RNPropertyTest, MergeLaysTheSourceOverAndCopyReplaces)
{
    CCounting::s_copied.clear();
    CRNCMApi api;
    CRNCMApiConfig config;
    config.SetPropertyFactory(createCounting, nullptr);
    g_rnTestRegisterLibraries = nullptr;
    api.Initialize(&config, nullptr);
    auto tree = [&](std::initializer_list<const char*> names) {
        CRNProperty* pRoot = api.CreateProperty(nullptr);
        for (const char* szName : names)
            pRoot->AddChild(szName)->SetText(szName, RN_ENCODING_UTF8);
        return pRoot;
    };
    CRNProperty* pSource = tree({"a", "b", "p.q"});
    pSource->FindChild("b")->ResetModified();
    CRNProperty* pMerged = tree({"b", "c"});
    pMerged->FindChild("b")->SetText("old", RN_ENCODING_UTF8);
    pMerged->MergeFrom(pSource);
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a", "p"}), childNames(pMerged));
    EXPECT_EQ("b", std::string(pMerged->FindChild("b")->AsString().GetBuffer()));
    // The source's flag travels with its value, and a dotted child name is a path.
    EXPECT_FALSE(pMerged->FindChild("b")->IsModified());
    EXPECT_EQ("p.q", std::string(pMerged->FindByPath("p.q", false)->AsString().GetBuffer()));
    EXPECT_TRUE(CCounting::s_copied.empty());

    CRNProperty* pCopied = tree({"b", "c"});
    pCopied->CopyFrom(pSource);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "p.q"}), childNames(pCopied));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "p.q", ""}), CCounting::s_copied);
    EXPECT_EQ(pCopied, pCopied->Assign(pSource));
    for (CRNProperty* p : {pSource, pMerged, pCopied})
        p->Release();
    api.Terminate();
}

TEST(RNPropertyTest, CopyingOrMergingFromOwnSubtreeLosesNothing)
{
    CRNCMApi api;
    CRNProperty* pRoot = api.CreateProperty(nullptr);
    pRoot->FindByPath("a.b", true)->SetInt(1);
    pRoot->FindByPath("a.c", true)->SetInt(2);
    CRNProperty* pA = pRoot->FindChild("a");
    const std::string strBefore = dumpOf(pRoot);

    pRoot->CopyFrom(pRoot);
    pRoot->MergeFrom(pRoot);
    EXPECT_EQ(strBefore, dumpOf(pRoot));
    EXPECT_EQ(pA, pRoot->FindChild("a"));

    // From its own child: the root takes a's children; from its parent: a takes the root's.
    pRoot->MergeFrom(pA);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), childNames(pRoot));
    CRNProperty* pCopy = api.CreateProperty(nullptr);
    pCopy->CopyFrom(pRoot);
    pRoot->FindChild("a")->CopyFrom(pRoot);
    EXPECT_EQ(2, pRoot->FindByPath("a.c", false)->AsInt(0));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), childNames(pRoot->FindChild("a")));
    EXPECT_EQ(1, pRoot->FindByPath("a.a.b", false)->AsInt(0));
    pRoot->CopyFrom(pRoot->FindByPath("a.a", false));
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), childNames(pRoot));
    EXPECT_EQ(1, pRoot->FindChild("b")->AsInt(0));
    for (CRNProperty* p : {pRoot, pCopy})
        p->Release();
}

TEST(RNPropertyTest, TheValueSideReadsAndWritesByReference)
{
    CRNCMApi api;
    CRNProperty* pRoot = api.CreateProperty(nullptr);
    CRNProperty* pNode = pRoot->FindByPath("n", true);
    pNode->AddChild("child");
    pNode->SetInt(4);
    pNode->ResetModified();
    CRNVariant reference;
    reference.SetObject(pNode);
    IRNVariantObjectIF* pObject = pNode;
    EXPECT_EQ(RN_VARIANT_INT, pObject->GetType());
    CRNVariant written;
    written.SetText("text", RN_ENCODING_UTF8);
    pObject->SetValue(written);
    EXPECT_EQ("text", std::string(pNode->AsString().GetBuffer()));
    EXPECT_TRUE(pNode->IsModified());
    EXPECT_EQ(1, pNode->GetChildCount());
    EXPECT_EQ("text", std::string(reference.AsString().GetBuffer()));
    CRNVariant read;
    pObject->GetValue(read);
    EXPECT_EQ(RN_VARIANT_STRING, read.GetType());
    // Writing an empty value through the provider empties the value only.
    pObject->SetValue(CRNVariant());
    EXPECT_EQ(RN_VARIANT_EMPTY, pNode->GetType());
    EXPECT_EQ(1, pNode->GetChildCount());
    pRoot->Release();
}

TEST(RNPropertyTest, TermsOfDefinitionsEndWithTheDefineData)
{
    RNTestApi fixture;
    CRNTarget* pTarget = fixture.api.CreateTarget();
    CRNProperty* pRoot = pTarget->GetProperties();
    CRNProperty* pCopy = fixture.api.CreateProperty(nullptr);
    pCopy->CopyFrom(pRoot);
    fixture.api.Terminate();
    // The define documents are gone: auto nodes built from them no longer build, neither in
    // the tree that was made from them nor in a copy of it.
    EXPECT_EQ(nullptr, pRoot->FindByPath("Lazy.A", false));
    EXPECT_EQ(nullptr, pCopy->FindByPath("Lazy.A", false));
    EXPECT_NE(nullptr, pRoot->FindByPath("Lazy.A", true));
    // After a new Initialize, new trees build again; the old ones stay without definition.
    g_rnTestRegisterLibraries = [&](CRNCMApi& api) { RNTestRegisterPair(api, &fixture.log); };
    fixture.api.Initialize(nullptr, nullptr);
    g_rnTestRegisterLibraries = nullptr;
    EXPECT_EQ(nullptr, pCopy->FindByPath("Lazy.B", false));
    CRNTarget* pNew = fixture.api.CreateTarget();
    EXPECT_NE(nullptr, pNew->GetProperties()->FindByPath("Lazy.B", false));
    pCopy->Release();
    pTarget->Release(false);
    pNew->Release(false);
}

TEST(RNPropertyTest, ReleasingARootReleasesEveryNodeThroughTheFactory)
{
    CCounting::s_nDeleted = 0;
    CRNCMApi api;
    CRNCMApiConfig config;
    config.SetPropertyFactory(createCounting, nullptr);
    api.Initialize(&config, nullptr);
    CRNProperty* pRoot = api.CreateProperty(nullptr);
    pRoot->FindByPath("a.b.c", true);
    pRoot->FindByPath("a.d", true);
    pRoot->Release();
    EXPECT_EQ(5, CCounting::s_nDeleted);
    api.Terminate();
}
