// Test helper: RNTestSimulator, starting a simulator of sim/, its ready line, its control channel and its end.
#include "RNTestSimulator.h"

#include "RNTestFile.h"
#include "RNTestWait.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace
{
// Starts a Python simulator, waits for its ready line, connects to the control address named there
// and exchanges one JSON line each way per command. Start() must succeed before any command;
// ControlLine() carries them all, and Control(), Records() and Wait() build on it. A failure
// leaves its reason in m_strError, and a failed exchange also closes the channel. end() shuts the
// process down but keeps the folder, which Stop() removes as well. This constant bounds each wait
// of an orderly shutdown and is the margin that Wait() adds.
const int kEndMilliseconds = 5000;

// The text as a JSON string.
std::string quoted(const std::string& strText)
{
    std::string strOut = "\"";
    for (char c : strText)
    {
        if (c == '"' || c == '\\')
            strOut += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
        {
            static const char s_digits[] = "0123456789abcdef";
            strOut += std::string("\\u00") + s_digits[(c >> 4) & 15] + s_digits[c & 15];
            continue;
        }
        strOut += c;
    }
    return strOut + "\"";
}
} // namespace

RNTestSimulator::RNTestSimulator(const std::string& strScript, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& prefix)
{
    Start(strScript, arguments, prefix);
}

RNTestSimulator::~RNTestSimulator()
{
    Stop();
}

bool RNTestSimulator::Start(const std::string& strScript, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& prefix)
{
    // Only an earlier process is ended, not its folder: StartWithDescription() has already written
    // the description there.
    end();
    m_strError.clear();
    m_info = RNTestJson();
    std::vector<std::string> all = prefix;
    all.insert(all.end(), {"/usr/bin/python3", strScript[0] == '/' ? strScript : Directory() + "/" + strScript,
                           "--exit-with-control"});
    std::string strReadyFile;
    // An empty strReadyFile tells readyLine() to read the standard output instead.
    if (!RNTestProcess::ReadsOutput())
    {
        strReadyFile = Path("ready.json");
        all.insert(all.end(), {"--ready-file", strReadyFile});
    }
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string strWhy;
    if (!m_process.Start(all, strWhy))
        return fail("the simulator could not be started: " + strWhy);
    const std::string strLine = readyLine(strReadyFile);
    m_info = RNTestJson::Parse(strLine);
    // A missing member reads as a null value whose b is false, so an empty line, text that is no
    // JSON and an object without "ready" all end up here.
    if (!m_info["ready"].b)
    {
        m_process.End(0, false);
        return fail(strLine.empty() ? "the simulator " + strScript + " did not get ready"
                                    : "the simulator " + strScript + " gave no ready line: " + strLine);
    }
    // Set before the connection is tried, so that End() can kill by this id if that fails and
    // there is no process handle.
    m_process.SetReportedPid(static_cast<long>(m_info["pid"].Int()));
    if (!m_control.Connect(m_info["control"].s, strWhy))
    {
        m_process.End(0, false);
        return fail("no control connection: " + strWhy);
    }
    return true;
}

bool RNTestSimulator::StartWithDescription(const std::string& strScript, const std::string& strDescription,
                                           const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& prefix)
{
    // The file is written before Start() because the simulator gets its path as an argument. With
    // port 0 the system picks the port, so callers take the real one from Port().
    std::vector<std::string> all = {"--description", WriteFile("description.json", strDescription), "--port", "0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Start(strScript, all, prefix);
}

void RNTestSimulator::Stop()
{
    end();
    if (!m_strFolder.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::u8path(RNTestProcess::LocalPath(m_strFolder)), error);
        m_strFolder.clear();
    }
}

void RNTestSimulator::end()
{
    bool bSeenEnding = false;
    if (m_control.IsOpen())
    {
        // Its answer does not matter: the simulator closes the channel as it ends.
        std::string strIgnored;
        m_control.SendLine("{\"cmd\": \"shutdown\"}", strIgnored);
        bSeenEnding = m_control.WaitClosed(kEndMilliseconds);
        m_control.Close();
        m_process.End(kEndMilliseconds, bSeenEnding);
    }
    // Does nothing after the End() above. It is for a process whose channel is already closed, as
    // after a failed command: that one gets no time to end by itself.
    m_process.End(0, bSeenEnding);
}

std::string RNTestSimulator::ControlLine(const std::string& strCommand, int nMilliseconds)
{
    std::string strAnswer;
    std::string strWhy;
    if (!m_control.IsOpen())
    {
        // The reason it does not run stays the error.
        if (m_strError.empty())
            fail("the simulator is not running");
        return "";
    }
    // strWhy is filled by whichever of the two steps fails; the second is not tried after the
    // first has failed.
    if (m_control.SendLine(strCommand, strWhy) && m_control.ReadLine(strAnswer, nMilliseconds, strWhy))
        return strAnswer;
    // A late answer would be taken for the next command's: the channel closes, and with it
    // the simulator.
    m_control.Close();
    fail("the control channel failed on " + strCommand + ": " + strWhy);
    return "";
}

RNTestJson RNTestSimulator::Control(const std::string& strCommand, int nMilliseconds)
{
    const std::string strAnswer = ControlLine(strCommand, nMilliseconds);
    if (strAnswer.empty())
        return RNTestJson();
    std::string strWhy;
    RNTestJson answer = RNTestJson::Parse(strAnswer, &strWhy);
    if (answer.kind == RNTestJson::NUL)
        fail("the answer to " + strCommand + " is no JSON (" + strWhy + "): " + strAnswer);
    return answer;
}

RNTestJson RNTestSimulator::Records(const std::string& strDevice, const std::string& strFunction)
{
    std::string strCommand = "{\"cmd\": \"record\"";
    if (!strDevice.empty())
        strCommand += ", \"device\": " + quoted(strDevice);
    if (!strFunction.empty())
        strCommand += ", \"function\": " + quoted(strFunction);
    // The array is copied into the return value before the temporary answer it belongs to is
    // destroyed. Without an answer, or without "records" in it, the result is a null value of size
    // 0.
    return Control(strCommand + "}")["records"];
}

bool RNTestSimulator::Wait(const std::string& strDevice, int nCount, int nMilliseconds)
{
    std::string strCommand = "{\"cmd\": \"wait\", \"count\": " + std::to_string(nCount) +
                             ", \"timeoutMs\": " + std::to_string(nMilliseconds);
    if (!strDevice.empty())
        strCommand += ", \"device\": " + quoted(strDevice);
    // The simulator gets nMilliseconds for its own time-out and the channel 5000 more, so 2000
    // gives 7000 here. With equal times a late "not ok" could count as a channel failure, which
    // closes the channel and ends the simulator.
    return Control(strCommand + "}", nMilliseconds + kEndMilliseconds)["ok"].b;
}

std::string RNTestSimulator::Path(const std::string& strName)
{
    return folder() + "/" + strName;
}

std::string RNTestSimulator::WriteFile(const std::string& strName, const std::string& strContent)
{
    const std::string strPath = Path(strName);
    RNWriteTestFile(RNTestProcess::LocalPath(strPath), strContent);
    return strPath;
}

std::string RNTestSimulator::Directory()
{
    return RN_SIM_DIR;
}

// Returns false so that a caller can record the reason and leave in one statement. A later
// successful command does not clear the reason; Start() does.
bool RNTestSimulator::fail(const std::string& strWhy)
{
    m_strError = strWhy;
    return false;
}

const std::string& RNTestSimulator::folder()
{
    if (m_strFolder.empty())
    {
        // /tmp is where both a Unix simulator and, as Z:\tmp, a test under Wine find it.
        static std::atomic<int> s_nCount{0};
        // The process id separates tests running side by side, and the counter separates
        // simulators of one process even when the clock gives them the same value. Stop() clears
        // the name, so the next use makes a new folder.
        m_strFolder = "/tmp/rn-sim-" + std::to_string(RNTestProcess::CurrentPid()) + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                      std::to_string(s_nCount++);
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::u8path(RNTestProcess::LocalPath(m_strFolder)), error);
    }
    return m_strFolder;
}

std::string RNTestSimulator::readyLine(const std::string& strReadyFile)
{
    std::string strLine;
    if (strReadyFile.empty())
    {
        // The line is written once every socket is bound.
        m_process.ReadLine(strLine, RNTestEventTimeout());
        return strLine;
    }
    // The file appears whole (written aside, then renamed); nothing signals it here.
    const std::filesystem::path path = std::filesystem::u8path(RNTestProcess::LocalPath(strReadyFile));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RNTestEventTimeout());
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Opened anew on each round, since the file may not exist yet; a failed open just makes
        // getline fail.
        std::ifstream in(path, std::ios::binary);
        if (std::getline(in, strLine) && !strLine.empty())
            return strLine;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}
