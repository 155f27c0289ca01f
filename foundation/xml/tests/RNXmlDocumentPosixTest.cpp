// Documents the XML document saves are well-formed to an independent checker, xmllint.
#include "RNFileStream.h"
#include "RNTestShell.h"
#include "RNXmlTestSupport.h"
#include "RNXmlTreeSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace xmltest;

namespace
{
// xmllint's verdict on a file: its exit code, 0 for a well-formed document.
int xmllint(const std::string& strPath)
{
    std::string strCommand = "xmllint --noout " + RNShellQuote(strPath) + " 2>/dev/null";
    return std::system(strCommand.c_str());
}

void saveTo(CRNXmlDocument& document, const std::string& strPath)
{
    CRNFileStream file;
    file.SetFilePath(strPath.c_str());
    document.Save(&file);
}
} // namespace

TEST(RNXmlDocumentPosixTest, XmllintIsThere)
{
    ASSERT_EQ(0, std::system("xmllint --version >/dev/null 2>&1")) << "xmllint (libxml2-utils) is needed";
}

TEST(RNXmlDocumentPosixTest, SavedCorpusIsWellFormed)
{
    const std::string strOut = "RNXmlDocumentPosixTest-corpus.xml";
    int nChecked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath("")))
    {
        std::filesystem::path path = entry.path();
        // Every document that both parsers accept (ours is more lenient, with '--' in comments
        // or unescaped '&') must be accepted again once saved.
        std::string strSource = std::filesystem::path(path).replace_extension(".xml").string();
        if (path.extension() != ".events" || readFile(path.string()).find("enddoc") == std::string::npos ||
            xmllint(strSource) != 0)
            continue;
        std::string strData = readFile(strSource);
        // U+FFFE, what the translater makes of unmapped codes, is no XML character.
        CRNXmlDocument document;
        loadBytes(document, strData);
        if (saved(document).find("\xEF\xBF\xBE") != std::string::npos)
            continue;
        SCOPED_TRACE(path.stem().string());
        for (bool bFormat : {false, true})
        {
            document.SetFormatOutput(bFormat);
            saveTo(document, strOut);
            EXPECT_EQ(0, xmllint(strOut)) << readFile(strOut);
        }
        ++nChecked;
    }
    EXPECT_GT(nChecked, 15);
    std::filesystem::remove(strOut);
}

TEST(RNXmlDocumentPosixTest, RefusedAndKeptInputsAreNoXmlToXmllint)
{
    // The parser refuses on purpose what is plainly no XML (refused-*), and takes on purpose
    // what its rules make it take although XML does not (kept-* and the older fixtures named
    // here). Both kinds are documents that xmllint refuses.
    std::vector<std::string> kept = {
        "comment-dashes",      "declaration-later-is-pi",     "reference-without-semicolon", "references",
        "end-mark-after-root", "utf8-continuation-in-epilog", "processing-instructions"};
    std::vector<std::string> refused;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath("")))
    {
        std::string strName = entry.path().stem().string();
        if (entry.path().extension() != ".xml")
            continue;
        if (strName.rfind("refused-", 0) == 0)
            refused.push_back(strName);
        else if (strName.rfind("kept-", 0) == 0)
            kept.push_back(strName);
    }
    EXPECT_GE(refused.size(), 10u);
    for (const std::vector<std::string>* pNames : {&refused, &kept})
    {
        for (const std::string& strName : *pNames)
        {
            SCOPED_TRACE(strName);
            std::string strEvents = readFile(dataPath(strName + ".events"));
            bool bAccepted = strEvents.find("enddoc") != std::string::npos;
            EXPECT_EQ(pNames == &kept, bAccepted) << strEvents;
            EXPECT_NE(0, xmllint(dataPath(strName + ".xml")));
            CRNXmlDocument document;
            EXPECT_EQ(bAccepted ? 0u : 5u,
                      xmlErrorOf([&] { loadBytes(document, readFile(dataPath(strName + ".xml"))); }));
        }
    }
}

TEST(RNXmlDocumentPosixTest, BuiltDocumentsAreWellFormed)
{
    const std::string strOut = "RNXmlDocumentPosixTest-built.xml";
    CRNXmlDocument document;
    CRNXmlElement* pRoot = document.CreateElement("root");
    document.AppendChild(document.CreateComment(" made by the test "));
    document.AppendChild(pRoot);
    pRoot->SetAttribute("quotes", "\"both\" 'kinds'");
    pRoot->SetAttribute("markup", "<a href=\"x\">&amp;</a>");
    pRoot->SetAttribute("controls", "tab\tline\ncr\r");
    pRoot->SetText("text with < > & ' \" and \r a carriage return");
    CRNXmlElement* pDeep = pRoot->FindElementByPath("a/b/c", true);
    pDeep->SetText("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    pRoot->FindElementByPath("a", false)->AppendChild(document.CreateComment("inner"));
    for (bool bFormat : {false, true})
    {
        document.SetFormatOutput(bFormat);
        saveTo(document, strOut);
        EXPECT_EQ(0, xmllint(strOut)) << readFile(strOut);
        CRNXmlDocument reread;
        CRNFileStream file;
        file.SetFilePath(strOut.c_str());
        reread.Load(&file);
        EXPECT_EQ(document.GetDocumentElement()->GetAttribute("controls").GetBuffer(),
                  std::string(reread.GetDocumentElement()->GetAttribute("controls").GetBuffer()));
    }
    std::filesystem::remove(strOut);
}
