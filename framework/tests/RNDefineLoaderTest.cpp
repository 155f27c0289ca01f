// Tests of CRNDefineLoader: XML define-file lists, merged documents, scripts, module names and file loads.
#include "RNDefineLoader.h"
#include "RNDefineTestSupport.h"
#include "RNScriptParams.h"
#include "RNXmlDocument.h"

#include <gtest/gtest.h>

using definetest::CatchOf;
using definetest::ProgramFolder;

namespace
{
// The folder name "default" has to match the one the tests write to, since the loader finds both
// the list and the files it names through this utility.
CRNLocalizeUtility utilityAt(const ProgramFolder& folder, const char* szLanguages = "ja-JP")
{
    CRNLocalizeUtility utility;
    utility.SetRootDir(folder.Path().c_str());
    utility.SetDefaultLangDir("default");
    utility.SetLanguageList(szLanguages, false);
    return utility;
}

// The document must already have a root element; one just created by GetDocument has none and
// would give a null pointer here.
std::string textOf(CRNXmlDocument* pDocument)
{
    return pDocument->GetDocumentElement()->ToString(false).GetBuffer();
}

// Only direct children count. The node type check must come before the cast, because text nodes
// appear in the same list.
std::vector<std::string> childNames(CRNXmlElement* pElement)
{
    std::vector<std::string> names;
    for (CRNXmlNodeIterator it = pElement->GetChildNodes()->GetIterator(); !it.IsEnd(); it.Next())
        if (it.Get()->GetNodeType() == RN_XML_NODE_ELEMENT)
            names.push_back(static_cast<CRNXmlElement*>(it.Get())->GetAttribute("name").GetBuffer());
    return names;
}

// A missing script gives -1, so a test should expect some other value to tell a real result from a
// failed lookup. The loader's whole script collection goes into Run so that one function can reach
// another, and the result is read back from the same params object that carried the argument.
long runInt(CRNDefineLoader& loader, const char* szName, long nArgument)
{
    CRNScript* pScript = loader.GetScripts()->Find(szName);
    if (pScript == nullptr)
        return -1;
    CRNScriptParams params;
    params.AddNew()->SetInt(nArgument);
    pScript->Run(&params, loader.GetScripts(), nullptr, nullptr);
    return params.GetReturnValue()->AsLong(-1);
}

// A list in the folder's "default" language folder naming the given entries.
void writeList(const ProgramFolder& folder, const std::string& strEntries)
{
    // Each call replaces the previous list, so a later LoadFiles sees only the entries given last.
    folder.Write("default/list.dat", "<?xml version=\"1.0\"?>\n<DefineFiles>" + strEntries + "</DefineFiles>\n");
}
} // namespace

TEST(RNDefineLoaderTest, LoadsEveryFileTheListNamesByItsType)
{
    ProgramFolder folder;
    folder.CopyFixture("list");
    CRNDefineLoader loader;
    // The load is wrapped so that an exception shows up as a failed check, and ASSERT stops the
    // test before it uses a loader that is only partly filled.
    ASSERT_FALSE(CatchOf([&] { loader.LoadFiles(utilityAt(folder), "list.dat"); }).bThrown);

    // No type, "xml", "XML" and "Xml" are XML files; "text", a lower-case "file" and an
    // entry below the root's children are skipped (they name files that would fail).
    ASSERT_NE(nullptr, loader.GetDocument("PropertyRoot", false));
    ASSERT_NE(nullptr, loader.GetDocument("ModuleMapping", false));
    ASSERT_NE(nullptr, loader.GetDocument("SNMP", false));
    EXPECT_EQ(nullptr, loader.GetDocument("Broken", false));
    // The list's own root element is not kept as a document, although the list is XML too.
    EXPECT_EQ(nullptr, loader.GetDocument("DefineFiles", false));
    // "script" and "Script" are script sources; their functions may call each other.
    EXPECT_EQ(3, loader.GetScripts()->GetCount());
    EXPECT_EQ(1, runInt(loader, "IsProbeTarget", 5));
    EXPECT_EQ(12, runInt(loader, "Quad", 3));
    // The source name is the bare file name from the list, without the language folder it was
    // found in.
    EXPECT_STREQ("Convert.txt", loader.GetScripts()->Find("Twice")->GetSourceName().GetBuffer());
}

TEST(RNDefineLoaderTest, FilesOfOneRootElementMergeInListOrder)
{
    ProgramFolder folder;
    folder.CopyFixture("list");
    CRNDefineLoader loader;
    loader.LoadFiles(utilityAt(folder), "list.dat");
    CRNXmlElement* pRoot = loader.GetDocument("SNMP", false)->GetDocumentElement();
    // The first file's root keeps its attributes; the ja copy of the second file is found
    // through the tag ja-JP and adds its children after the first file's.
    EXPECT_STREQ("1", pRoot->GetAttribute("version").GetBuffer());
    EXPECT_STREQ("public", pRoot->GetAttribute("community").GetBuffer());
    // Attributes on the root of a later file are dropped; only its children are merged.
    EXPECT_EQ(nullptr, pRoot->GetAttributeNode("extra"));
    // GetModel comes from the first file and the other two from the ja copy of the second, so this
    // order also proves the list order.
    EXPECT_EQ((std::vector<std::string>{"GetModel", "GetStatus", "GetVersion"}), childNames(pRoot));

    // Without the ja copy the default copy serves.
    CRNDefineLoader other;
    // No folder matches en-US, so the lookup falls back to "default". A separate loader keeps this
    // result from merging with the one above.
    other.LoadFiles(utilityAt(folder, "en-US"), "list.dat");
    EXPECT_EQ((std::vector<std::string>{"GetModel", "Default copy, shadowed by the ja copy"}),
              childNames(other.GetDocument("SNMP", false)->GetDocumentElement()));
}

TEST(RNDefineLoaderTest, ListsWithoutEntriesLoadNothing)
{
    ProgramFolder folder;
    // One list has no child nodes at all, the other only a text node, which must not be taken for
    // an entry.
    for (const char* szList : {"<DefineFiles/>", "<DefineFiles>text only</DefineFiles>"})
    {
        folder.Write("default/list.dat", szList);
        CRNDefineLoader loader;
        EXPECT_FALSE(CatchOf([&] { loader.LoadFiles(utilityAt(folder), "list.dat"); }).bThrown) << szList;
        EXPECT_EQ(nullptr, loader.GetDocument("DefineFiles", false));
        EXPECT_EQ(0, loader.GetScripts()->GetCount());
    }
}

TEST(RNDefineLoaderTest, FailuresOfTheListAndItsFiles)
{
    ProgramFolder folder;
    // This file really exists, so the entry "../default/ok.xml" below would load if paths were
    // merely joined. Its expected exception therefore comes from the path rule and not from a
    // missing file. The entry of type "other" shows that the rule applies even to types that are
    // otherwise skipped.
    folder.Write("default/ok.xml", "<Ok/>");
    folder.Write("default/bad.xml", "<Bad>");
    folder.Write("default/bad.txt", "int f( {");
    struct Case
    {
        const char* szEntries; // null: no list file at all
        const char* szClass;
    } cases[] = {
        {nullptr, "ERNOpenException"},
        {"<File name=\"missing.xml\"/>", "ERNOpenException"},
        {"<File name=\"bad.xml\"/>", "ERNXmlException"},
        {"<File name=\"missing.txt\" type=\"script\"/>", "ERNOpenException"},
        {"<File name=\"bad.txt\" type=\"script\"/>", "ERNScriptCompileException"},
        // Names from the list cannot leave the define folder, whatever their type.
        {"<File name=\"../default/ok.xml\"/>", "ERNOpenException"},
        {"<File name=\"sub/../../ok.xml\" type=\"other\"/>", "ERNOpenException"},
        {"<File name=\"/etc/hosts\"/>", "ERNOpenException"},
    };
    for (const Case& c : cases)
    {
        // The error code overload keeps remove from throwing when it fails. The first case needs
        // the list to be absent, and later ones write their own.
        std::error_code error;
        std::filesystem::remove(folder.Path("default/list.dat"), error);
        // The good entry stands before the failing one, so the check at the end of the loop can
        // tell that loading stopped midway without undoing earlier work.
        if (c.szEntries != nullptr)
            writeList(folder, std::string("<File name=\"ok.xml\"/>") + c.szEntries);
        // A new loader for each case ensures that an Ok document found below was loaded by this
        // case and not by an earlier one.
        CRNDefineLoader loader;
        definetest::Caught caught = CatchOf([&] { loader.LoadFiles(utilityAt(folder), "list.dat"); });
        EXPECT_EQ(c.szClass, caught.strClass) << (c.szEntries ? c.szEntries : "no list");
        // What loaded before the failure stays.
        EXPECT_EQ(c.szEntries != nullptr, loader.GetDocument("Ok", false) != nullptr);
    }
    // The list name itself obeys the same rule as its entries, and the exception reports the name
    // as it was passed, not a resolved path.
    CRNDefineLoader loader;
    definetest::Caught caught = CatchOf([&] { loader.LoadFiles(utilityAt(folder), "../list.dat"); });
    EXPECT_EQ("ERNOpenException", caught.strClass);
    EXPECT_EQ("../list.dat", caught.strPath);
}

TEST(RNDefineLoaderTest, DocumentsAreFoundAndCreatedByExactName)
{
    ProgramFolder folder;
    folder.CopyFixture("list");
    CRNDefineLoader loader;
    loader.LoadFiles(utilityAt(folder), "list.dat");
    // The lookup is case-sensitive, and a null name gives null instead of failing.
    EXPECT_EQ(nullptr, loader.GetDocument("propertyroot", false));
    EXPECT_EQ(nullptr, loader.GetDocument(nullptr, false));

    // Creating gives an empty document without a root. Asking again with either flag must return
    // the same object, not a second one.
    CRNXmlDocument* pCreated = loader.GetDocument("Extra", true);
    ASSERT_NE(nullptr, pCreated);
    EXPECT_EQ(nullptr, pCreated->GetDocumentElement());
    EXPECT_EQ(pCreated, loader.GetDocument("Extra", true));
    EXPECT_EQ(pCreated, loader.GetDocument("Extra", false));

    // A later file of that root element gives the created document its root.
    folder.Write("default/extra.xml", "<Extra a=\"1\"><Item name=\"i\"/></Extra>");
    // This overwrites the fixture's list, so the second load brings in extra.xml alone.
    writeList(folder, "<File name=\"extra.xml\"/>");
    loader.LoadFiles(utilityAt(folder), "list.dat");
    // The pointer is unchanged, so a caller that obtained the document before the load sees the
    // new content through it.
    EXPECT_EQ(pCreated, loader.GetDocument("Extra", false));
    EXPECT_EQ("<Extra a=\"1\"><Item name=\"i\"/></Extra>", textOf(pCreated));
}

TEST(RNDefineLoaderTest, ModuleNamesComeFromEveryModuleElementOfTheMapping)
{
    CRNDefineLoader loader;
    // The stale entry proves that GetModuleNames empties the vector even when there is no mapping
    // document to read.
    std::vector<CRNString> names{CRNString("stale")};
    loader.GetModuleNames(names);
    EXPECT_TRUE(names.empty());
    // Now the mapping exists but has no root element, a state that must also give an empty list.
    loader.GetDocument("ModuleMapping", true);
    loader.GetModuleNames(names);
    EXPECT_TRUE(names.empty());

    ProgramFolder folder;
    folder.CopyFixture("list");
    loader.LoadFiles(utilityAt(folder), "list.dat");
    loader.GetModuleNames(names);
    std::vector<std::string> texts;
    for (const CRNString& str : names)
        texts.push_back(str.GetBuffer());
    // The repeated name stays, and the order is that of the mapping; callers that need distinct
    // names must filter them.
    EXPECT_EQ((std::vector<std::string>{"RNMDSock", "RNMDRNPC", "RNMDSock"}), texts);
}

TEST(RNDefineLoaderTest, ClearDropsDocumentsAndScriptsAndKeepsThePath)
{
    ProgramFolder folder;
    folder.CopyFixture("list");
    CRNDefineLoader loader;
    // The load fails on purpose: the path is stored even though the file cannot be opened, which
    // gives Clear a known path to preserve. CatchOf absorbs the exception.
    CatchOf([&] { loader.Load(folder.Path("missing.dat").c_str()); });
    loader.LoadFiles(utilityAt(folder), "list.dat");
    loader.Clear();
    EXPECT_EQ(nullptr, loader.GetDocument("SNMP", false));
    EXPECT_EQ(nullptr, loader.GetDocument("PropertyRoot", false));
    EXPECT_EQ(0, loader.GetScripts()->GetCount());
    EXPECT_EQ(folder.Path("missing.dat"), loader.GetDefineFilePath().GetBuffer());
    // And it loads anew.
    loader.LoadFiles(utilityAt(folder), "list.dat");
    // The count is 3 again, as after a single load, so nothing from before Clear was left to add
    // to it.
    EXPECT_EQ(3, loader.GetScripts()->GetCount());
}

TEST(RNDefineLoaderTest, RelativeDefineFilePathsLieInTheProgramFolder)
{
    // The current folder holds a define file of its own, which must not be read.
    ProgramFolder current;
    // The length 5 takes the literal without its terminator, and 59 zero bytes bring the file to
    // 64. The same content loads without error at the end of this test, so reading the copy in the
    // current folder by mistake would succeed and the expected exception would be missing.
    current.Write("Kelvrex0.dat", std::string("RNCM\x01", 5) + std::string(59, '\0'));
    current.Write("sub/x.dat", std::string("RNCM\x01", 5) + std::string(59, '\0'));
    // The current folder belongs to the whole process, so it must be restored for later tests. The
    // checks up to that point use EXPECT, not ASSERT, so a failed one does not leave the function
    // early.
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(current.Path()));
    const std::string strProgram = RNGetModuleDirectory().GetBuffer();
    const std::string strSep(1, RNGetPathSeparator());
    // The program folder may hold a real file of this name. The outcome of the load is then not
    // predictable, so only the resolved path is checked in that case.
    const bool bDefaultPresent = RNFileExists((strProgram + strSep + "Kelvrex0.dat").c_str(), RN_FILE_KIND_FILE);

    CRNDefineLoader loader;
    // An empty name selects the default file name, Kelvrex0.dat, in the program folder.
    definetest::Caught empty = CatchOf([&] { loader.Load(""); });
    EXPECT_EQ(strProgram + strSep + "Kelvrex0.dat", loader.GetDefineFilePath().GetBuffer());
    if (!bDefaultPresent)
    {
        EXPECT_EQ("ERNOpenException", empty.strClass);
        EXPECT_EQ(strProgram + strSep + "Kelvrex0.dat", empty.strPath);
    }
    definetest::Caught relative = CatchOf([&] { loader.Load((std::string("sub") + strSep + "x.dat").c_str()); });
    EXPECT_EQ("ERNOpenException", relative.strClass);
    // The path is set even though the load threw, and the relative subfolder is kept below the
    // program folder.
    EXPECT_EQ(strProgram + strSep + "sub" + strSep + "x.dat", loader.GetDefineFilePath().GetBuffer());
    std::filesystem::current_path(saved);

    // An absolute path is taken as given.
    EXPECT_FALSE(CatchOf([&] { loader.Load(current.Path("sub/x.dat").c_str()); }).bThrown);
    // No program folder is put in front, and the path is stored exactly as passed.
    EXPECT_EQ(current.Path("sub/x.dat"), loader.GetDefineFilePath().GetBuffer());
}
