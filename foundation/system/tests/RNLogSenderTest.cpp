// CRNLogSender and its sink: channels, and the records that the trace entry points make
// with the switch on, received over the real channel.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNException.h"
#include "RNLog.h"
#include "RNLogSender.h"
#include "RNThread.h"
#include "RNTraceTestSupport.h"

#include <gtest/gtest.h>

using namespace tracetest;

// The sender installs its sink at start-up: the trace entry points below it, which know
// no sender, hand their records to it from the first one on.
TEST(RNLogSenderTest, SenderIsTheTraceSinkFromStart)
{
    // Compares function addresses. No test sets the sink, so it must have been in place before the
    // first one ran.
    EXPECT_EQ(&RNLogSendRecord, RNLogGetSink());
}

TEST(RNLogSenderTest, DefaultSenderHasNoChannelAndDropsEveryRecord)
{
    CRNLogPacket packet;
    ASSERT_TRUE(packet.BuildText(5, fixedTime(), 1, 2, "M", "F", 1, 1, 0, "s", 1, nullptr, 0));
    CRNLogSender sender;
    EXPECT_FALSE(sender.Send(packet));
    EXPECT_FALSE(sender.Send(packet));
    // The process's sender is unnamed as well until a channel is set.
    ASSERT_NE(nullptr, CRNLogSender::GetInstance());
    // Depends on the other tests taking back the channel they gave to the process's sender.
    EXPECT_FALSE(CRNLogSender::GetInstance()->Send(packet));
}

TEST(RNLogSenderTest, NamedSenderOpensAtItsFirstRecord)
{
    std::string base = uniqueBase();
    CRNLogPacket packet;
    ASSERT_TRUE(packet.BuildText(5, fixedTime(), 1, 2, "M", "F", 1, 1, 0, "s", 1, nullptr, 0));
    CRNLogSender sender;
    sender.SetChannel(RN_LOG_NAMING_BASE_SUFFIX, base.c_str(), "sender");
    // SetChannel gives a name and reports nothing; the opening happens in Send, which fails as
    // long as no reader is there and succeeds at a later call.
    EXPECT_FALSE(sender.Send(packet)) << "nobody reads yet; the next record tries again";
    Reader reader(base + "_sender");
    EXPECT_TRUE(sender.Send(packet));
    EXPECT_TRUE(sender.Send(packet));
    // The record whose Send opened the channel is delivered too, not used up by the opening.
    EXPECT_EQ(bytesOf(packet), reader.next());
    EXPECT_EQ(bytesOf(packet), reader.next());
    CRNLogPacket empty;
    EXPECT_FALSE(sender.Send(empty));
}

TEST(RNLogSenderTest, SwitchOffSendsNothing)
{
    // With a reader and a named channel in place, a record would get through, so its absence is
    // the work of the switch.
    Reader reader(uniqueBase() + "_off");
    CRNLogSender::GetInstance()->SetChannel(RN_LOG_NAMING_BASE_SUFFIX, uniqueBase().c_str(), "off");
    // Guards against an earlier test that left tracing on.
    ASSERT_FALSE(g_bLogEnable);
    RNLogFunctionIn(RN_MODULE_STD, __FILE__, __LINE__, "void f()");
    RNLogMessage(RN_MODULE_STD, __FILE__, __LINE__, 3, "x=%d", 1);
    ERNInvalidParamException* pException = new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
    pException->Destroy();
    EXPECT_TRUE(reader.next().empty());
    // Takes the channel away from the process's sender, which the other tests share.
    CRNLogSender::GetInstance()->SetChannel(RN_LOG_NAMING_BASE, "", "");
}

// Eight trace points run and six records come: the dump of 0 bytes and the parameters that format
// to an empty text are dropped. The rest must arrive in the order of the calls.
TEST(RNLogSenderTest, EntryPointsSendOneRecordEach)
{
    const uint8_t data[] = {0xDE, 0xAD, 0x00, 0xBE};
    CRNDateTime before;
    CRNDateTime after;
    int nExceptionLine = 0;
    std::vector<Record> records;
    {
        TracedRun run("entry");
        before.SetNow();
        RNLogFunctionIn(RN_MODULE_STD, __FILE__, 101, "void CRNThread::End( void )");
        RNLogParam(RN_MODULE_STD, __FILE__, 102, "void f(int n)", "n=%d, s=%s", -5, "abc");
        // With no arguments after it the text is not formatted, so both percent signs arrive.
        // 0x1FF does not fit the 8 bits of the sub-kind and arrives as 0xFF.
        RNLogMessage("RNScript", "dir/sub/RNScript.cpp", 103, 0x1FF, "100%% done");
        RNLogDump(RN_MODULE_STD, __FILE__, 104, data, sizeof(data));
        RNLogDump(RN_MODULE_STD, __FILE__, 105, data, 0);
        RNLogParam(RN_MODULE_STD, __FILE__, 106, "void f()", "%s", "");
        nExceptionLine = __LINE__ + 1;
        ERNException* pException = new ERNOpenException(RN_MODULE_STD, __FILE__, nExceptionLine, "a.txt", 2);
        RNLogFunctionOut(RN_MODULE_STD, __FILE__, 107, "void CRNThread::End( void )");
        after.SetNow();
        pException->Destroy();
        records = run.finish();
    }
    // Stops the test here on a wrong count, because the loop below uses the record's index in the
    // table of expected values.
    ASSERT_EQ(6u, records.size()) << "the empty dump and the empty parameters are not recorded";
    for (const Record& r : records)
    {
        EXPECT_EQ(5u, r.nPacketType);
        EXPECT_EQ(RNGetCurrentProcessId(), r.nProcessId);
        EXPECT_EQ(RNGetCurrentThreadId(), r.nThreadId);
        // The times compare as plain numbers because the year sits in the highest bytes and the
        // milliseconds in the lowest.
        EXPECT_LE(before.GetValue(), r.nTime);
        EXPECT_GE(after.GetValue(), r.nTime);
        EXPECT_EQ(r.nKind == 6 ? "RNScript" : "RNStd", r.module);
        EXPECT_EQ(r.nKind == 6 ? "RNScript" : "RNLogSenderTest", r.file) << "no folder, no extension";
    }
    struct Expected
    {
        unsigned nKind;
        unsigned nSubKind;
        unsigned nLine;
        std::string first;
        bool bHasSecond;
        std::string second;
    };
    // The literal of the dump needs its length: built without it, the string would stop at the
    // zero byte after two characters.
    const Expected expected[] = {
        {1, 0, 101, "void CRNThread::End( void )", false, ""},
        {2, 0, 102, "void f(int n)", true, "n=-5, s=abc"},
        {6, 0xFF, 103, "100%% done", false, ""},
        {7, 0, 104, std::string("\xDE\xAD\x00\xBE", 4), false, ""},
        {4, 0, static_cast<unsigned>(nExceptionLine), "ERNOpenException: File path=a.txt: System ErrorCode=2",
         false, ""},
        {3, 0, 107, "void CRNThread::End( void )", false, ""},
    };
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(expected[i].nKind, records[i].nKind) << i;
        EXPECT_EQ(expected[i].nSubKind, records[i].nSubKind) << i;
        EXPECT_EQ(expected[i].nLine, records[i].nLine) << i;
        EXPECT_EQ(expected[i].first, records[i].first) << i;
        EXPECT_EQ(expected[i].bHasSecond, records[i].bHasSecond) << i;
        EXPECT_EQ(expected[i].second, records[i].second) << i;
    }
}

namespace
{
// Has no body of its own; the trace of its run is that of CRNThread.
class CQuietThread : public CRNThread
{
};

// Kind, text and thread must match in the same record, so a worker's record that carried the
// owner's id would not be found.
bool hasRecord(const std::vector<Record>& records, unsigned nKind, const std::string& first,
               uint32_t nThreadId)
{
    for (const Record& r : records)
    {
        if (r.nKind == nKind && r.first == first && r.nThreadId == nThreadId)
        {
            return true;
        }
    }
    return false;
}
} // namespace

TEST(RNLogSenderTest, ThreadRecordsCarryTheThreadsOwnIds)
{
    std::vector<Record> records;
    {
        TracedRun run("thread");
        CQuietThread thread;
        thread.StartDefault(nullptr);
        thread.SetRequestEnd(true);
        // The thread is ended before finish() answers the records of the run, so that the worker's
        // last record can be among them.
        thread.End();
        records = run.finish();
    }
    uint32_t nOwner = RNGetCurrentThreadId();
    uint32_t nWorker = 0;
    for (const Record& r : records)
    {
        // A find() result of 0 means that the text starts with this prefix of 31 characters. The
        // rest, 8 hexadecimal digits, is the worker's id: 31 + 8 = 39.
        if (r.nKind == 6 && r.first.find("CRNThreadController::Start() - ") == 0)
        {
            EXPECT_EQ(1u, r.nSubKind);
            EXPECT_EQ("RNThreadController", r.file);
            nWorker = static_cast<uint32_t>(std::stoul(r.first.substr(31), nullptr, 16));
            EXPECT_EQ(39u, r.first.size()) << "eight hexadecimal digits";
        }
    }
    // Still 0 when the controller's record did not come; the checks by nWorker would have no
    // meaning then.
    ASSERT_NE(0u, nWorker);
    EXPECT_NE(nOwner, nWorker);
    const std::string start = "void CRNThread::Start(RN_THREAD_FUNCTION pThreadFunction, void* pData)";
    EXPECT_TRUE(hasRecord(records, 1, start, nOwner));
    EXPECT_TRUE(hasRecord(records, 2, start, nOwner));
    EXPECT_TRUE(hasRecord(records, 3, start, nOwner));
    EXPECT_TRUE(hasRecord(records, 1, "void CRNThread::SetRequestEnd(bool bValue)", nOwner));
    EXPECT_TRUE(hasRecord(records, 1, "void CRNThread::End( void )", nOwner));
    EXPECT_TRUE(hasRecord(records, 3, "void CRNThread::End( void )", nOwner));
    // The body's records come from the worker, whose id the controller knew before it ran.
    EXPECT_TRUE(hasRecord(records, 1, "void CRNThread::threadFunc(void* pData)", nWorker));
    EXPECT_TRUE(hasRecord(records, 3, "void CRNThread::threadFunc(void* pData)", nWorker));
    for (const Record& r : records)
    {
        if (r.nKind == 2 && r.first == "void CRNThread::SetRequestEnd(bool bValue)")
        {
            EXPECT_EQ("bValue=1", r.second);
        }
        if (r.nKind == 2 && r.first == start)
        {
            // The text pData=0x takes 8 characters and the address 8 digits.
            EXPECT_EQ(16u, r.second.size()) << r.second;
            EXPECT_EQ(0u, r.second.find("pData=0x")) << r.second;
        }
    }
}

TEST(RNLogSenderTest, RecordsOfConcurrentThreadsArriveWhole)
{
    const int kThreads = 4;
    const int kPerThread = 100;
    std::vector<Record> records;
    {
        TracedRun run("many");
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
        {
            // Each writer gets its own copy of t; a reference would see the loop's changes and
            // outlive the variable.
            writers.emplace_back(
                [t]
                {
                    for (int i = 0; i < kPerThread; ++i)
                    {
                        RNLogMessage(RN_MODULE_STD, __FILE__, __LINE__, 3, "writer %d message %d", t, i);
                    }
                });
        }
        // Joined before finish() takes the records, so that the 400 messages have been sent by
        // then.
        for (std::thread& writer : writers)
        {
            writer.join();
        }
        records = run.finish();
    }
    ASSERT_EQ(static_cast<size_t>(kThreads * kPerThread), records.size());
    std::vector<int> nextOf(kThreads, 0);
    for (const Record& r : records)
    {
        int t = -1;
        int i = -1;
        // Both numbers must be found in their places, which a record mixed from two messages would
        // hardly pass.
        ASSERT_EQ(2, sscanf(r.first.c_str(), "writer %d message %d", &t, &i)) << r.first;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // A gap, a repeat or a swap within one writer breaks the count; the order between writers
        // is free.
        EXPECT_EQ(nextOf[t]++, i) << "records of one thread keep their order";
    }
}
