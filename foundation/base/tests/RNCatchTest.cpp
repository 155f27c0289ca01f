// The catch fence RN_CATCH_TRANSLATE: what each kind of thrown value becomes, where it is
// recorded, and the same object passed on through nested fences.
#include "RNCatch.h"
#include "RNException.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace
{
// Line of the fence inside fenced(), set on each call, for comparison with the line stored in the
// translated exception.
int g_nFenceLine = 0;

// A fenced method; the fence stands on the line recorded just before it.
void fenced(const std::function<void()>& body)
{
    // The 5 counts the lines from here down to RN_CATCH_TRANSLATE; adding or removing a line
    // between the two means changing it.
    g_nFenceLine = __LINE__ + 5;
    try
    {
        body();
    }
    RN_CATCH_TRANSLATE("RNTest")
}

// Puts a second fence around the first. The module names differ, so the one found in the exception
// tells which fence translated it.
void fencedTwice(const std::function<void()>& body)
{
    try
    {
        fenced(body);
    }
    RN_CATCH_TRANSLATE("RNOuter")
}

// Sends the body through both fences and returns the fields of what came out. The check is an
// EXPECT, so a table goes on with its next row after a failure.
RNCaught throughFence(const std::function<void()>& body)
{
    RNCaught caught = RNCatchOf([&] { fencedTwice(body); });
    EXPECT_TRUE(caught.bThrown) << "nothing was thrown";
    return caught;
}

// Has no base class, so no clause for a number, a text or std::exception can match it.
struct Foreign
{
};
} // namespace

// Character types must be reported as numbers, so char -1 gives "Error code=-1". A code of 0 adds
// nothing to the class name, while thrown text and what() follow " : ".
TEST(RNCatchTest, EveryClauseTable)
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
             // Static because the fence reads the pointer after this function's frame has been
             // unwound.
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
        RNCaught got = throughFence(c.body);
        EXPECT_EQ(c.className, got.strClass);
        EXPECT_EQ(c.message, got.strMessage);
        // Translated by the inner fence; the outer fence lets it pass unchanged.
        EXPECT_EQ("RNTest", got.strModule);
        EXPECT_EQ("RNCatchTest", got.strFile);
        // Read after throughFence() returns, when fenced() has already stored the line for this
        // row.
        EXPECT_EQ(g_nFenceLine, got.nLine);
    }
}

TEST(RNCatchTest, FrameworkExceptionKeepsItsOrigin)
{
    int raisedAt = 0;
    ERNException* raised = nullptr;
    RNCaught got = throughFence(
        [&]
        {
            // Adds a third fence inside the two of throughFence(). None of them may replace the
            // module, file or line given to the constructor.
            fenced(
                [&]
                {
                    raisedAt = __LINE__ + 1;
                    raised = new ERNTimeoutException("RNDeep", "/src/dir/RNDeep.cpp", raisedAt, true);
                    throw raised;
                });
        });
    EXPECT_EQ("ERNTimeoutException", got.strClass);
    EXPECT_EQ("RNDeep", got.strModule);
    // The path passed as "/src/dir/RNDeep.cpp" is kept without its directory and extension.
    EXPECT_EQ("RNDeep", got.strFile);
    EXPECT_EQ(raisedAt, got.nLine);
}

TEST(RNCatchTest, SameObjectCrossesFences)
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
        // Comparing the pointers shows that the fences pass on the same heap object and not an
        // equal copy.
        EXPECT_EQ(raised, p);
        // Exceptions are thrown by pointer, so the last catcher has to release the object.
        p->Destroy();
    }
}

TEST(RNCatchTest, TranslationIsRecordedOnceWithTheFencePosition)
{
    RNTestTrace trace;
    RNCaught got = throughFence([] { throw "abc"; });
    // Two fences were crossed but one record is expected, since the outer fence does not log
    // again. ASSERT guards the [0] below against an empty list.
    ASSERT_EQ(1u, RNTestTrace::Lines(RN_LOG_TYPE_EXCEPTION).size());
    EXPECT_EQ("RNTest|RNCatchTest|" + std::to_string(g_nFenceLine) + "|ERNUnexpectedException : abc",
              RNTestTrace::Lines(RN_LOG_TYPE_EXCEPTION)[0]);
}
