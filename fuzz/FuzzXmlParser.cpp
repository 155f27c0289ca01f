// Fuzzes the XML pull parser: any bytes, any limits and any block sizes give the same events and never fault.
#include "PXPParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
class Input : public PXP_InputStream
{
public:
    Input(const uint8_t* pData, size_t nSize, size_t nChunk)
        : m_pData(pData), m_nSize(nSize), m_nChunk(nChunk)
    {
    }
    int Read(unsigned char* pBuffer, int nSize) override
    {
        if (m_nPos >= m_nSize)
            return 0;
        size_t n = m_nSize - m_nPos;
        n = n < m_nChunk ? n : m_nChunk;
        n = n < static_cast<size_t>(nSize) ? n : static_cast<size_t>(nSize);
        memcpy(pBuffer, m_pData + m_nPos, n);
        m_nPos += n;
        return static_cast<int>(n);
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    size_t m_nChunk;
};

void append(std::string& s, const char* sz)
{
    s += sz != nullptr ? sz : "(null)";
    s += '|';
}

// The event list with every name, value and text, checking what each event promises.
std::string events(const uint8_t* pData, size_t nSize, size_t nChunk, const PXP_Limits& limits)
{
    Input input(pData, nSize, nChunk);
    PXP_Parser parser;
    if (!parser.SetLimits(limits) || !parser.SetInput(&input))
        return "bind";
    std::string s;
    // Every event consumes input, so their number is bounded by it.
    for (size_t i = 0; i < 4 * nSize + 16; ++i)
    {
        PXP_EVENT e = parser.Next();
        s += std::to_string(e) + ':';
        switch (e)
        {
            case PXP_EVENT_ERROR:
                return s + std::to_string(parser.GetErrorCode());
            case PXP_EVENT_END_DOCUMENT:
                return s;
            case PXP_EVENT_START_DOCUMENT:
                append(s, parser.GetVersion());
                append(s, parser.GetEncoding());
                break;
            case PXP_EVENT_START_TAG:
                for (int a = 0; a < parser.GetAttributeCount(); ++a)
                {
                    append(s, parser.GetAttributePrefix(a));
                    append(s, parser.GetAttributeName(a));
                    append(s, parser.GetAttributeValue(a));
                }
                for (int n = 0; n < parser.GetNamespaceCount(); ++n)
                {
                    append(s, parser.GetNamespacePrefix(n));
                    append(s, parser.GetNamespaceURI(n));
                }
                [[fallthrough]];
            case PXP_EVENT_END_TAG:
                if (parser.GetName() == nullptr || parser.GetName()[0] == 0)
                    abort();
                append(s, parser.GetPrefix());
                append(s, parser.GetName());
                break;
            case PXP_EVENT_TEXT:
            case PXP_EVENT_COMMENT:
            case PXP_EVENT_CDATA:
                if (static_cast<int>(strlen(parser.GetText())) != parser.GetTextLength() ||
                    parser.GetTextLength() > limits.nTextBufferSize + 3)
                    abort();
                append(s, parser.GetText());
                break;
            default:
                break;
        }
    }
    abort(); // a parser that does not end
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The first byte chooses the limits and the block size of the reads.
    if (nSize < 1)
        return 0;
    uint8_t nChoice = pData[0];
    ++pData;
    --nSize;
    PXP_Limits limits;
    if (nChoice & 1)
        limits = PXP_Limits(16 + (nChoice >> 4), 1 + (nChoice >> 5), 1 + (nChoice >> 5), 16,
                            1 + (nChoice >> 6), 24, 24, 1);
    std::string strWhole = events(pData, nSize, 1 << 30, limits);
    size_t nChunk = 1 + ((nChoice >> 1) & 7);
    if (events(pData, nSize, nChunk, limits) != strWhole)
        abort(); // blocks of any size must give the same events
    return 0;
}
