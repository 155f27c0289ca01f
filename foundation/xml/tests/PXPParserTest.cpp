// The XML pull parser: the fixture corpus, chunking of input and text, the limits and the encodings.
#include "PXPParser.h"
#include "RNXmlTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace xmltest;

namespace
{
// A fixture is an .xml file with an .events file of the same stem beside it; an .xml file without
// one is left out. The names come in directory order, which is unspecified.
std::vector<std::string> corpusNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dataPath(""))))
    {
        std::filesystem::path path = entry.path();
        // replace_extension changes the path it is called on, so it gets a copy and path can still
        // give the stem below.
        if (path.extension() == ".xml" &&
            std::filesystem::exists(std::filesystem::path(path).replace_extension(".events")))
            names.push_back(path.stem().string());
    }
    return names;
}

// Judges by lead bytes: the lead byte tells the length of its character, and the string is
// incomplete when that length runs past the end. "a\xE6\x97" fails at i = 1, because 1 + 3 is more
// than 3. Continuation bytes are stepped over without being looked at, and an empty string counts
// as complete.
bool isCompleteUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size())
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > s.size())
            return false;
        i += n;
    }
    return true;
}

// The concatenated chunks of one kind of a parse; no text chunk may end inside a character.
std::string joinedText(const std::string& strData, const PXP_Limits& limits, PXP_EVENT eKind,
                       size_t* pnMaxChunk, int nChunk = 5)
{
    ChunkInput input(strData, nChunk);
    PXP_Parser parser;
    // The limits go in before the input is bound, the order that the tests here keep for a parser
    // they drive themselves.
    EXPECT_TRUE(parser.SetLimits(limits));
    EXPECT_TRUE(parser.SetInput(&input));
    std::string s;
    *pnMaxChunk = 0;
    for (;;)
    {
        PXP_EVENT e = parser.Next();
        if (e == PXP_EVENT_ERROR || e == PXP_EVENT_END_DOCUMENT)
        {
            // An error also ends the loop: it fails the test with the parser's code, and the text
            // gathered so far is returned so that the caller's comparison shows how far the parse
            // got.
            EXPECT_EQ(PXP_EVENT_END_DOCUMENT, e) << parser.GetErrorCode();
            return s;
        }
        if (e != eKind)
            continue;
        std::string chunk(parser.GetText(), static_cast<size_t>(parser.GetTextLength()));
        // The chunk must end in a NUL exactly at its length and hold none before it, so callers
        // may read it either way.
        EXPECT_EQ(strlen(parser.GetText()), chunk.size());
        if (eKind == PXP_EVENT_TEXT)
        {
            // Comments and CDATA are left out of this check because their chunks are cut at an
            // exact size, not at the end of a character.
            EXPECT_TRUE(isCompleteUtf8(chunk)) << chunk;
        }
        *pnMaxChunk = std::max(*pnMaxChunk, chunk.size());
        s += chunk;
    }
}
} // namespace

TEST(PXPParserTest, CorpusEventsInEveryInputChunking)
{
    std::vector<std::string> names = corpusNames();
    // Stops a data directory with few or no fixtures from passing without having compared
    // anything.
    ASSERT_GE(names.size(), 50u);
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        std::string strData = readFile(dataPath(name + ".xml"));
        std::string strExpected = readFile(dataPath(name + ".events"));
        EXPECT_EQ(strExpected, events(strData));
        // Blocks of any size give the same events: characters and markup may straddle them.
        for (int nChunk : {1, 2, 3, 7})
            EXPECT_EQ(strExpected, events(strData, nChunk)) << "read in pieces of " << nChunk;
    }
}

TEST(PXPParserTest, EventsWithoutEndMarkOfTheStream)
{
    // A byte input that just stops (no 0x1A of its own) ends the document as well.
    class Plain : public PXP_InputStream
    {
    public:
        // Hands over the whole document in one read and then reports the end with 0. The eight
        // characters are copied without the literal's NUL and whatever nSize says, so the caller
        // must offer room for at least eight.
        int Read(unsigned char* pBuffer, int nSize) override
        {
            if (m_bDone)
                return 0;
            m_bDone = true;
            memcpy(pBuffer, "<a>x</a>", 8);
            return 8;
        }
        bool m_bDone = false;
    } input;
    EXPECT_EQ("start a ns=0\ntext \"x\"\nend a\nenddoc\n", events(input));
}

TEST(PXPParserTest, BindingFailures)
{
    PXP_Parser parser;
    ASSERT_TRUE(parser.SetLimits(PXP_Limits()));
    // The failure has to come from SetInput itself, with the code already set, and not from a
    // later Next.
    EXPECT_FALSE(parser.SetInput(nullptr));
    EXPECT_EQ(PXP_INPUT_STREAM_ERROR, parser.GetErrorCode());

    ChunkInput failing("<a/>", 4, true);
    ASSERT_TRUE(parser.SetLimits(PXP_Limits()));
    EXPECT_FALSE(parser.SetInput(&failing));
    EXPECT_EQ(PXP_INPUT_STREAM_ERROR, parser.GetErrorCode());

    // The same parser reads the next document after SetLimits again.
    ChunkInput good("<a/>");
    ASSERT_TRUE(parser.SetLimits(PXP_Limits()));
    // SetLimits by itself clears the error of the failed binding; this is checked before the good
    // input is bound.
    EXPECT_EQ(PXP_NO_ERROR, parser.GetErrorCode());
    ASSERT_TRUE(parser.SetInput(&good));
    EXPECT_EQ(PXP_EVENT_START_TAG, parser.Next());
    // The empty tag <a/> gives a start and an end event, just as <a></a> would.
    EXPECT_EQ(PXP_EVENT_END_TAG, parser.Next());
    EXPECT_EQ(PXP_EVENT_END_DOCUMENT, parser.Next());
    EXPECT_EQ(PXP_EVENT_END_DOCUMENT, parser.Next()) << "the end stays";
}

TEST(PXPParserTest, AccessorsOnlyAnswerForTheirEvents)
{
    PXP_Parser parser;
    ChunkInput input("<?xml version=\"1.0\"?><p:a xmlns:p=\"u\" b=\"1\">t</p:a>");
    ASSERT_TRUE(parser.SetLimits(PXP_Limits()));
    ASSERT_TRUE(parser.SetInput(&input));
    ASSERT_EQ(PXP_EVENT_START_DOCUMENT, parser.Next());
    EXPECT_STREQ("1.0", parser.GetVersion());
    EXPECT_EQ(nullptr, parser.GetEncoding());
    EXPECT_EQ(nullptr, parser.GetName());
    // Off their events the counts answer -1 and the strings null, so a caller can tell "not
    // applicable" from a count of 0.
    EXPECT_EQ(-1, parser.GetAttributeCount());
    ASSERT_EQ(PXP_EVENT_START_TAG, parser.Next());
    EXPECT_EQ(nullptr, parser.GetVersion());
    EXPECT_EQ(nullptr, parser.GetText());
    // The tag has one attribute and one namespace declaration, so the indexes 2, -1 and 1 lie
    // outside the ranges and must give null, not a neighbour's data.
    EXPECT_EQ(nullptr, parser.GetAttributeName(2));
    EXPECT_EQ(nullptr, parser.GetAttributeValue(-1));
    EXPECT_EQ(nullptr, parser.GetNamespaceURI(1));
    EXPECT_STREQ("u", parser.GetNamespaceURI(0));
    ASSERT_EQ(PXP_EVENT_TEXT, parser.Next());
    EXPECT_EQ(nullptr, parser.GetName());
    EXPECT_EQ(-1, parser.GetNamespaceCount());
    ASSERT_EQ(PXP_EVENT_END_TAG, parser.Next());
    EXPECT_STREQ("p", parser.GetPrefix());
    EXPECT_STREQ("a", parser.GetName());
    // The declarations of an element are still readable at its end tag, together with its prefix
    // and name.
    EXPECT_EQ(1, parser.GetNamespaceCount());
}

TEST(PXPParserTest, LongTextArrivesInChunksThatEndOnCharacters)
{
    PXP_Limits limits;
    limits.nTextBufferSize = 16;
    // Characters of one to four bytes, references and line ends around the chunk borders.
    std::string strUnit = "ab\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80&amp;&#x4E2D;x\r\ny\rz";
    std::string strExpectedUnit = "ab\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80&\xE4\xB8\xADx\ny\nz";
    // Prefixes of the unit that end on a character shift the borders through it.
    const size_t offsets[] = {0, 1, 2, 4, 7, 11};
    std::string strText, strExpected;
    // The offsets go up to 11, the bytes of "ab" and the three characters after it. That part
    // holds no reference or line end, so the same offset cuts the source and the expected unit at
    // the same place.
    for (int i = 0; i < 40; ++i)
    {
        strText += strUnit.substr(0, offsets[i % 6]) + strUnit;
        strExpected += strExpectedUnit.substr(0, offsets[i % 6]) + strExpectedUnit;
    }
    size_t nMax = 0;
    EXPECT_EQ(strExpected, joinedText("<a>" + strText + "</a>", limits, PXP_EVENT_TEXT, &nMax));
    // A chunk that reaches its 16 bytes inside a character is extended to the end of it. With 15
    // bytes stored, a four-byte character makes 19, which is the 16 + 3 allowed here.
    EXPECT_LE(nMax, 16u + 3u);
    // The lower bound proves that chunks do fill up, since text delivered in tiny pieces would
    // pass the other checks.
    EXPECT_GT(nMax, 15u);
    EXPECT_EQ(strExpected, joinedText("<a>" + strText + "</a>", limits, PXP_EVENT_TEXT, &nMax, 3));
}

TEST(PXPParserTest, LongCommentsAndCDataArriveInExactChunks)
{
    PXP_Limits limits;
    limits.nTextBufferSize = 16;
    std::string strBody;
    for (int i = 0; i < 50; ++i)
        strBody += "x-y--" + std::to_string(i) + "]";
    size_t nMax = 0;
    // Three dashes stand before the '>'. The last two close the comment and the first is content,
    // hence the added "-"; the "--" inside the body does not end it.
    EXPECT_EQ(strBody + "-", joinedText("<!--" + strBody + "--->\n<a/>", limits, PXP_EVENT_COMMENT, &nMax));
    EXPECT_EQ(16u, nMax);
    // CDATA works alike: of "]]]>" the first bracket is data and the rest is the end mark.
    EXPECT_EQ(strBody + "]",
              joinedText("<a><![CDATA[" + strBody + "]]]></a>", limits, PXP_EVENT_CDATA, &nMax));
    EXPECT_EQ(16u, nMax);
    // A run of dashes longer than a chunk is stored in pieces too.
    std::string strDashes(100, '-');
    // Two of the 100 dashes close the comment, so "a" and 98 dashes remain, more than six chunks
    // of 16.
    EXPECT_EQ("a" + strDashes.substr(2),
              joinedText("<!--a" + strDashes + "><a/>", limits, PXP_EVENT_COMMENT, &nMax));
}

TEST(PXPParserTest, CapacitiesOfTheLimits)
{
    PXP_Limits small(16, 2, 3, 16, 2, 16, 16, 10);
    struct Case
    {
        const char* szName;
        std::string strDocument;
        const char* szLastLine;
    };
    // Depth fits with three open elements and fails at the fourth. Two attributes fit and a third
    // does not. Two names of eight letters are refused, as are values of ten and six characters.
    // The last two cases differ in what is open at once: nested declarations add up to three,
    // while the end of b gives back its place before c declares r.
    const Case cases[] = {
        {"depth at the limit", "<a><b><c/></b></a>", "enddoc"},
        {"depth beyond", "<a><b><c><d/></c></b></a>", "error 6"},
        {"attributes at the limit", "<a x='1' y='2'/>", "enddoc"},
        {"attributes beyond", "<a x='1' y='2' z='3'/>", "error 6"},
        {"attribute names beyond", "<a abcdefgh='1' ijklmnop='2'/>", "error 6"},
        {"attribute values beyond", "<a x='0123456789' y='abcdef'/>", "error 6"},
        {"reference beyond the values", "<a x='0123456789abcde&#x1F600;'/>", "error 6"},
        {"namespaces beyond", "<a xmlns:p='1'><b xmlns:q='2'><c xmlns:r='3'/></b></a>", "error 6"},
        {"namespaces freed by end tags", "<a xmlns:p='1'><b xmlns:q='2'/><c xmlns:r='3'/></a>", "enddoc"},
    };
    for (const Case& c : cases)
    {
        std::string s = events(c.strDocument, 1 << 30, small);
        // The search starts before the final line end, so it finds the one that precedes the last
        // line. In "start a\nenddoc\n" it finds index 7 and the substring is "enddoc\n". With a
        // single line, npos + 1 is 0 and the whole string is taken.
        std::string strLast = s.substr(s.rfind('\n', s.size() - 2) + 1);
        EXPECT_EQ(std::string(c.szLastLine) + "\n", strLast) << c.szName;
    }

    const std::string s32(32, 'n');
    const std::string s16(16, 'p');
    const std::string s128(128, 'u');
    // These lengths are tried without limits from the test: 32 for a local name, 16 for a prefix
    // and 128 for a URI are accepted, one more is error 6. A second colon is a syntax error, code
    // 1, even when the segment before it is too long for a prefix.
    const Case fixed[] = {
        {"local name of 32", "<" + s32 + "/>", "enddoc"},
        {"local name of 33", "<" + s32 + "n/>", "error 6"},
        {"prefix of 16", "<" + s16 + ":a xmlns:" + s16 + "='u'/>", "enddoc"},
        {"element prefix of 17", "<" + s16 + "p:a/>", "error 6"},
        {"declared prefix of 17", "<a xmlns:" + s16 + "p='u'/>", "error 6"},
        {"long segment before a second colon", "<a:" + s16 + "pp:b/>", "error 1"},
        {"URI of 128", "<a xmlns='" + s128 + "'/>", "enddoc"},
        {"URI of 129", "<a xmlns='" + s128 + "u'/>", "error 6"},
        {"encoding of 13", "<?xml version='1.0' encoding='UTF-8UTF-8UTF'?><a/>", "error 6"},
    };
    for (const Case& c : fixed)
    {
        std::string s = events(c.strDocument);
        std::string strLast = s.substr(s.rfind('\n', s.size() - 2) + 1);
        EXPECT_EQ(std::string(c.szLastLine) + "\n", strLast) << c.szName;
    }
}

TEST(PXPParserTest, LimitsTooSmallToWorkAreRaised)
{
    // In the document below, "&amp;amp;" resolves once: the reference gives '&' and the letters
    // "amp;" follow as plain text, so the second chunk is "&amp;".
    PXP_Limits tiny(0, 0, 0, 0, 0, 0, 0, 0);
    // Depth and attributes of one each, texts in chunks of 16 bytes.
    EXPECT_EQ("start a x=\"1\" ns=0\ntext \"0123456789abcdef\"\ntext \"&amp;\"\nend a\nenddoc\n",
              events("<a x='1'>0123456789abcdef&amp;amp;</a>", 1 << 30, tiny));
}

TEST(PXPParserTest, JisTablesMatchPythonCodecs)
{
    // Every JIS X 0208 character (and the NEC row, and half-width katakana) in both
    // encodings; the expected UTF-8 comes from Python's shift_jis, euc_jp and cp932 codecs.
    for (const char* szName : {"jis0208-shift-jis", "jis0208-euc-jp"})
    {
        SCOPED_TRACE(szName);
        std::string strData = readFile(dataPath(std::string(szName) + ".bin"));
        std::string strExpected = readFile(dataPath(std::string(szName) + ".utf8"));
        // An empty or cut fixture would otherwise compare as equal to almost nothing.
        ASSERT_GT(strExpected.size(), 20000u);
        PXP_Limits limits;
        limits.nTextBufferSize = 64;
        // Whole input, single bytes and blocks of nine: the small blocks make double-byte
        // characters straddle two reads.
        for (int nChunk : {1 << 30, 1, 9})
        {
            size_t nMax = 0;
            EXPECT_EQ(strExpected, joinedText(strData, limits, PXP_EVENT_TEXT, &nMax, nChunk)) << nChunk;
        }
    }
}

TEST(PXPParserTest, TranslatedInputSplitInsideCharacters)
{
    // Blocks of odd sizes cut UTF-16 units, surrogate pairs and EUC-JP three-byte
    // sequences; the characters must come out whole.
    std::string strUtf16 = std::string("\xFF\xFE", 2);
    const char16_t szText[] = u"<r>\xE9\U0001F600\x4E2D</r>";
    // Writes the low byte of a unit first, to match the byte order mark FF FE. U+1F600 is the pair
    // D83D DE00 and becomes 3D D8 00 DE.
    for (const char16_t* p = szText; *p != 0; ++p)
    {
        strUtf16 += static_cast<char>(*p & 0xFF);
        strUtf16 += static_cast<char>(*p >> 8);
    }
    // The text is a three-byte code without a mapping, which becomes U+FFFE, then a two-byte
    // hiragana and a half-width katakana introduced by 8E.
    std::string strEuc = "<?xml version='1.0' encoding='EUC-JP'?><r>\x8F\xA1\xA1\xA4\xA2\x8E\xB1</r>";
    PXP_Limits limits;
    // Both documents are longer than 16 bytes, so the input buffer must be refilled in the middle
    // of them.
    limits.nInputBufferSize = 16;
    for (int nChunk = 1; nChunk < 6; ++nChunk)
    {
        EXPECT_EQ("start r ns=0\ntext \"\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD\"\nend r\nenddoc\n",
                  events(strUtf16, nChunk, limits));
        EXPECT_EQ(
            "decl 1.0 EUC-JP\nstart r ns=0\ntext \"\xEF\xBF\xBE\xE3\x81\x82\xEF\xBD\xB1\"\nend r\nenddoc\n",
            events(strEuc, nChunk, limits));
    }
    // An unpaired surrogate becomes U+FFFD.
    std::string strBad = std::string("\xFF\xFE<\0r\0>\0\x00\xD8x\0<\0/\0r\0>\0", 20);
    // D800 is followed by 'x' and not by a low surrogate. The replacement stands for the surrogate
    // alone, and the 'x' is kept.
    EXPECT_EQ("start r ns=0\ntext \"\xEF\xBF\xBDx\"\nend r\nenddoc\n", events(strBad));
}
