// Tests of the binary define format: hand-written images, damaged images, the writer's limits and round trips.
#include "RNDefineLoader.h"
#include "RNDefineTestSupport.h"
#include "RNFileStream.h"
#include "RNScriptCompiler.h"
#include "RNScriptParams.h"
#include "RNXmlDocument.h"

#include <gtest/gtest.h>

using definetest::CatchOf;
using definetest::Content;

namespace
{
// Builds images of the binary define format byte by byte and compares what the loader reads and
// writes with them. An image is a 64-byte header followed by records, each with a 16-byte header
// and a payload holding either one XML document as tokens or one compiled script. The helpers
// below assemble these pieces, load wraps a read so that exceptions become values, and save gives
// the written bytes. Reader tests feed such images in, writer tests compare or reload the output,
// and the damaged images differ from valid ones in one place each.
typedef std::string Bytes;

Bytes u16(unsigned n)
{
    // High byte first; the casts keep the low eight bits of each part. 300 gives 01 2C.
    return Bytes{static_cast<char>(n >> 8), static_cast<char>(n)};
}

Bytes u32(unsigned long n)
{
    // High half first, each half written by u16, so 77 gives 00 00 00 4D.
    return u16(static_cast<unsigned>(n >> 16)) + u16(static_cast<unsigned>(n & 0xFFFF));
}

Bytes byte(int n)
{
    // Built with a count of one so that a zero value yields one zero byte and not an empty string.
    return Bytes(1, static_cast<char>(n));
}

Bytes header(int nVersion = 1)
{
    // 4 bytes of magic, the version, a second byte of zero and 58 reserved bytes make the 64 bytes
    // of the header.
    return "RNCM" + byte(nVersion) + byte(0) + Bytes(58, '\0');
}

Bytes record(int nType, const Bytes& payload)
{
    // The type, the size and 11 reserved bytes make a 16-byte record header. The size counts the
    // payload alone.
    return byte(nType) + u32(payload.size()) + Bytes(11, '\0') + payload;
}

// A string table of the texts, with its end byte.
Bytes table(std::initializer_list<Bytes> texts)
{
    // Each entry is one length byte and its text, and a zero length ends the table. An entry can
    // therefore hold 1 to 255 bytes, and the first one has index 0.
    Bytes out;
    for (const Bytes& text : texts)
        out += byte(static_cast<int>(text.size())) + text;
    return out + byte(0);
}

Bytes text(int nToken, const Bytes& value)
{
    // Carries its bytes inline, preceded by a 16-bit length, and does not use the string table.
    // text(3, "utf-8") gives 03 00 05 and then the five letters.
    return byte(nToken) + u16(static_cast<unsigned>(value.size())) + value;
}

Bytes index(int nToken, unsigned nIndex)
{
    // Refers to a string-table entry of the same record, counted from 0. index(16, 2) gives 10 00
    // 02.
    return byte(nToken) + u16(nIndex);
}

// <?xml version="1.0" encoding="utf-8"?><SNMP mode="abc"><Oid name="x" value=""/>hi</SNMP>,
// written by hand from the format: a 64-byte header and one XML record of 77 bytes.
const unsigned char GOLDEN[] = {
    'R', 'N', 'C', 'M', 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // record type 1, payload size 77, 11 reserved bytes
    0x01, 0x00, 0x00, 0x00, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // string table: SNMP, mode, ~"abc", Oid, name, ~"x", value, end
    0x04, 'S', 'N', 'M', 'P', 0x04, 'm', 'o', 'd', 'e', 0x03, 0x9E, 0x9D, 0x9C, 0x03, 'O', 'i', 'd', 0x04, 'n', 'a',
    'm', 'e', 0x01, 0x87, 0x05, 'v', 'a', 'l', 'u', 'e', 0x00,
    // version "1.0", encoding "utf-8"
    0x02, 0x00, 0x03, '1', '.', '0', 0x03, 0x00, 0x05, 'u', 't', 'f', '-', '8',
    // <SNMP mode="abc">
    0x10, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x02,
    // <Oid name="x" value=""/>
    0x10, 0x00, 0x03, 0x20, 0x00, 0x04, 0x00, 0x05, 0x22, 0x00, 0x06, 0x11, 0x00, 0x03,
    // hi</SNMP>, end of record
    0x30, 0x00, 0x02, 'h', 'i', 0x11, 0x00, 0x00, 0x00};

Bytes golden()
{
    // The explicit size is needed because the array contains zero bytes. It covers the header, one
    // record header and the payload: 64 + 16 + 77 = 157 bytes.
    return Bytes(reinterpret_cast<const char*>(GOLDEN), sizeof GOLDEN);
}

// The image of a compiled script function.
Bytes scriptImage(const char* szSource, const char* szFunction)
{
    CRNScriptCollection scripts;
    CRNMemoryStream stream;
    definetest::Fill(stream, szSource);
    CRNScriptCompiler().Compile("s.txt", &stream, &scripts);
    const CRNScript* pScript = scripts.Find(szFunction);
    // Copied into a string before the collection, which holds the script and its image, goes out
    // of scope.
    return Bytes(reinterpret_cast<const char*>(pScript->GetImage()), static_cast<size_t>(pScript->GetSize()));
}

definetest::Caught load(CRNDefineLoader& loader, const Bytes& image)
{
    // Turns an exception into a value, so that the caller can check either the success or the
    // details of the refusal.
    return CatchOf([&] { loader.Load(reinterpret_cast<const RN_BYTE*>(image.data()), static_cast<RN_SIZE_T>(image.size())); });
}

long run(CRNDefineLoader& loader, const char* szName)
{
    // -1 stands for a missing function and is also what a result that is no number reads as.
    CRNScript* pScript = loader.GetScripts()->Find(szName);
    if (pScript == nullptr)
        return -1;
    CRNScriptParams params;
    // The loader's scripts are passed along so that a function can call another one of the same
    // loader.
    pScript->Run(&params, loader.GetScripts(), nullptr, nullptr);
    return params.GetReturnValue()->AsLong(-1);
}

std::string textResult(CRNDefineLoader& loader, const char* szName)
{
    // "(none)" marks a missing script, so a comparison fails with a readable text instead of a
    // null access.
    CRNScript* pScript = loader.GetScripts()->Find(szName);
    if (pScript == nullptr)
        return "(none)";
    CRNScriptParams params;
    pScript->Run(&params, loader.GetScripts(), nullptr, nullptr);
    return params.GetReturnValue()->AsString().GetBuffer();
}

Bytes save(CRNDefineLoader& loader)
{
    // The stream is handed over closed: Save opens it for writing and closes it again, after which
    // its content can be read.
    CRNMemoryStream stream;
    loader.Save(&stream);
    return Content(stream);
}

CRNXmlDocument* parse(CRNXmlDocument& document, const std::string& strXml)
{
    CRNMemoryStream stream;
    definetest::Fill(stream, strXml);
    document.Load(&stream);
    // The address of the caller's own document; nothing is handed over.
    return &document;
}

// A loader holding one document parsed from the XML text.
void hold(CRNDefineLoader& loader, const char* szName, const std::string& strXml)
{
    // GetDocument creates the document under szName, which need not be the name of the root
    // element. The round-trip test makes use of that.
    parse(*loader.GetDocument(szName, true), strXml);
}

std::string xmlOf(CRNDefineLoader& loader, const char* szName)
{
    // Looked up without creating, so asking for a document that was not loaded gives "(none)" and
    // adds nothing to the loader.
    CRNXmlDocument* pDocument = loader.GetDocument(szName, false);
    return pDocument == nullptr ? "(none)" : pDocument->GetDocumentElement()->ToString(false).GetBuffer();
}
} // namespace

TEST(RNDefineLoaderBinaryTest, ReadsTheHandWrittenImage)
{
    // Kept in a variable so that it can be compared with a new copy after the load.
    const Bytes image = golden();
    CRNDefineLoader loader;
    ASSERT_FALSE(load(loader, image).bThrown);
    CRNXmlDocument* pDocument = loader.GetDocument("SNMP", false);
    ASSERT_NE(nullptr, pDocument);
    EXPECT_STREQ("1.0", pDocument->GetVersion().GetBuffer());
    EXPECT_STREQ("utf-8", pDocument->GetEncoding().GetBuffer());
    EXPECT_EQ("<SNMP mode=\"abc\"><Oid name=\"x\" value=\"\"/>hi</SNMP>", xmlOf(loader, "SNMP"));
    // The caller's bytes are copied, not decoded in place.
    EXPECT_EQ(golden(), image);
}

TEST(RNDefineLoaderBinaryTest, WritesTheHandWrittenImage)
{
    CRNDefineLoader loader;
    hold(loader, "SNMP", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- not written -->"
                         "<SNMP mode=\"abc\"><Oid name=\"x\" value=\"\"/>hi</SNMP>");
    // Comparing whole images also fixes the order of the string table: names and values enter it
    // when first used, and an empty value takes no entry.
    EXPECT_EQ(golden(), save(loader));
}

TEST(RNDefineLoaderBinaryTest, AcceptsWhatOnlyTheReaderKnows)
{
    // Shared by most cases below: 0 is Root, 1 is root, 2 is a and 3 is Item.
    const Bytes names = table({"Root", "root", "a", "Item"});
    // The smallest body: element 0 opens, element 0 closes, and the zero ends the record.
    const Bytes root = index(16, 0) + index(17, 0) + byte(0);
    // Has a table of its own, since indexes count within one record; index 0 means Next here.
    const Bytes next = table({"Next"}) + root;
    // Token 32 gives an attribute a value from the table, 33 an inline value and 34 an empty one,
    // and a later value of the same attribute replaces the earlier. In the case with inline and
    // table values, b first gets 256 inline bytes and then the empty value, so it ends as "". In
    // the zero-byte case a first becomes "x" from the table and then "y" from the inline bytes.
    struct Case
    {
        const char* szWhat;
        Bytes image;
        const char* szDocument;
        std::string strXml;
    } cases[] = {
        {"header only", header(), "Root", "(none)"},
        {"version 0, reserved bytes set", "RNCM" + byte(0) + byte(0) + Bytes(58, '\x7F'), "Root", "(none)"},
        {"document name token",
         header() + record(1, names + text(1, "Held") + index(16, 0) + index(17, 0) + byte(0)), "Held", "<Root/>"},
        {"repeated tokens before the root",
         header() + record(1, names + text(2, "0.9") + text(2, "1.0") + text(3, "x") + text(3, "utf-8") +
                                  index(16, 0) + index(17, 0) + byte(0)),
         "Root", "<Root/>"},
        {"end token in other letter case", header() + record(1, names + index(16, 0) + index(17, 1) + byte(0)), "Root",
         "<Root/>"},
        {"tokens without meaning inside an element",
         header() + record(1, names + index(16, 0) + byte(5) + byte(0x28) + byte(0xFF) + index(17, 0) + byte(0)),
         "Root", "<Root/>"},
        {"inline and table values",
         header() + record(1, table({"Root", "a", "b", Bytes(255, '\x9E')}) + index(16, 0) + index(32, 1) + u16(3) +
                                  byte(33) + u16(2) + u16(256) + Bytes(256, '\x9D') + index(34, 2) +
                                  index(17, 0) + byte(0)),
         "Root", "<Root a=\"" + std::string(255, 'a') + "\" b=\"\"/>"},
        {"a value, a text and a name end at a zero byte",
         header() + record(1, table({"Root", Bytes("a\0z", 3), Bytes("\x87\xFF\x86", 3)}) + index(16, 0) +
                                  index(32, 1) + u16(2) + byte(33) + u16(1) + u16(3) + Bytes("\x86\xFF\x87", 3) +
                                  text(48, Bytes("h\0i", 3)) + index(17, 0) + byte(0)),
         "Root", "<Root a=\"y\">h</Root>"},
        {"the second record of a root name replaces the first",
         header() + record(1, names + index(16, 0) + index(17, 0) + byte(0)) +
             record(1, names + index(16, 0) + index(16, 3) + index(17, 3) + index(17, 0) + byte(0)),
         "Root", "<Root><Item/></Root>"},
        // Reading goes on right after the end token: a payload declared longer than its
        // tokens holds the next record in its rest.
        {"the first of two records in one payload", header() + record(1, names + root + record(1, next)), "Root",
         "<Root/>"},
        {"the second of two records in one payload", header() + record(1, names + root + record(1, next)), "Next",
         "<Next/>"},
    };
    for (const Case& c : cases)
    {
        // A new loader for each case, so a document of an earlier case cannot satisfy a later one.
        CRNDefineLoader loader;
        definetest::Caught caught = load(loader, c.image);
        EXPECT_FALSE(caught.bThrown) << c.szWhat << ": " << caught.strClass;
        // A document that was not made reads as "(none)", which is what the cases that consist of
        // a header alone expect.
        EXPECT_EQ(c.strXml, xmlOf(loader, c.szDocument)) << c.szWhat;
    }
}

// Attributes of one table value share its bytes in the document: changing one leaves the
// others, and a loaded tree changed afterwards is freed whole.
TEST(RNDefineLoaderBinaryTest, LoadedDocumentsChangeLikeParsedOnes)
{
    // Table entry 3 is the value "ab" and is used three times: for a and b of Root and for a of
    // Item.
    const Bytes image = header() + record(1, table({"Root", "a", "b", "\x9E\x9D", "Item"}) + index(16, 0) +
                                                 index(32, 1) + u16(3) + index(32, 2) + u16(3) + index(16, 4) +
                                                 index(32, 1) + u16(3) + index(17, 4) + index(17, 0) + byte(0));
    CRNDefineLoader loader;
    ASSERT_FALSE(load(loader, image).bThrown);
    CRNXmlDocument* pDocument = loader.GetDocument("Root", false);
    ASSERT_NE(nullptr, pDocument);
    CRNXmlElement* pRoot = pDocument->GetDocumentElement();
    // Only this attribute may change, although two others were loaded from the same table entry.
    pRoot->SetAttribute("a", "changed");
    // Puts a newly created node into the loaded tree, so the later Clear has to free both sorts
    // together.
    pRoot->FindChildElement("Item")->AppendChild(pDocument->CreateTextNode("new"));
    EXPECT_EQ("<Root a=\"changed\" b=\"ab\"><Item a=\"ab\">new</Item></Root>", xmlOf(loader, "Root"));
    loader.Clear();
    EXPECT_EQ(nullptr, loader.GetDocument("Root", false));
}

TEST(RNDefineLoaderBinaryTest, RefusesDamagedImages)
{
    const Bytes names = table({"Root", "Item"});
    const Bytes root = index(16, 0) + index(17, 0) + byte(0);
    const Bytes good = golden();
    Bytes deep = names;
    // The condition includes the bound, so this opens MAX_ELEMENT_DEPTH + 1 elements inside one
    // another, one more than the limit.
    for (int i = 0; i <= CRNDefineLoader::MAX_ELEMENT_DEPTH; ++i)
        deep += index(16, 1);
    // Compiled once and used as the valid starting point of the cases that cut a script short or
    // repeat it.
    const Bytes f = scriptImage("int f() { return 7; }", "f");
    // The class tells at which level the fault was found: the file header gives an unsupported
    // format, record framing and tokens an I/O error, the inside of a script a script error, and a
    // repeated script name an invalid parameter. The table holds two names, so index 2 is the
    // first one outside it. The size 0xFFFFFFF0 added to the payload's offset of 80 would wrap
    // round to 64 in 32 bits, and the record must still be refused.
    struct Case
    {
        const char* szWhat;
        Bytes image;
        const char* szClass;
    } cases[] = {
        {"63 bytes", header().substr(0, 63), "ERNUnsupportedException"},
        {"magic", "RNCX" + header().substr(4), "ERNUnsupportedException"},
        {"version 2", header(2), "ERNUnsupportedException"},
        {"byte 5", "RNCM" + byte(1) + byte(1) + Bytes(58, '\0'), "ERNUnsupportedException"},
        {"record type 3", header() + record(3, names + root), "ERNIOException"},
        {"record cut short", good.substr(0, good.size() - 1), "ERNIOException"},
        {"record size beyond the data", header() + byte(1) + u32(0xFFFFFFF0UL) + Bytes(11, '\0') + names + root,
         "ERNIOException"},
        {"record header cut short", header() + byte(1) + u32(3) + Bytes(5, '\0'), "ERNIOException"},
        {"string index out of range", header() + record(1, names + index(16, 2) + index(17, 0) + byte(0)),
         "ERNIOException"},
        {"wrong end tag", header() + record(1, names + index(16, 0) + index(17, 1) + byte(0)), "ERNIOException"},
        {"text before the root", header() + record(1, names + text(48, "t") + root), "ERNIOException"},
        {"string entry past the record", header() + record(1, byte(200) + "Root" + byte(0)), "ERNIOException"},
        {"text past the record",
         header() + record(1, names + index(16, 0) + byte(48) + u16(0x1000) + "t" + index(17, 0) + byte(0)),
         "ERNIOException"},
        {"no end token", header() + record(1, names + index(16, 0) + index(17, 0)), "ERNIOException"},
        {"bytes after the end token", header() + record(1, names + root + Bytes(9, '\x11')), "ERNIOException"},
        {"a record in the rest of a payload running past the data",
         header() + record(1, names + root + byte(1) + u32(100) + Bytes(11, '\0') + names + root), "ERNIOException"},
        {"element after the root", header() + record(1, names + index(16, 0) + index(17, 0) + root), "ERNIOException"},
        {"attribute after the root",
         header() + record(1, names + index(16, 0) + index(17, 0) + index(34, 1) + byte(0)), "ERNIOException"},
        {"nesting too deep", header() + record(1, deep + byte(0)), "ERNIOException"},
        {"malformed script", header() + record(2, "RNSCRIPT garbage"), "ERNScriptException"},
        {"script cut short", header() + record(2, f.substr(0, f.size() - 1)) + byte(0), "ERNScriptException"},
        {"script name twice", header() + record(2, f) + record(2, f), "ERNInvalidParamException"},
    };
    for (const Case& c : cases)
    {
        CRNDefineLoader loader;
        definetest::Caught caught = load(loader, c.image);
        // An image that was accepted leaves the class empty and so fails here under the name of
        // its case.
        EXPECT_EQ(c.szClass, caught.strClass) << c.szWhat;
        if (caught.strClass == "ERNUnsupportedException")
        {
            EXPECT_EQ("analyzesHeader", caught.strMethod);
            EXPECT_EQ("RNCMApi", caught.strModule);
        }
        // Errors of the format carry the module and source name and no error code, whichever case
        // raised them.
        if (caught.strClass == "ERNIOException")
        {
            EXPECT_EQ("RNCMApi", caught.strModule);
            EXPECT_EQ("RNDefineLoader", caught.strFile);
            EXPECT_EQ(0, caught.nCode);
        }
    }
}

TEST(RNDefineLoaderBinaryTest, ErrorsOfAFileNameItsPath)
{
    definetest::ProgramFolder folder;
    // The header is valid and the record type is not, so the failure comes from the content and
    // not from opening the file.
    folder.Write("bad.dat", header() + record(3, "x"));
    CRNDefineLoader loader;
    definetest::Caught caught = CatchOf([&] { loader.Load(folder.Path("bad.dat").c_str()); });
    EXPECT_EQ("ERNIOException", caught.strClass);
    // The path is part of the exception, so a message about a damaged file can say which one it
    // was.
    EXPECT_EQ(folder.Path("bad.dat"), caught.strPath);
}

TEST(RNDefineLoaderBinaryTest, ScriptsRunFromTheLoadersOwnCopy)
{
    // Text constants are read from the image while a script runs.
    const Bytes f = scriptImage("string f() { return \"seven\"; }", "f");
    const Bytes g = scriptImage("string g() { return \"eight\"; }", "g");
    // The names and the texts of f and g are equally long, so both images have the same size. The
    // second load below depends on it: only then are its bytes laid out exactly like those of the
    // first.
    ASSERT_EQ(f.size(), g.size());
    // The function name is the first text of the image's pool, whose offset stands at 14.
    Bytes unnamed = f;
    // Puts the four bytes at 14 to 17 together, high byte first; 00 00 01 20 gives 0x120. The cast
    // to unsigned char matters: where char is signed, a byte of 0x80 or more would extend its sign
    // and set all the upper bits.
    size_t nPool = 0;
    for (int i = 14; i < 18; ++i)
        nPool = nPool << 8 | static_cast<unsigned char>(unnamed[i]);
    // A zero as its first byte makes the name an empty text while the size of the image stays the
    // same.
    unnamed[nPool] = 0;

    CRNDefineLoader loader;
    {
        // The caller's bytes go away at once; a script without a name is skipped.
        Bytes image = header() + record(2, unnamed) + record(2, f);
        ASSERT_FALSE(load(loader, image).bThrown);
        // Overwrites the bytes instead of just letting them go, so a script still pointing into
        // them would fail visibly.
        std::fill(image.begin(), image.end(), '\xFF');
    }
    // Two records were read and only the named one was added.
    EXPECT_EQ(1, loader.GetScripts()->GetCount());
    EXPECT_EQ("seven", textResult(loader, "f"));

    // A second image of the same size takes the define image's bytes; the scripts of the
    // first keep running as they were.
    definetest::ProgramFolder folder;
    // The same two records as before with g in the place of f, so this image is as long as the
    // first one.
    folder.Write("g.dat", header() + record(2, unnamed) + record(2, g));
    // Loaded into the same loader without a Clear: the scripts of both images are then present
    // side by side.
    ASSERT_FALSE(CatchOf([&] { loader.Load(folder.Path("g.dat").c_str()); }).bThrown);
    EXPECT_EQ("seven", textResult(loader, "f"));
    EXPECT_EQ("eight", textResult(loader, "g"));
    // Compares the image bytes as well as the result, so a change in a part that f does not read
    // would also be noticed.
    EXPECT_EQ(f, Bytes(reinterpret_cast<const char*>(loader.GetScripts()->Find("f")->GetImage()), f.size()));
    // The scripts can also be written out again after the second load, and they run from the image
    // made from them.
    CRNDefineLoader copy;
    ASSERT_FALSE(load(copy, save(loader)).bThrown);
    EXPECT_EQ("seven", textResult(copy, "f"));
}

TEST(RNDefineLoaderBinaryTest, SavedDataReadsBack)
{
    // Holds a document for each special case: equal values, a value of 300 bytes that is too long
    // for the one-byte length of a table entry, characters that XML escapes, a character of
    // several bytes, and a comment.
    CRNDefineLoader source;
    hold(source, "SNMP", "<SNMP a=\"same\" b=\"same\" long=\"" + std::string(300, 'v') +
                             "\"><Oid name=\"&lt;&amp;&gt;\" utf=\"\xE6\x97\xA5\"/>text<!-- c --><Empty/></SNMP>");
    hold(source, "PropertyRoot", "<PropertyRoot><Property name=\"Device\"/></PropertyRoot>");
    // Held as Alias although its root is Other. The image records no separate name for it, so only
    // the root's name survives the round trip.
    hold(source, "Alias", "<Other/>");
    // Asking for it creates it, and it stays without a root element.
    source.GetDocument("NoRoot", true);
    CRNMemoryStream scripts;
    // a calls z, so its result of 2 shows that calls between scripts still work after reading
    // back. The order z, a also differs from the alphabetical one, which the order check below
    // needs.
    definetest::Fill(scripts, "int z() { return 1; } int a() { return z() + 1; }");
    CRNScriptCompiler().Compile("s.txt", &scripts, source.GetScripts());

    // Kept for the position checks at the end as well as for the reload.
    const Bytes image = save(source);
    CRNDefineLoader copy;
    ASSERT_FALSE(load(copy, image).bThrown);
    EXPECT_EQ(xmlOf(source, "PropertyRoot"), xmlOf(copy, "PropertyRoot"));
    // Comments are not written; a document held under another name comes back under its
    // root's name; a document without root makes no document.
    EXPECT_EQ("<SNMP a=\"same\" b=\"same\" long=\"" + std::string(300, 'v') +
                  "\"><Oid name=\"<&>\" utf=\"\xE6\x97\xA5\"/>text<Empty/></SNMP>",
              xmlOf(copy, "SNMP"));
    EXPECT_EQ(nullptr, copy.GetDocument("Alias", false));
    EXPECT_EQ("<Other/>", xmlOf(copy, "Other"));
    EXPECT_EQ(nullptr, copy.GetDocument("NoRoot", false));
    EXPECT_EQ(2, run(copy, "a"));

    // Documents in byte order of their names (upper case first), then the scripts as added;
    // a document without root is a record of its declaration alone.
    const size_t nAlias = image.find(table({"Other"}));
    // Without elements the table is just its end byte. The version and encoding were never set
    // here, so they are the defaults of a new document.
    const size_t nNoRoot = image.find(record(1, byte(0) + text(2, "1.0") + text(3, "utf-8") + byte(0)));
    const size_t nProperty = image.find("PropertyRoot");
    const size_t nSnmp = image.find("SNMP");
    // Searches for the script's complete image, since a short name such as "z" could turn up
    // anywhere in the data.
    auto imageOf = [&](const char* szName) {
        const CRNScript* pScript = source.GetScripts()->Find(szName);
        return image.find(Bytes(reinterpret_cast<const char*>(pScript->GetImage()), pScript->GetSize()));
    };
    // In byte order Alias < NoRoot < PropertyRoot < SNMP. The scripts follow after all documents
    // in the order of compilation, z before a.
    EXPECT_TRUE(nAlias < nNoRoot && nNoRoot < nProperty && nProperty < nSnmp && nSnmp < imageOf("z") &&
                imageOf("z") < imageOf("a"))
        << nAlias << " " << nNoRoot << " " << nProperty << " " << nSnmp;
    // Two equal values share one string-table entry.
    const Bytes same = CRNDefineLoader::ScrambleValue(CRNString("same")).GetBuffer();
    // The first and the last occurrence are at the same place, so the entry is there only once. It
    // is searched for with its length byte and in the scrambled form in which values are stored.
    EXPECT_EQ(image.rfind(byte(4) + same), image.find(byte(4) + same));
    // Scrambling turns each byte into its complement: "a" is 0x61 and becomes 0x9E.
    EXPECT_EQ(Bytes("\x9E\x9D\x9C"), Bytes(CRNDefineLoader::ScrambleValue(CRNString("abc")).GetBuffer()));
}

TEST(RNDefineLoaderBinaryTest, SaveRefusesWhatTheFormatCannotHold)
{
    // The limits come from the width of the length fields: 16 bits for values and texts, so 65535
    // bytes fit and 65536 do not, and one byte for names, so 255 fit and 256 do not. Each limit is
    // tried on both sides where a valid neighbour exists in the table. The case with byte 255 is
    // refused for its content, since its complement is zero.
    struct Case
    {
        const char* szWhat;
        std::string strName;
        std::string strAttribute;
        std::string strValue;
        std::string strText;
        const char* szClass; // null: saved
    } cases[] = {
        {"value of 65535 bytes", "R", "a", std::string(65535, 'v'), "", nullptr},
        {"value of 65536 bytes", "R", "a", std::string(65536, 'v'), "", "ERNInvalidParamException"},
        {"text of 65535 bytes", "R", "a", "", std::string(65535, 't'), nullptr},
        {"text of 65536 bytes", "R", "a", "", std::string(65536, 't'), "ERNInvalidParamException"},
        {"name of 255 bytes", std::string(255, 'n'), "a", "v", "", nullptr},
        {"name of 256 bytes", std::string(256, 'n'), "a", "v", "", "ERNInvalidParamException"},
        {"attribute name of 256 bytes", "R", std::string(256, 'n'), "v", "", "ERNInvalidParamException"},
        // A byte 255 would be stored as a zero byte and end the value early.
        {"value with a byte 255", "R", "a", "a\xFF" "b", "", "ERNInvalidParamException"},
    };
    for (const Case& c : cases)
    {
        CRNDefineLoader loader;
        // Held as R in every case, whatever the root is called. After reading back, the document
        // is therefore looked up by the root's name.
        CRNXmlDocument* pDocument = loader.GetDocument("R", true);
        CRNXmlElement* pRoot = pDocument->CreateElement(c.strName.c_str());
        pDocument->AppendChild(pRoot);
        pRoot->SetAttribute(c.strAttribute.c_str(), c.strValue.c_str());
        // The cases without a text get no text node at all, so the element's only content is its
        // attribute.
        if (!c.strText.empty())
            pRoot->AppendChild(pDocument->CreateTextNode(c.strText.c_str()));
        CRNMemoryStream stream;
        definetest::Caught caught = CatchOf([&] { loader.Save(&stream); });
        // A case that may be saved has a null class, which is compared as the empty class of a
        // call that threw nothing.
        EXPECT_EQ(c.szClass != nullptr ? c.szClass : "", caught.strClass) << c.szWhat;
        // What was accepted must also come back unchanged; that a save raised no exception is not
        // enough at the limits.
        if (c.szClass == nullptr)
        {
            CRNDefineLoader copy;
            Bytes image = Content(stream);
            EXPECT_FALSE(load(copy, image).bThrown) << c.szWhat;
            EXPECT_EQ(pRoot->ToString(false).GetBuffer(), xmlOf(copy, c.strName.c_str())) << c.szWhat;
        }
    }

    // An element whose name is empty would end the string table.
    CRNDefineLoader unnamed;
    // The document's own name is valid; only the element created in it has none.
    CRNXmlDocument* pDocument = unnamed.GetDocument("R", true);
    pDocument->AppendChild(pDocument->CreateElement(""));
    EXPECT_EQ("ERNInvalidParamException", CatchOf([&] { save(unnamed); }).strClass);

    // 65536 texts fill a record's string table: indexes 0 to 65535.
    struct Writer : CRNDefineLoader
    {
        using CRNDefineLoader::GetStringIndex;
    } writer;
    // Maps each text to its index. GetStringIndex looks a text up here and writes it to the stream
    // only when it is new.
    CRNDefineLoader::TStringIndexMap map;
    // Fills the map directly with the indexes 0 to 65534 and writes nothing, which leaves exactly
    // one index free.
    for (RN_ULONG n = 0; n < 65535; ++n)
        map[CRNString(("e" + std::to_string(n)).c_str())] = n;
    CRNMemoryStream strings;
    // GetStringIndex writes straight to the stream, so the test has to open it, unlike with Save.
    strings.Open(RN_OPEN_MODE_WRITE);
    // The new text gets the number of entries so far as its index, 65535, the largest that fits in
    // 16 bits. It is also added to the map, which is now full.
    EXPECT_EQ(65535u, writer.GetStringIndex(&strings, map, CRNString("last")));
    // A known text gives its old index even when the table is full, since it needs no new entry.
    EXPECT_EQ(7u, writer.GetStringIndex(&strings, map, CRNString("e7")));
    // The next index would be 65536, which a 16-bit reference cannot express.
    EXPECT_EQ("ERNMemoryAllocException",
              CatchOf([&] { writer.GetStringIndex(&strings, map, CRNString("one too many")); }).strClass);
    strings.Close();
    // Only "last" was written: the known text added nothing, and the refused one was turned away
    // before anything reached the stream.
    EXPECT_EQ(byte(4) + "last", Content(strings));
}

TEST(RNDefineLoaderBinaryTest, SaveOpensOnlyAClosedStream)
{
    CRNDefineLoader loader;
    hold(loader, "R", "<R/>");
    CRNMemoryStream open;
    // The caller opens this stream, so it stays the caller's to close, and the image goes in
    // behind what is already written.
    open.Open(RN_OPEN_MODE_WRITE);
    open.Write(reinterpret_cast<const RN_BYTE*>("pre"), 3);
    loader.Save(&open);
    // Save must not close a stream that it did not open; the caller could not go on writing
    // otherwise.
    EXPECT_TRUE(open.IsOpen());
    open.Close();
    // The second save uses a closed stream of its own, and both ways have to give the same image
    // bytes.
    EXPECT_EQ("pre" + save(loader), Content(open));

    definetest::ProgramFolder folder;
    CRNFileStream file(folder.Path("out.dat").c_str());
    loader.Save(&file);
    // Here Save opened the file itself, so it also closes it. That is needed before the next line
    // reads the file back through another handle.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(save(loader), definetest::ReadFile(folder.Path("out.dat")));
}
