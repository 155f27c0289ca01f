// A test library for the dynamic-library tests, built twice: A with a counter from 1 and
// a "RegexMatch" that always matches, B with a counter from 1001 and no "RegexMatch".
#ifdef _WIN32
#define RN_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define RN_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace
{
int s_nCount = RN_TEST_COUNTER_START;
}

// Counts on from its start in a freshly loaded library, so a reload shows that it had been freed.
RN_TEST_EXPORT int RNTestCounter()
{
    return ++s_nCount;
}

#ifdef RN_TEST_WITH_REGEXMATCH
RN_TEST_EXPORT bool RegexMatch(const char*, const char*)
{
    return true;
}
#endif
