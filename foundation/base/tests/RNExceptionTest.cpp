// The exception classes' messages and fields, and the catch fence's translations.
#include "RNCatch.h"
#include "RNException.h"
#include "RNLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct Caught
{
    std::string className;
    std::string message;
    std::string module;
    std::string file;
    int line = 0;
};

Caught take(ERNException* p)
{
    Caught c{p->GetClassName().GetBuffer(), p->GetMessage().GetBuffer(), p->GetModuleName().GetBuffer(),
             p->GetFileName().GetBuffer(), p->GetLine()};
    p->Destroy();
    return c;
}

int g_nFenceLine = 0;

// A fenced method; the fence stands on the line recorded just before it.
void fenced(const std::function<void()>& body)
{
    g_nFenceLine = __LINE__ + 5;
    try
    {
        body();
    }
    RN_CATCH_TRANSLATE("RNTest")
}

void fencedTwice(const std::function<void()>& body)
{
    try
    {
        fenced(body);
    }
    RN_CATCH_TRANSLATE("RNOuter")
}

Caught throughFence(const std::function<void()>& body)
{
    try
    {
        fencedTwice(body);
    }
    catch (ERNException* p)
    {
        return take(p);
    }
    ADD_FAILURE() << "nothing was thrown";
    return Caught();
}

struct Foreign
{
};
} // namespace

TEST(RNCatchTranslate, EveryClauseTable)
{
    const std::string U = "ERNUnexpectedException";
    const struct
    {
        const char* what;
        std::function<void()> body;
        std::string className;
        std::string message;
    } cases[] = {
        {"long -5", [] { throw -5L; }, U, U + ": Error code=-5"},
        {"unsigned long max", [] { throw 4294967295UL; }, U, U + ": Error code=4294967295"},
        {"int 7", [] { throw 7; }, U, U + ": Error code=7"},
        {"int 0", [] { throw 0; }, U, U},
        {"unsigned int", [] { throw 12u; }, U, U + ": Error code=12"},
        {"short", [] { throw static_cast<short>(-300); }, U, U + ": Error code=-300"},
        {"unsigned short", [] { throw static_cast<unsigned short>(65535); }, U, U + ": Error code=65535"},
        {"char -1", [] { throw static_cast<char>(-1); }, U, U + ": Error code=-1"},
        {"unsigned char 255", [] { throw static_cast<unsigned char>(255); }, U, U + ": Error code=255"},
        {"char*",
         []
         {
             static char text[] = "abc";
             throw static_cast<char*>(text);
         },
         U, U + " : abc"},
        {"const char*", [] { throw "abc"; }, U, U + " : abc"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "ERNMemoryAllocException", "ERNMemoryAllocException"},
        {"std::exception", [] { throw std::runtime_error("boom"); }, U, U + " : boom"},
        {"foreign", [] { throw Foreign(); }, U, U},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Caught got = throughFence(c.body);
        EXPECT_EQ(c.className, got.className);
        EXPECT_EQ(c.message, got.message);
        // Translated by the inner fence; the outer fence lets it pass unchanged.
        EXPECT_EQ("RNTest", got.module);
        EXPECT_EQ("RNExceptionTest", got.file);
        EXPECT_EQ(g_nFenceLine, got.line);
    }
}

TEST(RNCatchTranslate, FrameworkExceptionKeepsItsOrigin)
{
    int raisedAt = 0;
    ERNException* raised = nullptr;
    Caught got = throughFence(
        [&]
        {
            fenced(
                [&]
                {
                    raisedAt = __LINE__ + 1;
                    raised = new ERNTimeoutException("RNDeep", "/src/dir/RNDeep.cpp", raisedAt, true);
                    throw raised;
                });
        });
    EXPECT_EQ("ERNTimeoutException", got.className);
    EXPECT_EQ("RNDeep", got.module);
    EXPECT_EQ("RNDeep", got.file);
    EXPECT_EQ(raisedAt, got.line);
}

TEST(RNCatchTranslate, SameObjectCrossesFences)
{
    ERNException* raised = nullptr;
    try
    {
        fencedTwice(
            [&]
            {
                raised = new ERNInvalidCallException("RNStd", "RNThread", 10);
                throw raised;
            });
    }
    catch (ERNException* p)
    {
        EXPECT_EQ(raised, p);
        p->Destroy();
    }
}

TEST(RNException, MessagesTable)
{
    const struct
    {
        ERNException* e;
        const char* className;
        const char* message;
    } cases[] = {
        {new ERNMemoryAllocException("M", "F", 1), "ERNMemoryAllocException", "ERNMemoryAllocException"},
        {new ERNInvalidParamException("M", "F", 1), "ERNInvalidParamException", "ERNInvalidParamException"},
        {new ERNStartThreadException("M", "F", 1), "ERNStartThreadException", "ERNStartThreadException"},
        {new ERNInvalidCallException("M", "F", 1), "ERNInvalidCallException", "ERNInvalidCallException"},
        {new ERNNullObjectException("M", "F", 1), "ERNNullObjectException", "ERNNullObjectException"},
        {new ERNLockException("M", "F", 1), "ERNLockException", "ERNLockException"},
        {new ERNUnlockException("M", "F", 1), "ERNUnlockException", "ERNUnlockException"},
        {new ERNStopFunctionException("M", "F", 1), "ERNStopFunctionException", "ERNStopFunctionException"},
        {new ERNTimeoutException("M", "F", 1, false), "ERNTimeoutException", "ERNTimeoutException"},
        {new ERNUnexpectedException("M", "F", 1, "abc"), "ERNUnexpectedException",
         "ERNUnexpectedException : abc"},
        {new ERNUnexpectedException("M", "F", 1, static_cast<const char*>(nullptr)), "ERNUnexpectedException",
         "ERNUnexpectedException"},
        {new ERNCommunicationException("M", "F", 1, 10061, "127.0.0.1:80", false),
         "ERNCommunicationException",
         "ERNCommunicationException: Exception Address=127.0.0.1:80: System ErrorCode=10061"},
        {new ERNOpenException("M", "F", 1, "C:\\a.dat", 2), "ERNOpenException",
         "ERNOpenException: File path=C:\\a.dat: System ErrorCode=2"},
        {new ERNIOException("M", "F", 1, "/tmp/x", -1), "ERNIOException",
         "ERNIOException: File Path=/tmp/x: System ErrorCode=-1"},
        {new ERNUnsupportedException("M", "F", 1, "RegexMatch"), "ERNUnsupportedException",
         "ERNUnsupportedException: Method Name=RegexMatch"},
        {new ERNNotExistException("M", "F", 1, "Probe"), "ERNNotExistException",
         "ERNNotExistException: Name=Probe"},
        {new ERNErrorResultException("M", "F", 1, "RNPC", -3), "ERNErrorResultException",
         "ERNErrorResultException: ProtocolName=RNPC: Result code=-3"},
        {new ERNOpenException("M", "F", 1, nullptr, 0), "ERNOpenException",
         "ERNOpenException: File path=: System ErrorCode=0"},
    };
    for (const auto& c : cases)
    {
        Caught got = take(c.e);
        EXPECT_EQ(c.className, got.className);
        EXPECT_EQ(c.message, got.message);
        EXPECT_EQ("M", got.module);
        EXPECT_EQ("F", got.file);
        EXPECT_EQ(1, got.line);
    }
}

TEST(RNException, GettersAndCodes)
{
    ERNUnexpectedException* u = new ERNUnexpectedException("M", "F", 3, static_cast<RN_ULONG>(4294967295u));
    EXPECT_STREQ("ERNUnexpectedException: Error code=4294967295", u->GetMessage().GetBuffer());
    u->Destroy();
    ERNCommunicationException* c = new ERNCommunicationException("M", "F", 3, 10060, "host", false);
    EXPECT_EQ(10060, c->GetErrorCode());
    EXPECT_STREQ("host", c->GetAddress().GetBuffer());
    c->Destroy();
    ERNErrorResultException* r = new ERNErrorResultException("M", "F", 3, "SNMP", 2);
    EXPECT_STREQ("SNMP", r->GetProtocolName().GetBuffer());
    EXPECT_EQ(2, r->GetResultCode());
    r->Destroy();
    ERNIOException* io = new ERNIOException("M", "F", 3, "p", 5);
    EXPECT_STREQ("p", io->GetFilePath().GetBuffer());
    EXPECT_EQ(5, io->GetSystemErrorCode());
    io->Destroy();
    ERNOpenException* o = new ERNOpenException("M", "F", 3, "q", 3);
    EXPECT_STREQ("q", o->GetPath().GetBuffer());
    EXPECT_EQ(3, o->GetErrorCode());
    o->Destroy();
    ERNUnsupportedException* s = new ERNUnsupportedException("M", "F", 3, nullptr);
    EXPECT_STREQ("", s->GetMethodName().GetBuffer());
    s->Destroy();
}

TEST(RNException, TextArgumentsAreCopied)
{
    char path[] = "first";
    ERNOpenException* o = new ERNOpenException("RNStd", "RNFileStream", 9, path, 2);
    path[0] = 'X';
    EXPECT_STREQ("first", o->GetPath().GetBuffer());
    o->Destroy();
}

namespace
{
std::vector<std::string> g_records;

void recordSink(const RNLogRecord& r)
{
    if (r.nKind == RN_LOG_TYPE_EXCEPTION)
        g_records.push_back(std::string(r.szModule) + "|" + r.szFile + "|" + std::to_string(r.nLine) + "|" +
                            std::string(r.szText, r.nTextLength));
}

struct TraceOn
{
    RN_LOG_SINK previous;
    TraceOn() : previous(RNLogGetSink())
    {
        g_records.clear();
        RNLogSetSink(recordSink);
        g_bLogEnable = true;
    }
    ~TraceOn()
    {
        g_bLogEnable = false;
        RNLogSetSink(previous);
    }
};
} // namespace

TEST(RNException, TraceRecordsOnCreation)
{
    TraceOn on;
    (new ERNTimeoutException("M", "F", 1, false))->Destroy();
    (new ERNCommunicationException("M", "F", 1, 1, "a", false))->Destroy();
    ASSERT_TRUE(g_records.empty());
    ERNException* all[] = {
        new ERNTimeoutException("RNStd", "/x/RNSocket.cpp", 11, true),
        new ERNCommunicationException("RNStd", "RNSocket", 12, 10054, "peer", true),
        new ERNOpenException("RNStd", "RNFileStream", 13, "p", 2),
        new ERNUnexpectedException("RNStd", "RNThread", 14, static_cast<RN_LONG>(-5)),
        new ERNInvalidParamException("RNStd", "RNByteArray", 15),
    };
    const std::vector<std::string> expected = {
        "RNStd|RNSocket|11|ERNTimeoutException",
        "RNStd|RNSocket|12|ERNCommunicationException: Exception Address=peer: System ErrorCode=10054",
        "RNStd|RNFileStream|13|ERNOpenException: File path=p: System ErrorCode=2",
        "RNStd|RNThread|14|ERNUnexpectedException: Error code=-5",
        "RNStd|RNByteArray|15|ERNInvalidParamException",
    };
    EXPECT_EQ(expected, g_records);
    for (ERNException* e : all)
        e->Destroy();
}

TEST(RNCatchTranslate, TranslationIsRecordedOnceWithTheFencePosition)
{
    TraceOn on;
    Caught got = throughFence([] { throw "abc"; });
    ASSERT_EQ(1u, g_records.size());
    EXPECT_EQ("RNTest|RNExceptionTest|" + std::to_string(g_nFenceLine) + "|ERNUnexpectedException : abc",
              g_records[0]);
}
