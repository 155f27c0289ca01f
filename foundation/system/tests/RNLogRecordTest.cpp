// Trace records: the byte layout of CRNLogPacket, the process channel, and records made by
// the trace entry points with the switch on and received over the real channel.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNException.h"
#include "RNLog.h"
#include "RNLogPacket.h"
#include "RNLogProcessCommunicator.h"
#include "RNLogSender.h"
#include "RNProcessCommunicator.h"
#include "RNSleep.h"
#include "RNThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

// An unbuilt packet has a null pointer and length 0, which gives an empty vector here.
Bytes bytesOf(const CRNLogPacket& packet)
{
    return Bytes(packet.GetData(), packet.GetData() + packet.GetLength());
}

// Its value is packed by field, not counted from an epoch. In the expected records it reads, low
// byte first: B2 0C is 3250, the 3 seconds and 250 milliseconds together, then 05 minutes, 09
// hours, day 01, month 07, and DA 07 for 2010.
CRNDateTime fixedTime()
{
    CRNDateTime time;
    time.SetAll(2010, 7, 1, 9, 5, 3, 250);
    return time;
}

// Low byte first: 34 12 reads as 0x1234. at() throws past the end, so a record cut short fails the
// test instead of reading foreign memory.
unsigned readU16(const Bytes& b, size_t at)
{
    return b.at(at) | (b.at(at + 1) << 8);
}

uint32_t readU32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(readU16(b, at)) | (static_cast<uint32_t>(readU16(b, at + 2)) << 16);
}

// A record as the table of its layout reads it, written independently of the builder.
struct Record
{
    unsigned nPacketType = 0;
    uint32_t nTotalLength = 0;
    uint64_t nTime = 0;
    uint32_t nProcessId = 0;
    uint32_t nThreadId = 0;
    std::string module;
    std::string file;
    unsigned nLine = 0;
    // What made the record, as the tests below expect it: 1 function entry, 2 parameters, 3
    // function exit, 4 exception, 6 message, 7 dump.
    unsigned nKind = 0;
    // For a message, the low 8 bits of the number given to RNLogMessage: 0x1FF arrives as 0xFF.
    // The other kinds tested here hold 0.
    unsigned nSubKind = 0;
    std::string first; // or the data of a dump
    std::string second;
    bool bHasSecond = false;
};

// Walks the record front to back: fixed offsets up to 24, then a moving one, since both names vary
// in length. The 55-byte record of the first test has its names at 24 and 30, the line at 39 and
// the payload at 43.
Record parse(const Bytes& b)
{
    Record r;
    r.nPacketType = readU16(b, 0);
    r.nTotalLength = readU32(b, 2);
    r.nTime = static_cast<uint64_t>(readU32(b, 6)) | (static_cast<uint64_t>(readU32(b, 10)) << 32);
    EXPECT_EQ(0u, readU16(b, 14));
    r.nProcessId = readU32(b, 16);
    r.nThreadId = readU32(b, 20);
    size_t at = 24;
    // A name is one length byte and its characters, with no terminator, hence at most 255
    // characters.
    size_t m = b.at(at++);
    r.module.assign(b.begin() + at, b.begin() + at + m);
    at += m;
    size_t f = b.at(at++);
    r.file.assign(b.begin() + at, b.begin() + at + f);
    at += f;
    r.nLine = readU16(b, at);
    size_t p = readU16(b, at + 2);
    at += 4;
    // The payload must end exactly where the message ends; a wrong name or payload length shows up
    // here.
    EXPECT_EQ(b.size(), at + p) << "payload length";
    r.nKind = b.at(at);
    r.nSubKind = b.at(at + 1);
    size_t t = readU16(b, at + 2);
    r.first.assign(b.begin() + at + 4, b.begin() + at + 4 + t);
    // No flag announces a second text: it is there when bytes remain after the first. In the
    // 55-byte record the first ends at 43 + 4 + 3 = 50, so a 16-bit count is read at 50 and the
    // text at 52.
    if (at + 4 + t < b.size())
    {
        size_t u = readU16(b, at + 4 + t);
        r.second.assign(b.begin() + at + 6 + t, b.begin() + at + 6 + t + u);
        r.bHasSecond = true;
    }
    return r;
}

// A channel name of this process alone.
std::string uniqueBase()
{
    return "RNLogRecordTest" + std::to_string(RNGetCurrentProcessId());
}

// The reading side of a trace channel named base_suffix.
class Reader
{
public:
    // A Reader has to exist before a sender can open the channel, because a writer finds no
    // channel that nobody reads. GoogleTest's ASSERT macros cannot be used in a constructor, so a
    // failed opening is reported with EXPECT.
    explicit Reader(const std::string& name) { EXPECT_TRUE(m_channel.Open(name.c_str(), true)) << name; }

    // The next message, or an empty one after a time-out.
    Bytes next()
    {
        RN_LONG nResult = m_channel.Read();
        if (nResult != 0)
        {
            // 3 is the time-out. Another code fails the test but still answers an empty message,
            // so collect() counts it like a time-out.
            EXPECT_EQ(3, nResult);
            return Bytes();
        }
        return Bytes(m_channel.GetData(), m_channel.GetData() + m_channel.GetLength());
    }

    CRNProcessCommunicator m_channel;
};

// Sent last through the same channel, it tells the collector that the run is over. A test must not
// trace this text itself.
const char* const kEndMarker = "end of the test's records";

// One traced run: names the process's trace channel, switches tracing on and collects the
// records on a thread of its own, as a trace reader does (a native reader's queue holds
// only a few messages).
class TracedRun
{
public:
    // The order matters: the reader opens in the initializer list, the collector starts reading,
    // the sender gets the channel's name, and the switch goes on last, so the first record already
    // finds a reader. The thread starts in the body, when m_records, declared after m_collector,
    // exists.
    explicit TracedRun(const std::string& suffix) : m_reader(uniqueBase() + "_" + suffix)
    {
        m_collector = std::thread([this] { collect(); });
        CRNLogSender::GetInstance()->SetChannel(1, uniqueBase().c_str(), suffix.c_str());
        g_bLogEnable = true;
    }

    // Covers a test that leaves before calling finish(): destroying a thread that is still
    // joinable would end the process. After an explicit finish() it merely copies the records.
    ~TracedRun() { finish(); }

    // Switches tracing off and answers the records in their order of arrival.
    std::vector<Record> finish()
    {
        if (m_collector.joinable())
        {
            // The marker needs the switch still on and the channel still named, so it goes out
            // before both are taken back. Threads that trace must have ended by now: records
            // behind the marker are not collected.
            RNLogMessage(RN_MODULE_STD, __FILE__, __LINE__, 3, kEndMarker);
            g_bLogEnable = false;
            // The process's sender outlives this run, so it must not keep the name of a channel
            // whose reader is about to go.
            CRNLogSender::GetInstance()->SetChannel(0, "", "");
            // After the join the collector no longer touches m_records, so it is read without a
            // lock.
            m_collector.join();
        }
        return m_records;
    }

private:
    void collect()
    {
        // Counts the time-outs of the whole run; a message does not set the count back. The limit
        // keeps the join in finish() from waiting for ever when the marker is lost.
        for (int nTimeouts = 0; nTimeouts < 30;)
        {
            Bytes b = m_reader.next();
            if (b.empty())
            {
                ++nTimeouts;
                continue;
            }
            Record r = parse(b);
            EXPECT_EQ(b.size(), r.nTotalLength);
            // The marker is not stored, so the tests count their own records alone.
            if (r.nKind == 6 && r.first == kEndMarker)
            {
                return;
            }
            m_records.push_back(r);
        }
        ADD_FAILURE() << "the end marker never arrived";
    }

    Reader m_reader;
    std::thread m_collector;
    std::vector<Record> m_records;
};
} // namespace

TEST(RNLogPacketTest, TextRecordHasTheExactLayout)
{
    // Expected bytes from Python: struct.pack('<HIQHII', 5, 55, time, 0, pid, tid) + names,
    // struct.pack('<HH', line, p) and the payload struct.pack('<BBH', 2, 0, 3) + ...
    const Bytes expected = {0x05, 0x00, 0x37, 0x00, 0x00, 0x00, 0xB2, 0x0C, 0x05, 0x09, 0x01,
                            0x07, 0xDA, 0x07, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77,
                            0x66, 0x55, 0x05, 0x52, 0x4E, 0x53, 0x74, 0x64, 0x08, 0x52, 0x4E,
                            0x54, 0x68, 0x72, 0x65, 0x61, 0x64, 0x34, 0x12, 0x0C, 0x00, 0x02,
                            0x00, 0x03, 0x00, 0x73, 0x69, 0x67, 0x03, 0x00, 0x70, 0x3D, 0x31};
    CRNLogPacket packet;
    EXPECT_EQ(0, packet.GetLength());
    EXPECT_EQ(nullptr, packet.GetData());
    ASSERT_TRUE(packet.BuildText(5, fixedTime(), 0x11223344, 0x55667788, "RNStd", "RNThread", 0x1234, 2, 0,
                                 "sig", 3, "p=1", 3));
    EXPECT_EQ(55, packet.GetLength());
    EXPECT_EQ(expected, bytesOf(packet));
    // A packet is built once.
    EXPECT_FALSE(packet.BuildText(5, fixedTime(), 1, 2, "M", "F", 7, 6, 3, "hi", 2, nullptr, 0));
    EXPECT_EQ(expected, bytesOf(packet));
}

TEST(RNLogPacketTest, MessageAndDumpRecordsHaveTheExactLayout)
{
    const Bytes message = {0x05, 0x00, 0x26, 0x00, 0x00, 0x00, 0xB2, 0x0C, 0x05, 0x09, 0x01, 0x07, 0xDA,
                           0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x4D,
                           0x01, 0x46, 0x07, 0x00, 0x06, 0x00, 0x06, 0x03, 0x02, 0x00, 0x68, 0x69};
    CRNLogPacket text;
    ASSERT_TRUE(text.BuildText(5, fixedTime(), 1, 2, "M", "F", 7, 6, 3, "hi", 2, nullptr, 0));
    EXPECT_EQ(message, bytesOf(text));

    // The zero byte at the start of the data is kept: a dump goes by its count, not by a
    // terminator.
    const Bytes dump = {0x05, 0x00, 0x25, 0x00, 0x00, 0x00, 0xB2, 0x0C, 0x05, 0x09, 0x01, 0x07, 0xDA,
                        0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x07, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0xFF, 0x10};
    const uint8_t data[] = {0x00, 0xFF, 0x10};
    CRNLogPacket binary;
    ASSERT_TRUE(binary.BuildBinary(5, fixedTime().GetValue(), 1, 2, "", "", 0, 7, 0, data, 3));
    EXPECT_EQ(dump, bytesOf(binary));
    CRNLogPacket binaryAt;
    ASSERT_TRUE(binaryAt.BuildBinaryAt(5, fixedTime(), 1, 2, nullptr, nullptr, 0, 7, 0, data, 3));
    EXPECT_EQ(dump, bytesOf(binaryAt));
}

TEST(RNLogPacketTest, NamesAreCutTo255BytesAndTheLineTo16Bits)
{
    std::string module(300, 'm');
    std::string file(256, 'f');
    CRNLogPacket packet;
    ASSERT_TRUE(packet.BuildText(5, fixedTime(), 1, 2, module.c_str(), file.c_str(), 0x12345, 1, 0, "s", 1,
                                 nullptr, 0));
    Record r = parse(bytesOf(packet));
    EXPECT_EQ(std::string(255, 'm'), r.module);
    EXPECT_EQ(std::string(255, 'f'), r.file);
    EXPECT_EQ(0x2345u, r.nLine);
    EXPECT_EQ(30u + 255 + 255 + 5, r.nTotalLength);
}

TEST(RNLogPacketTest, RecordsThatCannotBeDescribedAreNotBuilt)
{
    const std::string big(65535, 'x');
    const uint8_t data[1] = {1};
    const std::vector<uint8_t> bigData(65532, 7);
    struct Case
    {
        const char* szName;
        bool bBuilt;
        const char* pText;
        RN_LONG nText;
        const char* pSecond;
        RN_LONG nSecond;
    };
    // The limits follow from 16-bit fields. 65536 does not fit a text's count; 65535 does, but
    // with the 4 payload header bytes it gives 65539, over the payload's 65535. An empty second
    // text is refused, while a null one means that there is none.
    const Case cases[] = {
        {"empty first text", false, "", 0, nullptr, 0},
        {"no first text", false, nullptr, 0, nullptr, 0},
        {"empty second text", false, "sig", 3, "", 0},
        {"first text too long", false, big.c_str(), 65536, nullptr, 0},
        {"longest first text does not fit the payload", false, big.c_str(), 65535, nullptr, 0},
        {"longest payload", true, big.c_str(), 65531, nullptr, 0},
        {"two texts beyond the payload", false, big.c_str(), 65000, big.c_str(), 530},
        {"two texts filling the payload", true, big.c_str(), 65000, big.c_str(), 529},
    };
    for (const Case& c : cases)
    {
        CRNLogPacket packet;
        EXPECT_EQ(c.bBuilt, packet.BuildText(5, fixedTime(), 1, 2, "M", "F", 1, 2, 0, c.pText, c.nText,
                                             c.pSecond, c.nSecond))
            << c.szName;
        EXPECT_EQ(c.bBuilt, packet.GetLength() > 0) << c.szName;
    }
    CRNLogPacket packet;
    EXPECT_FALSE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, data, 0)) << "a dump of 0 bytes";
    EXPECT_FALSE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, nullptr, 1));
    EXPECT_FALSE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, bigData.data(), 65532));
    // Still allowed on this packet, because the refused builds above left it unbuilt.
    ASSERT_TRUE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, bigData.data(), 65531));
    EXPECT_EQ(65535u, readU16(bytesOf(packet), 30)) << "payload length";
}

// The result codes seen here: 0 for success, 1 for a closed channel or the wrong side, 3 for a
// read that timed out.
TEST(RNProcessCommunicatorTest, SidesRefuseWhatTheyAreNotFor)
{
    CRNProcessCommunicator closed;
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(1, closed.Read());
    EXPECT_EQ(1, closed.Write("x", 1));
    EXPECT_FALSE(closed.Open("", true));
    EXPECT_FALSE(closed.Open("", false));
    EXPECT_FALSE(closed.IsOpen());

    std::string name = uniqueBase() + "_sides";
    CRNProcessCommunicator reader;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    EXPECT_EQ(1, reader.Write("x", 1));
    CRNProcessCommunicator writer;
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    EXPECT_EQ(1, writer.Read());
    // No message within the read time-out.
    EXPECT_EQ(3, reader.Read());
    // The time-out before leaves the channel usable: a later message is still delivered.
    EXPECT_EQ(0, writer.Write("abc", 3));
    ASSERT_EQ(0, reader.Read());
    EXPECT_EQ(Bytes({'a', 'b', 'c'}), Bytes(reader.GetData(), reader.GetData() + reader.GetLength()));
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    writer.Close();

    // A writer finds no channel that nobody reads.
    CRNProcessCommunicator lone;
    EXPECT_FALSE(lone.Open((uniqueBase() + "_nobody").c_str(), false));
    EXPECT_FALSE(lone.IsOpen());
}

TEST(RNProcessCommunicatorTest, MessageLongerThanTheBufferIsReadWhole)
{
    std::string name = uniqueBase() + "_long";
    CRNProcessCommunicator reader;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    CRNProcessCommunicator writer;
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    Bytes big(40000);
    for (size_t i = 0; i < big.size(); ++i)
    {
        // 7 is odd, so the pattern repeats only after 256 bytes, and a piece shifted by less than
        // that would show. Byte 37 is 259 cut to 8 bits, which is 3.
        big[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(0, writer.Write(big.data(), static_cast<RN_LONG>(big.size())));
    // Queued behind the long message before anything is read, to show that reading the long one
    // leaves its follower whole.
    ASSERT_EQ(0, writer.Write("after", 5));
    // Read reports the short buffer on standard output, so the output is captured around this one
    // call.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, reader.Read());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, printed.find("Read INSUFFICIENT_BUFFER ")) << printed;
    EXPECT_EQ(big, Bytes(reader.GetData(), reader.GetData() + reader.GetLength()));
    ASSERT_EQ(0, reader.Read());
    EXPECT_EQ(5, reader.GetLength());
}

TEST(RNProcessCommunicatorTest, TraceChannelIsOpenedOnlyByItsTraceName)
{
    std::string base = uniqueBase();
    CRNLogProcessCommunicator log;
    EXPECT_FALSE(log.Open((base + "_B").c_str(), true));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.OpenLog(0, "", "S", false));

    CRNProcessCommunicator reader;
    // Stays open for all five cases; where an opening is expected to succeed, one message makes
    // the trip from writer to reader.
    ASSERT_TRUE(reader.Open((base + "_S").c_str(), true));
    struct Case
    {
        RN_ULONG nMode;
        std::string base;
        bool bOpens;
    };
    // Mode 1 appends "_" and the suffix; every other mode uses the base name alone.
    for (const Case& c : {Case{1, base, true}, Case{0, base + "_S", true}, Case{2, base + "_S", true},
                          Case{0, base, false}, Case{1, base + "_S", false}})
    {
        CRNLogProcessCommunicator writer;
        EXPECT_EQ(c.bOpens, writer.OpenLog(c.nMode, c.base.c_str(), "S", false)) << c.nMode << " " << c.base;
        if (c.bOpens)
        {
            EXPECT_EQ(0, writer.Write("m", 1));
            EXPECT_EQ(0, reader.Read());
        }
    }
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
    // Holds only if the tests that name the process's sender take the name back, as finish() and
    // SwitchOffSendsNothing do.
    EXPECT_FALSE(CRNLogSender::GetInstance()->Send(packet));
}

TEST(RNLogSenderTest, NamedSenderOpensAtItsFirstRecord)
{
    std::string base = uniqueBase();
    CRNLogPacket packet;
    ASSERT_TRUE(packet.BuildText(5, fixedTime(), 1, 2, "M", "F", 1, 1, 0, "s", 1, nullptr, 0));
    CRNLogSender sender;
    sender.SetChannel(1, base.c_str(), "sender");
    EXPECT_FALSE(sender.Send(packet)) << "nobody reads yet; the next record tries again";
    // Opened after the failed Send on purpose: one failure must not stop the sender from trying
    // again.
    Reader reader(base + "_sender");
    EXPECT_TRUE(sender.Send(packet));
    EXPECT_TRUE(sender.Send(packet));
    EXPECT_EQ(bytesOf(packet), reader.next());
    EXPECT_EQ(bytesOf(packet), reader.next());
    CRNLogPacket empty;
    // The channel is open by now, so the refusal comes from the unbuilt packet.
    EXPECT_FALSE(sender.Send(empty));
}

TEST(RNLogRecordTest, SwitchOffSendsNothing)
{
    // Reader and channel name are in place, so the switch alone can keep the records back.
    Reader reader(uniqueBase() + "_off");
    CRNLogSender::GetInstance()->SetChannel(1, uniqueBase().c_str(), "off");
    ASSERT_FALSE(g_bLogEnable);
    RNLogFunctionIn(RN_MODULE_STD, __FILE__, __LINE__, "void f()");
    RNLogMessage(RN_MODULE_STD, __FILE__, __LINE__, 3, "x=%d", 1);
    // Creating an exception is a trace point too, as the record of kind 4 in the next test shows.
    ERNInvalidParamException* pException = new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
    pException->Destroy();
    EXPECT_TRUE(reader.next().empty());
    CRNLogSender::GetInstance()->SetChannel(0, "", "");
}

TEST(RNLogRecordTest, EntryPointsSendOneRecordEach)
{
    const uint8_t data[] = {0xDE, 0xAD, 0x00, 0xBE};
    CRNDateTime before;
    CRNDateTime after;
    int nExceptionLine = 0;
    std::vector<Record> records;
    {
        TracedRun run("entry");
        // Taken next to the traced calls, so that the times of the records lie between before and
        // after, both ends included.
        before.SetNow();
        RNLogFunctionIn(RN_MODULE_STD, __FILE__, 101, "void CRNThread::End( void )");
        RNLogParam(RN_MODULE_STD, __FILE__, 102, "void f(int n)", "n=%d, s=%s", -5, "abc");
        // No arguments follow, and the text arrives unformatted, with both percent signs. The
        // number is cut to 8 bits and the path to RNScript.
        RNLogMessage("RNScript", "dir/sub/RNScript.cpp", 103, 0x1FF, "100%% done");
        RNLogDump(RN_MODULE_STD, __FILE__, 104, data, sizeof(data));
        RNLogDump(RN_MODULE_STD, __FILE__, 105, data, 0);
        // Formats to an empty second text, which BuildText refuses, so no record is sent.
        RNLogParam(RN_MODULE_STD, __FILE__, 106, "void f()", "%s", "");
        nExceptionLine = __LINE__ + 1;
        ERNException* pException = new ERNOpenException(RN_MODULE_STD, __FILE__, nExceptionLine, "a.txt", 2);
        RNLogFunctionOut(RN_MODULE_STD, __FILE__, 107, "void CRNThread::End( void )");
        after.SetNow();
        pException->Destroy();
        records = run.finish();
    }
    // ASSERT, because the loop below uses the record's index in a table of six.
    ASSERT_EQ(6u, records.size()) << "the empty dump and the empty parameters are not recorded";
    for (const Record& r : records)
    {
        EXPECT_EQ(5u, r.nPacketType);
        EXPECT_EQ(RNGetCurrentProcessId(), r.nProcessId);
        EXPECT_EQ(RNGetCurrentThreadId(), r.nThreadId);
        EXPECT_LE(before.GetValue(), r.nTime);
        EXPECT_GE(after.GetValue(), r.nTime);
        EXPECT_EQ(r.nKind == 6 ? "RNScript" : "RNStd", r.module);
        EXPECT_EQ(r.nKind == 6 ? "RNScript" : "RNLogRecordTest", r.file) << "no folder, no extension";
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
    // The dump is given with its length of 4, as a plain literal would end at the zero byte.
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
// Adds nothing to CRNThread, so the records of its run come from the base class and its
// controller.
class CQuietThread : public CRNThread
{
};

// Looks for one record that matches in kind, first text and thread at once; its place among the
// others does not matter.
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

TEST(RNLogRecordTest, ThreadRecordsCarryTheThreadsOwnIds)
{
    std::vector<Record> records;
    {
        TracedRun run("thread");
        CQuietThread thread;
        thread.StartDefault(nullptr);
        thread.SetRequestEnd(true);
        // Comes before finish(), since records that the worker sent after the marker would be
        // missing below.
        thread.End();
        records = run.finish();
    }
    uint32_t nOwner = RNGetCurrentThreadId();
    uint32_t nWorker = 0;
    for (const Record& r : records)
    {
        if (r.nKind == 6 && r.first.find("CRNThreadController::Start() - ") == 0)
        {
            EXPECT_EQ(1u, r.nSubKind);
            EXPECT_EQ("RNThreadController", r.file);
            // The prefix is 31 characters long; the rest is the worker's id in hexadecimal, 8
            // digits, which makes 39.
            nWorker = static_cast<uint32_t>(std::stoul(r.first.substr(31), nullptr, 16));
            EXPECT_EQ(39u, r.first.size()) << "eight hexadecimal digits";
        }
    }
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
            // The text pData=0x takes 8 characters, and 8 digits of the address follow.
            EXPECT_EQ(16u, r.second.size()) << r.second;
            EXPECT_EQ(0u, r.second.find("pData=0x")) << r.second;
        }
    }
}

TEST(RNLogRecordTest, RecordsOfConcurrentThreadsArriveWhole)
{
    const int kThreads = 4;
    const int kPerThread = 100;
    std::vector<Record> records;
    {
        TracedRun run("many");
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
        {
            // t is captured by value, because the loop changes it while the threads run;
            // kPerThread is a constant and needs no capture.
            writers.emplace_back(
                [t]
                {
                    for (int i = 0; i < kPerThread; ++i)
                    {
                        RNLogMessage(RN_MODULE_STD, __FILE__, __LINE__, 3, "writer %d message %d", t, i);
                    }
                });
        }
        // Joined before finish(), or late messages would arrive behind the marker and be lost.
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
        ASSERT_EQ(2, sscanf(r.first.c_str(), "writer %d message %d", &t, &i)) << r.first;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Writer 2 with message 5 passes when its messages 0 to 4 came before. Together with the
        // total of 400, this rules out lost and doubled records.
        EXPECT_EQ(nextOf[t]++, i) << "records of one thread keep their order";
    }
}
