// Test support of the SLP module: the SLP responder of sim/ as a process of its own, its control channel, and network namespaces.
#pragma once

#include "RNSocket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rnslptest
{

// The responder (sim/slp_sim.py) started with a description, answering on a free port;
// commands are JSON lines on its TCP control channel. A test that runs inside a network
// namespace starts it from there, so it runs and listens inside as well.
class Responder
{
public:
    Responder() = default;
    ~Responder();

    // Starts it with the description file of sim/devices (or an absolute path) and extra
    // arguments; false (with the reason in Error()) when it did not get ready.
    bool Start(const std::string& strDescription, const std::vector<std::string>& extraArgs = {});
    // Shuts it down and waits for it.
    void Stop();
    int Port() const { return m_nPort; }
    const std::string& Error() const { return m_strError; }
    // One command, its one-line answer ("" when the channel failed).
    std::string Command(const std::string& strJson);
    // The record of one device (null: all), as the JSON answer.
    std::string Records(const char* szDevice = nullptr);

private:
    intptr_t m_nProcess = -1;
    long m_nPid = -1;
    int m_nPort = 0;
    std::string m_strControlHost;
    int m_nControlPort = 0;
    std::string m_strError;
};

// How many times a text occurs in another.
int Count(const std::string& strText, const std::string& strPart);

// Process start and end of the responder (per platform).
intptr_t SpawnResponder(const std::vector<std::string>& arguments);
// Waits up to the time for the process to end, then kills it (by its system process id
// too, which under Wine is the Unix one that the responder announced).
void EndProcess(intptr_t nProcess, long nPid, int nMilliseconds);
// The ready file: its path for the responder, and the same file as this program opens it.
std::string ReadyFileForResponder(const std::string& strName);
std::string ReadyFileLocal(const std::string& strName);

#ifndef _WIN32
// A network namespace of this process (its name carries the process id), with lo and a
// veth pair up and the given IPv4 addresses (CIDR) on v0, and a route for multicast; deleted
// at the end. Enter moves the calling thread into it; the destructor moves it back.
class Netns
{
public:
    explicit Netns(const std::vector<std::string>& addresses);
    ~Netns();
    bool Ok() const { return m_bOk; }
    const std::string& Error() const { return m_strError; }
    bool Enter();
    void Leave();

private:
    std::string m_strName;
    bool m_bOk = false;
    int m_nOwnNamespace = -1;
    bool m_bInside = false;
    std::string m_strError;
};
#endif

} // namespace rnslptest
