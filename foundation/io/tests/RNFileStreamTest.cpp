// CRNFileStream: the open modes on real files, reads, writes, seeks, sizes and the error codes.
#include "RNFileStream.h"
#include "RNFilePath.h"
#include "RNTestCaught.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Runs CRNFileStream against real files in a test folder and checks the results from outside the
// stream. putFile and fileContent go through the standard library, so a fault in the stream's own
// reading or writing cannot hide itself, while writeText and readText drive the stream through its
// interface. Failures are captured with RNCatchOf and compared by class, path and code. Each test
// makes its own folder object and streams.
void putFile(const std::string& strPath, const std::string& strContent)
{
    // Binary mode keeps the bytes unchanged, and the file is closed on return, before a stream
    // opens it.
    std::ofstream file(std::filesystem::u8path(strPath), std::ios::binary);
    file << strContent;
}

std::string fileContent(const std::string& strPath)
{
    std::ifstream file(std::filesystem::u8path(strPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeText(IRNStream& stream, const std::string& strText)
{
    stream.Write(reinterpret_cast<const RN_BYTE*>(strText.data()), static_cast<RN_SIZE_T>(strText.size()));
}

std::string readText(IRNStream& stream, RN_SIZE_T nSize)
{
    std::string strText(static_cast<size_t>(nSize), '\0');
    RN_SIZE_T nRead = stream.Read(reinterpret_cast<RN_BYTE*>(&strText[0]), nSize);
    // Cutting the text to the count that was read makes a short read visible in the comparison; at
    // the end of the file the result is an empty string.
    strText.resize(static_cast<size_t>(nRead));
    return strText;
}
} // namespace

// A path given through SetFilePath must also come back from GetName, because both stand for the
// same value. None of this needs an open file.
TEST(RNFileStreamTest, NamesAndPath)
{
    CRNFileStream stream;
    EXPECT_STREQ(stream.GetClassName().GetBuffer(), "CRNFileStream");
    EXPECT_STREQ(stream.GetTypeName(), "File");
    EXPECT_EQ(stream.GetFilePath().GetLength(), 0);
    EXPECT_EQ(stream.GetDescription().GetEncoding(), RN_ENCODING_UTF8);
    stream.SetFilePath("some/file");
    EXPECT_STREQ(stream.GetName().GetBuffer(), "some/file");
    EXPECT_FALSE(stream.IsOpen());
}

// Tells a missing file from a missing folder and a folder from a file, each with its own code. The
// two bad modes use a file that exists, so the mode alone can be the reason for the failure.
TEST(RNFileStreamTest, OpenFailuresCarryThePathAndTheWindowsCode)
{
    RNTestFolder folder;
    putFile(folder.Path("present.txt"), "x");
    std::filesystem::create_directory(folder.FsPath() / "sub");
    struct Case
    {
        const char* szFile;
        int nMode;
        const char* szClass;
        long nCode;
    };
    // A code of -1 marks the rows whose exception is about a parameter; for those the path is not
    // compared below.
    const Case cases[] = {
        {"missing.txt", RN_OPEN_MODE_READ, "ERNOpenException", RN_ERROR_FILE_NOT_FOUND},
        {"missing.txt", RN_OPEN_MODE_READWRITE, "ERNOpenException", RN_ERROR_FILE_NOT_FOUND},
        {"nofolder/missing.txt", RN_OPEN_MODE_READ, "ERNOpenException", RN_ERROR_PATH_NOT_FOUND},
        {"nofolder/new.txt", RN_OPEN_MODE_WRITE, "ERNOpenException", RN_ERROR_PATH_NOT_FOUND},
        {"sub", RN_OPEN_MODE_READ, "ERNOpenException", RN_ERROR_ACCESS_DENIED},
        {"present.txt", 7, "ERNInvalidParamException", -1},
        {"present.txt", -1, "ERNInvalidParamException", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.szFile) + " mode " + std::to_string(c.nMode));
        std::string strPath = folder.Path(c.szFile);
        CRNFileStream stream(strPath.c_str());
        RNCaught caught = RNCatchOf([&] { stream.Open(static_cast<RN_OPEN_MODE>(c.nMode)); });
        EXPECT_EQ(caught.strClass, c.szClass);
        EXPECT_EQ(caught.strModule, "RNStd");
        EXPECT_EQ(caught.strFile, "RNFileStream");
        EXPECT_EQ(caught.nCode, c.nCode);
        if (c.nCode >= 0)
        {
            EXPECT_EQ(caught.strPath, strPath);
        }
        // A failed Open must leave the stream closed.
        EXPECT_FALSE(stream.IsOpen());
    }
    // Opening a missing file for reading and writing must fail without creating it as a side
    // effect.
    EXPECT_FALSE(std::filesystem::exists(folder.FsPath() / "missing.txt"));
}

// The expected texts show where the first write lands. Appending starts behind the old content,
// giving "abcdefXY"; RN_OPEN_MODE_READWRITE starts at 0 and overwrites two bytes, giving "XYcdef";
// the emptying modes leave just "XY". RN_OPEN_MODE_READWRITE has no row for a missing file because
// that open fails, as the test before this one checks.
TEST(RNFileStreamTest, ModesCreateTruncateOrKeepTheFile)
{
    RNTestFolder folder;
    struct Case
    {
        RN_OPEN_MODE eMode;
        bool bExisting;
        const char* szAfterWrite;
    };
    // Each case writes "XY" right after opening a file that held "abcdef" or did not exist.
    const Case cases[] = {
        {RN_OPEN_MODE_WRITE, true, "XY"},
        {RN_OPEN_MODE_WRITE, false, "XY"},
        {RN_OPEN_MODE_APPEND, true, "abcdefXY"},
        {RN_OPEN_MODE_APPEND, false, "XY"},
        {RN_OPEN_MODE_READWRITE, true, "XYcdef"},
        {RN_OPEN_MODE_READWRITE_EMPTY, true, "XY"},
        {RN_OPEN_MODE_READWRITE_EMPTY, false, "XY"},
    };
    int nCase = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.eMode)) + (c.bExisting ? " existing" : " missing"));
        // A new name for each case keeps a file left by one row from changing the next.
        std::string strPath = folder.Path("mode" + std::to_string(nCase++) + ".bin");
        if (c.bExisting)
            putFile(strPath, "abcdef");
        CRNFileStream stream(strPath.c_str());
        stream.Open(c.eMode);
        EXPECT_TRUE(stream.IsOpen());
        writeText(stream, "XY");
        stream.Flush();
        // Asked while the stream is still open, so the size must already include the write: 8 for
        // "abcdefXY" and 6 for "XYcdef".
        EXPECT_EQ(stream.GetSize(), static_cast<RN_SIZE_T>(std::string(c.szAfterWrite).size()));
        stream.Close();
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_EQ(fileContent(strPath), c.szAfterWrite);
    }
}

TEST(RNFileStreamTest, ReadSeekAndSizeOnAnExistingFile)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("data.bin");
    // The bytes repeat every 251 positions, so data read from a slightly wrong offset does not
    // match.
    std::string strContent;
    for (int i = 0; i < 70000; ++i)
        strContent.push_back(static_cast<char>(i * 13 % 251));
    putFile(strPath, strContent);

    CRNFileStream stream(strPath.c_str());
    stream.Open(RN_OPEN_MODE_READ);
    EXPECT_EQ(stream.GetSize(), 70000);
    EXPECT_EQ(readText(stream, 10), strContent.substr(0, 10));
    stream.Seek(69990);
    // Just 10 bytes are left from 69990, so a request for 100 comes back short. The next read, at
    // the end, answers nothing and does not raise.
    EXPECT_EQ(readText(stream, 100), strContent.substr(69990));
    EXPECT_EQ(readText(stream, 100), "");
    stream.Seek(0);
    EXPECT_EQ(readText(stream, 70000), strContent);

    // Reopening closes the old handle first; mode 3 reads and overwrites in place.
    stream.Open(RN_OPEN_MODE_READWRITE);
    stream.Seek(5);
    writeText(stream, "ZZ");
    // Reading bytes 4 to 7 takes in one old byte on each side of "ZZ", which shows that the write
    // at 5 changed exactly two bytes. The Seek is needed because the write left the position at 7.
    stream.Seek(4);
    EXPECT_EQ(readText(stream, 4), strContent.substr(4, 1) + "ZZ" + strContent.substr(7, 1));
}

TEST(RNFileStreamTest, LargeWriteArrivesWhole)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("large.bin");
    std::string strContent;
    // 1048593 bytes, a little over 1 MiB, so a lost tail after a round-sized part would show up.
    for (int i = 0; i < (1 << 20) + 17; ++i)
        strContent.push_back(static_cast<char>(i % 253));
    CRNFileStream stream(strPath.c_str());
    stream.Open(RN_OPEN_MODE_WRITE);
    writeText(stream, strContent);
    stream.Close();
    EXPECT_EQ(fileContent(strPath), strContent);
}

// The file exists and the path is valid, so being closed is the sole reason for the refusals. Code
// 0 sets them apart from failed system calls, which carry an error code.
TEST(RNFileStreamTest, ClosedStreamRefusesWithCodeZero)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("closed.txt");
    putFile(strPath, "abc");
    CRNFileStream stream(strPath.c_str());
    RN_BYTE buffer[4] = {};
    const std::vector<std::function<void()>> calls = {
        [&] { stream.Read(buffer, 4); }, [&] { stream.Write(buffer, 4); }, [&] { stream.Flush(); },
        [&] { stream.Seek(0); },         [&] { stream.GetSize(); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        RNCaught caught = RNCatchOf(calls[i]);
        EXPECT_EQ(caught.strClass, "ERNOpenException");
        EXPECT_EQ(caught.strPath, strPath);
        EXPECT_EQ(caught.nCode, 0);
    }
    // The refused Write must not have reached the file.
    EXPECT_EQ(fileContent(strPath), "abc");
}

TEST(RNFileStreamTest, FailedSystemCallsRaiseIOExceptions)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("io.txt");
    putFile(strPath, "abc");
    CRNFileStream stream(strPath.c_str());
    RN_BYTE buffer[4] = {};

    // This open empties the file, which is why the last check of the test expects no content
    // instead of "abc".
    stream.Open(RN_OPEN_MODE_WRITE);
    RNCaught caught = RNCatchOf([&] { stream.Read(buffer, 4); });
    EXPECT_EQ(caught.strClass, "ERNIOException");
    EXPECT_EQ(caught.strFile, "RNFileStream");
    EXPECT_EQ(caught.strPath, strPath);
    EXPECT_EQ(caught.nCode, RN_ERROR_ACCESS_DENIED);

    // Opened again without a Close in between; the earlier handle must not decide what the new
    // mode allows.
    stream.Open(RN_OPEN_MODE_READ);
    caught = RNCatchOf([&] { stream.Write(buffer, 4); });
    EXPECT_EQ(caught.strClass, "ERNIOException");
    EXPECT_EQ(caught.nCode, RN_ERROR_ACCESS_DENIED);
    caught = RNCatchOf([&] { stream.Seek(-1); });
    EXPECT_EQ(caught.strClass, "ERNIOException");
    EXPECT_EQ(caught.nCode, RN_ERROR_NEGATIVE_SEEK);
    // A negative size is reported as a bad parameter, unlike the negative position above, which
    // counts as a failed system call.
    caught = RNCatchOf([&] { stream.Read(buffer, -1); });
    EXPECT_EQ(caught.strClass, "ERNInvalidParamException");
    stream.Close();
    EXPECT_EQ(fileContent(strPath), "");
}

TEST(RNFileStreamTest, ClearDeletesTheFile)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("gone.txt");
    CRNFileStream stream(strPath.c_str());
    stream.Open(RN_OPEN_MODE_WRITE);
    writeText(stream, "data");
    stream.Clear();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(strPath)));

    // The stream is closed by now, yet Clear still tries the deletion and reports the missing file
    // as an I/O error, not as use of a closed stream.
    RNCaught caught = RNCatchOf([&] { stream.Clear(); });
    EXPECT_EQ(caught.strClass, "ERNIOException");
    EXPECT_EQ(caught.strPath, strPath);
    EXPECT_EQ(caught.nCode, RN_ERROR_FILE_NOT_FOUND);
}

TEST(RNFileStreamTest, Utf8PathReachesTheSystemUnchanged)
{
    RNTestFolder folder;
    // "prüf-ファイル.txt" in UTF-8.
    std::string strName = "pr\xC3\xBC"
                          "f-\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt";
    // The literal above is split after \xBC because the following f is a hex digit and would
    // otherwise be taken into the escape.
    std::string strPath = folder.Path(strName);
    CRNFileStream stream(strPath.c_str());
    stream.Open(RN_OPEN_MODE_WRITE);
    writeText(stream, "unicode");
    stream.Close();
    bool bFound = false;
    // Compares with the name listed in the folder, since opening the file again by the same path
    // could succeed even if the name had been converted wrongly.
    for (const auto& entry : std::filesystem::directory_iterator(folder.FsPath()))
        bFound = bFound || entry.path().filename().u8string() == strName;
    EXPECT_TRUE(bFound);
    EXPECT_EQ(fileContent(strPath), "unicode");
}

TEST(RNFileStreamTest, OtherHandlesMayReadAndWriteMeanwhile)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("shared.txt");
    CRNFileStream writer(strPath.c_str());
    writer.Open(RN_OPEN_MODE_WRITE);
    writeText(writer, "first");
    CRNFileStream reader(strPath.c_str());
    // Opening for writing as well while the first handle is still open needs write sharing on both
    // sides.
    reader.Open(RN_OPEN_MODE_READWRITE);
    // The writer has neither flushed nor closed, so this passes because the stream holds back no
    // bytes.
    EXPECT_EQ(readText(reader, 10), "first");
    writeText(writer, "+second");
    // The short read before stopped at offset 5, and the reader goes on from there without a Seek
    // once more bytes exist.
    EXPECT_EQ(readText(reader, 10), "+second");
}

TEST(RNFileStreamTest, DestroyClosesAndDeletesThroughTheInterface)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("heap.txt");
    IRNStream* pStream = new CRNFileStream(strPath.c_str());
    pStream->Open(RN_OPEN_MODE_WRITE);
    writeText(*pStream, "on the heap");
    // No Close comes first: Destroy has to release the handle as well as the object, and pStream
    // is invalid afterwards.
    pStream->Destroy();
    EXPECT_EQ(fileContent(strPath), "on the heap");
    // The handle is gone: the file can be deleted (Windows refuses while a handle is open
    // without delete sharing).
    int nError = 0;
    EXPECT_TRUE(RNDeleteFile(strPath.c_str(), &nError)) << nError;
}
