// RNTestSimulator against the RNPC device simulator of sim/: readiness, commands and records, failed starts, and the end of the process.
// ctest-labels: network
#include "RNTestSimulator.h"

#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNTestCaught.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#endif

namespace
{
const char* const kDevices = R"({"devices": [{"name": "mfp", "address": "127.0.0.2"}]})";

// Starts the RNPC simulator with one device on a free port.
bool startRnpc(RNTestSimulator& sim, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments = {"--description", sim.WriteFile("devices.json", kDevices), "--port", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return sim.Start("rnpc_sim.py", arguments);
}

// A datagram to the device, as the module under test would send it.
void sendTo(const char* szAddress, int nPort, const std::string& strData)
{
    RNSocketStartup();
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    socket.SendTo(strData.data(), static_cast<int>(strData.size()), CRNSocketAddress(RN_SOCKET_KIND_UDP, szAddress, nPort));
    socket.Close();
    RNSocketCleanup();
}

#ifndef _WIN32
// Whether the process is gone: no longer there, or a zombie that nobody reaps here.
bool gone(long nPid)
{
    if (kill(static_cast<pid_t>(nPid), 0) != 0)
        return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(nPid) + "/stat");
    std::string strPid, strName, strState;
    stat >> strPid >> strName >> strState;
    return strState == "Z";
}

bool goneWithin(long nPid, int nMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!gone(nPid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return gone(nPid);
}
#endif
} // namespace

TEST(RNTestSimulatorTest, ReadyWithItsPortAndDrivenThroughItsControlChannel)
{
    RNTestSimulator sim;
    ASSERT_TRUE(startRnpc(sim)) << sim.Error();
    EXPECT_TRUE(sim.IsReady());
    EXPECT_GT(sim.Port(), 0);
    EXPECT_EQ("rnpc", sim.Info()["simulator"].s);
    EXPECT_EQ("mfp", sim.Info()["devices"][0]["name"].s);
    EXPECT_TRUE(sim.Ok(R"({"cmd": "ping"})"));
    // A refused command is an answer too, not a fault of the channel.
    const RNTestJson refused = sim.Control(R"({"cmd": "nonsense"})");
    EXPECT_EQ(RNTestJson::OBJECT, refused.kind);
    EXPECT_FALSE(refused["ok"].b);
    EXPECT_NE("", refused["error"].s);
    EXPECT_EQ("", sim.Error());

    EXPECT_EQ(RNTestJson::ARRAY, sim.Records().kind);
    EXPECT_EQ(0u, sim.Records().Size());
    EXPECT_FALSE(sim.Wait("mfp", 1, 50));
    sendTo("127.0.0.2", sim.Port(), "hello");
    ASSERT_TRUE(sim.Wait("mfp", 1));
    const RNTestJson records = sim.Records("mfp");
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("68656C6C6F", records[0]["hex"].s);
    EXPECT_EQ("ignored", records[0]["action"].s);
    EXPECT_EQ(0u, sim.Records("mfp", "00-0000-Q").Size());
    EXPECT_EQ(0u, sim.Records("nobody").Size());
}

TEST(RNTestSimulatorTest, TheChannelOutlivesTheStopsOfOtherSocketUsers)
{
    RNTestSimulator sim;
    ASSERT_TRUE(startRnpc(sim)) << sim.Error();
    // As a framework does when it ends: on Windows the last stop closes every socket.
    RNSocketStartup();
    RNSocketCleanup();
    EXPECT_TRUE(sim.Ok(R"({"cmd": "ping"})")) << sim.Error();
}

TEST(RNTestSimulatorTest, AfterItsEndEveryCommandFailsWithTheReason)
{
    RNTestSimulator sim;
    ASSERT_TRUE(startRnpc(sim)) << sim.Error();
    EXPECT_TRUE(sim.Ok(R"({"cmd": "shutdown"})"));
    EXPECT_EQ(RNTestJson::NUL, sim.Control(R"({"cmd": "ping"})").kind);
    EXPECT_NE(std::string::npos, sim.Error().find(R"(failed on {"cmd": "ping"})")) << sim.Error();
    EXPECT_FALSE(sim.IsReady());
    EXPECT_EQ("", sim.ControlLine(R"({"cmd": "ping"})"));
    sim.Stop();
    EXPECT_EQ(RNTestJson::NUL, sim.Records().kind);
}

#ifndef _WIN32
TEST(RNTestSimulatorTest, AFailedStartSaysWhyAndLeavesNoProcess)
{
    struct Case
    {
        const char* szScript;
        std::vector<std::string> arguments;
        const char* szError;
    } cases[] = {
        {"rnpc_sim.py", {"--description", "/nonexistent/devices.json"}, "did not get ready"},
        {"no_such_sim.py", {}, "did not get ready"},
        {"rnpc_sim.py", {"--description", RN_SIM_DIR "/devices/rnpc-devices.json", "--port", "0", "--control",
                         "unix:/nonexistent/control.sock"}, "did not get ready"},
    };
    for (const Case& c : cases)
    {
        RNTestSimulator sim;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sim.Start(c.szScript, c.arguments)) << c.szScript;
        // A simulator that ends at once is not waited for as long as one that is slow to get ready.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(RNTestEventTimeout() / 2))
            << c.szScript;
        EXPECT_NE(std::string::npos, sim.Error().find(c.szError)) << sim.Error();
        EXPECT_FALSE(sim.IsReady());
        EXPECT_EQ("", sim.ControlLine(R"({"cmd": "ping"})"));
        EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG)) << c.szScript;
    }
    RNTestSimulator sim;
    EXPECT_FALSE(sim.Start("rnpc_sim.py", {}, {"/nonexistent/program"}));
    EXPECT_NE(std::string::npos, sim.Error().find("could not be started")) << sim.Error();
}

TEST(RNTestSimulatorTest, AUnixControlSocketAndAPrefixCommand)
{
    RNTestSimulator sim;
    const std::string strSocket = sim.Path("control.sock");
    ASSERT_TRUE(sim.Start("rnpc_sim.py",
                          {"--description", sim.WriteFile("devices.json", kDevices), "--control", "unix:" + strSocket},
                          {"/usr/bin/env", "RN_UNUSED=1"}))
        << sim.Error();
    EXPECT_EQ("unix:" + strSocket, sim.Info()["control"].s);
    EXPECT_TRUE(sim.Ok(R"({"cmd": "ping"})"));
}

TEST(RNTestSimulatorTest, StopEndsAndReapsTheProcess)
{
    long nPid = 0;
    {
        RNTestSimulator sim;
        ASSERT_TRUE(startRnpc(sim)) << sim.Error();
        nPid = static_cast<long>(sim.Info()["pid"].Int());
        ASSERT_FALSE(gone(nPid));
    }
    // Reaped, not left a zombie of this process.
    EXPECT_NE(0, kill(static_cast<pid_t>(nPid), 0));
}

// Run only by the next test, in a process of its own that dies without ending its simulator.
TEST(RNTestSimulatorTest, DISABLED_DiesWithItsSimulatorRunning)
{
    static RNTestSimulator s_sim;
    ASSERT_TRUE(startRnpc(s_sim)) << s_sim.Error();
    std::printf("simulator pid %lld\n", s_sim.Info()["pid"].Int());
    std::fflush(stdout);
    std::_Exit(3);
}

TEST(RNTestSimulatorTest, TheSimulatorOfATestThatDiesGoesWithIt)
{
    RNTestProcess test;
    std::string strError;
    ASSERT_TRUE(test.Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                            "--gtest_filter=RNTestSimulatorTest.DISABLED_DiesWithItsSimulatorRunning"},
                           strError))
        << strError;
    long nPid = 0;
    for (std::string strLine; nPid == 0 && test.ReadLine(strLine, RNTestEventTimeout());)
        if (strLine.compare(0, 14, "simulator pid ") == 0)
            nPid = std::stol(strLine.substr(14));
    test.End(RNTestEventTimeout(), false);
    ASSERT_GT(nPid, 0);
    EXPECT_TRUE(goneWithin(nPid, RNTestEventTimeout()));
}
#endif
