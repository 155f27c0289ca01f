// The programs' test fixtures: a start of a process that a busy Wine refuses with its internal
// error is made once more, and only then.
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ProgramTestFixtureTest, AStartRefusedWithTheInternalErrorIsMadeOnceMore)
{
    struct Case
    {
        std::vector<DWORD> arrErrors; // what each call answers in turn, 0 for a start
        BOOL bStarted;
        size_t nCalls;
        DWORD nLastError;
    };
    const Case cases[] = {
        {{0}, TRUE, 1, 0},
        {{ERROR_INTERNAL_ERROR, 0}, TRUE, 2, 0},
        {{ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, 0}, FALSE, 2, ERROR_INTERNAL_ERROR},
        {{ERROR_FILE_NOT_FOUND, 0}, FALSE, 1, ERROR_FILE_NOT_FOUND},
        {{ERROR_INTERNAL_ERROR, ERROR_ACCESS_DENIED, 0}, FALSE, 2, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases)
    {
        size_t nCalls = 0;
        SetLastError(0);
        BOOL bStarted = StartOnceMoreAfterInternalError(
            [&]
            {
                DWORD nError = c.arrErrors[nCalls++];
                SetLastError(nError);
                return nError == 0 ? TRUE : FALSE;
            });
        EXPECT_EQ(c.bStarted, bStarted) << c.arrErrors[0];
        EXPECT_EQ(c.nCalls, nCalls) << c.arrErrors[0];
        EXPECT_EQ(c.nLastError, GetLastError()) << c.arrErrors[0];
    }
}
