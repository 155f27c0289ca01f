// Tests of the trace switch and entry points, through a sink that keeps copies of the records.
#include "RNLog.h"

#include "RNException.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps the records of one test, with the switch off until the test sets it.
class RNLogTest : public ::testing::Test
{
protected:
    // Google Test builds a fresh fixture object for each test, so the switch is set to false again
    // even after a test that turned it on.
    RNTestTrace m_trace{false};
    // A reference, not a copy: m_records.clear() in a test body empties the same list that the
    // later checks read.
    std::vector<RNTestRecord>& m_records = RNTestTrace::Records();
};

// Counts the calls of GetMessage.
class CCountingException : public ERNException
{
public:
    // The path has a directory and an extension so that the exception test can show both being
    // cut, leaving "RNCounting".
    CCountingException() : ERNException("RNTest", "dir/RNCounting.cpp", 77) {}
    CRNString GetMessage() const override
    {
        // Counting here shows whether the trace asked for the text at all: 0 calls with the switch
        // off, 1 call for one record.
        ++m_nMessages;
        return CRNString("counted");
    }
    // GetMessage is const, so the counter must be mutable to be raised from it.
    mutable int m_nMessages = 0;
};

const char* const kSignature = "void CRNSample::Run(int nValue)";

// A traced method as the framework writes them, left by an exception when asked to.
int tracedMethod(bool bFail)
{
    RNLogFunctionIn("RNStd", "RNSample", 10, kSignature);
    RNLogParam("RNStd", "RNSample", 11, kSignature, "bFail=%d", bFail ? 1 : 0);
    // The throw comes after the entry and parameter records and skips the leave record below. What
    // is thrown is a pointer to a heap object, so whoever catches it has to release it.
    if (bFail)
        throw new ERNInvalidParamException("RNStd", "src/RNSample.cpp", 13);
    RNLogFunctionOut("RNStd", "RNSample", 14, kSignature);
    return 0;
}

std::vector<int> kindsOf(const std::vector<RNTestRecord>& records)
{
    std::vector<int> kinds;
    for (const RNTestRecord& r : records)
        kinds.push_back(r.nKind);
    return kinds;
}
} // namespace

// This program names no trace sender, yet every program that links the foundation has
// the sender's sink installed before main.
TEST_F(RNLogTest, TraceSinkIsInstalledAtStart)
{
    EXPECT_NE(nullptr, m_trace.Previous());
}

TEST_F(RNLogTest, SwitchIsOffAtStartAndThenNothingIsRecorded)
{
    // This check must come first: it reads the switch as the fixture leaves it, and no test line
    // has touched it yet.
    EXPECT_FALSE(g_bLogEnable);
    RNLogFunctionIn("RNStd", "RNSample", 1, kSignature);
    RNLogFunctionOut("RNStd", "RNSample", 2, kSignature);
    RNLogParam("RNStd", "RNSample", 3, kSignature, "n=%d", 5);
    RNLogMessage("RNStd", "RNSample", 4, 3, "%s", "info");
    RNLogDump("RNStd", "RNSample", 5, "abc", 3);
    // The count in this object proves more than an empty list does: with the switch off, not even
    // the message text is built.
    CCountingException exception;
    RNLogException("RNStd", "RNSample", 6, &exception);
    // Creating one of the framework's own exceptions can write a record without a call of
    // RNLogException, as the traced method test shows, so that path is checked here too.
    ERNException* pRaised = new ERNTimeoutException("RNStd", "RNSample", 7, true);
    pRaised->Destroy();
    EXPECT_TRUE(m_records.empty());
    EXPECT_EQ(0, exception.m_nMessages);
}

TEST_F(RNLogTest, EntryPointsMakeTheirRecords)
{
    g_bLogEnable = true;
    RNLogFunctionIn("RNStd", "RNSample", 10, kSignature);
    // The parameter text is formatted into the second text, while the signature stays the first:
    // 0xBEEF under "0x%08x" is padded to 0x0000beef.
    RNLogParam("RNStd", "RNSample", 11, kSignature, "pData=0x%08x, szKey=%s", 0xBEEFu, "k");
    // The kind 0x105 is stored as 5, so the bits above the low byte do not reach the record.
    RNLogMessage("RNScript", "RNVM", 12, 0x105, "notice");
    // The zero in the middle of the data shows that a dump goes by the length of 3 and does not
    // stop at a terminator.
    RNLogDump("RNStd", "RNSample", 13, "a\0b", 3);
    RNLogFunctionOut("RNStd", "RNSample", 14, kSignature);
    // ASSERT, not EXPECT: the indexes below would read past the end of a shorter list.
    ASSERT_EQ(5u, m_records.size());

    EXPECT_EQ(RN_LOG_TYPE_FUNCTION_IN, m_records[0].nKind);
    EXPECT_EQ(kSignature, m_records[0].strText);
    EXPECT_EQ("RNStd", m_records[0].strModule);
    EXPECT_EQ("RNSample", m_records[0].strFile);
    EXPECT_EQ(10, m_records[0].nLine);
    EXPECT_FALSE(m_records[0].bHasSecondText);

    EXPECT_EQ(RN_LOG_TYPE_PARAM, m_records[1].nKind);
    EXPECT_EQ(kSignature, m_records[1].strText);
    EXPECT_TRUE(m_records[1].bHasSecondText);
    EXPECT_EQ("pData=0x0000beef, szKey=k", m_records[1].strSecondText);

    EXPECT_EQ(RN_LOG_TYPE_MESSAGE, m_records[2].nKind);
    EXPECT_EQ(5, m_records[2].nSubKind);
    EXPECT_EQ("notice", m_records[2].strText);
    EXPECT_EQ("RNScript", m_records[2].strModule);
    EXPECT_FALSE(m_records[2].bHasSecondText);

    EXPECT_EQ(RN_LOG_TYPE_DUMP, m_records[3].nKind);
    // The expected string needs its length too, since std::string would otherwise end at the
    // embedded zero and hold just "a".
    EXPECT_EQ(std::string("a\0b", 3), m_records[3].strData);

    EXPECT_EQ(RN_LOG_TYPE_FUNCTION_OUT, m_records[4].nKind);
    EXPECT_EQ(14, m_records[4].nLine);
    // Message records are the one kind here that carries a sub-kind; the other four must leave it
    // at 0.
    for (const RNTestRecord& r : m_records)
    {
        if (r.nKind != RN_LOG_TYPE_MESSAGE)
        {
            EXPECT_EQ(0, r.nSubKind);
        }
    }
}

TEST_F(RNLogTest, ExceptionRecordShowsWhereItWasRaised)
{
    g_bLogEnable = true;
    CCountingException exception;
    RNLogException("RNStd", "RNCatcher", 99, &exception);
    // One record in all: building the CCountingException with the switch on adds none, so this one
    // comes from the call above.
    ASSERT_EQ(1u, m_records.size());
    EXPECT_EQ(RN_LOG_TYPE_EXCEPTION, m_records[0].nKind);
    EXPECT_EQ("RNTest", m_records[0].strModule);
    EXPECT_EQ("RNCounting", m_records[0].strFile);
    EXPECT_EQ(77, m_records[0].nLine);
    EXPECT_EQ("counted", m_records[0].strText);
    EXPECT_EQ(1, exception.m_nMessages);
}

TEST_F(RNLogTest, TracedMethodLeftByAnExceptionWritesNoLeaveRecord)
{
    g_bLogEnable = true;
    EXPECT_EQ(0, tracedMethod(false));
    // The kinds are 1 for entry, 2 for parameters, 3 for leaving and 4 for an exception.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), kindsOf(m_records));
    EXPECT_EQ("bFail=0", m_records[1].strSecondText);

    // Without this the three records of the first run would stay in front, and both the kinds and
    // the indexes below would be wrong.
    m_records.clear();
    EXPECT_TRUE(RNCatchOf([] { tracedMethod(true); }).bThrown);
    // Kind 4 stands where 3 stood: the traced method makes no RNLogException call, so the record
    // comes with the exception, with the class name as its text.
    EXPECT_EQ((std::vector<int>{1, 2, 4}), kindsOf(m_records));
    EXPECT_EQ("RNSample", m_records[2].strFile);
    EXPECT_EQ(13, m_records[2].nLine);
    EXPECT_EQ("ERNInvalidParamException", m_records[2].strText);
}

TEST_F(RNLogTest, FormatIsRunOnlyForConversions)
{
    g_bLogEnable = true;
    const struct
    {
        const char* szFormat;
        const char* szExpected;
    } cases[] = {
        {"plain text", "plain text"},
        {"100%% sure", "100%% sure"}, // every "%" pairs up: the format stays as it is
        {"%%%%", "%%%%"},
        {"%% of %d", "% of 7"}, // a conversion: "%%" becomes "%"
        {"%d%%", "7%"},
    };
    for (const auto& c : cases)
    {
        m_records.clear();
        // The argument 7 is passed in every case; a format with no conversion for it leaves it
        // unused, which C allows.
        RNLogMessage("RNStd", "RNSample", 1, 3, c.szFormat, 7);
        ASSERT_EQ(1u, m_records.size());
        EXPECT_EQ(c.szExpected, m_records[0].strText) << c.szFormat;
    }
}

TEST_F(RNLogTest, LongTextIsCutToTheBuffer)
{
    g_bLogEnable = true;
    // 3000 characters are more than one record keeps, so the cut has to happen.
    std::string longText(3000, 'x');
    RNLogMessage("RNStd", "RNSample", 1, 3, "%s", longText.c_str());
    ASSERT_EQ(1u, m_records.size());
    // 2559 is one less than 2560, which leaves room for the ending zero.
    EXPECT_EQ(std::string(2559, 'x'), m_records[0].strText);
}

TEST_F(RNLogTest, WithoutSinkRecordsAreDropped)
{
    g_bLogEnable = true;
    // The switch stays on, so the empty list is due to the sink alone, and both a plain and a
    // formatted entry point must cope with having none.
    RNLogSetSink(nullptr);
    RNLogFunctionIn("RNStd", "RNSample", 1, kSignature);
    RNLogMessage("RNStd", "RNSample", 1, 3, "%d", 1);
    EXPECT_TRUE(m_records.empty());
}
