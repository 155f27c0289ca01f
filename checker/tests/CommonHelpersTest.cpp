// The helpers both programs share: path and text splitting, INI section lists, folder
// creation and the existence tests.
#include "CommonHelpers.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// A fresh folder, its path with a closing "\", removed at the end.
class TempFolder
{
public:
    const std::wstring& Path() const { return m_strPath; }

private:
    // Must stay declared before m_strPath: members are initialized in declaration order, and the
    // path is built from this folder.
    RNTestFolder m_folder;
    std::wstring m_strPath = m_folder.FsPath().wstring() + L"\\";
};

void WriteTextFile(const std::wstring& strPath, const std::string& strText)
{
    // Binary mode keeps each "\n" as a single byte, so the file holds exactly the given text.
    std::ofstream out(std::filesystem::path(strPath), std::ios::binary);
    out << strText;
    // A failed ASSERT leaves only this helper; the calling test continues and is reported as
    // failed.
    ASSERT_TRUE(out.good());
}
} // namespace

TEST(CommonHelpersTest, SplitStringTable)
{
    struct Case
    {
        const wchar_t* pszText;
        std::vector<std::wstring> expected;
    };
    // A separator at the very front stops the splitting, so ";a;b" comes back as one piece. Later
    // separators split even where nothing stands between or behind them: "a;;" gives "a" and two
    // empty pieces. An empty text still counts as one empty piece.
    const Case cases[] = {
        {L"a;b;;c", {L"a", L"b", L"", L"c"}},
        {L"a;", {L"a", L""}},
        {L"", {L""}},
        {L";a", {L";a"}},
        {L";a;b", {L";a;b"}},
        {L"abc", {L"abc"}},
        {L"a;b", {L"a", L"b"}},
        {L"a;;", {L"a", L"", L""}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::wstring> arr;
        EXPECT_EQ(static_cast<int>(c.expected.size()), SplitString(arr, c.pszText, L';')) << c.pszText;
        EXPECT_EQ(c.expected, arr) << c.pszText;
    }
}

TEST(CommonHelpersTest, SplitStringAppendsAndCountsWholeArray)
{
    std::vector<std::wstring> arr = {L"x"};
    // The result is the size of the whole array, not the number of pieces added: one held entry
    // and two new ones give 3.
    EXPECT_EQ(3, SplitString(arr, L"a,b", L','));
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"a", L"b"}), arr);
}

TEST(CommonHelpersTest, GetDriveAndDirectoryTable)
{
    struct Case
    {
        const wchar_t* pszPath;
        const wchar_t* pszExpected;
    };
    // The directory keeps its closing separator, so a file name can be appended to it directly.
    // "C:file.ini" is relative to the drive's current folder and must give "C:", since "C:\" would
    // be another place.
    const Case cases[] = {
        {L"C:\\dir\\sub\\file.ini", L"C:\\dir\\sub\\"},
        {L"C:\\file.ini", L"C:\\"},
        {L"C:file.ini", L"C:"},
        {L"file.ini", L""},
        {L"dir/sub/file", L"dir/sub/"},
        {L"\\\\server\\share\\f.txt", L"\\\\server\\share\\"},
        {L"C:\\dir\\", L"C:\\dir\\"},
    };
    for (const Case& c : cases)
    {
        // Preset so that a call that succeeds without writing is noticed: "file.ini" has to
        // replace this text with an empty one.
        std::wstring strResult = L"unchanged";
        EXPECT_TRUE(GetDriveAndDirectory(strResult, c.pszPath));
        EXPECT_EQ(std::wstring(c.pszExpected), strResult) << c.pszPath;
    }
    // An empty path is refused, and the output must keep what it held.
    std::wstring strResult = L"unchanged";
    EXPECT_FALSE(GetDriveAndDirectory(strResult, L""));
    EXPECT_EQ(L"unchanged", strResult);

    // A directory longer than the old 255-character limit is kept whole.
    std::wstring strLong = L"C:\\" + std::wstring(300, L'd') + L"\\f";
    EXPECT_TRUE(GetDriveAndDirectory(strResult, strLong));
    // Only the final "f" is cut: the path has 3 + 300 + 2 = 305 characters and the directory 304.
    EXPECT_EQ(strLong.substr(0, strLong.size() - 1), strResult);
}

TEST(CommonHelpersTest, GetIniSectionNames)
{
    TempFolder temp;
    std::vector<std::wstring> arr;
    EXPECT_EQ(0, GetIniSectionNames(arr, temp.Path() + L"missing.ini"));
    EXPECT_TRUE(arr.empty());

    WriteTextFile(temp.Path() + L"none.ini", "key=value\n");
    EXPECT_EQ(0, GetIniSectionNames(arr, temp.Path() + L"none.ini"));
    EXPECT_TRUE(arr.empty());

    // Far more than the first buffer holds.
    std::string strText;
    std::vector<std::wstring> expected;
    // The names alone come to 4,290 characters, and their terminators add another 400.
    for (int i = 0; i < 400; i++)
    {
        std::string strName = "Section_" + std::to_string(i);
        strText += "[" + strName + "]\nk=v\n";
        expected.push_back(std::wstring(strName.begin(), strName.end()));
    }
    WriteTextFile(temp.Path() + L"many.ini", strText);
    // arr is still empty after the two calls above, which the positive count depends on; the last
    // case of this test shows what an array with entries gives.
    EXPECT_EQ(400, GetIniSectionNames(arr, temp.Path() + L"many.ini"));
    EXPECT_EQ(expected, arr);

    // A name of megabytes is listed whole, in a few calls.
    std::wstring strHuge(3 << 20, L'H');
    WriteTextFile(temp.Path() + L"huge.ini",
                  "[A]\n[" + std::string(strHuge.begin(), strHuge.end()) + "]\n[B]\n");
    std::vector<std::wstring> huge;
    EXPECT_EQ(3, GetIniSectionNames(huge, temp.Path() + L"huge.ini"));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print the name of 3,145,728
    // characters.
    EXPECT_TRUE(huge == (std::vector<std::wstring>{L"A", strHuge, L"B"}));

    // An array that held names: they are appended all the same, and the count is -1.
    WriteTextFile(temp.Path() + L"two.ini", "[A]\n[B]\n");
    std::vector<std::wstring> held = {L"old"};
    EXPECT_EQ(-1, GetIniSectionNames(held, temp.Path() + L"two.ini"));
    EXPECT_EQ((std::vector<std::wstring>{L"old", L"A", L"B"}), held);
}

TEST(CommonHelpersTest, ExistenceTests)
{
    TempFolder temp;
    WriteTextFile(temp.Path() + L"f.txt", "x");
    // Without its closing backslash the folder's path has the same form as a file's, so the tests
    // below must tell the two apart by what is on the disk.
    std::wstring strFolder = temp.Path().substr(0, temp.Path().size() - 1);
    EXPECT_TRUE(IsFileExist(temp.Path() + L"f.txt"));
    EXPECT_FALSE(IsDirectoryExist(temp.Path() + L"f.txt"));
    EXPECT_TRUE(IsDirectoryExist(strFolder));
    EXPECT_FALSE(IsFileExist(strFolder));
    EXPECT_TRUE(IsPathExist(strFolder));
    EXPECT_TRUE(IsPathExist(temp.Path() + L"f.txt"));
    EXPECT_FALSE(IsPathExist(temp.Path() + L"missing"));
    EXPECT_FALSE(IsFileExist(L""));
    EXPECT_FALSE(IsDirectoryExist(L""));
}

TEST(CommonHelpersTest, CreateDirectoryTree)
{
    TempFolder temp;
    EXPECT_FALSE(CreateDirectoryTree(L""));
    // An existing folder needs nothing.
    EXPECT_TRUE(CreateDirectoryTree(temp.Path()));

    // With the parent in place only the last level is missing. The next case needs three new
    // levels and ends in a backslash.
    CreateDirectoryW((temp.Path() + L"a").c_str(), nullptr);
    EXPECT_TRUE(CreateDirectoryTree(temp.Path() + L"a\\b"));
    EXPECT_TRUE(IsDirectoryExist(temp.Path() + L"a\\b"));

    EXPECT_TRUE(CreateDirectoryTree(temp.Path() + L"x\\y\\z\\"));
    EXPECT_TRUE(IsDirectoryExist(temp.Path() + L"x\\y\\z"));

    // A file where a folder is needed.
    WriteTextFile(temp.Path() + L"blocker", "x");
    // No folder can be made below a file, and the function has to report that instead of returning
    // TRUE after a failed step.
    EXPECT_FALSE(CreateDirectoryTree(temp.Path() + L"blocker\\sub"));
    EXPECT_FALSE(IsDirectoryExist(temp.Path() + L"blocker\\sub"));
}

TEST(CommonHelpersTest, CreatePathDirectories)
{
    TempFolder temp;
    // The part after the last backslash is taken as a file name: "p\q" is created, "file.txt" is
    // not.
    EXPECT_TRUE(CreatePathDirectories(temp.Path() + L"p\\q\\file.txt"));
    EXPECT_TRUE(IsDirectoryExist(temp.Path() + L"p\\q"));
    EXPECT_FALSE(IsPathExist(temp.Path() + L"p\\q\\file.txt"));

    WriteTextFile(temp.Path() + L"blocker", "x");
    EXPECT_FALSE(CreatePathDirectories(temp.Path() + L"blocker\\sub\\file.txt"));
}

TEST(CommonHelpersTest, VerifyOrThrowThrowsTheCode)
{
    EXPECT_TRUE(VerifyOrThrow(TRUE, -5));
    // Zero is among the codes because it must be thrown like the others and not be taken for
    // success.
    for (int nCode : {-5, 0, 7})
    {
        try
        {
            VerifyOrThrow(FALSE, nCode);
            ADD_FAILURE() << "no throw for " << nCode;
        }
        catch (int nCaught)
        {
            EXPECT_EQ(nCode, nCaught);
        }
    }
}

TEST(CommonHelpersTest, OSKindOfThisSystem)
{
    // Wine reports an NT version of 5.0 or later, as every supported Windows does.
    OSVERSIONINFOW info = {};
    // GetVersionExW reads this size to learn which structure it was given and fails if it is not
    // set.
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    ASSERT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
    // The expected value follows the reported version, 4 from major version 5 up and 3 below, so
    // the test does not depend on how Wine is configured.
    EXPECT_EQ(info.dwMajorVersion >= 5 ? 4 : 3, GetOSKind());
}
