// Unpacking of the RCX header archive: folders and files, entries that must not be
// written, and damaged archives that must fail without leaving a partial file.
#include "AnsiText.h"
#include "CheckerFixture.h"
#include "ExtractArchive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The zip fixture of that name, made by the update server's setup.
CString fixture(const char* pszName)
{
    return CString(ServerFile(std::string("zip/") + pszName));
}

bool exists(const std::wstring& strPath)
{
    return GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a folder (strFolder ends with "\"), "." and ".." left out.
std::vector<std::wstring> entriesOf(const std::wstring& strFolder)
{
    std::vector<std::wstring> arrNames;
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((strFolder + L"*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
    {
        return arrNames;
    }
    do
    {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
        {
            arrNames.push_back(data.cFileName);
        }
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return arrNames;
}

// The long entry names of the fixtures: five folders of 99 letters and a file of the letter.
std::string longName(char chLetter, size_t nLength)
{
    std::string strName;
    for (int i = 0; i < 5; i++)
    {
        strName += std::string(99, chLetter) + "/";
    }
    return strName + std::string(nLength - strName.size() - 4, chLetter) + ".rcx";
}

// A buffer whose last byte lies just before a page the process may not touch, so that a read
// past its end faults at once.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(size_t nSize)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_nPage = info.dwPageSize;
        m_pPages = static_cast<char*>(VirtualAlloc(nullptr, 2 * m_nPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD nOld = 0;
        EXPECT_TRUE(m_pPages != nullptr && VirtualProtect(m_pPages + m_nPage, m_nPage, PAGE_NOACCESS, &nOld));
        m_pData = m_pPages + m_nPage - nSize;
    }
    ~GuardedBuffer() { VirtualFree(m_pPages, 0, MEM_RELEASE); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    char* Data() const { return m_pData; }

private:
    size_t m_nPage = 0;
    char* m_pPages = nullptr;
    char* m_pData = nullptr;
};
} // namespace

TEST(ExtractArchiveTest, FolderEntryAndFilesAreUnpacked)
{
    TempFolder temp;
    std::wstring strTarget = temp.Make(L"out\\");
    // Without its closing "\" the target folder works the same.
    std::vector<CString> arrUnpacked;
    ASSERT_EQ(EXTRACT_OK,
              ExtractArchive(fixture("hdr.zip"), CString(strTarget.substr(0, strTarget.size() - 1)), &arrUnpacked));
    // The files written, and no folder, are reported.
    ASSERT_EQ(2u, arrUnpacked.size());
    EXPECT_EQ(strTarget + L"x\\hdr.rcx", arrUnpacked[0].Str());
    EXPECT_EQ(strTarget + L"hdr.rcx", arrUnpacked[1].Str());
    EXPECT_TRUE(exists(strTarget + L"x"));
    std::string strHeader = ReadTextFile(strTarget + L"x\\hdr.rcx");
    EXPECT_EQ(64u * 20u, strHeader.size());
    EXPECT_EQ(0u, strHeader.find("RCX header fixture\r\n"));
    EXPECT_EQ(strHeader, ReadTextFile(strTarget + L"hdr.rcx"));
}

TEST(ExtractArchiveTest, UnsafeEntriesAreSkipped)
{
    TempFolder temp;
    std::wstring strTarget = temp.Make(L"a\\b\\out\\");
    std::vector<CString> arrUnpacked;
    ASSERT_EQ(EXTRACT_OK, ExtractArchive(fixture("unsafe.zip"), CString(strTarget), &arrUnpacked));
    EXPECT_EQ("kept", ReadTextFile(strTarget + L"ok.rcx"));
    ASSERT_EQ(1u, arrUnpacked.size());
    EXPECT_EQ(strTarget + L"ok.rcx", arrUnpacked[0].Str());
    EXPECT_FALSE(exists(strTarget + L"link.rcx"));
    for (const wchar_t* pszName : {L"evil1.rcx", L"evil2.rcx", L"evil3.rcx", L"evil5.rcx"})
    {
        EXPECT_FALSE(exists(temp.Path() + L"a\\b\\" + pszName)) << Narrow(pszName);
        EXPECT_FALSE(exists(temp.Path() + L"a\\" + pszName)) << Narrow(pszName);
        EXPECT_FALSE(exists(strTarget + pszName)) << Narrow(pszName);
    }
    EXPECT_FALSE(exists(L"C:\\evil4.rcx"));
    EXPECT_FALSE(exists(L"C:evil5.rcx"));
}

TEST(ExtractArchiveTest, DamagedArchivesFailAndLeaveNoPartialFile)
{
    struct Case
    {
        const char* pszArchive;
        const wchar_t* pszEntry;
        int nExpected;
    };
    const Case cases[] = {
        // The stored data no longer matches its checksum: found when the entry is closed.
        {"damaged.zip", L"damaged.rcx", EXTRACT_DAMAGED_ENTRY},
        // The deflated data does not inflate: found while reading.
        {"broken.zip", L"broken.rcx", EXTRACT_DAMAGED_ENTRY},
        // Cut off in its one entry: the central directory is gone.
        {"truncated.zip", L"cut.rcx", EXTRACT_CANNOT_OPEN},
        {"notazip.zip", nullptr, EXTRACT_CANNOT_OPEN},
        {"missing.zip", nullptr, EXTRACT_CANNOT_OPEN},
    };
    for (const Case& c : cases)
    {
        TempFolder temp;
        EXPECT_EQ(c.nExpected, ExtractArchive(fixture(c.pszArchive), CString(temp.Path()))) << c.pszArchive;
        if (c.pszEntry != nullptr)
        {
            EXPECT_FALSE(exists(temp.Path() + c.pszEntry)) << c.pszArchive;
        }
    }
}

TEST(ExtractArchiveTest, EmptyArchiveAndMissingArguments)
{
    TempFolder temp;
    // minizip opens no archive without entries; it holds no header anyway.
    EXPECT_EQ(EXTRACT_CANNOT_OPEN, ExtractArchive(fixture("empty.zip"), CString(temp.Path())));
    EXPECT_EQ(EXTRACT_NO_ARCHIVE_PATH, ExtractArchive(L"", CString(temp.Path())));
    EXPECT_EQ(EXTRACT_NO_TARGET_FOLDER, ExtractArchive(fixture("hdr.zip"), L""));
}

TEST(ExtractArchiveTest, UnsafeEntryNames)
{
    struct Case
    {
        const wchar_t* pszName;
        bool bUnsafe;
    };
    const Case cases[] = {
        {L"hdr.rcx", false},     {L"x\\hdr.rcx", false}, {L"x\\", false},      {L"..hdr.rcx", false},
        {L"a\\..b\\c", false},   {L"..", true},          {L"..\\a", true},     {L"a\\..", true},
        {L"a\\..\\b", true},     {L"\\a", true},         {L"C:\\a", true},     {L"C:a", true},
        {L"a\\b:stream", true},  {L"", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bUnsafe, IsUnsafeEntryName(c.pszName)) << Narrow(c.pszName);
    }
}

TEST(ExtractArchiveTest, EntryNamesAreReadOnlyWhenTheyFitTheBuffer)
{
    const size_t nSize = 512;
    GuardedBuffer buffer(nSize);
    struct Case
    {
        const char* pszArchive;
        std::vector<std::string> arrNames;
    };
    // A name that leaves no room for the terminator reads as empty, which is skipped like
    // any unsafe name; none is read past the buffer's end.
    const Case cases[] = {
        {"longname.zip", {""}},
        {"longnames.zip", {"", "", longName('a', 511), "ok.rcx"}},
    };
    for (const Case& c : cases)
    {
        unzFile hArchive = unzOpen(StringToAnsi(fixture(c.pszArchive)).c_str());
        ASSERT_NE(nullptr, hArchive) << c.pszArchive;
        std::vector<std::string> arrNames;
        for (int nResult = unzGoToFirstFile(hArchive); nResult == UNZ_OK; nResult = unzGoToNextFile(hArchive))
        {
            memset(buffer.Data(), 'X', nSize);
            unz_file_info info;
            CString strName = L"stale";
            EXPECT_TRUE(ReadEntryName(hArchive, info, buffer.Data(), static_cast<uLong>(nSize), strName));
            arrNames.push_back(Narrow(strName.Str()));
        }
        unzClose(hArchive);
        EXPECT_EQ(c.arrNames, arrNames) << c.pszArchive;
    }
}

TEST(ExtractArchiveTest, EntriesWithNamesTooLongAreSkipped)
{
    TempFolder temp;
    std::wstring strTarget = temp.Make(L"one\\");
    EXPECT_EQ(EXTRACT_OK, ExtractArchive(fixture("longname.zip"), CString(strTarget)));
    EXPECT_TRUE(entriesOf(strTarget).empty());

    // The name of 511 bytes fits; those of 512 and 513 before it make nothing.
    strTarget = temp.Make(L"four\\");
    EXPECT_EQ(EXTRACT_OK, ExtractArchive(fixture("longnames.zip"), CString(strTarget)));
    EXPECT_EQ((std::vector<std::wstring>{std::wstring(99, L'a'), L"ok.rcx"}), entriesOf(strTarget));
    EXPECT_EQ("kept", ReadTextFile(strTarget + L"ok.rcx"));
    std::wstring strLong = Widen(longName('a', 511));
    for (wchar_t& ch : strLong)
    {
        ch = ch == L'/' ? L'\\' : ch;
    }
    EXPECT_EQ("511", ReadTextFile(strTarget + strLong));
}
