// CRNMemoryStream: modes, the block chain, the read position, seeking and its errors.
#include "RNMemoryStream.h"
#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Byte i is (i * 7 + nSeed) & 0xFF. Because 7 is odd, the sequence repeats only after 256 bytes,
// so data from a wrong place or block shows up in a comparison. Different small seeds tell
// consecutive writes apart: pattern(3, 9) gives 9, 16, 23.
std::vector<RN_BYTE> pattern(int nCount, int nSeed)
{
    std::vector<RN_BYTE> bytes(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<RN_BYTE>((i * 7 + nSeed) & 0xFF);
    return bytes;
}

void write(CRNMemoryStream& stream, const std::vector<RN_BYTE>& bytes)
{
    stream.Write(bytes.data(), static_cast<RN_SIZE_T>(bytes.size()));
}

// The result is cut to the count that Read answers, so nCount may exceed what remains and an empty
// vector means that nothing was read. Exceptions pass through to the caller.
std::vector<RN_BYTE> read(CRNMemoryStream& stream, int nCount)
{
    std::vector<RN_BYTE> bytes(static_cast<size_t>(nCount));
    RN_SIZE_T nRead = stream.Read(bytes.data(), nCount);
    bytes.resize(static_cast<size_t>(nRead));
    return bytes;
}

// Checks every field that the refused calls have in common. Only the class differs from case to
// case; the path is the stream's type name, "Memory", and the code is 0.
void expectMemoryError(const RNCaught& caught, const char* szClass)
{
    EXPECT_TRUE(caught.bThrown);
    EXPECT_EQ(caught.strClass, szClass);
    EXPECT_EQ(caught.strModule, "RNStd");
    EXPECT_EQ(caught.strFile, "RNMemoryStream");
    EXPECT_EQ(caught.strPath, "Memory");
    EXPECT_EQ(caught.nCode, 0);
}
} // namespace

TEST(RNMemoryStreamTest, NewStreamIsClosedAndNamedByItsClass)
{
    CRNMemoryStream stream;
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetCapacity(), 0);
    EXPECT_STREQ(stream.GetClassName().GetBuffer(), "CRNMemoryStream");
    EXPECT_STREQ(stream.GetTypeName(), "Memory");
    // Name and description start empty but already carry the UTF-8 encoding.
    EXPECT_EQ(stream.GetName().GetLength(), 0);
    EXPECT_EQ(stream.GetName().GetEncoding(), RN_ENCODING_UTF8);
    EXPECT_EQ(stream.GetDescription().GetLength(), 0);
    EXPECT_EQ(stream.GetDescription().GetEncoding(), RN_ENCODING_UTF8);
}

TEST(RNMemoryStreamTest, RefusedOperationsRaiseTheirExceptions)
{
    // The lambdas below capture this buffer by reference, so it has to outlive the table. Each
    // call uses 4 of its 8 bytes.
    RN_BYTE buffer[8] = {};
    struct Case
    {
        const char* szWhat;
        // Brings the stream into the state under test. It runs outside RNCatchOf, so an exception
        // raised here fails the test and is not taken for the expected one.
        std::function<void(CRNMemoryStream&)> prepare;
        std::function<void(CRNMemoryStream&)> call;
        const char* szClass;
    };
    const std::vector<Case> cases = {
        {"read before open", [](CRNMemoryStream&) {}, [&](CRNMemoryStream& s) { s.Read(buffer, 4); },
         "ERNOpenException"},
        {"write before open", [](CRNMemoryStream&) {}, [&](CRNMemoryStream& s) { s.Write(buffer, 4); },
         "ERNOpenException"},
        {"seek before open", [](CRNMemoryStream&) {}, [](CRNMemoryStream& s) { s.Seek(0); },
         "ERNOpenException"},
        {"open with mode 7", [](CRNMemoryStream&) {},
         [](CRNMemoryStream& s) { s.Open(static_cast<RN_OPEN_MODE>(7)); }, "ERNOpenException"},
        {"read of an empty stream", [](CRNMemoryStream& s) { s.Open(RN_OPEN_MODE_READ); },
         [&](CRNMemoryStream& s) { s.Read(buffer, 4); }, "ERNIOException"},
        {"write in mode 0", [](CRNMemoryStream& s) { s.Open(RN_OPEN_MODE_READ); },
         [&](CRNMemoryStream& s) { s.Write(buffer, 4); }, "ERNIOException"},
        {"read in mode 1",
         [&](CRNMemoryStream& s)
         {
             // Bytes are written first so that the refusal comes from the mode; a read of an empty
             // stream raises the same class.
             s.Open(RN_OPEN_MODE_WRITE);
             s.Write(buffer, 4);
         },
         [&](CRNMemoryStream& s) { s.Read(buffer, 4); }, "ERNIOException"},
        {"read in mode 2",
         [&](CRNMemoryStream& s)
         {
             s.Open(RN_OPEN_MODE_APPEND);
             s.Write(buffer, 4);
         },
         [&](CRNMemoryStream& s) { s.Read(buffer, 4); }, "ERNIOException"},
        {"seek in mode 1", [](CRNMemoryStream& s) { s.Open(RN_OPEN_MODE_WRITE); },
         [](CRNMemoryStream& s) { s.Seek(0); }, "ERNIOException"},
        {"seek in mode 2", [](CRNMemoryStream& s) { s.Open(RN_OPEN_MODE_APPEND); },
         [](CRNMemoryStream& s) { s.Seek(0); }, "ERNIOException"},
        {"seek past the end",
         [&](CRNMemoryStream& s)
         {
             // With 4 bytes stored, position 4 is the end and still allowed, so 5 is the first
             // position to be refused.
             s.Open(RN_OPEN_MODE_READWRITE_EMPTY);
             s.Write(buffer, 4);
         },
         [](CRNMemoryStream& s) { s.Seek(5); }, "ERNIOException"},
        {"seek into an empty stream", [](CRNMemoryStream& s) { s.Open(RN_OPEN_MODE_READWRITE_EMPTY); },
         [](CRNMemoryStream& s) { s.Seek(1); }, "ERNIOException"},
        {"seek before the start",
         [&](CRNMemoryStream& s)
         {
             s.Open(RN_OPEN_MODE_READWRITE_EMPTY);
             s.Write(buffer, 4);
         },
         [](CRNMemoryStream& s) { s.Seek(-1); }, "ERNIOException"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szWhat);
        // Each case gets a new stream, so the mode, data and position of one case cannot reach the
        // next.
        CRNMemoryStream stream;
        c.prepare(stream);
        expectMemoryError(RNCatchOf([&] { c.call(stream); }), c.szClass);
    }
}

// A negative count raises a parameter exception even in a mode that allows both reading and
// writing, so the mode cannot be the reason for the refusal.
TEST(RNMemoryStreamTest, NegativeCountsAreRefused)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    RN_BYTE buffer[4] = {1, 2, 3, 4};
    stream.Write(buffer, 4);
    EXPECT_EQ(RNCatchOf([&] { stream.Write(buffer, -1); }).strClass, "ERNInvalidParamException");
    EXPECT_EQ(RNCatchOf([&] { stream.Read(buffer, -1); }).strClass, "ERNInvalidParamException");
    // The refused calls left the 4 stored bytes as they were.
    EXPECT_EQ(stream.GetSize(), 4);
}

TEST(RNMemoryStreamTest, BlocksGrowByTheMinimumSize)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_WRITE);
    // 300 bytes are more than the default minimum of 256, so the first block has exactly their
    // size and is full at once.
    write(stream, pattern(300, 1));
    EXPECT_EQ(stream.GetSize(), 300);
    EXPECT_EQ(stream.GetCapacity(), 300);
    // The full block has no room for these 10 bytes. A new block of the minimum size is added: 300
    // + 256 = 556, with 246 bytes free.
    write(stream, pattern(10, 2));
    EXPECT_EQ(stream.GetSize(), 310);
    EXPECT_EQ(stream.GetCapacity(), 556);
    // The first 246 bytes fill the last block; the other 354 start a block of their own size.
    write(stream, pattern(600, 3));
    EXPECT_EQ(stream.GetSize(), 910);
    EXPECT_EQ(stream.GetCapacity(), 556 + 354);

    std::vector<RN_BYTE> expected = pattern(300, 1);
    for (RN_BYTE b : pattern(10, 2))
        expected.push_back(b);
    for (RN_BYTE b : pattern(600, 3))
        expected.push_back(b);
    // Opening for reading keeps the data and starts at position 0. The read of 2000 asks for more
    // than the 910 bytes stored and gets them all, in order across three blocks.
    stream.Open(RN_OPEN_MODE_READ);
    EXPECT_EQ(read(stream, 2000), expected);
}

TEST(RNMemoryStreamTest, SmallBlockSizeSpreadsDataOverManyBlocks)
{
    CRNMemoryStream stream;
    // Set before anything is written, so that the whole chain is built with the small minimum.
    stream.SetBlockSize(3);
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    std::vector<RN_BYTE> all;
    for (int i = 0; i < 20; ++i)
    {
        // Part lengths run 1, 2, 3, 4 and repeat, so 20 parts make 50 bytes. With a minimum of 3,
        // parts fill the rest of a block, start a new one or need a block of their own size.
        std::vector<RN_BYTE> part = pattern(i % 4 + 1, i);
        write(stream, part);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(stream.GetSize(), static_cast<RN_SIZE_T>(all.size()));
    // Read in odd steps across block borders, then seek to every position.
    stream.Open(RN_OPEN_MODE_READ);
    std::vector<RN_BYTE> got;
    for (;;)
    {
        std::vector<RN_BYTE> part = read(stream, 5);
        // The 50 bytes take ten reads of 5; the eleventh starts at the end and answers 0. Reading
        // at the end of a stream that holds data does not raise, unlike reading an empty stream.
        if (part.empty())
            break;
        got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, all);
    // The end position itself is included; there the expected rest is empty. Each read asks for
    // more than remains and so loses the position, which the next Seek sets again.
    for (size_t nPosition = 0; nPosition <= all.size(); ++nPosition)
    {
        stream.Seek(static_cast<RN_SIZE_T>(nPosition));
        std::vector<RN_BYTE> rest(all.begin() + static_cast<long>(nPosition), all.end());
        ASSERT_EQ(read(stream, 1000), rest) << "position " << nPosition;
    }
}

TEST(RNMemoryStreamTest, ReadsFollowTheReadPosition)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    std::vector<RN_BYTE> ten = pattern(10, 5);
    // Writing leaves the read position alone, so the first read below starts at byte 0.
    write(stream, ten);
    EXPECT_EQ(read(stream, 4), std::vector<RN_BYTE>(ten.begin(), ten.begin() + 4));
    EXPECT_EQ(read(stream, 100), std::vector<RN_BYTE>(ten.begin() + 4, ten.end()));

    // The read that asked for more than remained lost the position: later bytes wait for a seek.
    std::vector<RN_BYTE> more = pattern(3, 9);
    // These bytes take positions 10 to 12, which is why the later Seek(10) finds them.
    write(stream, more);
    EXPECT_TRUE(read(stream, 10).empty());
    stream.Seek(10);
    EXPECT_EQ(read(stream, 10), more);

    // A read of exactly what remains keeps the position, so appended bytes follow.
    stream.Seek(12);
    EXPECT_EQ(read(stream, 1).size(), 1u);
    write(stream, pattern(2, 1));
    EXPECT_EQ(read(stream, 10), pattern(2, 1));
}

TEST(RNMemoryStreamTest, SeekToTheEndThenReadGivesNothing)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    write(stream, pattern(300, 0));
    // Position 300 equals the size and is accepted: seeking to the end is legal, and the read
    // there answers 0 without raising.
    stream.Seek(300);
    EXPECT_TRUE(read(stream, 10).empty());
    // The data lies in one block of 300 bytes, so 256 is no block border here and 300 - 256 = 44
    // bytes remain.
    stream.Seek(256);
    EXPECT_EQ(read(stream, 100).size(), 44u);
}

TEST(RNMemoryStreamTest, ModesKeepOrFreeTheData)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_WRITE);
    write(stream, pattern(5, 0));
    // Close ends the access but keeps the data, which the append below builds on.
    stream.Close();
    EXPECT_EQ(stream.GetSize(), 5);

    stream.Open(RN_OPEN_MODE_APPEND);
    write(stream, pattern(5, 1));
    EXPECT_EQ(stream.GetSize(), 10);

    // This mode keeps all 10 bytes and reads from the start, so the first 5 are those of the first
    // write.
    stream.Open(RN_OPEN_MODE_READWRITE);
    EXPECT_EQ(read(stream, 5), pattern(5, 0));
    EXPECT_EQ(stream.GetSize(), 10);

    // This mode frees the blocks as well as the data, so the capacity drops to 0 too.
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetCapacity(), 0);

    write(stream, pattern(5, 2));
    // Clear frees the blocks and also closes the stream, so another Open is needed before further
    // use.
    stream.Clear();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetCapacity(), 0);
}

TEST(RNMemoryStreamTest, ReserveMakesOneEmptyBlock)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    write(stream, pattern(10, 0));
    // Reserve drops the 10 bytes written before and leaves one block of 1000. The stream stays
    // open, as the writes below need no new Open.
    stream.Reserve(1000);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetCapacity(), 1000);
    write(stream, pattern(600, 4));
    // 600 + 400 fill the reserved block exactly, so the capacity stays at 1000 and no block is
    // added.
    write(stream, pattern(400, 5));
    EXPECT_EQ(stream.GetCapacity(), 1000);
    stream.Seek(600);
    EXPECT_EQ(read(stream, 1000), pattern(400, 5));
    // A request below the minimum is raised to it: 10 becomes 256. The block of 1000 is given up.
    stream.Reserve(10);
    EXPECT_EQ(stream.GetCapacity(), 256);
}

TEST(RNMemoryStreamTest, DestroyDeletesThroughTheInterface)
{
    // Held by the interface pointer, so that Destroy has to reach the destructor of the concrete
    // class. Destroy ends the object's life; no delete may follow.
    IRNStream* pStream = new CRNMemoryStream();
    pStream->Open(RN_OPEN_MODE_WRITE);
    std::vector<RN_BYTE> bytes = pattern(1000, 0);
    pStream->Write(bytes.data(), 1000);
    // Leaks or a wrong destructor show under the address sanitizer.
    pStream->Destroy();
}
