// The checker's core queries against a scripted core: each one life of the core, the
// calls it makes, and the ErrorLog and ErrorLib codes it leaves.
#include "CheckerFixture.h"
#include "FakeCore.h"
#include "FirmWareUpdateCoreApp.h"
#include "FWApp.h"

#include <gtest/gtest.h>

namespace
{
// The script and the call log of the fake core are global, so each test starts by resetting them.
// FakeCoreReset also drops a running core, so TearDown judges only the calls made since the last
// reset; a test that resets for each case sees just its last case checked there.
class FirmWareUpdateCoreAppQueryTest : public testing::Test
{
protected:
    void SetUp() override { FakeCoreReset(); }
    void TearDown() override { EXPECT_FALSE(FakeCoreInitialized()) << "a query left the core running"; }

    CFirmWareUpdateCoreApp m_app;
};
} // namespace

// The core is asked once for the length and once for the text, both within one Initialize and
// Terminate pair. The time budget has to be set before the first search to apply to both.
TEST_F(FirmWareUpdateCoreAppQueryTest, ModelNameAsksTwiceWithinFifteenSeconds)
{
    FakeCore().arrModelNames = {"M1 Series"};
    CString strModel;
    EXPECT_EQ(0, m_app.GetModelName("192.0.2.1", FWAPP_TARGET_IPV4, strModel));
    EXPECT_EQ(L"M1 Series", strModel.Str());
    EXPECT_EQ("Initialize SetParam GetModelName GetModelName Terminate", FakeCoreCallNames());
    // Index 0 is Initialize and 1 is SetParam, so 2 and 3 are the two GetModelName calls.
    const std::vector<FakeCoreCall>& calls = FakeCoreCalls();
    EXPECT_EQ(FWAPP_PARAM_TIME_BUDGET, calls[1].nParamType);
    EXPECT_EQ(15, calls[1].nParamValue);
    // The size query first (no buffer, size 0), then a buffer one byte longer than the text.
    EXPECT_FALSE(calls[2].bBuffer);
    EXPECT_EQ(0, calls[2].nBufferSize);
    EXPECT_TRUE(calls[2].bLengthPointer);
    EXPECT_TRUE(calls[3].bBuffer);
    // "M1 Series" has 9 characters, and the terminator makes 10.
    EXPECT_EQ(10, calls[3].nBufferSize);
    for (size_t i = 2; i < 4; i++)
    {
        EXPECT_EQ(FWAPP_TARGET_IPV4, calls[i].nKind);
        EXPECT_EQ("192.0.2.1", calls[i].strTarget);
        EXPECT_FALSE(calls[i].bRange);
    }
    EXPECT_EQ(ERRORLOG_SUCCESS, m_app.m_nErrorLog);
}

TEST_F(FirmWareUpdateCoreAppQueryTest, ModelNameFailures)
{
    struct Case
    {
        int nInitialize;
        int nSetParam;
        int nModelName;
        int nFirstModelName;
        std::vector<std::string> arrNames;
        int nErrorLib;
        const char* pszCalls;
    };
    // After a failed Initialize there is no core to end, so Terminate is not called; each later
    // failure must still reach it. In the last row the first answer "M1" leads to a buffer of 3
    // bytes, too small for the 15 characters and terminator of the second.
    const Case cases[] = {
        {FWAPP_ERROR_INITIALIZE, 0, 0, 0, {"M1"}, FWAPP_ERROR_INITIALIZE, "Initialize"},
        {0, FWAPP_ERROR_TIMEOUT_VALUE, 0, 0, {"M1"}, FWAPP_ERROR_TIMEOUT_VALUE, "Initialize SetParam Terminate"},
        // A failed length query ends the step with its own code: no second search, whose
        // one-byte buffer would turn it into the buffer-size code.
        {0, 0, FWAPP_ERROR_TARGET_NOT_FOUND, 0, {"M1"}, FWAPP_ERROR_TARGET_NOT_FOUND,
         "Initialize SetParam GetModelName Terminate"},
        {0, 0, 0, FWAPP_ERROR_TARGET_NOT_FOUND, {"M1"}, FWAPP_ERROR_TARGET_NOT_FOUND,
         "Initialize SetParam GetModelName Terminate"},
        {0, 0, 0, FWAPP_ERROR_COMMUNICATION, {"M1"}, FWAPP_ERROR_COMMUNICATION,
         "Initialize SetParam GetModelName Terminate"},
        // A name that grows between the two calls no longer fits.
        {0, 0, 0, 0, {"M1", "M1 grown longer"}, FWAPP_ERROR_BUFFER_SIZE,
         "Initialize SetParam GetModelName GetModelName Terminate"},
    };
    for (const Case& c : cases)
    {
        FakeCoreReset();
        FakeCore().nInitializeResult = c.nInitialize;
        FakeCore().nSetParamResult = c.nSetParam;
        FakeCore().nModelNameResult = c.nModelName;
        FakeCore().nFirstModelNameResult = c.nFirstModelName;
        FakeCore().arrModelNames = c.arrNames;
        CFirmWareUpdateCoreApp app;
        CString strModel;
        // Each failure returns the same -4 and the same ErrorLog; the core's own code survives
        // only in m_nErrorLib.
        EXPECT_EQ(-4, app.GetModelName("001122334455", FWAPP_TARGET_MAC, strModel)) << c.pszCalls;
        EXPECT_EQ(ERRORLOG_GET_MODEL_NAME, app.m_nErrorLog);
        EXPECT_EQ(c.nErrorLib, app.m_nErrorLib);
        EXPECT_EQ(c.pszCalls, FakeCoreCallNames());
        EXPECT_TRUE(strModel.IsEmpty());
    }
}

TEST_F(FirmWareUpdateCoreAppQueryTest, PasswordState)
{
    struct Case
    {
        int nInitialize;
        int nCheck;
        bool bSet;
        int nReturn;
        bool bExpectedSet;
        int nErrorLog;
        int nErrorLib;
    };
    // The flag is meaningful only when the call returns 0. A failed check clears it, even in the
    // third row, where the device does have a password, whereas a failed Initialize leaves the
    // caller's value, here true, untouched.
    const Case cases[] = {
        {0, 0, false, 0, false, 0, 0},
        {0, 0, true, 0, true, 0, 0},
        {0, FWAPP_ERROR_DEVICE_LOCKED, true, -4, false, ERRORLOG_CHECK_PASSWORD, FWAPP_ERROR_DEVICE_LOCKED},
        {0, FWAPP_ERROR_DEVICE_BUSY, false, -4, false, ERRORLOG_CHECK_PASSWORD, FWAPP_ERROR_DEVICE_BUSY},
        {FWAPP_ERROR_INITIALIZE, 0, false, -4, true, ERRORLOG_CHECK_PASSWORD, FWAPP_ERROR_INITIALIZE},
    };
    for (const Case& c : cases)
    {
        FakeCoreReset();
        FakeCore().nInitializeResult = c.nInitialize;
        FakeCore().nCheckPasswordResult = c.nCheck;
        FakeCore().bPasswordSet = c.bSet;
        CFirmWareUpdateCoreApp app;
        bool bSet = true;
        EXPECT_EQ(c.nReturn, app.CheckPasswordState("192.0.2.1", FWAPP_TARGET_IPV4, bSet));
        EXPECT_EQ(c.bExpectedSet, bSet);
        EXPECT_EQ(c.nErrorLog, app.m_nErrorLog);
        EXPECT_EQ(c.nErrorLib, app.m_nErrorLib);
    }
}

TEST_F(FirmWareUpdateCoreAppQueryTest, UnlockPasswordIsVerifiedOnlyByASuccessfulCheck)
{
    struct Case
    {
        const char* pszName;
        int nKind;
        const wchar_t* pszPassword;
        int nVerify;
        int nInitialize;
        bool bVerified;
        int nErrorLog;
        int nErrorLib;
    };
    // ErrorLib separates a wrong password from a check that failed: "wrong" leaves 0, because the
    // core did answer. For "usb" and "too long" the script would answer 0, so their code comes
    // from the arguments: the target kind, and a password of 28 characters.
    const Case cases[] = {
        {"right", FWAPP_TARGET_IPV4, L"right", 0, 0, true, ERRORLOG_SUCCESS, 0},
        {"wrong", FWAPP_TARGET_IPV4, L"wrong", 0, 0, false, ERRORLOG_COMPARE_VERSION, 0},
        // Checks that could not be made do not verify the password.
        {"unreachable", FWAPP_TARGET_MAC, L"right", FWAPP_ERROR_TARGET_NOT_FOUND, 0, false, ERRORLOG_COMPARE_VERSION,
         FWAPP_ERROR_TARGET_NOT_FOUND},
        {"usb", FWAPP_TARGET_USB, L"right", 0, 0, false, ERRORLOG_COMPARE_VERSION, FWAPP_ERROR_BAD_PARAMETER},
        {"too long", FWAPP_TARGET_IPV4, L"right-but-longer-than-twenty", 0, 0, false, ERRORLOG_COMPARE_VERSION,
         FWAPP_ERROR_BAD_PARAMETER},
        {"locked", FWAPP_TARGET_IPV4, L"right", FWAPP_ERROR_DEVICE_LOCKED, 0, false, ERRORLOG_COMPARE_VERSION,
         FWAPP_ERROR_DEVICE_LOCKED},
        {"no core", FWAPP_TARGET_IPV4, L"right", 0, FWAPP_ERROR_INITIALIZE, false, ERRORLOG_COMPARE_VERSION,
         FWAPP_ERROR_INITIALIZE},
        // A password without an ANSI form is not checked as another text.
        {"not ansi", FWAPP_TARGET_IPV4, L"r\x4E2D", 0, 0, false, ERRORLOG_PORT_RESOLVE, 0},
    };
    for (const Case& c : cases)
    {
        FakeCoreReset();
        FakeCore().nVerifyResult = c.nVerify;
        FakeCore().nInitializeResult = c.nInitialize;
        CFirmWareUpdateCoreApp app;
        // Starts as the opposite of the expected value, so a row passes only if the call really
        // writes the flag.
        bool bVerified = !c.bVerified;
        app.CheckUnlockPassword("192.0.2.1", c.nKind, c.pszPassword, bVerified);
        EXPECT_EQ(c.bVerified, bVerified) << c.pszName;
        EXPECT_EQ(c.nErrorLog, app.m_nErrorLog) << c.pszName;
        EXPECT_EQ(c.nErrorLib, app.m_nErrorLib) << c.pszName;
        // Rows that never reach VerifyPassword, such as the one without a core, have nothing to
        // compare here. Where it is called, the password must arrive unchanged and for a single
        // device, not a range.
        for (const FakeCoreCall& call : FakeCoreCalls())
        {
            if (call.strFunction == "VerifyPassword")
            {
                EXPECT_EQ(Narrow(c.pszPassword), call.strPassword) << c.pszName;
                EXPECT_FALSE(call.bRange);
            }
        }
        // Checked inside the loop because the reset of the next case would hide a core left
        // running.
        EXPECT_FALSE(FakeCoreInitialized()) << c.pszName;
    }
}

TEST_F(FirmWareUpdateCoreAppQueryTest, CompareVersion)
{
    TempFolder temp;
    WriteTextFile(temp.Path() + L"hdr.rcx", "header");
    // The path given to the core is the work folder and the file name joined, so both fields must
    // be set before the query.
    m_app.m_strWorkFolder = temp.Path().c_str();
    m_app.m_strRcxFileName = L"hdr.rcx";
    FakeCore().strVersion = "1.03.A";
    FakeCore().nComparison = -1;
    // 99 is not a value the script gives, which shows whether the call wrote the result.
    int nResult = 99;
    CString strVersion;
    // The return value only says that the query worked; the comparison itself, here -1, comes back
    // in nResult.
    EXPECT_EQ(0, m_app.CompareVersion("USB001", FWAPP_TARGET_USB, nResult, strVersion));
    EXPECT_EQ(-1, nResult);
    EXPECT_EQ(L"1.03.A", strVersion.Str());
    EXPECT_EQ("Initialize CompareVersion CompareVersion Terminate", FakeCoreCallNames());
    EXPECT_EQ(temp.Path() + L"hdr.rcx", FakeCoreCalls()[1].strRcxPath);
    // The second call gets room for the 6 characters of "1.03.A" and the terminator.
    EXPECT_EQ(7, FakeCoreCalls()[2].nBufferSize);
    EXPECT_EQ("USB001", FakeCoreCalls()[2].strTarget);

    // No version text: one call only, and an empty text.
    FakeCoreReset();
    // The reset also put nComparison back to its default 1, the result expected below. With a
    // length of zero there is no text to fetch, so the result of the first call is used and the
    // stale version is emptied.
    FakeCore().strVersion = "";
    strVersion = L"stale";
    EXPECT_EQ(0, m_app.CompareVersion("USB001", FWAPP_TARGET_USB, nResult, strVersion));
    EXPECT_EQ("Initialize CompareVersion Terminate", FakeCoreCallNames());
    EXPECT_EQ(1, nResult);

    // Without the unpacked header the core cannot use the target; the result is not passed out.
    FakeCoreReset();
    m_app.m_strRcxFileName = L"";
    nResult = 99;
    EXPECT_EQ(-4, m_app.CompareVersion("USB001", FWAPP_TARGET_USB, nResult, strVersion));
    EXPECT_EQ(99, nResult);
    EXPECT_EQ(ERRORLOG_COMPARE_VERSION, m_app.m_nErrorLog);
    EXPECT_EQ(FWAPP_ERROR_TARGET_UNUSABLE, m_app.m_nErrorLib);

    // The file name is still empty, but Initialize fails first, so its code must replace the one
    // that the query before left in m_nErrorLib.
    FakeCoreReset();
    FakeCore().nInitializeResult = FWAPP_ERROR_INITIALIZE;
    EXPECT_EQ(-4, m_app.CompareVersion("USB001", FWAPP_TARGET_USB, nResult, strVersion));
    EXPECT_EQ("Initialize", FakeCoreCallNames());
    EXPECT_EQ(FWAPP_ERROR_INITIALIZE, m_app.m_nErrorLib);
}
