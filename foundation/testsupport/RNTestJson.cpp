// Test helper: the JSON reader of RNTestJson.
#include "RNTestJson.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Turns JSON text into a tree of RNTestJson values and answers lookups in it. Parse runs a
// CReader, whose Value picks a rule by the next character; object and array call Value again for
// their parts, one level deeper. The rules share the read position m_n and pass a failure up as
// false, with the reason kept in m_strError. A lookup that finds nothing answers the one shared
// null value held here, so lookups can be chained without checking each step.
const RNTestJson& nullJson()
{
    static const RNTestJson s_null;
    return s_null;
}

// A recursive-descent reader; the first fault ends it with its reason and offset.
class CReader
{
public:
    // Keeps a reference to the text and no copy, so the text must outlive the reader.
    explicit CReader(const std::string& strText) : m_str(strText) {}

    bool Document(RNTestJson& value)
    {
        if (!Value(value, 0))
            return false;
        skip();
        // Only white space may follow the value: "1 2" fails here with offset 2.
        return m_n == m_str.size() || fail("text after the value");
    }
    const std::string& Error() const { return m_strError; }

private:
    bool Value(RNTestJson& value, int nDepth)
    {
        // Bounds the recursion, and with it the stack, on deeply nested input. The outermost value
        // has depth 0, so depth 200 still passes and 201 fails.
        if (nDepth > 200)
            return fail("nested too deeply");
        skip();
        const char c = peek();
        if (c == '{')
            return object(value, nDepth);
        if (c == '[')
            return array(value, nDepth);
        if (c == '"')
        {
            value.kind = RNTestJson::STRING;
            return text(value.s);
        }
        if (word("true") || word("false"))
        {
            value.kind = RNTestJson::BOOL;
            // word has already moved m_n past the literal, but c still holds its first letter.
            value.b = c == 't';
            return true;
        }
        // The value stays as constructed, the same state nullJson answers for a missing member;
        // Has tells the two apart.
        if (word("null"))
            return true;
        // Whatever matched nothing above goes to number, which also words the error for stray
        // characters and for text that ends early.
        return number(value);
    }

    bool object(RNTestJson& value, int nDepth)
    {
        value.kind = RNTestJson::OBJECT;
        ++m_n;
        skip();
        if (peek() == '}')
        {
            ++m_n;
            return true;
        }
        for (;;)
        {
            skip();
            std::string strKey;
            if (!text(strKey))
                return false;
            skip();
            if (!expect(':'))
                return false;
            // The member is added first and filled in place. Duplicate keys are all kept in text
            // order, and lookups by key answer the first.
            value.members.emplace_back(strKey, RNTestJson());
            if (!Value(value.members.back().second, nDepth + 1))
                return false;
            skip();
            // Without a comma the object must end here. After a comma the loop demands another
            // key, so "{"a":1,}" fails at the brace.
            if (peek() != ',')
                return expect('}');
            ++m_n;
        }
    }

    bool array(RNTestJson& value, int nDepth)
    {
        value.kind = RNTestJson::ARRAY;
        ++m_n;
        skip();
        if (peek() == ']')
        {
            ++m_n;
            return true;
        }
        for (;;)
        {
            value.items.emplace_back();
            // The reference to the new item holds during the recursion, because nested values are
            // added to that item's own lists and not to this one.
            if (!Value(value.items.back(), nDepth + 1))
                return false;
            skip();
            if (peek() != ',')
                return expect(']');
            ++m_n;
        }
    }

    bool number(RNTestJson& value)
    {
        size_t nEnd = m_n;
        // Collects the characters a number may contain and leaves the form to strtod, which must
        // use all of them: "1-2" stops at the minus and is refused.
        while (nEnd < m_str.size() && std::strchr("+-0123456789.eE", m_str[nEnd]) != nullptr)
            ++nEnd;
        const std::string strNumber = m_str.substr(m_n, nEnd - m_n);
        char* pEnd = nullptr;
        value.n = std::strtod(strNumber.c_str(), &pEnd);
        // m_n has not moved yet, so the reported offset is that of the number's start.
        if (strNumber.empty() || *pEnd != '\0')
            return fail(m_n >= m_str.size() ? "the text ends early" : "no JSON value");
        value.kind = RNTestJson::NUMBER;
        m_n = nEnd;
        return true;
    }

    bool text(std::string& strOut)
    {
        if (!expect('"'))
            return false;
        while (m_n < m_str.size() && m_str[m_n] != '"')
        {
            const char c = m_str[m_n++];
            if (c != '\\')
            {
                strOut += c;
                continue;
            }
            // A backslash as the last character leaves the loop, and the expect below then reports
            // the missing quote.
            if (m_n >= m_str.size())
                break;
            const char e = m_str[m_n++];
            const char* const szPlain = "\"\\/bfnrt";
            const char* const szMeant = "\"\\/\b\f\n\r\t";
            // The two strings run in parallel: 'n' is at index 5 of szPlain, and index 5 of
            // szMeant is the line feed. The test for zero is needed because strchr would find the
            // terminator of szPlain.
            if (const char* p = e != '\0' ? std::strchr(szPlain, e) : nullptr)
            {
                strOut += szMeant[p - szPlain];
                continue;
            }
            if (e != 'u')
                return fail("unknown escape");
            unsigned long nCode = 0;
            if (!hex4(nCode))
                return false;
            // A surrogate pair makes one code point.
            if (nCode >= 0xD800 && nCode < 0xDC00 && m_str.compare(m_n, 2, "\\u") == 0)
            {
                m_n += 2;
                unsigned long nLow = 0;
                if (!hex4(nLow))
                    return false;
                // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                nCode = 0x10000 + ((nCode - 0xD800) << 10) + (nLow - 0xDC00);
            }
            utf8(nCode, strOut);
        }
        return expect('"');
    }

    bool hex4(unsigned long& nCode)
    {
        // m_n never passes the end of the text, so substr can't throw; near the end it gives fewer
        // than four digits, which the size check refuses.
        const std::string strDigits = m_str.substr(m_n, 4);
        char* pEnd = nullptr;
        nCode = std::strtoul(strDigits.c_str(), &pEnd, 16);
        if (strDigits.size() != 4 || *pEnd != '\0')
            return fail("a \\u escape needs four hex digits");
        m_n += 4;
        return true;
    }

    static void utf8(unsigned long nCode, std::string& strOut)
    {
        if (nCode < 0x80)
        {
            strOut += static_cast<char>(nCode);
            return;
        }
        // The number of bytes after the lead byte. 0x20AC has two: the lead is 0xE0 | 2 = 0xE2,
        // then come 0x82 and 0xAC with six bits each.
        const int nTail = nCode < 0x800 ? 1 : nCode < 0x10000 ? 2 : 3;
        static const unsigned char s_lead[] = {0, 0xC0, 0xE0, 0xF0};
        strOut += static_cast<char>(s_lead[nTail] | (nCode >> (6 * nTail)));
        for (int i = nTail - 1; i >= 0; --i)
            strOut += static_cast<char>(0x80 | ((nCode >> (6 * i)) & 0x3F));
    }

    // Answers a zero character at the end, so callers can compare without a bounds check of their
    // own.
    char peek() const { return m_n < m_str.size() ? m_str[m_n] : '\0'; }
    bool word(const char* szWord)
    {
        const size_t nLength = std::strlen(szWord);
        // compare cuts the range at the end of the text, so a shortened word such as "tru" just
        // doesn't match. m_n moves only on a match, which lets Value try one word after another.
        if (m_str.compare(m_n, nLength, szWord) != 0)
            return false;
        m_n += nLength;
        return true;
    }
    void skip()
    {
        while (m_n < m_str.size() && std::strchr(" \t\r\n", m_str[m_n]) != nullptr)
            ++m_n;
    }
    bool expect(char c)
    {
        if (peek() != c)
            return fail(std::string("expected ") + c);
        ++m_n;
        return true;
    }
    bool fail(const std::string& strWhy)
    {
        // Only the first reason is kept, with the position reached at that moment.
        if (m_strError.empty())
            m_strError = strWhy + " at offset " + std::to_string(m_n);
        return false;
    }

    const std::string& m_str;
    size_t m_n = 0;
    std::string m_strError;
};
} // namespace

bool RNTestJson::Has(const std::string& strKey) const
{
    for (const auto& member : members)
        if (member.first == strKey)
            return true;
    return false;
}

const RNTestJson& RNTestJson::operator[](const std::string& strKey) const
{
    for (const auto& member : members)
        if (member.first == strKey)
            return member.second;
    return nullJson();
}

const RNTestJson& RNTestJson::operator[](size_t nIndex) const
{
    // An index past the end answers the shared null value, as a missing key does.
    return nIndex < items.size() ? items[nIndex] : nullJson();
}

RNTestJson RNTestJson::Parse(const std::string& strText, std::string* pstrError)
{
    CReader reader(strText);
    RNTestJson value;
    if (reader.Document(value))
        return value;
    if (pstrError != nullptr)
        *pstrError = reader.Error();
    // A fresh value, so the parts read before the fault don't reach the caller. Without pstrError
    // a failed parse looks like the text "null".
    return RNTestJson();
}
