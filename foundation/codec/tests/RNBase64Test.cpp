// Tests of CRNBase64::Encode: texts from Python's base64 module, the line layout and
// the handling of open and closed streams.
#include "RNBase64.h"
#include "RNTestCaught.h"
#include "RNTestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

std::string patternData(size_t nLength)
{
    std::string data;
    for (size_t i = 0; i < nLength; ++i)
    {
        // The cast keeps the value modulo 256. As 7 is odd, no byte repeats within 256 positions,
        // so misplaced input shows up. The first three bytes, 03 0A 11, encode as "AwoR".
        data += static_cast<char>(i * 7 + 3);
    }
    return data;
}

std::string allBytes()
{
    std::string data;
    for (int i = 0; i < 256; ++i)
    {
        data += static_cast<char>(i);
    }
    return data;
}

// Each call starts with a fresh target, so the result is the encoder's output alone.
std::string encode(const std::string& strData)
{
    CRNTestStream source(strData, 10);
    CRNTestStream target;
    CRNBase64::Encode(&source, &target);
    return target.m_data;
}

// The message and position of the system exception the call throws.
template <class F> std::string thrownBy(F call)
{
    RNCaught caught = RNCatchOf(call);
    // A call that throws nothing yields a text of its own, so a missing exception fails the
    // comparison with a readable message.
    return caught.bThrown ? caught.strMessage + " @" + caught.strModule + "/" + caught.strFile
                          : "nothing thrown";
}

} // namespace

// Expected texts: Python's base64.encodebytes with "\n" replaced by "\r\n", and the
// closing line end after a last line that is full.
TEST(RNBase64Test, EncodesAsPython)
{
    // One, two and three bytes cover both paddings and none. 57 bytes are 19 groups, exactly one
    // line of 76 characters, so the closing line end follows the one for the full line. 58 bytes
    // start a second line, and 256 bytes give four full lines and 28 bytes more, which end in
    // "==".
    const struct
    {
        std::string strData;
        const char* szText;
    } cases[] = {
        {"", "\r\n"},
        {"M", "TQ==\r\n"},
        {"Ma", "TWE=\r\n"},
        {"Man", "TWFu\r\n"},
        {patternData(57),
         "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFBsiKTA3PkVMU1phaG92fYSL\r\n\r\n"},
        {patternData(58),
         "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFBsiKTA3PkVMU1phaG92fYSL\r\nkg==\r\n"},
        {patternData(114),
         "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFBsiKTA3PkVMU1phaG92fYSL\r\n"
         "kpmgp661vMPK0djf5u30+wIJEBceJSwzOkFIT1ZdZGtyeYCHjpWco6qxuL/GzdTb4unw9/4FDBMa\r\n\r\n"},
        {allBytes(), "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
                     "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\r\n"
                     "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\r\n"
                     "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj\r\n"
                     "5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==\r\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(encode(c.strData), c.szText) << c.strData.size() << " bytes";
    }
}

TEST(RNBase64Test, ClosedStreamsAreOpenedAndClosedAgain)
{
    CRNTestStream source("Man", 10);
    // The old content is longer than the six characters written, so any remainder of it would show
    // in m_data.
    CRNTestStream target("old content that is longer");
    CRNBase64::Encode(&source, &target);
    EXPECT_EQ(target.m_data, "TWFu\r\n");
    // The lists record the modes of opening, so these comparisons also prove that each stream was
    // opened only once.
    EXPECT_EQ(source.m_modes, std::vector<RN_OPEN_MODE>{RN_OPEN_MODE_READ});
    EXPECT_EQ(target.m_modes, std::vector<RN_OPEN_MODE>{RN_OPEN_MODE_WRITE});
    EXPECT_FALSE(source.IsOpen());
    EXPECT_FALSE(target.IsOpen());
    // The text is built completely before it is written, hence a single write.
    EXPECT_EQ(target.m_nWrites, 1);
}

TEST(RNBase64Test, OpenTargetGetsTheTextAtItsPosition)
{
    CRNTestStream source(patternData(58), 10);
    CRNTestStream target("head:");
    target.m_bOpen = true;
    // Position 5 is just behind "head:", so the text must be added there without touching the
    // prefix.
    target.m_nPosition = 5;
    CRNBase64::Encode(&source, &target);
    EXPECT_EQ(
        target.m_data,
        "head:AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFBsiKTA3PkVMU1phaG92fYSL\r\nkg==\r\n");
    EXPECT_TRUE(target.IsOpen());
    // The open flag was set directly, so an entry here could only come from Encode opening the
    // target again.
    EXPECT_TRUE(target.m_modes.empty());
    EXPECT_EQ(target.m_nWrites, 1);
}

TEST(RNBase64Test, Failures)
{
    CRNTestStream stream("x");
    EXPECT_EQ(thrownBy([&] { CRNBase64::Encode(nullptr, &stream); }),
              "ERNInvalidParamException @RNMIME/RNBase64");
    EXPECT_EQ(thrownBy([&] { CRNBase64::Encode(&stream, nullptr); }),
              "ERNInvalidParamException @RNMIME/RNBase64");
    // The null checks come before any stream is touched, so the valid partner was not opened in
    // either call.
    EXPECT_TRUE(stream.m_modes.empty());

    // A failed write passes the stream's own exception and closes the target it opened.
    CRNTestStream target;
    target.m_bFailWrites = true;
    std::string strThrown = thrownBy([&] { CRNBase64::Encode(&stream, &target); });
    // Only the start of the text is compared. Position 0 means that the message begins with the
    // class name, whatever follows it.
    EXPECT_EQ(strThrown.find("ERNIOException"), 0u) << strThrown;
    EXPECT_FALSE(target.IsOpen());
    // The target is closed on the failure path and not a second time afterwards.
    EXPECT_EQ(target.m_nCloses, 1);
}
