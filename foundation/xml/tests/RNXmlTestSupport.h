// Helpers of the XML tests: the fixture corpus, a chunking byte input and the event list of a parse.
#pragma once

#include "PXPParser.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace xmltest
{
// Paths are UTF-8, as the build writes the source folder's.
inline std::string dataPath(const std::string& strName)
{
    return std::string(RN_TEST_SOURCE_DIR) + "/data/xml/" + strName;
}

// Gives an empty string when the file can't be opened, so a wrong path shows up as a failed
// comparison and not as an error here.
inline std::string readFile(const std::string& strPath)
{
    // Binary mode keeps carriage returns and control bytes as they are, which the parser tests
    // depend on. u8path keeps folder names outside ASCII working where the system's narrow
    // encoding is not UTF-8.
    std::ifstream in(std::filesystem::u8path(strPath), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Hands out the bytes in pieces of at most nChunk and then, like CRNXmlStream, the end
// mark once; a negative nFailAt makes the first read fail.
class ChunkInput : public PXP_InputStream
{
public:
    // nChunk has to be at least 1: with 0 a read would copy nothing and return 0 while data is
    // left. The default is so large that the caller's nSize sets the limit.
    explicit ChunkInput(const std::string& strData, int nChunk = 1 << 30, bool bFail = false)
        : m_strData(strData), m_nChunk(nChunk), m_bFail(bFail)
    {
    }
    int Read(unsigned char* pBuffer, int nSize) override
    {
        if (m_bFail)
            return -1;
        // For "abc" with nChunk 2 the reads return 2, 1, then 1 for the mark byte, then 0. The
        // check of nSize keeps the mark from being written into a buffer without room, and the
        // mark stays due.
        if (m_nPos >= m_strData.size())
        {
            if (m_bEnd || nSize < 1)
                return 0;
            m_bEnd = true;
            pBuffer[0] = 0x1A;
            return 1;
        }
        size_t n = std::min(std::min(static_cast<size_t>(nSize), static_cast<size_t>(m_nChunk)),
                            m_strData.size() - m_nPos);
        memcpy(pBuffer, m_strData.data() + m_nPos, n);
        m_nPos += n;
        return static_cast<int>(n);
    }

private:
    // A copy, so the input may be built from a temporary string.
    std::string m_strData;
    size_t m_nPos = 0;
    int m_nChunk;
    bool m_bFail;
    bool m_bEnd = false;
};

inline std::string quote(const char* sz)
{
    std::string s = "\"";
    // Reads the bytes as unsigned, so UTF-8 bytes from 0x80 up don't count as negative and below
    // 0x20; they pass through unchanged. The text must not be null.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(sz); *p != 0; ++p)
    {
        char buf[8];
        switch (*p)
        {
            case '\\':
                s += "\\\\";
                break;
            case '"':
                s += "\\\"";
                break;
            case '\n':
                s += "\\n";
                break;
            case '\r':
                s += "\\r";
                break;
            case '\t':
                s += "\\t";
                break;
            default:
                if (*p < 0x20)
                {
                    // Four characters and the terminator, such as \x1F, fit the buffer.
                    snprintf(buf, sizeof buf, "\\x%02X", *p);
                    s += buf;
                }
                else
                    s += static_cast<char>(*p);
        }
    }
    return s + "\"";
}

inline std::string qualified(const char* szPrefix, const char* szName)
{
    // Null stands for no prefix. An empty but non-null one would still write the colon.
    return szPrefix != nullptr ? std::string(szPrefix) + ":" + szName : std::string(szName);
}

// One line per event, as the .events files of the corpus hold them.
inline std::string eventLine(const PXP_Parser& parser, PXP_EVENT eEvent)
{
    switch (eEvent)
    {
        case PXP_EVENT_ERROR:
            return "error " + std::to_string(parser.GetErrorCode());
        case PXP_EVENT_START_DOCUMENT:
            // A declaration without an encoding writes "-", so the line keeps its three fields.
            return std::string("decl ") + parser.GetVersion() + " " +
                   (parser.GetEncoding() != nullptr ? parser.GetEncoding() : "-");
        case PXP_EVENT_END_DOCUMENT:
            return "enddoc";
        case PXP_EVENT_START_TAG:
        {
            std::string s = "start " + qualified(parser.GetPrefix(), parser.GetName());
            for (int i = 0; i < parser.GetAttributeCount(); ++i)
                s += " " + qualified(parser.GetAttributePrefix(i), parser.GetAttributeName(i)) + "=" +
                     quote(parser.GetAttributeValue(i));
            int n = parser.GetNamespaceCount();
            // A root declaring p and a default namespace ends in "ns=2(p=urn:p,=urn:d)": a null
            // prefix leaves the place before "=" empty. The bracket is opened by the first entry,
            // so with none the line ends in "ns=0" and gets no closing one.
            s += " ns=" + std::to_string(n);
            for (int i = 0; i < n; ++i)
            {
                const char* szPrefix = parser.GetNamespacePrefix(i);
                s += (i == 0 ? "(" : ",") + std::string(szPrefix != nullptr ? szPrefix : "") + "=" +
                     parser.GetNamespaceURI(i);
            }
            return n > 0 ? s + ")" : s;
        }
        case PXP_EVENT_END_TAG:
            return "end " + qualified(parser.GetPrefix(), parser.GetName());
        case PXP_EVENT_TEXT:
            return "text " + quote(parser.GetText());
        case PXP_EVENT_COMMENT:
            return "comment " + quote(parser.GetText());
        case PXP_EVENT_CDATA:
            return "cdata " + quote(parser.GetText());
        case PXP_EVENT_PROCESSING_INSTRUCTION:
            return "pi";
        case PXP_EVENT_DOCTYPE:
            return "doctype";
        default:
            return "event " + std::to_string(eEvent);
    }
}

// The whole event list of a document, one line each; a bounded number of events guards
// against a parser that never ends.
inline std::string events(PXP_InputStream& input, const PXP_Limits& limits = PXP_Limits())
{
    PXP_Parser parser;
    // Limits go in before the input. If either is refused, the result is a single "bind" line with
    // the error code and no event is read.
    if (!parser.SetLimits(limits) || !parser.SetInput(&input))
        return "bind " + std::to_string(parser.GetErrorCode()) + "\n";
    std::string s;
    for (int i = 0; i < 1000000; ++i)
    {
        PXP_EVENT e = parser.Next();
        // The line reads the parser's current event, so it has to be made before the next call of
        // Next. Error and end are written too before the loop stops.
        s += eventLine(parser, e) + "\n";
        if (e == PXP_EVENT_ERROR || e == PXP_EVENT_END_DOCUMENT)
            return s;
    }
    // This line makes a comparison fail instead of letting the test hang.
    return s + "no end\n";
}

inline std::string events(const std::string& strData, int nChunk = 1 << 30,
                          const PXP_Limits& limits = PXP_Limits())
{
    // The input outlives the parser, which is local to the call below.
    ChunkInput input(strData, nChunk);
    return events(input, limits);
}
} // namespace xmltest
