// CRNFileStream natively: writes that the system completes only in part are continued or reported.
#include "RNFilePath.h"
#include "RNFileStream.h"
#include "RNTestCaught.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<RN_BYTE> pattern(size_t nCount)
{
    std::vector<RN_BYTE> bytes(nCount);
    for (size_t i = 0; i < nCount; ++i)
        bytes[i] = static_cast<RN_BYTE>(i * 31 % 255);
    return bytes;
}

std::atomic<int> g_nSignals{0};

void onSignal(int)
{
    ++g_nSignals;
}
} // namespace

// Over the file-size limit the system writes what fits and then refuses: the stream
// must report the refusal, not return as if all had been written.
TEST(RNFileStreamPosixTest, WriteCutByTheFileSizeLimitRaises)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("limited.bin");
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;

    CRNFileStream stream(strPath.c_str());
    stream.Open(RN_OPEN_MODE_WRITE);
    std::vector<RN_BYTE> bytes = pattern(10000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    RNCaught caught = RNCatchOf([&] { stream.Write(bytes.data(), static_cast<RN_SIZE_T>(bytes.size())); });
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    stream.Close();

    EXPECT_EQ(caught.strClass, "ERNIOException");
    EXPECT_EQ(caught.strPath, strPath);
    EXPECT_EQ(caught.nCode, RN_ERROR_FILE_TOO_LARGE);
    struct stat info = {};
    ASSERT_EQ(stat(strPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4096);
}

// A signal that interrupts a blocked write to a pipe makes the system answer the part
// already taken; the stream goes on with the rest, and the reader gets every byte once.
TEST(RNFileStreamPosixTest, InterruptedWriteIsContinued)
{
    RNTestFolder folder;
    std::string strPath = folder.Path("pipe");
    ASSERT_EQ(mkfifo(strPath.c_str(), 0600), 0);
    struct sigaction handler = {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0; // no SA_RESTART: the write returns early
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);

    const std::vector<RN_BYTE> bytes = pattern(1 << 20);
    std::atomic<bool> bWriterDone{false};
    std::string strWriterError;
    pthread_t writerThread = 0;
    std::atomic<bool> bWriterKnown{false};
    std::thread writer(
        [&]
        {
            writerThread = pthread_self();
            bWriterKnown = true;
            RNCaught caught = RNCatchOf(
                [&]
                {
                    CRNFileStream stream(strPath.c_str());
                    stream.Open(RN_OPEN_MODE_WRITE);
                    stream.Write(bytes.data(), static_cast<RN_SIZE_T>(bytes.size()));
                    stream.Close();
                });
            strWriterError = caught.strClass;
            bWriterDone = true;
        });
    while (!bWriterKnown)
        std::this_thread::yield();

    int nFile = open(strPath.c_str(), O_RDONLY);
    ASSERT_GE(nFile, 0);
    std::vector<RN_BYTE> received;
    std::vector<RN_BYTE> buffer(8192);
    int nRound = 0;
    for (;;)
    {
        // While the pipe is full the writer blocks; a signal then cuts its write short.
        if (!bWriterDone && nRound % 8 == 0)
        {
            usleep(2000);
            pthread_kill(writerThread, SIGUSR1);
        }
        ++nRound;
        ssize_t nRead = read(nFile, buffer.data(), buffer.size());
        if (nRead < 0 && errno == EINTR)
            continue;
        ASSERT_GE(nRead, 0);
        if (nRead == 0)
            break;
        received.insert(received.end(), buffer.begin(), buffer.begin() + nRead);
    }
    close(nFile);
    writer.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(strWriterError, "");
    EXPECT_GT(g_nSignals.load(), 0);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}
