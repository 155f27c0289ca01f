// Unpacking of the RCX header archive: folders and files, entries that must not be
// written, and damaged archives that must fail without leaving a partial file.
#include "CheckerFixture.h"
#include "ExtractArchive.h"

#include <gtest/gtest.h>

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
} // namespace

TEST(ExtractArchive, FolderEntryAndFilesAreUnpacked)
{
    TempFolder temp;
    std::wstring strTarget = temp.Make(L"out\\");
    // Without its closing "\" the target folder works the same.
    ASSERT_EQ(EXTRACT_OK, ExtractArchive(fixture("hdr.zip"), CString(strTarget.substr(0, strTarget.size() - 1))));
    EXPECT_TRUE(exists(strTarget + L"x"));
    std::string strHeader = ReadTextFile(strTarget + L"x\\hdr.rcx");
    EXPECT_EQ(64u * 20u, strHeader.size());
    EXPECT_EQ(0u, strHeader.find("RCX header fixture\r\n"));
    EXPECT_EQ(strHeader, ReadTextFile(strTarget + L"hdr.rcx"));
}

TEST(ExtractArchive, UnsafeEntriesAreSkipped)
{
    TempFolder temp;
    std::wstring strTarget = temp.Make(L"a\\b\\out\\");
    ASSERT_EQ(EXTRACT_OK, ExtractArchive(fixture("unsafe.zip"), CString(strTarget)));
    EXPECT_EQ("kept", ReadTextFile(strTarget + L"ok.rcx"));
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

TEST(ExtractArchive, DamagedArchivesFailAndLeaveNoPartialFile)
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

TEST(ExtractArchive, EmptyArchiveAndMissingArguments)
{
    TempFolder temp;
    // minizip opens no archive without entries; it holds no header anyway.
    EXPECT_EQ(EXTRACT_CANNOT_OPEN, ExtractArchive(fixture("empty.zip"), CString(temp.Path())));
    EXPECT_EQ(EXTRACT_NO_ARCHIVE_PATH, ExtractArchive(L"", CString(temp.Path())));
    EXPECT_EQ(EXTRACT_NO_TARGET_FOLDER, ExtractArchive(fixture("hdr.zip"), L""));
}

TEST(ExtractArchive, UnsafeEntryNames)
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
