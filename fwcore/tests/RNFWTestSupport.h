// Shared pieces of the core's tests: a recording application, RCX file fixtures, and loopback helpers.
#pragma once

#include "RNFWApplication.h"
#include "RNFWApplicationIF.h"
#include "RNSocket.h"
#include "RNTestWait.h"
#include "RNUSBSimAccess.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rnfwtest
{

// An application that records what the managers hand it: log lines, progress values and
// the installer lock's calls. Safe to call from any thread.
class RecordingApplication : public IRNFWApplicationIF
{
public:
    bool Init() override { return true; }
    int WaitExit() override { return 0; }
    int OnManagerEvent(int nEvent, void* pData) override { return 0; }
    void PostCommand(int nCommand, RN_LONG nParameter) override;
    int GetInfo(int nType, void** ppOut) override { return nType == 0 || nType == 1 || nType == 18 ? 0 : -1; }
    void WaitCommandQueueEmpty() override {}
    void Log(const char* szFormat, ...) override;
    bool LockInstaller(bool bWait) override;
    void UnlockInstaller(bool bForce) override;

    std::vector<std::string> Lines();
    // The log as one text.
    std::string Text();
    std::vector<int> Progress();
    int HoldCount();
    int LockCalls();
    void Reset();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<int> m_progress;
    int m_nHold = 0;
    int m_nLockCalls = 0;
};

// A recording application that also keeps the device rows handed in and offers a target
// list for the network manager to match them with.
class RowApplication : public RecordingApplication
{
public:
    struct Row
    {
        std::string strModel, strIP, strMAC, strColumn;
        bool bAccepted;
    };
    int OnManagerEvent(int nEvent, void* pData) override;
    int GetInfo(int nType, void** ppOut) override;
    void LockResults() override { m_results.lock(); }
    void UnlockResults() override { m_results.unlock(); }
    std::vector<Row> Rows();
    // The target list, read and completed under the result lock.
    void SetTargets(struct CRNFWTargetEntry* pTargets);
    std::string TargetText(bool bMacAddress);

private:
    std::recursive_mutex m_results;
    struct CRNFWTargetEntry* m_pTargets = nullptr;
    std::vector<Row> m_rows;
};

// The 32-byte signature that begins every RCX file.
extern const char* const RCX_SIGNATURE;

// Writes a file with the given bytes; answers its path.
std::string WriteFile(const std::string& strPath, const std::string& strBytes);
// An RCX file: signature, header text, CR LF FF, then the data.
std::string RcxBytes(const std::string& strHeader, const std::string& strData = "");

// A program folder for a core object in the folder given: the two files that must lie beside
// the program (empty, since only their presence is checked). Answers the folder.
std::string MakeProgramFolder(const std::string& strFolder);
// Options of a core object that starts without define data: the files beside it in the
// program folder, the device manager's root in the (empty) root folder.
RN_FW_APPLICATION_OPTIONS QuietOptions(const std::string& strProgramFolder, const std::string& strRootFolder);
// A UTF-8 path as the UTF-16 text of the flat API.
std::basic_string<RN_WCHAR> WidePath(const std::string& strPath);
// The number of threads once a thread has run and ended (a sanitizer's own helper thread,
// which starts with the first thread, is counted in it) and threads that were ending have gone.
int ThreadBaseline();
// Waits for the number of threads to come down to the count (a thread that was waited for
// may take a moment to leave the system's list); answers the last count.
int WaitThreadCount(int nCount);

// Polls the condition until it holds or the time is over (RNTestWaitUntil); answers whether it held.
bool WaitUntil(const std::function<bool()>& condition, int nMilliseconds = RNTestEventTimeout());

// A text of the given length from a repeating pattern, as firmware data.
std::string PatternBytes(size_t nLength, unsigned nSeed = 1);

// IEEE 1284.4 devices of the simulator that keep the host reading without end once asked for
// their version, each capped (packets a stream, or Credits answered with data) so that a host
// that never gives up still ends; a host that gives up after its time-out stays far below.
struct EndlessD4Device
{
    const char* szName;
    std::string strOptions;
    // The report's count of what the device sent, which stays below the cap when the host gave up.
    const char* szCounter;
    int nCap;
    // Its data soon fill more than a reply can use, which ends the host's wait however long
    // the time-out: the host may wait for it as long as a busy machine needs. The others only
    // the time-out ends, so the host is given a short one.
    bool bFillsAReply;
};
std::vector<EndlessD4Device> EndlessD4Devices();
// Checks the device's report: the host gave up while the device would still go on, and never
// waited for one reply inside the wait for another (a device with more than two replies
// queued and unread at once would show such nesting).
void ExpectGivenUp(const EndlessD4Device& device, RNUSBSimAccess::Report report);

// Binds a listening TCP socket to a free port of a random address of 127.0.0.0/8 (the
// senders use fixed ports) and answers the address; empty when none could be had.
std::string ListenOnLoopback(CRNSocket& socket, int nPort);

// A raw TCP server on its own thread that records the exact bytes of every connection.
// In HTTP mode a request ends with its header block and the body its Content-Length
// names, and the reply is sent then (an empty reply is silence: the connection is held
// until the client closes it), or early (SetEarlyReply). In raw mode a connection is read
// until the client closes. A held server takes connections but reads nothing until it is let
// go; a paced one reads at most a chunk at a time with a pause after each.
class CaptureServer
{
public:
    enum MODE
    {
        MODE_HTTP,
        MODE_RAW,
    };

    explicit CaptureServer(MODE eMode) : m_eMode(eMode) {}
    ~CaptureServer() { Stop(); }

    // Listens on a random loopback address at the port; false when none could be had.
    bool Start(int nPort);
    // Listens on that address and port, waiting a few seconds while another holds them.
    bool StartOn(const std::string& strHost, int nPort);
    void Stop();
    const std::string& Host() const { return m_strHost; }
    void SetReply(const std::string& strReply);
    void Hold(bool bHold) { m_bHold = bHold; }
    void SetPace(size_t nChunk, int nPauseMilliseconds)
    {
        m_nChunk = nChunk;
        m_nPause = nPauseMilliseconds;
    }
    // In HTTP mode the reply goes out once this many bytes of a request have come (0: once
    // the request is whole), and the server is then held.
    void SetEarlyReply(size_t nAfter) { m_nEarlyReply = nAfter; }
    // Waits up to the time for the number of finished connections; answers their bytes.
    std::vector<std::string> WaitRequests(size_t nCount, int nMilliseconds = RNTestEventTimeout());
    size_t Connections();

private:
    void serve();
    // Sets bAnswered when the reply went out before the request was whole.
    std::string readHttp(CRNSocket& connection, bool& bAnswered);
    std::string reply();
    void sendReply(CRNSocket& connection, const std::string& strReply);
    // Reads until the test says the data is complete, or the client closes (null test).
    std::string readUntil(CRNSocket& connection, const std::function<bool(const std::string&)>& complete);

    MODE m_eMode;
    CRNSocket m_listener;
    std::string m_strHost;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bHold{false};
    std::atomic<size_t> m_nChunk{65536};
    std::atomic<int> m_nPause{0};
    std::atomic<size_t> m_nEarlyReply{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_strReply;
    std::vector<std::string> m_requests;
    size_t m_nConnections = 0;
};

} // namespace rnfwtest
