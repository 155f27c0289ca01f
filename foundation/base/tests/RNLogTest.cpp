// Tests of the trace switch and entry points, through a sink that keeps copies of the records.
#include "RNLog.h"

#include "RNException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Record
{
    int nKind;
    int nSubKind;
    std::string module;
    std::string file;
    int nLine;
    std::string text;
    bool bHasSecondText;
    std::string secondText;
    std::string data;
};

std::vector<Record> g_records;

void keepRecord(const RNLogRecord& r)
{
    Record record;
    record.nKind = r.nKind;
    record.nSubKind = r.nSubKind;
    record.module = r.szModule;
    record.file = r.szFile;
    record.nLine = r.nLine;
    record.text.assign(r.szText ? r.szText : "", static_cast<size_t>(r.nTextLength));
    record.bHasSecondText = r.szSecondText != nullptr;
    record.secondText.assign(r.szSecondText ? r.szSecondText : "", static_cast<size_t>(r.nSecondTextLength));
    if (r.pData != nullptr)
        record.data.assign(reinterpret_cast<const char*>(r.pData), static_cast<size_t>(r.nDataLength));
    g_records.push_back(record);
}

// Installs the keeping sink and sets the switch for one test; restores both afterwards.
class RNLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPreviousSink = RNLogGetSink();
        RNLogSetSink(&keepRecord);
        g_records.clear();
    }
    void TearDown() override
    {
        g_bLogEnable = false;
        RNLogSetSink(m_pPreviousSink);
    }

    RN_LOG_SINK m_pPreviousSink = nullptr;
};

// Counts the calls of GetMessage.
class CCountingException : public ERNException
{
public:
    CCountingException() : ERNException("RNTest", "dir/RNCounting.cpp", 77) {}
    CRNString GetMessage() const override
    {
        ++m_nMessages;
        return CRNString("counted");
    }
    mutable int m_nMessages = 0;
};

const char* const kSignature = "void CRNSample::Run(int nValue)";

// A traced method as the framework writes them, left by an exception when asked to.
int tracedMethod(bool bFail)
{
    RNLogFunctionIn("RNStd", "RNSample", 10, kSignature);
    RNLogParam("RNStd", "RNSample", 11, kSignature, "bFail=%d", bFail ? 1 : 0);
    if (bFail)
        throw new ERNInvalidParamException("RNStd", "src/RNSample.cpp", 13);
    RNLogFunctionOut("RNStd", "RNSample", 14, kSignature);
    return 0;
}

std::vector<int> kindsOf(const std::vector<Record>& records)
{
    std::vector<int> kinds;
    for (const Record& r : records)
        kinds.push_back(r.nKind);
    return kinds;
}
} // namespace

// This program names no trace sender, yet every program that links the foundation has
// the sender's sink installed before main.
TEST_F(RNLogTest, TraceSinkIsInstalledAtStart)
{
    EXPECT_NE(nullptr, m_pPreviousSink);
}

TEST_F(RNLogTest, SwitchIsOffAtStartAndThenNothingIsRecorded)
{
    EXPECT_FALSE(g_bLogEnable);
    RNLogFunctionIn("RNStd", "RNSample", 1, kSignature);
    RNLogFunctionOut("RNStd", "RNSample", 2, kSignature);
    RNLogParam("RNStd", "RNSample", 3, kSignature, "n=%d", 5);
    RNLogMessage("RNStd", "RNSample", 4, 3, "%s", "info");
    RNLogDump("RNStd", "RNSample", 5, "abc", 3);
    CCountingException exception;
    RNLogException("RNStd", "RNSample", 6, &exception);
    ERNException* pRaised = new ERNTimeoutException("RNStd", "RNSample", 7, true);
    pRaised->Destroy();
    EXPECT_TRUE(g_records.empty());
    EXPECT_EQ(0, exception.m_nMessages);
}

TEST_F(RNLogTest, EntryPointsMakeTheirRecords)
{
    g_bLogEnable = true;
    RNLogFunctionIn("RNStd", "RNSample", 10, kSignature);
    RNLogParam("RNStd", "RNSample", 11, kSignature, "pData=0x%08x, szKey=%s", 0xBEEFu, "k");
    RNLogMessage("RNScript", "RNVM", 12, 0x105, "notice");
    RNLogDump("RNStd", "RNSample", 13, "a\0b", 3);
    RNLogFunctionOut("RNStd", "RNSample", 14, kSignature);
    ASSERT_EQ(5u, g_records.size());

    EXPECT_EQ(RN_LOG_TYPE_FUNCTION_IN, g_records[0].nKind);
    EXPECT_EQ(kSignature, g_records[0].text);
    EXPECT_EQ("RNStd", g_records[0].module);
    EXPECT_EQ("RNSample", g_records[0].file);
    EXPECT_EQ(10, g_records[0].nLine);
    EXPECT_FALSE(g_records[0].bHasSecondText);

    EXPECT_EQ(RN_LOG_TYPE_PARAM, g_records[1].nKind);
    EXPECT_EQ(kSignature, g_records[1].text);
    EXPECT_TRUE(g_records[1].bHasSecondText);
    EXPECT_EQ("pData=0x0000beef, szKey=k", g_records[1].secondText);

    EXPECT_EQ(RN_LOG_TYPE_MESSAGE, g_records[2].nKind);
    EXPECT_EQ(5, g_records[2].nSubKind);
    EXPECT_EQ("notice", g_records[2].text);
    EXPECT_EQ("RNScript", g_records[2].module);
    EXPECT_FALSE(g_records[2].bHasSecondText);

    EXPECT_EQ(RN_LOG_TYPE_DUMP, g_records[3].nKind);
    EXPECT_EQ(std::string("a\0b", 3), g_records[3].data);

    EXPECT_EQ(RN_LOG_TYPE_FUNCTION_OUT, g_records[4].nKind);
    EXPECT_EQ(14, g_records[4].nLine);
    for (const Record& r : g_records)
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
    ASSERT_EQ(1u, g_records.size());
    EXPECT_EQ(RN_LOG_TYPE_EXCEPTION, g_records[0].nKind);
    EXPECT_EQ("RNTest", g_records[0].module);
    EXPECT_EQ("RNCounting", g_records[0].file);
    EXPECT_EQ(77, g_records[0].nLine);
    EXPECT_EQ("counted", g_records[0].text);
    EXPECT_EQ(1, exception.m_nMessages);
}

TEST_F(RNLogTest, TracedMethodLeftByAnExceptionWritesNoLeaveRecord)
{
    g_bLogEnable = true;
    EXPECT_EQ(0, tracedMethod(false));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), kindsOf(g_records));
    EXPECT_EQ("bFail=0", g_records[1].secondText);

    g_records.clear();
    try
    {
        tracedMethod(true);
        ADD_FAILURE() << "no exception";
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    EXPECT_EQ((std::vector<int>{1, 2, 4}), kindsOf(g_records));
    EXPECT_EQ("RNSample", g_records[2].file);
    EXPECT_EQ(13, g_records[2].nLine);
    EXPECT_EQ("ERNInvalidParamException", g_records[2].text);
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
        g_records.clear();
        RNLogMessage("RNStd", "RNSample", 1, 3, c.szFormat, 7);
        ASSERT_EQ(1u, g_records.size());
        EXPECT_EQ(c.szExpected, g_records[0].text) << c.szFormat;
    }
}

TEST_F(RNLogTest, LongTextIsCutToTheBuffer)
{
    g_bLogEnable = true;
    std::string longText(3000, 'x');
    RNLogMessage("RNStd", "RNSample", 1, 3, "%s", longText.c_str());
    ASSERT_EQ(1u, g_records.size());
    EXPECT_EQ(std::string(2559, 'x'), g_records[0].text);
}

TEST_F(RNLogTest, WithoutSinkRecordsAreDropped)
{
    g_bLogEnable = true;
    RNLogSetSink(nullptr);
    RNLogFunctionIn("RNStd", "RNSample", 1, kSignature);
    RNLogMessage("RNStd", "RNSample", 1, 3, "%d", 1);
    EXPECT_TRUE(g_records.empty());
}
