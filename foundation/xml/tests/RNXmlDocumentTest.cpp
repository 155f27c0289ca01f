// The XML document: load into trees, save with declaration and escaping, errors, copies, merge and paths.
#include "RNFileStream.h"
#include "RNXmlStream.h"
#include "RNXmlTestSupport.h"
#include "RNXmlTreeSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

using namespace xmltest;

namespace
{
// Copies the characters, so the result outlives a temporary CRNString and EXPECT_EQ compares
// contents, not pointers.
std::string text(const CRNString& str)
{
    return str.GetBuffer();
}

// A string stream that counts how often it was opened and closed.
class CountingStream : public CRNStringStream
{
public:
    void Open(RN_OPEN_MODE eMode) override
    {
        // Counted before the base class is called, so an attempt that throws counts as well.
        ++m_nOpens;
        CRNStringStream::Open(eMode);
    }
    void Close() override
    {
        ++m_nCloses;
        CRNStringStream::Close();
    }
    // The counts run on over several loads or saves and are not reset, so a test compares totals.
    int m_nOpens = 0;
    int m_nCloses = 0;
};
} // namespace

TEST(RNXmlDocumentTest, XmlStreamEndsWithTheEndMarkOnce)
{
    CRNStringStream stream;
    stream.SetString("ab");
    CRNXmlStream input(&stream);
    unsigned char buffer[8] = {0};
    EXPECT_EQ(2, input.Read(buffer, 8));
    EXPECT_EQ(0, memcmp(buffer, "ab", 2));
    // The mark comes in a read of its own, although the first read had room for six more bytes.
    EXPECT_EQ(1, input.Read(buffer, 8));
    EXPECT_EQ(0x1A, buffer[0]);
    // After the mark the stream stays at its end: further reads give 0 and do not repeat the mark.
    EXPECT_EQ(0, input.Read(buffer, 8));
    EXPECT_EQ(0, input.Read(buffer, 8));
}

TEST(RNXmlDocumentTest, LoadBuildsTrees)
{
    struct Case
    {
        const char* szDocument;
        const char* szTree;
    };
    // The last case shows both fates of a reference: "&lt;" becomes its character, while the
    // unknown one stays letter for letter, and both end up in the same text node.
    const Case cases[] = {
        // A comment before the root is the document's first child; CDATA leaves nothing.
        {"<!--c--><r><![CDATA[gone]]>kept</r><!--e-->",
         "#document\n  #comment \"c\"\n  r\n    #text \"kept\"\n  #comment \"e\"\n"},
        // Declarations come first, as attributes; prefixes stay in the names.
        {"<r a='1' xmlns='u'><p:c xmlns:p='v' p:x='2'/></r>",
         "#document\n  r xmlns=\"u\" a=\"1\"\n    p:c xmlns:p=\"v\" p:x=\"2\"\n"},
        // A declaration after end tags lowered the count stays in its place, and so do all of
        // them, not only the first ones: each load and save would swap the others.
        {"<r><a xmlns:p='u' z='1'/><b z='2' xmlns:p='w'/></r>",
         "#document\n  r\n    a xmlns:p=\"u\" z=\"1\"\n    b z=\"2\" xmlns:p=\"w\"\n"},
        {"<r><a xmlns:p='1'/><b xmlns:q='2' z='3' xmlns:s='4'/></r>",
         "#document\n  r\n    a xmlns:p=\"1\"\n    b xmlns:q=\"2\" z=\"3\" xmlns:s=\"4\"\n"},
        {"<p:r xmlns:p=''><\" xmlns=''/><a xmlns='' xmlns:1=''/></p:r>",
         "#document\n  p:r xmlns:p=\"\"\n    \" xmlns=\"\"\n    a xmlns=\"\" xmlns:1=\"\"\n"},
        // Whitespace texts are nodes; nothing is trimmed; PIs and DOCTYPE leave nothing.
        {"<!DOCTYPE r><?pi?><r>\n <a/> </r>", "#document\n  r\n    #text \"\n \"\n    a\n    #text \" \"\n"},
        {"<r xml:lang='en'>&lt;&unknown;</r>", "#document\n  r xml:lang=\"en\"\n    #text \"<&unknown;\"\n"},
    };
    for (const Case& c : cases)
    {
        // A new document for each case, so that no tree or declaration of an earlier one can show
        // in the dump.
        CRNXmlDocument document;
        loadText(document, c.szDocument);
        EXPECT_EQ(c.szTree, dump(&document)) << c.szDocument;
    }
}

TEST(RNXmlDocumentTest, DeclarationOnLoadAndSave)
{
    CRNXmlDocument document;
    loadText(document, "<?xml version=\"1.0\"?><a/>");
    // A declaration without an encoding leaves the encoding empty, and saving then leaves it out
    // too. A document without a declaration gets the defaults 1.0 and utf-8 instead, and those are
    // written.
    EXPECT_EQ("", text(document.GetEncoding()));
    EXPECT_EQ("<?xml version=\"1.0\"?><a/>", saved(document));
    loadText(document, "<a/>");
    EXPECT_EQ("1.0", text(document.GetVersion()));
    EXPECT_EQ("utf-8", text(document.GetEncoding()));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", saved(document));
    document.SetVersion("");
    document.SetEncoding("");
    // An empty version or encoding drops its own part of the declaration, but the declaration
    // itself is still written.
    EXPECT_EQ("<?xml?><a/>", saved(document));

    // The bytes written are UTF-8, and so says the declaration of a document read from
    // another encoding, so that it reads back.
    loadBytes(document, readFile(dataPath("encoding-shift-jis.xml")));
    // The getter keeps the name that was read, while the saved declaration says utf-8; the two
    // differ on purpose.
    EXPECT_EQ("Shift_JIS", text(document.GetEncoding()));
    std::string strSaved = saved(document);
    EXPECT_EQ(0u, strSaved.find("<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"")) << strSaved;
    CRNXmlDocument reread;
    loadText(reread, strSaved.c_str());
    // The roots are compared and not the documents, because a document's encoding takes part in
    // its comparison and here one has Shift_JIS and the other utf-8.
    EXPECT_TRUE(reread.GetDocumentElement()->IsEqualNode(document.GetDocumentElement()));
}

TEST(RNXmlDocumentTest, LoadErrors)
{
    struct Case
    {
        const char* szDocument;
        RN_ULONG nCode;
        const char* szMessage;
    };
    // Code 5 wraps a failure of the parser and carries the parser's own code and name, while code
    // 1 is the document's refusal of a version and has no parser part. The mismatched end tag
    // names the element still open, b. The repeated attribute names no element, since its start
    // tag was not completed.
    const Case cases[] = {
        {"", 5, "ERNXmlException: Xml error code=5 : Parser error code=1(PXP_SYNTAX_ERROR) : doc.xml"},
        {"<?xml version=\"1.1\"?><a/>", 1, "ERNXmlException: Xml error code=1 : doc.xml"},
        {"<r><a x='1'><b>t</c></b></a></r>", 5,
         "ERNXmlException: Xml error code=5 : Parser error code=1(PXP_SYNTAX_ERROR) : doc.xml : <b/>"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 5,
         "ERNXmlException: Xml error code=5 : Parser error code=2(PXP_ENCODING_DISAGREEMENT_ERROR) : "
         "doc.xml"},
        {"<r a='1' a='2'/>", 5,
         "ERNXmlException: Xml error code=5 : Parser error code=1(PXP_SYNTAX_ERROR) : doc.xml"},
    };
    for (const Case& c : cases)
    {
        CRNXmlDocument document;
        CRNStringStream stream;
        // The stream's name is what the message gives as the source.
        stream.SetName("doc.xml");
        stream.SetString(c.szDocument);
        std::string strMessage;
        EXPECT_EQ(c.nCode, xmlErrorOf([&] { document.Load(&stream); }, &strMessage)) << c.szDocument;
        EXPECT_EQ(c.szMessage, strMessage);
    }

    // The document keeps what was built; a rejected version stays set.
    CRNXmlDocument document;
    // The input ends with r and b still open. Elements enter the tree at their start tags, so b is
    // there although its end was not read.
    EXPECT_EQ(5u, xmlErrorOf([&] { loadText(document, "<r><a/><b>"); }));
    EXPECT_EQ("#document\n  r\n    a\n    b\n", dump(&document));
    EXPECT_EQ(1u, xmlErrorOf([&] { loadText(document, "<?xml version=\"1.1\"?><a/>"); }));
    EXPECT_EQ("1.1", text(document.GetVersion()));
    // This load had already emptied the document when it refused the version, so the tree of the
    // load before is gone.
    EXPECT_EQ(0, document.GetChildNodes()->GetLength());
}

TEST(RNXmlDocumentTest, ExceptionTexts)
{
    // The exception is made with new and given back with Destroy. The file name is reduced to its
    // stem, the unlisted parser code 9 reads "Unknown", and the empty source and null node leave
    // no trace in the text.
    ERNXmlException* e = new ERNXmlException(RN_MODULE_STD, "a/b/RNXmlDocument.cpp", 12, 5, 9, "", nullptr);
    EXPECT_EQ("ERNXmlException: Xml error code=5 : Parser error code=9(Unknown)", text(e->GetMessage()));
    EXPECT_EQ("RNXmlDocument", text(e->GetFileName()));
    EXPECT_EQ(9, e->GetParserErrorCode());
    e->Destroy();
    CRNXmlDocument document;
    loadText(document, "<r a='1'><c/></r>");
    e = new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, 4, 0, "src", document.GetDocumentElement());
    // A parser code of 0 leaves the parser part out. The node is shown as its tag with attributes;
    // its child c does not appear.
    EXPECT_EQ("ERNXmlException: Xml error code=4 : src : <r a=\"1\"/>", text(e->GetMessage()));
    EXPECT_EQ("<r a=\"1\"/>", text(e->GetNodeText()));
    EXPECT_EQ("src", text(e->GetSourceName()));
    EXPECT_EQ(4u, e->GetXmlErrorCode());
    e->Destroy();
}

TEST(RNXmlDocumentTest, StreamsAreOpenedAndClosedOnlyByTheDocument)
{
    CRNXmlDocument document;
    CountingStream closed;
    closed.SetString("<a/>");
    document.Load(&closed);
    // A stream that comes in closed is opened and closed once by the load, and the next check
    // shows that a parse error does not skip the closing.
    EXPECT_EQ(1, closed.m_nOpens);
    EXPECT_EQ(1, closed.m_nCloses);
    closed.SetString("<a>");
    EXPECT_EQ(5u, xmlErrorOf([&] { document.Load(&closed); }));
    EXPECT_EQ(2, closed.m_nOpens);
    EXPECT_EQ(2, closed.m_nCloses) << "closed after a parse error";

    CountingStream open;
    open.SetString("<?xml version='2.0'?><a/>");
    // Opened by the caller, so it must stay open even when the load fails; who opens a stream
    // closes it.
    open.Open(RN_OPEN_MODE_READ);
    EXPECT_EQ(1u, xmlErrorOf([&] { document.Load(&open); }));
    EXPECT_EQ(0, open.m_nCloses);
    EXPECT_TRUE(open.IsOpen());

    CountingStream target;
    loadText(document, "<a/>");
    document.Save(&target);
    EXPECT_EQ(1, target.m_nOpens);
    EXPECT_EQ(1, target.m_nCloses);
    // With the target open in append mode, the second save adds to the first one's text, which is
    // why the expected string holds the document twice.
    target.Open(RN_OPEN_MODE_APPEND);
    document.Save(&target);
    EXPECT_TRUE(target.IsOpen());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/><?xml version=\"1.0\" encoding=\"utf-8\"?><a/>",
              text(target.GetString()));
}

TEST(RNXmlDocumentTest, OpenFailurePassesThroughAndKeepsTheDocument)
{
    CRNXmlDocument document;
    loadText(document, "<kept/>");
    CRNFileStream missing;
    missing.SetFilePath("no-such-dir/no-such-file.xml");
    // The stream's own exception reaches the caller and is not turned into an ERNXmlException. The
    // stream is opened before the old tree is cleared, so the kept document is still whole.
    EXPECT_EQ("ERNOpenException", RNCatchOf([&] { document.Load(&missing); }).strClass);
    EXPECT_EQ("#document\n  kept\n", dump(&document));
}

TEST(RNXmlDocumentTest, FilesOfTheCorpusLoadThroughFileStreams)
{
    CRNXmlDocument document;
    CRNFileStream file;
    file.SetFilePath(dataPath("namespaces.xml").c_str());
    document.Load(&file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ("p:r", text(document.GetDocumentElement()->GetTagName()));

    std::string strOut = "RNXmlDocumentTest-out.xml";
    CRNFileStream out;
    out.SetFilePath(strOut.c_str());
    document.Save(&out);
    // The bytes in the file are the same as those of a save to memory, so the file stream must not
    // translate line ends.
    EXPECT_EQ(saved(document), readFile(strOut));
    std::filesystem::remove(strOut);
}

TEST(RNXmlDocumentTest, SaveEscapesOnlyWhenAsked)
{
    CRNXmlDocument document;
    loadText(document, "<a v='a&lt;b&apos;'>x&gt;&amp;&quot;y<!--<c>--></a>");
    // With escaping on, markup characters and both kinds of quotes are written as references in
    // attributes and texts alike. The comment keeps its "<c>", because references are not resolved
    // inside comments.
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><a v=\"a&lt;b&apos;\">x&gt;&amp;&quot;y<!--<c>--></a>",
        saved(document));
    // ToString leaves the characters unescaped even while the option for saving is on, so its text
    // need not be well-formed.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><a v=\"a<b'\">x>&\"y<!--<c>--></a>",
              text(document.ToString(false)));
    document.SetEscapeEntities(false);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><a v=\"a<b'\">x>&\"y<!--<c>--></a>",
              saved(document));
    // With true the node is written without its children, and of a document that leaves the
    // declaration.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>", text(document.ToString(true)));

    // Tabs and line ends that a reader would normalise are written as references.
    document.SetEscapeEntities(true);
    // A reader turns a raw tab or line end in an attribute into a space, so all three are written
    // as references there. In text it changes just the carriage return, so the tab and the line
    // feed stay as they are.
    document.GetDocumentElement()->SetAttribute("w", "1\t2\n3\r4");
    document.GetDocumentElement()->SetText("x\ry\tz\n");
    std::string strSaved = saved(document);
    EXPECT_NE(std::string::npos, strSaved.find(" w=\"1&#9;2&#10;3&#13;4\">x&#13;y\tz\n")) << strSaved;
    CRNXmlDocument reread;
    loadText(reread, strSaved.c_str());
    // Whole documents can be compared here, since both have the default version and encoding.
    EXPECT_TRUE(reread.IsEqualNode(&document));
}

TEST(RNXmlDocumentTest, FormattedSave)
{
    CRNXmlDocument document;
    loadText(document, "<a><b/></a>");
    document.SetFormatOutput(true);
    // Formatting puts CR LF after the declaration and after each tag, the last one included, and
    // one indent string per level: none for a, one tab for b.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>\r\n\t<b/>\r\n</a>\r\n", saved(document));
    EXPECT_EQ("\t\t", text(document.GetIndent(2)));
    EXPECT_EQ("", text(document.GetIndent(0)));
    // The cache keeps the old indent text until the next Save empties it.
    document.SetIndentString("-");
    EXPECT_EQ("\t\t", text(document.GetIndent(2)));
    // Save empties the cache before it writes, so b at level 1 now gets the new "-" and not the
    // cached tab.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>\r\n-<b/>\r\n</a>\r\n", saved(document));
}

TEST(RNXmlDocumentTest, LongTextsLoadInChunksOfWholeCharacters)
{
    // 40001 bytes: the first node takes 32704 bytes, extended to the end of its character.
    std::string strText = "xy";
    // Two bytes plus 13333 characters of three bytes make exactly 40001. The leading "xy" shifts
    // the characters so that the chunk border falls inside one.
    while (strText.size() < 40001)
        strText += "\xE6\x97\xA5";
    CRNXmlDocument document;
    loadText(document, ("<a>" + strText + "</a>").c_str());
    const CRNXmlNodeList* pChildren = document.GetDocumentElement()->GetChildNodes();
    // An assertion that stops the test, because both items are read below.
    ASSERT_EQ(2, pChildren->GetLength());
    CRNString strFirst = pChildren->GetItem(0)->GetNodeValue();
    // After "xy", 32702 bytes are left up to the border: 10900 whole characters and two bytes of
    // the next. One more byte completes it, hence 32705, and the second node takes the other 7296.
    EXPECT_EQ(32704 + 1, strFirst.GetLength());
    EXPECT_EQ(strText, text(strFirst) + text(pChildren->GetItem(1)->GetNodeValue()));
    // The two neighbouring text nodes are written one after the other without a seam, so the split
    // does not show in the output.
    EXPECT_EQ("<a>" + strText + "</a>", text(document.GetDocumentElement()->ToString(false)));
}

TEST(RNXmlDocumentTest, LargeDocumentsSaveWhole)
{
    // Far more than one block of the writer's buffer.
    std::string strText = "<r>";
    for (int i = 0; i < 3000; ++i)
        strText += "<e n=\"" + std::to_string(i) + "\">v" + std::to_string(i) + "</e>";
    strText += "</r>";
    CRNXmlDocument document;
    loadText(document, strText.c_str());
    std::string strSaved = saved(document);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + strText, strSaved);
    // Nothing in this text needs escaping, so the escaped save and the unescaped ToString must
    // agree byte for byte.
    EXPECT_EQ(strSaved, text(document.ToString(false)));
    CRNStringStream stream;
    // Writing an element gives no declaration. The stream is handed over unopened, as with Save.
    document.GetDocumentElement()->WriteTo(&stream, false);
    EXPECT_EQ(strText, text(stream.GetString()));
}

TEST(RNXmlDocumentTest, ImportCopyAndClear)
{
    CRNXmlDocument source;
    // Version, encoding, a comment before the root, an attribute and a nested text: the copy has
    // to carry each of them to be equal.
    loadText(source, "<?xml version='1.0' encoding='UTF-8'?><!--c--><r a='1'><b>t</b></r>");
    source.SetFormatOutput(true);
    source.SetAuxText1("one");
    source.SetAuxText3("three");
    source.SetNewLine("\n");
    source.SetUserValue(5);

    CRNXmlDocument copy;
    // The tree, the format option, the first auxiliary text and the user value are taken over. The
    // third auxiliary text and the line end are not: the checks below find an empty text and the
    // default CR LF in the copy.
    copy.CopyFrom(source);
    EXPECT_TRUE(copy.IsEqualNode(&source));
    EXPECT_TRUE(copy.IsFormatOutput());
    EXPECT_EQ("one", text(copy.GetAuxText1()));
    EXPECT_EQ("", text(copy.GetAuxText3()));
    EXPECT_EQ("\r\n", text(copy.GetNewLine()));
    EXPECT_EQ(5u, copy.GetUserValue());
    // The copied root must refer to the copy as owner and parent; a pointer back to source would
    // dangle once source is gone.
    EXPECT_EQ(&copy, copy.GetDocumentElement()->GetOwnerDocument());
    EXPECT_EQ(&copy, copy.GetDocumentElement()->GetParentNode());

    IRNXmlNode* pImported = copy.ImportNode(source.GetDocumentElement());
    // An imported node belongs to the importing document but hangs nowhere in its tree, so the
    // test itself has to destroy it.
    EXPECT_EQ(nullptr, pImported->GetParentNode());
    EXPECT_EQ(&copy, pImported->GetOwnerDocument());
    EXPECT_TRUE(pImported->IsEqualNode(source.GetDocumentElement()));
    pImported->Destroy();
    // Importing a document node gives a separate document equal to the source, not its root, and
    // it is destroyed in the same way.
    IRNXmlNode* pDocument = copy.ImportNode(&source);
    EXPECT_TRUE(pDocument->IsEqualNode(&source));
    pDocument->Destroy();
    // A null node is reported as code 4 and not passed over.
    EXPECT_EQ(4u, xmlErrorOf([&] { copy.ImportNode(nullptr); }));

    copy.SetEncoding("x");
    // The trees are still equal here; the changed encoding alone makes the documents differ.
    EXPECT_FALSE(copy.IsEqualNode(&source));
    copy.Clear();
    EXPECT_EQ(0, copy.GetChildNodes()->GetLength());
    // Clear puts the encoding back to the default, while the format option set through the copy
    // stays.
    EXPECT_EQ("utf-8", text(copy.GetEncoding()));
    EXPECT_TRUE(copy.IsFormatOutput()) << "options survive Clear";
}

TEST(RNXmlDocumentTest, NodesMadeByADocumentMayOutliveIt)
{
    // Declared outside the block, so the pointers are still at hand when the document has been
    // destroyed at its end.
    CRNXmlElement* pKept;
    CRNXmlText* pText;
    {
        CRNXmlDocument document;
        // These two nodes are not appended anywhere, so loads and the document's end must leave
        // them alone, and the test destroys them below.
        pKept = document.CreateElement("kept");
        pText = document.CreateTextNode("t");
        // Loads and clears while they live, and a tree built around a loaded one.
        for (int i = 0; i < 3; ++i)
        {
            loadText(document, "<r a='1'><c>text</c></r>");
            EXPECT_EQ("text", text(document.GetDocumentElement()->FindChildElement("c")->GetText()));
        }
        // This comment node is appended, so it goes with the tree and needs no Destroy here.
        document.GetDocumentElement()->AppendChild(document.CreateComment("added"));
    }
    // Both read their strings after the document is gone, so whatever memory they lie in must have
    // stayed alive for them.
    EXPECT_EQ("kept", text(pKept->GetTagName()));
    EXPECT_EQ("t", text(pText->GetData()));
    pKept->Destroy();
    pText->Destroy();
}

TEST(RNXmlDocumentTest, ChangedTreesGoWithAllTheyHold)
{
    // Whatever a loaded tree holds once it is read, changed or added to goes with it; each
    // change alone, since a tree as loaded goes another way than a changed one.
    struct Case
    {
        const char* szName;
        // Gets the document as well as the root, because one of the changes has to create a node
        // through it.
        std::function<void(CRNXmlDocument&, CRNXmlElement*)> change;
        const char* szTree;
    };
    // The two reading cases expect the tree exactly as loaded: a getter can make a string that the
    // node then holds, as CRNXmlValue does on its first Get, without a visible change. The other
    // cases replace a value, rename, add or remove, and their trees show it.
    const Case cases[] = {
        {"value read",
         [](CRNXmlDocument&, CRNXmlElement* pRoot) { pRoot->GetAttributeNode("a")->GetValueRef(); },
         "r a=\"1\"\n  c\n    #text \"one\"\n  #comment \"n\"\n"},
        {"data read",
         [](CRNXmlDocument&, CRNXmlElement* pRoot)
         { pRoot->FindChildElement("c")->GetFirstTextNode()->GetData(); },
         "r a=\"1\"\n  c\n    #text \"one\"\n  #comment \"n\"\n"},
        {"value set", [](CRNXmlDocument&, CRNXmlElement* pRoot) { pRoot->SetAttribute("a", "2"); },
         "r a=\"2\"\n  c\n    #text \"one\"\n  #comment \"n\"\n"},
        {"data set",
         [](CRNXmlDocument&, CRNXmlElement* pRoot) { pRoot->FindChildElement("c")->SetText("two"); },
         "r a=\"1\"\n  c\n    #text \"two\"\n  #comment \"n\"\n"},
        {"renamed",
         [](CRNXmlDocument&, CRNXmlElement* pRoot) { pRoot->FindChildElement("c")->SetNodeName("d"); },
         "r a=\"1\"\n  d\n    #text \"one\"\n  #comment \"n\"\n"},
        {"loose element added",
         [](CRNXmlDocument& document, CRNXmlElement* pRoot)
         {
             // This element comes from plain new and not from the document, and then takes a text
             // node made by the document. The tree thus mixes nodes of both origins, and both must
             // be released with it.
             CRNXmlElement* pLoose = new CRNXmlElement("loose");
             pRoot->AppendChild(pLoose);
             pLoose->AppendChild(document.CreateTextNode("inside"));
         },
         "r a=\"1\"\n  c\n    #text \"one\"\n  #comment \"n\"\n  loose\n    #text \"inside\"\n"},
        {"child removed",
         [](CRNXmlDocument&, CRNXmlElement* pRoot) { pRoot->RemoveChild(pRoot->FindChildElement("c")); },
         "r a=\"1\"\n  #comment \"n\"\n"},
    };
    for (const Case& c : cases)
    {
        // Each change gets a freshly loaded document, so an earlier change cannot influence how
        // this tree is released.
        CRNXmlDocument document;
        loadText(document, "<r a='1'><c>one</c><!--n--></r>");
        c.change(document, document.GetDocumentElement());
        // Dumps the root and not the document, which is why the expected trees start with "r" at
        // the margin.
        EXPECT_EQ(c.szTree, dump(document.GetDocumentElement())) << c.szName;
        // The same document loaded again after the change, and then destroyed.
        loadText(document, "<r a='1'><c>again</c></r>");
        // The second load has to release the changed tree before it builds the new one, and the
        // text read here shows that the new one is intact.
        EXPECT_EQ("again", text(document.GetDocumentElement()->FindChildElement("c")->GetText())) << c.szName;
    }
}

TEST(RNXmlDocumentTest, MergeAndPaths)
{
    CRNXmlDocument target;
    CRNXmlDocument source;
    loadText(target, "<y a='1'><k/></y>");
    loadText(source, "<x a='2' b='3'><k v='1'/><n/></x>");
    // The roots are merged although their names differ, and the target keeps its name y. Attribute
    // a takes the source's 2 and b is added; k is matched by its name and gains v, and n is
    // appended as new.
    target.Merge(source, "");
    EXPECT_EQ("#document\n  y a=\"2\" b=\"3\"\n    k v=\"1\"\n    n\n", dump(&target));

    CRNXmlDocument empty;
    // Without a root of its own the target takes over the source's root, name included.
    empty.Merge(source, "");
    EXPECT_EQ("#document\n  x a=\"2\" b=\"3\"\n    k v=\"1\"\n    n\n", dump(&empty));
    CRNXmlDocument none;
    // A source without a root changes nothing, so the root still has the two children k and n.
    target.Merge(none, "");
    EXPECT_EQ(2, target.GetDocumentElement()->GetChildNodes()->GetLength());

    CRNXmlDocument paths;
    loadText(paths, "<c/>");
    // Creation is asked for, yet the result is null: the root is c, and a document cannot take a
    // second root named a.
    EXPECT_EQ(nullptr, paths.FindElementByPath("a/b", true)) << "the first segment names the root";
    EXPECT_EQ(paths.GetDocumentElement(), paths.FindElementByPath("c", false));
    // Below a matching root the missing steps are created one after the other, a and then b, and
    // the last one is returned.
    EXPECT_EQ("b", text(paths.FindElementByPath("c/a/b", true)->GetTagName()));
    CRNXmlDocument fresh;
    // Without creation the empty document stays empty; the same path with creation then makes the
    // root r as well as s.
    EXPECT_EQ(nullptr, fresh.FindElementByPath("r/s", false));
    EXPECT_EQ("s", text(fresh.FindElementByPath("r/s", true)->GetTagName()));
    EXPECT_EQ("#document\n  r\n    s\n", dump(&fresh));
}

TEST(RNXmlDocumentTest, SavedCorpusReadsBackAsTheSameTree)
{
    // Every well-formed corpus document: load, save, load again, save again.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dataPath(""))))
    {
        std::filesystem::path path = entry.path();
        if (path.extension() != ".events")
            continue;
        std::string strEvents = readFile(path.u8string());
        // Fixtures whose parse ends in an error have no "enddoc" in their events and cannot be
        // loaded, so they are skipped.
        if (strEvents.find("enddoc") == std::string::npos)
            continue;
        SCOPED_TRACE(path.stem().string());
        CRNXmlDocument first;
        loadBytes(first, readFile(std::filesystem::path(path).replace_extension(".xml").u8string()));
        std::string strSaved = saved(first);
        CRNXmlDocument second;
        loadBytes(second, strSaved);
        // The second save is compared with the first and not with the fixture: loading drops
        // CDATA, processing instructions and DOCTYPE, so the source need not come back byte for
        // byte, but from the first save on the text must be stable.
        EXPECT_EQ(strSaved, saved(second));
        // The roots are compared because the encodings may differ: a fixture in another encoding
        // keeps its name in first, while second has read utf-8.
        EXPECT_TRUE(second.GetDocumentElement()->IsEqualNode(first.GetDocumentElement())) << strSaved;
    }
}
