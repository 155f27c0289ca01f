// Test helper: RNTestProcess, a program that a test starts as a process of its own, ended and reaped at the latest with the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RNTestProcess
{
public:
    RNTestProcess() = default;
    // Kills a process that still runs, and reaps it.
    ~RNTestProcess();

    // Starts the program (the first argument; natively a bare name is looked up in PATH)
    // with the other arguments. Natively its standard output comes to ReadLine; under
    // Windows it goes where the test's goes (see ReadsOutput). False, with the reason in
    // strError, when it cannot be started.
    bool Start(const std::vector<std::string>& arguments, std::string& strError);
    bool IsStarted() const { return m_nHandle != -1; }
    // The next line of the program's standard output, waiting up to the time; false at the
    // time-out and at the end of the output.
    bool ReadLine(std::string& strLine, int nMilliseconds);
    // The id the program gave of itself (under Wine the Unix one, which ends it where its
    // handle cannot).
    void SetReportedPid(long nPid) { m_nReportedPid = nPid; }
    // Waits up to the time for the process to end, kills it when it has not, and reaps it.
    // bSeenEnding: the test saw it end by other means (its control connection closed), so
    // it is not killed by its reported id where there is no handle to wait on.
    void End(int nMilliseconds, bool bSeenEnding);

    // Whether the test reads the program's standard output: not under Wine, where a Unix
    // program gets none of a Windows process's pipes.
    static bool ReadsOutput();
    // A Unix path as this process opens it (under Wine the Unix root is drive Z:).
    static std::string LocalPath(const std::string& strUnixPath);
    // The id of this process.
    static long CurrentPid();

    RNTestProcess(const RNTestProcess&) = delete;
    RNTestProcess& operator=(const RNTestProcess&) = delete;

private:
    // Starts the program, per platform.
    bool start(const std::vector<std::string>& arguments, std::string& strError);

    // Natively the process id and the read end of its output; under Windows the process
    // handle (0 where Wine gives none) and no output.
    intptr_t m_nHandle = -1;
    intptr_t m_nOutput = -1;
    long m_nReportedPid = -1;
    std::string m_strPending;
};
