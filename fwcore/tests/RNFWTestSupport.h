// Shared pieces of the core's tests: a recording application, RCX file fixtures, and loopback helpers.
#pragma once

#include "RNFWApplicationIF.h"
#include "RNSocket.h"

#include <mutex>
#include <string>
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

// The 32-byte signature that begins every RCX file.
extern const char* const RCX_SIGNATURE;

// Writes a file with the given bytes; answers its path.
std::string WriteFile(const std::string& strPath, const std::string& strBytes);
// An RCX file: signature, header text, CR LF FF, then the data.
std::string RcxBytes(const std::string& strHeader, const std::string& strData = "");

// A text of the given length from a repeating pattern, as firmware data.
std::string PatternBytes(size_t nLength, unsigned nSeed = 1);

// Binds a listening TCP socket to a free port of a random address of 127.0.0.0/8 (the
// senders use fixed ports) and answers the address; empty when none could be had.
std::string ListenOnLoopback(CRNSocket& socket, int nPort);

} // namespace rnfwtest
