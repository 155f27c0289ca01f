// CRNNewRcx: loading an RCX file (signature, header syntax, package kinds, block places) and the entry list.
#include "RNNewRcx.h"

#include "RNException.h"
#include "RNFWApplicationIF.h"
#include "RNFileStream.h"
#include "RNStd.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

// Loads RCX files into one flat list of section, key and value entries and reads firmware blocks
// back through it. Load checks the signature, collects the header text, parses it into entries,
// works out where each block lies in the file and finally gives the blocks their public Z_n names.
// Several files can be loaded in turn: their entries merge, and the block numbers continue from
// m_nBlockCount. LoadRawBinary fills the same list for a file without a header. ReadBlock and
// GetBlockSize depend only on the entries, so a block must have been placed before it can be read.
const char s_signature[] = "RCX\r\nTAMRI KORVA KorvaNet Form\r\n";
const int RN_RCX_SIGNATURE_LENGTH = 32;
// The data marker behind a block whose size is 0; only its first 24 bytes are compared.
const char s_marker[] = "TAMRI KORVA KorvaNet Data";
const int RN_RCX_MARKER_LENGTH = 25;
const int RN_RCX_MARKER_COMPARED = 24;
const int RN_RCX_HEADER_STEP = 64;
// Section names, keys and values longer than this fail the load with 1.
const size_t RN_RCX_MAX_TEXT = 255;

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 sequences pass through
// unchanged.
char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperText(const std::string& strText)
{
    std::string strOut(strText);
    for (char& c : strOut)
        c = upperAscii(c);
    return strOut;
}

// The decimal number at the start of the text (an optional sign, then digits), 0 without one.
int64_t leadingNumber(const char* szText)
{
    const char* p = szText;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
    {
        bNegative = *p == '-';
        ++p;
    }
    int64_t nValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Digits stop counting once the value reaches the 32-bit maximum, so a long run cannot
        // overflow: "99999999999" stops at 9999999999 and is then cut to 2147483647. Text after
        // the digits is ignored, so "6abc" gives 6.
        if (nValue < INT32_MAX)
            nValue = nValue * 10 + (*p - '0');
    }
    if (nValue > INT32_MAX)
        nValue = INT32_MAX;
    return bNegative ? -nValue : nValue;
}

std::string decimalText(int64_t nValue)
{
    return std::to_string(static_cast<long long>(nValue));
}

std::string blockSection(char cFirst, int nBlock)
{
    return std::string(1, cFirst) + "_" + decimalText(nBlock);
}

// Reads until the buffer is full or the stream ends; answers the bytes read.
RN_SIZE_T readFully(IRNStream& stream, RN_BYTE* pBuffer, RN_SIZE_T nSize)
{
    // One Read may deliver less than was asked for, so it is repeated; a result below nSize means
    // that the stream ended.
    RN_SIZE_T nDone = 0;
    while (nDone < nSize)
    {
        RN_SIZE_T nRead = stream.Read(pBuffer + nDone, nSize - nDone);
        if (nRead <= 0)
            break;
        nDone += nRead;
    }
    return nDone;
}

// A whole, non-negative decimal value of an entry; false when it is not numeric.
bool toCount(const CRNString& strValue, int64_t& nOut)
{
    // An empty value counts as 0, which placeBlocks treats like a written size of 0.
    if (strValue.GetLength() == 0)
    {
        nOut = 0;
        return true;
    }
    if (!strValue.IsNumeric())
        return false;
    nOut = strValue.ToInt64(-1);
    return nOut >= 0;
}

} // namespace

CRNNewRcx::CRNNewRcx() : m_nDataStart(0), m_bLoaded(false), m_nBlockCount(0), m_bWebBlock(false)
{
    RNStdMemset(m_szSignature, 0, sizeof(m_szSignature));
}

CRNNewRcx::~CRNNewRcx()
{
    Clear();
}

// Throws a pointer, so whoever catches it must call Destroy. The result code does not travel with
// it: Load keeps that in nResult, which has to be set before the call.
void CRNNewRcx::raise(int nLine)
{
    throw new ERNOpenException(RN_MODULE_FWFILE, RN_FWFILE_RCX_SOURCE, nLine, "", 0);
}

// Answers 0, or a code for the stage that failed: -1 for opening and reading, 1 for malformed or
// truncated content, 2 for memory, and larger codes from storeKind and placeBlocks. nResult is set
// ahead of each stage, so an exception from anywhere inside it yields the right code.
int CRNNewRcx::Load(const CRNString& strPath, bool bHeaderOnly)
{
    int nResult = -1;
    bool bWasLoaded = m_bLoaded;
    try
    {
        CRNString strUtf8 = strPath.Convert(RN_ENCODING_UTF8);
        CRNFileStream stream;
        stream.SetFilePath(strUtf8.GetBuffer());
        stream.Open(RN_OPEN_MODE_READ);

        RNStdMemset(m_szSignature, 0, sizeof(m_szSignature));
        RN_SIZE_T nSignature = readFully(stream, reinterpret_cast<RN_BYTE*>(m_szSignature), RN_RCX_SIGNATURE_LENGTH);
        // A file without the signature also answers 0, but adds no entries and leaves m_bLoaded as
        // it was, so 0 alone does not show that this file was loaded.
        if (nSignature != RN_RCX_SIGNATURE_LENGTH || RNStdMemcmp(m_szSignature, s_signature, RN_RCX_SIGNATURE_LENGTH) != 0)
            return 0;

        std::string strHeader;
        readHeader(stream, strHeader, nResult);

        // Parsing does no I/O: anything it throws is a failed allocation.
        nResult = 2;
        bool bKind4File = false;
        int nCode = parseHeader(strHeader, bKind4File);
        if (nCode != 0)
        {
            nResult = nCode;
            raise(__LINE__);
        }
        // Placing blocks may read the file again, so an exception now counts as a read failure
        // until renumbering begins.
        nResult = -1;
        nCode = placeBlocks(stream, strUtf8, bHeaderOnly, bKind4File);
        if (nCode != 0)
        {
            nResult = nCode;
            raise(__LINE__);
        }
        nResult = 2;
        renumberBlocks();
        m_bLoaded = true;
        return 0;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (std::bad_alloc&)
    {
        nResult = 2;
    }
    // The entries of an earlier load are already mixed with those of this file and cannot be told
    // apart reliably, so the whole list goes.
    if (bWasLoaded)
        Clear();
    return nResult;
}

// Reads in steps of 64 bytes until CR LF and a form feed appear. The last step usually reads into
// the block data, so the stream position is of no use afterwards and m_nDataStart is calculated
// instead.
void CRNNewRcx::readHeader(CRNFileStream& stream, std::string& strHeader, int& nResult)
{
    static const char s_end[] = "\r\n\x0C";
    size_t nEnd = std::string::npos;
    RN_BYTE abStep[RN_RCX_HEADER_STEP];
    while (nEnd == std::string::npos)
    {
        RN_SIZE_T nRead = stream.Read(abStep, RN_RCX_HEADER_STEP);
        if (nRead <= 0)
        {
            nResult = 1;
            raise(__LINE__);
        }
        // Going back two bytes finds an end mark split between two steps: if the first 64 bytes
        // end in CR LF, the search resumes at 62 and meets the form feed at 64.
        size_t nSearchFrom = strHeader.size() >= 2 ? strHeader.size() - 2 : 0;
        try
        {
            strHeader.append(reinterpret_cast<const char*>(abStep), static_cast<size_t>(nRead));
        }
        catch (std::bad_alloc&)
        {
            nResult = 2;
            raise(__LINE__);
        }
        nEnd = strHeader.find(s_end, nSearchFrom, 3);
    }
    // Keeps the final CR LF and drops the form feed. With the mark found at 100, the text is 102
    // bytes long and the data starts at 32 + 102 + 1 = 135.
    size_t nFormFeed = nEnd + 2;
    strHeader.resize(nFormFeed);
    m_nDataStart = static_cast<RN_LONG>(RN_RCX_SIGNATURE_LENGTH + nFormFeed + 1);
    nResult = 0;
}

// Walks the text one byte at a time through the states below. For [A] followed by 2="6", the
// bracket opens SECTION, the closing one returns to BETWEEN, the 2 starts KEY, the equals sign and
// quote lead to VALUE, and the closing quote stores section A, key 2, value 6. A section stays in
// force until the next one, and a key before any section fails with 1. Values have no escapes, so
// they cannot hold a quote or a line feed.
int CRNNewRcx::parseHeader(const std::string& strHeader, bool& bKind4File)
{
    enum State
    {
        BETWEEN,
        SECTION,
        COMMENT,
        KEY,
        AFTER_EQUALS,
        VALUE,
        AFTER_VALUE,
    };
    State eState = BETWEEN;
    bool bHaveSection = false;
    std::string strSection, strName, strKey, strValue;
    for (size_t i = 0; i < strHeader.size(); ++i)
    {
        char c = strHeader[i];
        if (c == '\0')
            break; // the header is text: it ends at a NUL
        // Carriage returns are skipped in every state, so lines may end in CR LF or LF alone.
        if (c == '\r')
            continue;
        switch (eState)
        {
        case BETWEEN:
            if (c == ' ' || c == '\t' || c == '\n')
                break;
            if (c == '[')
            {
                strName.clear();
                eState = SECTION;
                break;
            }
            if (c == '#')
            {
                eState = COMMENT;
                break;
            }
            if (!bHaveSection)
                return 1;
            strKey.clear();
            eState = KEY;
            // Steps back so that the loop's increment delivers the same byte again, this time to
            // KEY, which also handles an equals sign or bracket in first place.
            --i; // the byte is the key's first
            break;
        case SECTION:
            if (c == ']')
            {
                strSection = strName;
                bHaveSection = true;
                eState = BETWEEN;
            }
            else if (c == '\n' || c == '[' || c == '=')
                return 1;
            else
                strName += c;
            break;
        case COMMENT:
            if (c == '\n')
                eState = BETWEEN;
            break;
        case KEY:
            if (c == '=')
            {
                strValue.clear();
                eState = AFTER_EQUALS;
            }
            else if (c == '\n' || c == '[' || c == ']')
                return 1;
            else
                strKey += c;
            break;
        case AFTER_EQUALS:
            if (c == '"')
                eState = VALUE;
            else if (c != ' ' && c != '\t')
                return 1;
            break;
        case VALUE:
            if (c == '"')
            {
                int nCode = storeEntry(strSection, strKey, strValue, bKind4File);
                if (nCode != 0)
                    return nCode;
                eState = AFTER_VALUE;
            }
            else if (c == '\n')
                return 1;
            else
                strValue += c;
            break;
        case AFTER_VALUE:
            if (c == '\n')
                eState = BETWEEN;
            else if (c != ' ' && c != '\t')
                return 1;
            break;
        }
        // Checked after each byte, so no text grows beyond 256 characters, and a value has passed
        // the check before its closing quote stores it.
        if (strName.size() > RN_RCX_MAX_TEXT || strKey.size() > RN_RCX_MAX_TEXT || strValue.size() > RN_RCX_MAX_TEXT)
            return 1;
    }
    // The text may stop after a complete entry, in a comment or between lines; stopping inside a
    // section name, key or value is an error.
    return (eState == BETWEEN || eState == COMMENT || eState == AFTER_VALUE) ? 0 : 1;
}

// Trims spaces around the key and folds section and key to upper case, while the value stays as
// written. A leading Z becomes a closing bracket, which no parsed section name can contain, so Z_1
// of a second file is held as ]_1 and does not merge with the Z_1 already loaded. For other
// sections the first value stored wins, apart from the exceptions in storeKind and SetString.
int CRNNewRcx::storeEntry(const std::string& strSection, std::string strKey, const std::string& strValue,
                          bool& bKind4File)
{
    size_t nFirst = strKey.find_first_not_of(' ');
    if (nFirst == std::string::npos)
        strKey.clear();
    else
        strKey = strKey.substr(nFirst, strKey.find_last_not_of(' ') - nFirst + 1);
    std::string strUpperSection = upperText(strSection);
    std::string strUpperKey = upperText(strKey);
    // Blocks of this file stay apart from those numbered by an earlier load until renumbering.
    if (!strUpperSection.empty() && strUpperSection[0] == 'Z')
        strUpperSection[0] = ']';
    if (strUpperSection == "A" && strUpperKey == "2")
        return storeKind(strValue, bKind4File);
    SetString(strUpperSection.c_str(), strUpperKey.c_str(), strValue.c_str(), false);
    return 0;
}

// Reconciles the kind of this file with one already stored. Kinds 4 and 6 combine with any other
// and only set their flag, leaving a stored kind in place. A stored 4 gives way to a later kind
// such as 9, while two other kinds must agree: 9 after a stored 6 answers 20002.
int CRNNewRcx::storeKind(const std::string& strValue, bool& bKind4File)
{
    int64_t nKind = leadingNumber(strValue.c_str());
    if (!HasKey("A", "2"))
    {
        if (nKind == 4)
        {
            SetString("A", "has_rnsp", "1", false);
            bKind4File = true;
        }
        else if (nKind == 6)
            SetString("A", "has_package", "1", false);
        SetString("A", "2", strValue.c_str(), false);
        return 0;
    }
    int64_t nStored = leadingNumber(GetString("A", "2").GetBuffer());
    if (nKind == 6)
        SetString("A", "has_package", "1", false);
    else if (nKind == 4)
    {
        SetString("A", "has_rnsp", "1", false);
        bKind4File = true;
    }
    else if (nStored == 4)
        SetString("A", "2", strValue.c_str(), true);
    else if (nKind != nStored)
        return 20002;
    return 0;
}

// Blocks lie one after another from m_nDataStart, numbered from 1 without gaps; the first missing
// number ends the walk. With the data at 135 and a first size of 1000, block 1 gets offset 135 and
// block 2 gets 1135.
int CRNNewRcx::placeBlocks(CRNFileStream& stream, const CRNString& strPath, bool bHeaderOnly, bool bKind4File)
{
    int64_t nPosition = m_nDataStart;
    int64_t nFileSize = -1;
    for (int nBlock = 1;; ++nBlock)
    {
        std::string strSection = blockSection(']', nBlock);
        const char* szSection = strSection.c_str();
        if (!HasKey(szSection, nullptr))
            break;
        // The code carries the block number: block 3 without a size entry gives 10805, and with an
        // unusable size 20805.
        if (!HasKey(szSection, "5"))
            return nBlock * 100 + 10505;
        int64_t nSize = 0;
        // A size that would carry the position past the largest file offset is as bad as a
        // negative one.
        if (!toCount(GetString(szSection, "5"), nSize) || nSize > INT64_MAX - nPosition)
            return nBlock * 100 + 20505;
        // When only the header is wanted, a size of 0 is kept as it is and the file is not
        // searched.
        if (nSize != 0 || bHeaderOnly)
        {
            SetString(szSection, "offset", decimalText(nPosition).c_str(), false);
            nPosition += nSize;
        }
        else
        {
            // The file size is fetched once, and only when a block really has to be searched.
            if (nFileSize < 0)
                nFileSize = stream.GetSize();
            int64_t nMarker = findMarker(stream, nPosition, nFileSize);
            if (nMarker < 0)
                return 1; // the file ends before the block's data marker
            // The distance to the marker is the real size: from 1135 to a marker at 5135 it is
            // 4000. The next block starts behind the full 25-byte marker, at 5160.
            nSize = nMarker - nPosition;
            SetString(szSection, "5", decimalText(nSize).c_str(), true);
            SetString(szSection, "offset", decimalText(nPosition).c_str(), false);
            nPosition += nSize + RN_RCX_MARKER_LENGTH;
        }
        // Each block remembers its own file, so ReadBlock still finds the data after several files
        // have been merged.
        SetString(szSection, "filepath", strPath.GetBuffer(), false);
        if (bKind4File)
            SetString(szSection, "isRNSP", "1", false);
        if (GetString(szSection, "1") == "Web")
            m_bWebBlock = true;
    }
    return 0;
}

// Answers the absolute offset of the first marker at or after nFrom, or -1 if there is none. The
// search gives up once a window would start beyond 2147483647.
int64_t CRNNewRcx::findMarker(CRNFileStream& stream, int64_t nFrom, int64_t nFileSize)
{
    const int64_t nChunk = 4096;
    // A full window holds 4120 bytes and tests the starts 0 to 4096; the next begins 4097 further
    // on, so a marker across the border is met exactly once.
    std::vector<RN_BYTE> buffer(static_cast<size_t>(nChunk + RN_RCX_MARKER_COMPARED));
    int64_t nStart = nFrom;
    while (nStart + RN_RCX_MARKER_COMPARED <= nFileSize && nStart <= INT32_MAX)
    {
        int64_t nWant = nFileSize - nStart;
        if (nWant > static_cast<int64_t>(buffer.size()))
            nWant = static_cast<int64_t>(buffer.size());
        stream.Seek(static_cast<RN_SIZE_T>(nStart));
        RN_SIZE_T nRead = readFully(stream, buffer.data(), static_cast<RN_SIZE_T>(nWant));
        if (nRead < RN_RCX_MARKER_COMPARED)
            return -1;
        for (RN_SIZE_T i = 0; i + RN_RCX_MARKER_COMPARED <= nRead; ++i)
        {
            if (RNStdMemcmp(buffer.data() + i, s_marker, RN_RCX_MARKER_COMPARED) == 0)
                return nStart + i;
        }
        // The next window overlaps this one by all but one of the compared bytes.
        nStart += nRead - RN_RCX_MARKER_COMPARED + 1;
    }
    return -1;
}

// Runs only after the whole file was accepted. After an earlier load with three blocks, ]_1
// becomes Z_4 and ]_2 becomes Z_5.
void CRNNewRcx::renumberBlocks()
{
    for (int nBlock = 1;; ++nBlock)
    {
        std::string strInternal = blockSection(']', nBlock);
        if (!HasKey(strInternal.c_str(), nullptr))
            break;
        ++m_nBlockCount;
        RenameSection(strInternal.c_str(), blockSection('Z', m_nBlockCount).c_str());
    }
}

// Describes a plain file as a package with a single block that starts at offset 0 and spans the
// whole file, so the block methods work on it unchanged. The file is opened and measured before
// the first entry is written. Answers 0, or -1 on failure.
int CRNNewRcx::LoadRawBinary(const CRNString& strPath)
{
    bool bWasLoaded = m_bLoaded;
    try
    {
        CRNString strUtf8 = strPath.Convert(RN_ENCODING_UTF8);
        CRNFileStream stream;
        stream.SetFilePath(strUtf8.GetBuffer());
        stream.Open(RN_OPEN_MODE_READ);
        RN_SIZE_T nSize = stream.GetSize();
        SetString("A", "1", "2", true);
        SetString("A", "2", "9", true);
        SetString("A", "3", "KORVA-IPL", true);
        SetString("A", "13", "1", true);
        SetString("B", "7", "0", true);
        SetString("Z_1", "1", "Firmware", true);
        SetString("Z_1", "3", "", true);
        SetString("Z_1", "5", decimalText(nSize).c_str(), true);
        SetString("Z_1", "offset", "0", true);
        SetString("Z_1", "filepath", strUtf8.GetBuffer(), true);
        m_nBlockCount = 1;
        m_bWebBlock = false;
        m_bLoaded = true;
        return 0;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (std::bad_alloc&)
    {
    }
    if (bWasLoaded)
        Clear();
    return -1;
}

bool CRNNewRcx::IsLoaded()
{
    return m_bLoaded;
}

void CRNNewRcx::Clear()
{
    m_entries.clear();
    m_bLoaded = false;
    m_bWebBlock = false;
    m_nBlockCount = 0;
}

// Scans in list order and answers the first match. A null key matches any entry of the section,
// which is how HasKey tests for a section as a whole; a null section matches nothing.
CRNNewRcx::EntryList::iterator CRNNewRcx::find(const char* szSection, const char* szKey)
{
    if (szSection == nullptr)
        return m_entries.end();
    for (EntryList::iterator it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (it->strSection.CompareText(szSection) == 0 && (szKey == nullptr || it->strKey.CompareText(szKey) == 0))
            return it;
    }
    return m_entries.end();
}

bool CRNNewRcx::HasKey(const char* szSection, const char* szKey)
{
    return find(szSection, szKey) != m_entries.end();
}

// A missing entry and an empty value both come back as an empty string; HasKey tells them apart.
// Here a null key finds nothing, unlike in HasKey.
CRNString CRNNewRcx::GetString(const char* szSection, const char* szKey)
{
    EntryList::iterator it = szKey == nullptr ? m_entries.end() : find(szSection, szKey);
    if (it == m_entries.end())
        return CRNString(RN_ENCODING_UTF8);
    return it->strValue;
}

// Answers -1 for a missing entry and 0 for an empty value.
int CRNNewRcx::GetInt(const char* szSection, const char* szKey)
{
    EntryList::iterator it = szKey == nullptr ? m_entries.end() : find(szSection, szKey);
    if (it == m_entries.end())
        return -1;
    if (it->strValue.GetLength() == 0)
        return 0;
    return it->strValue.ToInt(-1);
}

// Adds the entry if it is missing; an existing one changes only with bOverwrite, apart from the
// two keys handled below. Null arguments are ignored. Memory failures leave as the exception from
// raise, which Load and LoadRawBinary catch.
void CRNNewRcx::SetString(const char* szSection, const char* szKey, const char* szValue, bool bOverwrite)
{
    if (szValue == nullptr || szSection == nullptr || szKey == nullptr)
        return;
    try
    {
        EntryList::iterator it = find(szSection, szKey);
        if (it == m_entries.end())
        {
            Entry entry;
            entry.strSection.AssignText(szSection);
            entry.strKey.AssignText(szKey);
            entry.strValue.AssignText(szValue);
            m_entries.push_back(entry);
            return;
        }
        // Keys 3 and 4 of section B keep the larger number when files are merged: with 5 stored, a
        // later 3 leaves 5 and a later 8 gives 8. With bOverwrite the new value replaces the
        // result in any case.
        if (it->strSection.CompareText("B") == 0 && (it->strKey.CompareText("3") == 0 || it->strKey.CompareText("4") == 0))
        {
            int64_t nStored = it->strValue.ToInt(0);
            int64_t nNew = leadingNumber(szValue);
            it->strValue.AssignText(decimalText(nNew > nStored ? nNew : nStored).c_str());
        }
        if (bOverwrite)
            it->strValue.AssignText(szValue);
    }
    catch (std::bad_alloc&)
    {
        raise(__LINE__);
    }
    catch (ERNMemoryAllocException* pException)
    {
        pException->Destroy();
        raise(__LINE__);
    }
}

void CRNNewRcx::SetInt(const char* szSection, const char* szKey, int nValue, bool bOverwrite)
{
    SetString(szSection, szKey, decimalText(nValue).c_str(), bOverwrite);
}

// A null key removes the whole section. The block count is not adjusted.
void CRNNewRcx::Remove(const char* szSection, const char* szKey)
{
    if (szSection == nullptr)
        return;
    for (EntryList::iterator it = m_entries.begin(); it != m_entries.end();)
    {
        if (it->strSection.CompareText(szSection) == 0 && (szKey == nullptr || it->strKey.CompareText(szKey) == 0))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

// Does not look for entries already under the new name; they would share the section, and find
// would answer the earlier one. renumberBlocks therefore passes a number one above the count.
void CRNNewRcx::RenameSection(const char* szFrom, const char* szTo)
{
    if (szFrom == nullptr || szTo == nullptr)
        return;
    for (Entry& entry : m_entries)
    {
        if (entry.strSection.CompareText(szFrom) == 0)
            entry.strSection.AssignText(szTo);
    }
}

int CRNNewRcx::GetBlockCount()
{
    return m_nBlockCount;
}

bool CRNNewRcx::HasWebBlock()
{
    return m_bWebBlock;
}

// An unknown block, or a size that is negative or no number, answers 0, the same as an empty
// block.
unsigned CRNNewRcx::GetBlockSize(int nBlock)
{
    int nSize = GetInt(blockSection('Z', nBlock).c_str(), "5");
    return nSize < 0 ? 0u : static_cast<unsigned>(nSize);
}

// The buffer must hold the whole block; a larger one is filled with zeros behind the data. An
// empty block succeeds without reading a byte, provided its file opens and the offset lies within
// it.
bool CRNNewRcx::ReadBlock(int nBlock, RN_BYTE* pBuffer, unsigned nBufferSize)
{
    if (pBuffer == nullptr)
        return false;
    std::string strSection = blockSection('Z', nBlock);
    const char* szSection = strSection.c_str();
    int64_t nOffset = 0, nSize = 0;
    if (!HasKey(szSection, "offset") || !HasKey(szSection, "5") || !toCount(GetString(szSection, "offset"), nOffset) ||
        !toCount(GetString(szSection, "5"), nSize))
        return false;
    if (static_cast<int64_t>(nBufferSize) < nSize)
        return false;
    // Cleared before the file is opened, so after a failure from here on the buffer holds zeros or
    // part of the block, not its former content.
    RNStdMemset(pBuffer, 0, nBufferSize);
    try
    {
        CRNFileStream stream;
        stream.SetFilePath(GetString(szSection, "filepath").GetBuffer());
        stream.Open(RN_OPEN_MODE_READ);
        // Every read stays inside the file: a block that reaches past its end is not read.
        if (nOffset + nSize > stream.GetSize())
            return false;
        stream.Seek(static_cast<RN_SIZE_T>(nOffset));
        return readFully(stream, pBuffer, static_cast<RN_SIZE_T>(nSize)) == nSize;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    return false;
}

void CRNNewRcx::Dump(IRNFWApplicationIF* pApplication)
{
    if (pApplication == nullptr)
        return;
    pApplication->Log("FM : NewRcx Information\n");
    for (const Entry& entry : m_entries)
    {
        pApplication->Log("  [%s] %s = \"%s\"\n", entry.strSection.GetBuffer(), entry.strKey.GetBuffer(),
                          entry.strValue.GetBuffer());
    }
}

int CRNNewRcx::GetSectionNumber(const char* szSection)
{
    if (!HasKey(szSection, nullptr))
        return -1;
    // Skips the letter and the underscore, so "Z_12" gives 12. The section must have at least one
    // entry, otherwise the answer is -1.
    return CRNString(szSection).MidFrom(2).ToInt(-1);
}
