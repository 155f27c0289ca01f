// The exception classes: their messages, fields and codes, and the trace record of each.
#include "RNException.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Takes an exception made directly, as RNCatchOf takes a thrown one.
RNCaught take(ERNException* p)
{
    // Throws the finished object by pointer, so a table can build its exceptions in the
    // initialiser and still compare every field through one RNCaught.
    return RNCatchOf([p] { throw p; });
}
} // namespace

// A class without details uses its bare name as the message; the others append their arguments.
// Null text depends on the class: ERNUnexpectedException drops the suffix, while ERNOpenException
// keeps its label with an empty path, "File path=: System ErrorCode=0".
TEST(RNExceptionTest, MessagesTable)
{
    // All the objects are created before the loop starts, and each is thrown exactly once by
    // take().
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
        RNCaught got = take(c.e);
        // The class name is compared apart from the message, because a message may carry more than
        // the name.
        EXPECT_EQ(c.className, got.strClass);
        EXPECT_EQ(c.message, got.strMessage);
        EXPECT_EQ("M", got.strModule);
        EXPECT_EQ("F", got.strFile);
        EXPECT_EQ(1, got.nLine);
    }
}

TEST(RNExceptionTest, GettersAndCodes)
{
    // The cast selects the constructor for an unsigned number. The largest 32-bit value must be
    // printed as 4294967295 and not as -1.
    ERNUnexpectedException* u = new ERNUnexpectedException("M", "F", 3, static_cast<RN_ULONG>(4294967295u));
    EXPECT_STREQ("ERNUnexpectedException: Error code=4294967295", u->GetMessage().GetBuffer());
    // These objects are made with new and not thrown, so the test itself has to release each one.
    u->Destroy();
    ERNCommunicationException* c = new ERNCommunicationException("M", "F", 3, 10060, "host", false);
    // The getters return the arguments as values of their own, so a handler need not parse the
    // code or the address out of the message.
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
    // A null name is stored as an empty string, so GetBuffer() gives "" and not null.
    ERNUnsupportedException* s = new ERNUnsupportedException("M", "F", 3, nullptr);
    EXPECT_STREQ("", s->GetMethodName().GetBuffer());
    s->Destroy();
}

TEST(RNExceptionTest, TextArgumentsAreCopied)
{
    char path[] = "first";
    ERNOpenException* o = new ERNOpenException("RNStd", "RNFileStream", 9, path, 2);
    // Changes the caller's buffer after construction. An object that kept the pointer would now
    // report "Xirst".
    path[0] = 'X';
    EXPECT_STREQ("first", o->GetPath().GetBuffer());
    o->Destroy();
}

// A record is written by the constructor, not by a throw: nothing is thrown in this test. The last
// argument of the timeout and communication exceptions switches their record on or off; the other
// classes used here take no such argument and do record.
TEST(RNExceptionTest, TraceRecordsOnCreation)
{
    RNTestTrace trace;
    (new ERNTimeoutException("M", "F", 1, false))->Destroy();
    (new ERNCommunicationException("M", "F", 1, 1, "a", false))->Destroy();
    // The two exceptions made with false must leave no record. ASSERT stops the test here, since a
    // stray record would also upset the full comparison below.
    ASSERT_TRUE(RNTestTrace::Records().empty());
    // The elements of a braced list are evaluated from left to right, so the records must come in
    // this order.
    ERNException* all[] = {
        new ERNTimeoutException("RNStd", "/x/RNSocket.cpp", 11, true),
        new ERNCommunicationException("RNStd", "RNSocket", 12, 10054, "peer", true),
        new ERNOpenException("RNStd", "RNFileStream", 13, "p", 2),
        new ERNUnexpectedException("RNStd", "RNThread", 14, static_cast<RN_LONG>(-5)),
        new ERNInvalidParamException("RNStd", "RNByteArray", 15),
    };
    // Each line reads module|file|line|message. The first file was passed as "/x/RNSocket.cpp" and
    // appears as RNSocket, while names without a path or extension stay as they are.
    const std::vector<std::string> expected = {
        "RNStd|RNSocket|11|ERNTimeoutException",
        "RNStd|RNSocket|12|ERNCommunicationException: Exception Address=peer: System ErrorCode=10054",
        "RNStd|RNFileStream|13|ERNOpenException: File path=p: System ErrorCode=2",
        "RNStd|RNThread|14|ERNUnexpectedException: Error code=-5",
        "RNStd|RNByteArray|15|ERNInvalidParamException",
    };
    // Compares the whole list at once, so a missing, additional or reordered record fails the
    // test.
    EXPECT_EQ(expected, RNTestTrace::Lines(RN_LOG_TYPE_EXCEPTION));
    for (ERNException* e : all)
        e->Destroy();
}
