// File and path helpers: joining and splitting, file tests, deletion, folder creation, access checks.
#include "RNFilePath.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Writes a path of the tests with "|" for the platform's separator.
std::string sep(const std::string& strPattern)
{
    // Works on a copy, since the tables' patterns are also used for other purposes such as traces.
    // A pattern can't contain a literal "|".
    std::string strPath = strPattern;
    for (char& c : strPath)
    {
        if (c == '|')
            c = RNGetPathSeparator();
    }
    return strPath;
}

// The stream closes when the function returns, so the byte is on file and the handle released
// before a test deletes or opens it. Paths go through u8path because the helpers under test take
// UTF-8.
void putFile(const std::string& strPath)
{
    std::ofstream file(std::filesystem::u8path(strPath), std::ios::binary);
    file << "x";
}

// Asks the standard library instead of RNFileExists, so that a mistake in the code under test
// can't confirm itself.
bool isFolder(const std::string& strPath)
{
    return std::filesystem::is_directory(std::filesystem::u8path(strPath));
}

bool isFile(const std::string& strPath)
{
    return std::filesystem::is_regular_file(std::filesystem::u8path(strPath));
}

// Runs a body with the working directory moved into a folder, and moves it back.
class WorkingDirectory
{
public:
    // The old folder is saved in the initializer, before the body changes it. The working
    // directory belongs to the whole process, so relative paths elsewhere are affected while the
    // object lives.
    explicit WorkingDirectory(const std::filesystem::path& path) : m_saved(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(m_saved); }

private:
    std::filesystem::path m_saved;
};
} // namespace

TEST(RNFilePathTest, SeparatorIsThePlatformsOwn)
{
    // The standard constant is a wide character on Windows; the comparison works because both
    // sides are promoted to integers.
    EXPECT_EQ(RNGetPathSeparator(), std::filesystem::path::preferred_separator);
}

TEST(RNFilePathTest, PathCombine)
{
    struct Case
    {
        const char* szFolder;
        const char* szName;
        const char* szResult;
    };
    // A separator is added only if a non-empty folder doesn't end in one; one already there, even
    // doubled, is kept as it is. An empty name leaves "dir|", and a null argument counts as empty.
    const Case cases[] = {
        {"", "name", "name"},           {nullptr, "name", "name"}, {"dir", "name", "dir|name"},
        {"dir|", "name", "dir|name"},   {"dir", "", "dir|"},       {"C:|a|b", "c.txt", "C:|a|b|c.txt"},
        {"dir||", "name", "dir||name"}, {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        std::string strFolder = c.szFolder != nullptr ? sep(c.szFolder) : "";
        SCOPED_TRACE(strFolder);
        // Passes a real null for the null rows, since the converted pattern would turn it into an
        // empty text and leave that case untested.
        CRNString strResult = RNPathCombine(c.szFolder != nullptr ? strFolder.c_str() : nullptr, c.szName);
        EXPECT_EQ(std::string(strResult.GetBuffer()), sep(c.szResult));
        EXPECT_EQ(strResult.GetEncoding(), RN_ENCODING_UTF8);
    }
}

TEST(RNFilePathTest, SplitPath)
{
    struct Case
    {
        const char* szPath;
        const char* szFolder;
        const char* szName;
    };
    // The cut is at the last separator, which goes to neither part. The exception is a last
    // separator at position 0: "|file" stays whole as the name and the folder is empty, whereas
    // "|a|b" splits into "|a" and "b".
    const Case cases[] = {
        {"C:|dir|file.txt", "C:|dir", "file.txt"},
        {"file.txt", "", "file.txt"},
        {"|file", "", "|file"},
        {"dir|", "dir", ""},
        {"|a|b", "|a", "b"},
        {"a|b|c", "a|b", "c"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        std::string strPath = sep(c.szPath);
        SCOPED_TRACE(strPath);
        // Preloaded so that an output which should be empty has to be cleared, not just left
        // alone.
        CRNString strFolder("old");
        CRNString strName("old");
        RNSplitPath(strPath.c_str(), strFolder, strName);
        EXPECT_EQ(std::string(strFolder.GetBuffer()), sep(c.szFolder));
        EXPECT_EQ(std::string(strName.GetBuffer()), sep(c.szName));
    }
    // The other slash is an ordinary character.
    std::string strOther = RNGetPathSeparator() == '/' ? "a\\b" : "a/b";
    CRNString strFolder;
    CRNString strName;
    RNSplitPath(strOther.c_str(), strFolder, strName);
    EXPECT_EQ(strFolder.GetLength(), 0);
    EXPECT_EQ(std::string(strName.GetBuffer()), strOther);
}

TEST(RNFilePathTest, FileExistsByKind)
{
    RNTestFolder folder;
    std::string strFile = folder.Path("file.txt");
    std::string strFolder = folder.Path("sub");
    std::string strMissing = folder.Path("missing");
    putFile(strFile);
    std::filesystem::create_directory(std::filesystem::u8path(strFolder));
    struct Case
    {
        const std::string* pPath;
        int nKind;
        bool bExpected;
    };
    // Kind 0 accepts only files, 1 only folders and 2 both. The file is also found with the
    // unlisted kind 7, while a missing path is false for any kind tried here.
    const Case cases[] = {
        {&strFile, 0, true},     {&strFile, 1, false},    {&strFile, 2, true},      {&strFile, 7, true},
        {&strFolder, 0, false},  {&strFolder, 1, true},   {&strFolder, 2, true},    {&strMissing, 0, false},
        {&strMissing, 1, false}, {&strMissing, 2, false}, {&strMissing, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(*c.pPath + " kind " + std::to_string(c.nKind));
        EXPECT_EQ(RNFileExists(c.pPath->c_str(), c.nKind), c.bExpected);
    }
    EXPECT_FALSE(RNFileExists("", 2));
    EXPECT_FALSE(RNFileExists(nullptr, 2));
}

TEST(RNFilePathTest, DeleteFileReportsTheWindowsCode)
{
    RNTestFolder folder;
    std::string strFile = folder.Path("file.txt");
    putFile(strFile);
    // A marker that shows whether the code was written: a successful deletion must leave it at -1.
    int nError = -1;
    EXPECT_TRUE(RNDeleteFile(strFile.c_str(), &nError));
    EXPECT_EQ(nError, -1);
    EXPECT_FALSE(isFile(strFile));

    struct Case
    {
        // Holds its own copy, because the paths are built as temporaries while the table is
        // filled.
        std::string strPath;
        int nCode;
    };
    std::filesystem::create_directory(folder.FsPath() / "sub");
    // The first row relies on the deletion above having removed the file. A missing file and a
    // missing parent folder have separate codes, and a folder is refused as access denied; the
    // same codes are expected on each platform.
    const Case cases[] = {
        {folder.Path("file.txt"), RN_ERROR_FILE_NOT_FOUND},
        {folder.Path("nofolder/file.txt"), RN_ERROR_PATH_NOT_FOUND},
        {folder.Path("sub"), RN_ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strPath);
        nError = -1;
        EXPECT_FALSE(RNDeleteFile(c.strPath.c_str(), &nError));
        EXPECT_EQ(nError, c.nCode);
    }
    EXPECT_TRUE(isFolder(folder.Path("sub")));
    // The error pointer is optional; a failure without it just returns false.
    EXPECT_FALSE(RNDeleteFile(folder.Path("file.txt").c_str(), nullptr));
}

TEST(RNFilePathTest, CreateDirectoriesForAbsolutePaths)
{
    RNTestFolder folder;
    // The temporary folder is absolute: its root and every existing level are passed over.
    std::string strDeep = folder.Path("a/b/c");
    EXPECT_TRUE(RNCreateDirectories(strDeep.c_str()));
    EXPECT_TRUE(isFolder(strDeep));
    // Folders that already exist count as success, so callers needn't test for them first.
    EXPECT_TRUE(RNCreateDirectories(strDeep.c_str()));

    std::string strTrailing = folder.Path("x/y") + RNGetPathSeparator();
    EXPECT_TRUE(RNCreateDirectories(strTrailing.c_str()));
    EXPECT_TRUE(isFolder(folder.Path("x/y")));

    // The empty level between two separators is passed over and must not end the walk before "e"
    // is made.
    std::string strDoubled = folder.Path("d") + RNGetPathSeparator() + RNGetPathSeparator() + "e";
    EXPECT_TRUE(RNCreateDirectories(strDoubled.c_str()));
    EXPECT_TRUE(isFolder(folder.Path("d/e")));

    // A file on the way cannot hold folders.
    putFile(folder.Path("file"));
    EXPECT_FALSE(RNCreateDirectories(folder.Path("file/sub").c_str()));

    // A bare root has no level to create and succeeds, whereas an empty path fails.
    std::string strRoot(1, RNGetPathSeparator());
    EXPECT_TRUE(RNCreateDirectories(strRoot.c_str()));
    EXPECT_FALSE(RNCreateDirectories(""));
}

TEST(RNFilePathTest, CreateDirectoriesForRelativePaths)
{
    RNTestFolder folder;
    {
        // The inner block restores the working directory before the check below and before the
        // test folder is destroyed; Windows can't remove a folder that is some process's current
        // one.
        WorkingDirectory here(folder.FsPath());
        EXPECT_TRUE(RNCreateDirectories(sep("rel|one|two").c_str()));
    }
    EXPECT_TRUE(isFolder(folder.Path("rel/one/two")));
}

TEST(RNFilePathTest, RootLength)
{
    struct Case
    {
        const char* szPath;
        RN_LONG nLength;
    };
    // A drive counts its letter and colon but not the separator after it, giving 2. For a network
    // path the root covers server and share: 2 + 6 + 1 + 5 = 14. Without a share the whole text, 8
    // characters, is root.
    const std::vector<Case> windowsCases = {
        {"C:\\dir", 2},    {"C:", 2},     {"\\dir", 1}, {"\\\\server\\share\\dir", 14},
        {"\\\\server", 8}, {"dir\\x", 0}, {"", 0},
    };
    // A drive letter means nothing here, so "C:/x" is a relative path with root length 0.
    const std::vector<Case> posixCases = {
        {"/dir", 1}, {"/", 1}, {"dir/x", 0}, {"C:/x", 0}, {"", 0},
    };
    bool bWindows = RNGetPathSeparator() == '\\';
    for (const Case& c : bWindows ? windowsCases : posixCases)
    {
        SCOPED_TRACE(c.szPath);
        EXPECT_EQ(RNGetPathRootLength(CRNString(c.szPath)), c.nLength);
    }
}

TEST(RNFilePathTest, CheckAccessMode)
{
    RNTestFolder folder;
    std::string strExisting = folder.Path("present.txt");
    putFile(strExisting);
    std::string strMissing = folder.Path("missing.txt");

    // No access asked: false, and nothing is created.
    std::string strNew = folder.Path("new1/new2/file.txt");
    // These checks must come before the write check on the same path, which creates the folders
    // they expect to be absent.
    EXPECT_FALSE(RNCheckAccessMode(strNew.c_str(), ""));
    EXPECT_FALSE(RNCheckAccessMode(strNew.c_str(), "xyz"));
    EXPECT_FALSE(RNCheckAccessMode(strNew.c_str(), nullptr));
    EXPECT_FALSE(isFolder(folder.Path("new1")));

    EXPECT_TRUE(RNCheckAccessMode(strExisting.c_str(), "r"));
    EXPECT_TRUE(RNCheckAccessMode(strExisting.c_str(), "R"));
    EXPECT_TRUE(RNCheckAccessMode(strExisting.c_str(), "rw"));
    EXPECT_FALSE(RNCheckAccessMode(strMissing.c_str(), "r"));
    // A read check leaves no file behind; the later "W" check on this path depends on it still
    // being missing.
    EXPECT_FALSE(isFile(strMissing));
    // The path is an existing folder, which doesn't count as a readable file.
    EXPECT_FALSE(RNCheckAccessMode(folder.Path().c_str(), "r"));

    // Write creates the missing folders and an empty file.
    EXPECT_TRUE(RNCheckAccessMode(strNew.c_str(), "w"));
    EXPECT_TRUE(isFile(strNew));
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::u8path(strNew)), 0u);
    EXPECT_TRUE(RNCheckAccessMode(strMissing.c_str(), "W"));
    EXPECT_TRUE(isFile(strMissing));
}

TEST(RNFilePathTest, ModuleAndResourceDirectories)
{
    CRNString strModule = RNGetModuleDirectory();
    std::string strFolder = strModule.GetBuffer();
    ASSERT_FALSE(strFolder.empty());
    EXPECT_TRUE(isFolder(strFolder));
    // The folder comes without a trailing separator, so callers have to add one before a name, as
    // the lines below do.
    EXPECT_NE(strFolder.back(), RNGetPathSeparator());
    EXPECT_TRUE(std::filesystem::u8path(strFolder).is_absolute());
    // The tests run from the folder that holds their programs.
    EXPECT_TRUE(isFile(strFolder + RNGetPathSeparator() + "RNFilePathTest") ||
                isFile(strFolder + RNGetPathSeparator() + "RNFilePathTest.exe"));
    // Compares only the text: the Resources folder is named beside the program, and nothing here
    // requires it to exist.
    EXPECT_EQ(std::string(RNGetResourceDirectory().GetBuffer()),
              strFolder + RNGetPathSeparator() + "Resources");
}
