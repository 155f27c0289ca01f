// Tests of the flat API: life of the core object, the refused system version, parameter checks and the buffer protocol on USB.
// ctest-labels: threaded
// ctest-timeout: 120
#include "FWApp.h"

#include "FWAppSeam.h"
#include "RNECM.h"
#include "RNFWApplication.h"
#include "RNFWLocalManagerIF.h"
#include "RNFWNamedMutex.h"
#include "RNFWTestSupport.h"
#include "RNTestFolder.h"
#include "RNUSBSimAccess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Stands in for the system's version query through FWAppSetVersionQuery; this answer must make
// FWApp_Initialize fail.
bool versionFour(RN_ULONG* pnMajor)
{
    *pnMajor = 4;
    return true;
}

bool versionFive(RN_ULONG* pnMajor)
{
    *pnMajor = 5;
    return true;
}

// The return value false says that the version could not be found out, which must not stop the
// core from starting.
bool versionUnknown(RN_ULONG* pnMajor)
{
    *pnMajor = 0;
    return false;
}

// A device manager that refuses one of the time-out keys.
class RefusingECM : public CRNECM
{
public:
    // Other keys go on to the real manager, so the core starts as usual and only the setting that
    // uses this key fails.
    bool SetPropertyInt(RN_CONST_STR szPropertyKey, int nValue) override
    {
        if (std::strcmp(szPropertyKey, "Option.Timeout.GetDetailPacket") == 0)
            return false;
        return CRNECM::SetPropertyInt(szPropertyKey, nValue);
    }
};

// The parts between the "#" signs are vendor and product, device instance and class. The same path
// later fetches the simulator's report on this device.
const char s_szDevice[] = "usb#vid_1#printer#{g}";

// Runs the flat API against a simulated USB bus. The bus is shared by the suite and reset before
// each test, which then finds one D4 device on port 3, the target "USB003". SetUp installs options
// that lead the next FWApp_Initialize to that bus, and each test starts the core itself. TearDown
// ends the core, checks that its threads are gone and takes the options and the version query
// back, so nothing leaks into the next test.
class FWAppTest : public rnfwtest::SimBusTest
{
protected:
    static void SetUpTestSuite() { StartBus("usbdevices.py"); }
    static void TearDownTestSuite() { StopBus(); }
    void SetUp() override
    {
        ASSERT_NE(s_pBus, nullptr);
        s_pBus->Reset();
        // The model "PX-1" comes from the device ID, while the version "0104" is what the
        // simulated device answers when asked.
        s_pBus->AddDevice("d4", s_szDevice, 3, "MFG:KORVA;CMD:D4;MDL:PX-1;", R"({"version": "0104"})");
        RN_FW_APPLICATION_OPTIONS options = rnfwtest::QuietOptions(m_program.Path(), m_root.Path());
        options.pUSBAccess = s_pBus;
        FWAppSetApplicationOptions(&options);
        // Counted before a core exists, so that a later return to this number shows that all
        // threads of the core have ended.
        m_nBaseline = rnfwtest::ThreadBaseline();
    }
    void TearDown() override
    {
        // Harmless when the test has already ended its core, and needed when a failed assertion
        // left one running. It comes before the thread count, which would otherwise include the
        // core's threads.
        FWApp_Terminate();
        EXPECT_EQ(rnfwtest::WaitThreadCount(m_nBaseline), m_nBaseline);
        FWAppSetApplicationOptions(nullptr);
        FWAppSetVersionQuery(nullptr);
    }
    // Writes a package with the given header text and returns its path in the API's character
    // type. The file name is the same on each call, so a test works with one package at a time.
    std::basic_string<FWAPP_WCHAR> package(const std::string& strHeader)
    {
        std::basic_string<RN_WCHAR> strPath =
            rnfwtest::WidePath(rnfwtest::WriteFile(m_program.Path("p.rcx"), rnfwtest::RcxBytes(strHeader)));
        return std::basic_string<FWAPP_WCHAR>(strPath.begin(), strPath.end());
    }

    RNTestFolder m_program;
    RNTestFolder m_root;
    int m_nBaseline = 0;
};

TEST_F(FWAppTest, LifeOfTheCoreObject)
{
    // Ending a core that was never started must do nothing.
    FWApp_Terminate(); // nothing to end
    bool bFlag = true;
    int nLength = 0, nResult = 0;
    char szText[8];
    const FWAPP_WCHAR szPath[] = {'x', 0};
    // Without a core each call is refused with the same code, although the arguments are of a form
    // that a running core accepts.
    EXPECT_EQ(FWApp_SetParam(FWAPP_PARAM_TIME_BUDGET, 15), FWAPP_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB003", nullptr, nullptr, 0, &nLength),
              FWAPP_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(FWApp_CheckPassword(FWAPP_TARGET_IPV4, "192.0.2.1", nullptr, &bFlag), FWAPP_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(FWApp_VerifyPassword(FWAPP_TARGET_IPV4, "192.0.2.1", nullptr, "pw", &bFlag),
              FWAPP_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, szPath, &nResult, szText, 8, &nLength),
              FWAPP_ERROR_NOT_INITIALIZED);

    ASSERT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    CRNFWApplication* pFirst = FWAppGetApplication();
    ASSERT_NE(pFirst, nullptr);
    // A second start succeeds and keeps the running object. Starts are not counted: the single
    // FWApp_Terminate below ends the core.
    EXPECT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    EXPECT_EQ(FWAppGetApplication(), pFirst);
    // The value 1 is too small for the device time-out and 7 names no parameter; both give the
    // same error, while 10 is accepted.
    EXPECT_EQ(FWApp_SetParam(FWAPP_PARAM_DEVICE_TIMEOUT, 1), FWAPP_ERROR_BAD_PARAMETER);
    EXPECT_EQ(FWApp_SetParam(7, 10), FWAPP_ERROR_BAD_PARAMETER);
    EXPECT_EQ(FWApp_SetParam(FWAPP_PARAM_DEVICE_TIMEOUT, 10), FWAPP_SUCCESS);
    FWApp_Terminate();
    EXPECT_EQ(FWAppGetApplication(), nullptr);
    EXPECT_EQ(rnfwtest::WaitThreadCount(m_nBaseline), m_nBaseline);
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB003", nullptr, nullptr, 0, &nLength),
              FWAPP_ERROR_NOT_INITIALIZED);

    // The system version: 4 is refused, 5 and an unknown version are not.
    FWAppSetVersionQuery(versionFour);
    // The refused start must leave neither an object nor a thread behind.
    EXPECT_EQ(FWApp_Initialize(), FWAPP_ERROR_INITIALIZE);
    EXPECT_EQ(FWAppGetApplication(), nullptr);
    EXPECT_EQ(rnfwtest::WaitThreadCount(m_nBaseline), m_nBaseline);
    // The query has to be replaced before the start, because the version is judged in
    // FWApp_Initialize.
    FWAppSetVersionQuery(versionFive);
    EXPECT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    FWApp_Terminate();
    FWAppSetVersionQuery(versionUnknown);
    EXPECT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    FWApp_Terminate();

    // A device manager that refuses a time-out key makes the time-out value an error.
    RN_FW_APPLICATION_OPTIONS refusing = rnfwtest::QuietOptions(m_program.Path(), m_root.Path());
    // The core builds its device manager through this function, which is how the test gets its own
    // class inside.
    refusing.fnCreateECM = [] { return new RefusingECM(); };
    FWAppSetApplicationOptions(&refusing);
    ASSERT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    EXPECT_EQ(FWApp_SetParam(FWAPP_PARAM_DEVICE_TIMEOUT, 10), FWAPP_ERROR_TIMEOUT_VALUE);
    // The time budget does not depend on the refused key, so the same core still accepts it.
    EXPECT_EQ(FWApp_SetParam(FWAPP_PARAM_TIME_BUDGET, 10), FWAPP_SUCCESS);
    FWApp_Terminate();

    // A core that cannot start is not left behind.
    RN_FW_APPLICATION_OPTIONS missing = rnfwtest::QuietOptions(m_root.Path(), m_root.Path());
    // The program folder named here does not exist, which makes the start itself fail.
    missing.strProgramFolder.AssignText(m_root.Path("absent").c_str());
    FWAppSetApplicationOptions(&missing);
    EXPECT_EQ(FWApp_Initialize(), FWAPP_ERROR_INITIALIZE);
    EXPECT_EQ(FWAppGetApplication(), nullptr);
}

// Each call has one bad argument among good ones, so the error can be laid to that argument. The
// device's log at the end proves that the arguments are judged before any transfer.
TEST_F(FWAppTest, RefusedArgumentsTouchNoDevice)
{
    ASSERT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    int nLength = 0, nResult = 0;
    bool bFlag = true;
    // A well-formed package, so that the CompareVersion calls below are not refused because of the
    // file.
    std::basic_string<FWAPP_WCHAR> strPath = package("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"");
    EXPECT_EQ(FWApp_CheckPassword(FWAPP_TARGET_IPV4, "192.0.2.1", nullptr, nullptr), FWAPP_ERROR_BAD_PARAMETER);
    EXPECT_EQ(FWApp_VerifyPassword(FWAPP_TARGET_IPV4, "192.0.2.1", nullptr, "pw", nullptr), FWAPP_ERROR_BAD_PARAMETER);
    // This password has 21 characters, which is over the accepted length.
    EXPECT_EQ(FWApp_VerifyPassword(FWAPP_TARGET_IPV4, "192.0.2.1", nullptr, "123456789012345678901", &bFlag),
              FWAPP_ERROR_BAD_PARAMETER);
    // The password functions serve network targets only.
    EXPECT_EQ(FWApp_CheckPassword(FWAPP_TARGET_USB, "USB003", nullptr, &bFlag), FWAPP_ERROR_BAD_PARAMETER);
    EXPECT_EQ(FWApp_VerifyPassword(FWAPP_TARGET_USB, "USB003", nullptr, "", &bFlag), FWAPP_ERROR_BAD_PARAMETER);
    // The flag was true from the start: a refused call leaves the caller's variable untouched.
    EXPECT_TRUE(bFlag);
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB003", nullptr, nullptr, 0, nullptr), FWAPP_ERROR_BAD_PARAMETER);
    // The port number must have its leading zeros: "USB3" is refused where "USB003" is accepted.
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB3", nullptr, nullptr, 0, &nLength), FWAPP_ERROR_BAD_PARAMETER);
    EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, strPath.c_str(), nullptr, nullptr, 0, nullptr),
              FWAPP_ERROR_BAD_PARAMETER);
    EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, nullptr, &nResult, nullptr, 0, nullptr),
              FWAPP_ERROR_BAD_PARAMETER);
    char szText[4];
    // A text buffer of size 0 is an error, unlike a null buffer of size 0, which is how a caller
    // leaves the text out.
    EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, strPath.c_str(), &nResult, szText, 0, nullptr),
              FWAPP_ERROR_BAD_PARAMETER);
    // An empty log means that not one request reached the device.
    EXPECT_EQ(s_pBus->DeviceReport(s_szDevice)["log"], "");
}

TEST_F(FWAppTest, BufferProtocolAndInstallerMutexOnUSB)
{
    ASSERT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    int nLength = -1;
    // Null with size 0 asks for the length alone. The lower-case target shows that the case of
    // "usb" does not matter.
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "usb003", nullptr, nullptr, 0, &nLength), FWAPP_ERROR_BUFFER_SIZE);
    EXPECT_EQ(nLength, 4);
    char szModel[5] = "xxxx";
    // "PX-1" has 4 characters and needs 5 with its end zero. A buffer one short is left as it was,
    // not filled with a cut text.
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB003", nullptr, szModel, 4, &nLength), FWAPP_ERROR_BUFFER_SIZE);
    EXPECT_STREQ(szModel, "xxxx");
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB003", nullptr, szModel, 5, &nLength), FWAPP_SUCCESS);
    EXPECT_STREQ(szModel, "PX-1");

    std::basic_string<FWAPP_WCHAR> strPath =
        package("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-1\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"");
    int nResult = 7;
    nLength = -1;
    // Unlike GetModelName, a call without a text buffer succeeds here: the comparison is the main
    // result and the length only goes with it. The package's 0105 against the device's 0104 makes
    // the package newer.
    EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, strPath.c_str(), &nResult, nullptr, 0, &nLength),
              FWAPP_SUCCESS);
    EXPECT_EQ(nResult, FWAPP_COMPARE_NEWER);
    EXPECT_EQ(nLength, 4);
    char szVersion[5] = "";
    // Here the text is wanted without its length, so the length pointer may be null.
    EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, strPath.c_str(), &nResult, szVersion, 5, nullptr),
              FWAPP_SUCCESS);
    EXPECT_STREQ(szVersion, "0104");
    // A maker device on the port that the package does not name: found, not usable.
    strPath = package("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-2\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"");
    EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, strPath.c_str(), &nResult, nullptr, 0, nullptr),
              FWAPP_ERROR_TARGET_UNUSABLE);

    // Another installer holds the first installer mutex: USB queries are refused at once.
    CRNFWNamedMutex other;
    // Any result but RESULT_CREATED would mean that the mutex existed before, and the refusal
    // below would then prove nothing about this test's hold.
    ASSERT_EQ(other.Create(RN_FW_INSTALLER_MUTEX_1), CRNFWNamedMutex::RESULT_CREATED);
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB003", nullptr, szModel, 5, &nLength), FWAPP_ERROR_MUTEX);
    other.Close();
    // The refused query and the successful ones before it have all given back their hold on the
    // installer mutexes.
    EXPECT_EQ(FWAppGetApplication()->GetInstallerHoldCount(), 0u);
}

// Each device here goes on sending or stays silent in a way that never completes a reply, so only
// the core's own limits can end the query.
TEST_F(FWAppTest, EndlessUSBDevicesEndTheQueries)
{
    // Both queries end within the time-out, with the model name (from the device ID) and no
    // version.
    std::basic_string<FWAPP_WCHAR> strPath =
        package("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-1\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"");
    for (const rnfwtest::EndlessD4Device& device : rnfwtest::EndlessD4Devices())
    {
        // The reset clears the previous device, so the next one can take the same path and port.
        s_pBus->Reset();
        s_pBus->AddDevice("d4", s_szDevice, 3, "MFG:KORVA;CMD:D4;MDL:PX-1;", device.strOptions);
        // The time-out set next is stored with 10000 added: -9600 leaves 400, and subtracting
        // 10000 first leaves exactly the test's event time-out.
        ASSERT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
        // 400 ms a wait where only the time-out ends the device's data.
        FWAppGetApplication()->GetLocalManager()->SetTimeout(
            device.bFillsAReply ? RNTestEventTimeout() - 10000 : -9600);
        int nLength = -1;
        char szModel[8] = "";
        EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB003", nullptr, szModel, sizeof(szModel), &nLength),
                  FWAPP_SUCCESS)
            << device.szName;
        EXPECT_STREQ(szModel, "PX-1") << device.szName;
        int nResult = 7;
        char szVersion[32] = "";
        EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, "USB003", nullptr, strPath.c_str(), &nResult, szVersion,
                                       sizeof(szVersion), nullptr),
                  FWAPP_SUCCESS)
            << device.szName;
        // The call itself succeeds although no version was read; the missing version shows in the
        // comparison result and in the placeholder text.
        EXPECT_EQ(nResult, FWAPP_COMPARE_UNUSABLE) << device.szName;
        EXPECT_STREQ(szVersion, "COLUMN_VERSION_UNKNOWN") << device.szName;
        // The core is ended before the device's report is read, so the report covers the whole
        // life of this core.
        FWApp_Terminate();
        rnfwtest::ExpectGivenUp(device, s_pBus->DeviceReport(s_szDevice));
    }
}

// Each case adds its own device on its own port while one core keeps running, so devices that
// appear after the start must be found too. The call succeeds in all cases; even a refused
// downgrade is told through nResult and not as an error.
TEST_F(FWAppTest, LocalRowsOfUSBTargets)
{
    ASSERT_EQ(FWApp_Initialize(), FWAPP_SUCCESS);
    const struct
    {
        const char* szName;
        const char* szKind;
        const char* szModel;
        // Options for the simulated device: a D4 device takes its version directly, a ZCL device
        // takes values by key.
        const char* szOptions;
        const char* szSections; // of the package, before its part
        const char* szPackageVersion;
        int nResult;
        const char* szVersion;
        // The default lets the cases with a single part leave this field out.
        const char* szMoreParts = ""; // of the package, after its part
    } cases[] = {
        {"same", "d4", "PX-1", R"({"version": "0105"})", "", "0105", FWAPP_COMPARE_SAME, "0105"},
        {"letters in upper case", "d4", "PX-1", R"({"version": "01ab"})", "", "01AB", FWAPP_COMPARE_SAME, "01AB"},
        {"older package", "d4", "PX-1", R"({"version": "0106"})", "", "0105", -1, "0106"},
        {"downgrade refused", "d4", "PX-1", R"({"version": "0106"})", "[B]\r\n6=\"FALSE\"\r\n", "0105", -2, "0106"},
        {"custom firmware", "d4", "PX-1", R"({"version": "0104"})", "[A]\r\n15=\"01*\"\r\n", "0105", -3, "0104"},
        {"ZCL device", "zcl", "PX-1", R"({"values": {"FW": "0104"}})", "", "0105", FWAPP_COMPARE_NEWER, "0104"},
        {"boot loader", "d4", "MFP-IPL", "{}", "", "0105", -4, "COLUMN_VERSION_UNKNOWN"},
        // A version the device does not give is not compared.
        {"no version", "d4", "PX-1", R"({"version": ""})", "", "0105", -4, "COLUMN_VERSION_UNKNOWN"},
        {"a part the device does not report", "zcl", "PX-1", R"({"values": {"FW": "0105"}})", "", "0105",
         FWAPP_COMPARE_SAME, "0105", "\r\n[Z_2]\r\n1=\"Web\"\r\n3=\"0200\"\r\n5=\"4\"\r\n7=\"WB\""},
    };
    // Raised before use, so the nine cases get ports 11 to 19. All have two digits, which lets
    // "USB0" in front form a valid target. The boot loader is the seventh case and sits on port
    // 17, which the check after the loop relies on.
    int nPort = 10;
    for (const auto& c : cases)
    {
        // (No SCOPED_TRACE: on Windows its thread-local store starts a watcher thread that
        // would outlive the core and count against the threads the core must end.)
        ++nPort;
        std::string strKind = c.szKind;
        // The command set in the ID decides how the core talks to the device: D4 through channels,
        // ZCL through inquiries.
        std::string strId = "MFG:KORVA;CMD:" + std::string(strKind == "d4" ? "D4" : "ZCL,QPAGEX") + ";MDL:" + c.szModel + ";";
        s_pBus->AddDevice(c.szKind, "usb#vid_1#case" + std::to_string(nPort) + "#{g}", nPort, strId, c.szOptions);
        // The case's sections go between [A] and [Z_1]; a case may open [A] again to add a key.
        // Key 7 is "FW", the same name under which the ZCL devices above hold their version.
        std::basic_string<FWAPP_WCHAR> strPath =
            package("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-1\"\r\n" + std::string(c.szSections) +
                    "[Z_1]\r\n1=\"Firmware\"\r\n3=\"" + c.szPackageVersion + "\"\r\n5=\"4\"\r\n7=\"FW\"" +
                    c.szMoreParts);
        std::string strTarget = "USB0" + std::to_string(nPort);
        int nResult = 7;
        char szVersion[32] = "";
        EXPECT_EQ(FWApp_CompareVersion(FWAPP_TARGET_USB, strTarget.c_str(), nullptr, strPath.c_str(), &nResult, szVersion,
                                       sizeof(szVersion), nullptr),
                  FWAPP_SUCCESS)
            << c.szName;
        EXPECT_EQ(nResult, c.nResult) << c.szName;
        EXPECT_STREQ(szVersion, c.szVersion) << c.szName;
    }
    // A device in its boot loader has no model name to give; a port without a device is not found.
    int nLength = -1;
    // The text starts as "x", so the empty string expected below must have been written by the
    // call.
    char szModel[8] = "x";
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB017", nullptr, szModel, sizeof(szModel), &nLength), FWAPP_SUCCESS);
    EXPECT_EQ(nLength, 0);
    EXPECT_STREQ(szModel, "");
    // A search for an absent port runs until the budget is spent, so a small one keeps the test
    // short.
    ASSERT_EQ(FWApp_SetParam(FWAPP_PARAM_TIME_BUDGET, 2), FWAPP_SUCCESS);
    EXPECT_EQ(FWApp_GetModelName(FWAPP_TARGET_USB, "USB099", nullptr, szModel, sizeof(szModel), &nLength),
              FWAPP_ERROR_TARGET_NOT_FOUND);
    // No query, whether it found its device or not, may keep an installer mutex.
    EXPECT_EQ(FWAppGetApplication()->GetInstallerHoldCount(), 0u);
}

} // namespace
