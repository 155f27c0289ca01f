// Test support of the socket module tests: the framework with the socket fixture, socket instances and test
// peers.
#pragma once

#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNModuleInstance.h"
#include "RNModuleParam.h"
#include "RNSock.h"
#include "RNSocket.h"
#include "RNTestCaught.h"
#include "RNTestWait.h"

#include <chrono>
#include <functional>
#include <string>

class CRNProperty;
class CRNTarget;

// The configuration that loads the define data of tests/data.
CRNCMApiConfig RNSockTestConfig();

// An API object initialised with the define data of tests/data (the function "Sock", whose
// instance is the socket module) and the program's built-in module libraries; terminated
// at the end.
class RNSockTestApi
{
public:
    RNSockTestApi();
    ~RNSockTestApi();

    CRNModuleController* Controller();
    // A run-time constant of the module "RNMDSock".
    void Const(const char* szName, const std::string& strValue);

    CRNCMApi api;
};

// One instance of the function "Sock" against a target of its own, released at the end.
class RNSockTestInstance
{
public:
    explicit RNSockTestInstance(RNSockTestApi& api);
    ~RNSockTestInstance();

    void Param(const char* szName, const std::string& strText);
    void Param(const char* szName, RN_LONG nValue);
    // The instance's parameter, or null.
    CRNModuleParam* Find(const char* szName);
    // The target's property at the path, made when missing.
    CRNProperty* Property(const char* szPath);
    // The target's property at the path, or null.
    CRNProperty* FindProperty(const char* szPath);
    CRNModuleInstance* Instance() { return m_pInstance; }
    CRNTarget* Target() { return m_pTarget; }
    CRNSock* Sock() { return m_pSock; }
    IRNStream* Stream() { return m_pInstance->GetSendStream(); }
    // Writes the text as one datagram.
    void Write(const std::string& strData);
    // One Read into a buffer of nSize bytes; the bytes it reported.
    std::string Read(RN_SIZE_T nSize = 2048);

    RNSockTestInstance(const RNSockTestInstance&) = delete;
    RNSockTestInstance& operator=(const RNSockTestInstance&) = delete;

private:
    CRNTarget* m_pTarget;
    CRNModuleInstance* m_pInstance;
    CRNSock* m_pSock;
};

// A socket of the test, bound to a free port of a local address. It lives inside the
// api's lifetime: on Windows the api's end stops the socket library.
class RNTestPeer
{
public:
    explicit RNTestPeer(const char* szHost = "127.0.0.1", int nKind = RN_SOCKET_KIND_UDP);
    ~RNTestPeer();

    int Port() const { return m_nPort; }
    const std::string& Host() const { return m_strHost; }
    // One datagram within nTimeout milliseconds; false when none came.
    bool Receive(std::string& strData, CRNSocketAddress* pFrom = nullptr, int nTimeout = RNTestEventTimeout());
    void SendTo(const std::string& strData, const CRNSocketAddress& to);

    CRNSocket socket;

    RNTestPeer(const RNTestPeer&) = delete;
    RNTestPeer& operator=(const RNTestPeer&) = delete;

private:
    std::string m_strHost;
    int m_nPort;
};

// A port of the host that nothing was bound to a moment ago.
int RNTestFreePort(const char* szHost = "127.0.0.1", int nKind = RN_SOCKET_KIND_UDP);

// Milliseconds since a start.
class RNTestClock
{
public:
    RNTestClock() : m_start(std::chrono::steady_clock::now()) {}
    long Elapsed() const
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
                .count());
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// What a call raised that a stop ended: its exception, and the milliseconds from the stop
// to the call's end.
struct RNTestStopped
{
    RNCaught caught;
    long nAfterStop;
};

// Runs the call on a thread of its own and stops the instance, as the framework does
// (CRNModuleInstance::Stop), nWait milliseconds later; answers when the call has ended.
RNTestStopped RNTestStopDuring(RNSockTestInstance& instance, const std::function<void()>& call, long nWait);
