// RNTestWait: the bound of the tests' waits, as the environment stretches it.
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Sets (or, with nullptr, removes) a variable of the C runtime's environment.
void setVariable(const char* szName, const char* szValue)
{
#ifdef _WIN32
    std::string strAssignment = std::string(szName) + "=" + (szValue != nullptr ? szValue : "");
    _putenv(strAssignment.c_str());
#else
    if (szValue == nullptr)
        unsetenv(szName);
    else
        setenv(szName, szValue, 1);
#endif
}

// The two variables as the test found them, put back at its end.
class SavedVariables
{
public:
    SavedVariables()
    {
        for (int i = 0; i < 2; ++i)
        {
            const char* szValue = std::getenv(NAMES[i]);
            m_bSet[i] = szValue != nullptr;
            m_strValue[i] = m_bSet[i] ? szValue : "";
        }
    }
    ~SavedVariables()
    {
        for (int i = 0; i < 2; ++i)
            setVariable(NAMES[i], m_bSet[i] ? m_strValue[i].c_str() : nullptr);
    }

    static constexpr const char* NAMES[2] = {"RN_TEST_EVENT_TIMEOUT", "RN_TEST_WAIT_SCALE"};

private:
    bool m_bSet[2];
    std::string m_strValue[2];
};
}

TEST(RNTestWaitTest, TheScaleStretchesEveryBound)
{
    SavedVariables saved;
    setVariable("RN_TEST_EVENT_TIMEOUT", nullptr);
    setVariable("RN_TEST_WAIT_SCALE", nullptr);
    const long long nBuilt = RNTestEventTimeout();
    ASSERT_GT(nBuilt, 0);

    const long long DAY = 24LL * 3600 * 1000;
    struct Case
    {
        const char* szTimeout;
        const char* szScale;
        long long nExpected;
        int nScale;
    } cases[] = {
        {nullptr, "10", 10 * nBuilt, 10},     // the build's bound, stretched
        {"1000", nullptr, 1000, 1},
        {"1000", "10", 10000, 10},            // a bound CTest gives, stretched
        {"1000", "1", 1000, 1},
        {"1000", "0", 1000, 1},               // no scale but whole numbers from 1
        {"1000", "-3", 1000, 1},
        {"1000", "3x", 1000, 1},
        {"1000", "", 1000, 1},
        {"-5", "2", 2 * nBuilt, 2},           // a bound that is none is the build's
        {"abc", nullptr, nBuilt, 1},
        {"86400000", "10", DAY, 10},          // at most a day
        {"1000", "100000", 1000, 1},          // a scale beyond reason is none
    };
    for (const Case& c : cases)
    {
        setVariable("RN_TEST_EVENT_TIMEOUT", c.szTimeout);
        setVariable("RN_TEST_WAIT_SCALE", c.szScale);
        SCOPED_TRACE(std::string(c.szTimeout ? c.szTimeout : "(unset)") + " x " + (c.szScale ? c.szScale : "(unset)"));
        EXPECT_EQ(c.nExpected, RNTestEventTimeout());
        EXPECT_EQ(c.nScale, RNTestWaitScale());
    }
}
