// Test helper: RNTestConnection's addresses and lines over the system's sockets.
#include "RNTestConnection.h"

#include "RNTestLines.h"

#include <chrono>
#include <cstdlib>

using rntestlines::MillisecondsLeft;

// Opens a test's stream socket from an address and carries newline-ended text over it. The address
// prefix picks connectUnix or connectTcp, and a failed connect leaves m_nSocket at -1, which the
// other methods test through IsOpen. Received bytes collect in m_strPending until ReadLine can
// take a line from them, so one receive may serve several ReadLine calls, or several receives one
// line.
bool RNTestConnection::Connect(const std::string& strAddress, std::string& strError)
{
    Close();
    if (strAddress.compare(0, 5, "unix:") == 0)
    {
        m_nSocket = connectUnix(strAddress.substr(5), strError);
        return IsOpen();
    }
    const size_t nColon = strAddress.rfind(':');
    const int nPort = nColon != std::string::npos ? std::atoi(strAddress.c_str() + nColon + 1) : 0;
    if (strAddress.compare(0, 4, "tcp:") != 0 || nColon < 4 || nPort <= 0 || nPort > 65535)
    {
        strError = "not a control address: " + strAddress;
        return false;
    }
    m_nSocket = connectTcp(strAddress.substr(4, nColon - 4), nPort, strError);
    return IsOpen();
}

bool RNTestConnection::SendLine(const std::string& strLine, std::string& strError)
{
    if (!IsOpen())
    {
        strError = "not connected";
        return false;
    }
    if (sendAll(m_nSocket, strLine + "\n"))
        return true;
    strError = "the connection failed while sending";
    return false;
}

bool RNTestConnection::ReadLine(std::string& strLine, int nMilliseconds, std::string& strError)
{
    // Fixed once for the whole call, so a peer that sends in small pieces can't stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    for (;;)
    {
        // Pending bytes come first: a line that arrived with an earlier one is answered without
        // touching the socket.
        if (rntestlines::TakeLine(m_strPending, strLine))
            return true;
        if (!IsOpen())
        {
            strError = "not connected";
            return false;
        }
        char acBuffer[65536];
        const int nReceived = receive(m_nSocket, acBuffer, sizeof(acBuffer), MillisecondsLeft(deadline));
        if (nReceived <= 0)
        {
            strError = nReceived == -2 ? "no answer in " + std::to_string(nMilliseconds) + " ms"
                       : nReceived == 0 ? "the peer closed the connection"
                                        : "the connection failed while receiving";
            return false;
        }
        m_strPending.append(acBuffer, static_cast<size_t>(nReceived));
    }
}

bool RNTestConnection::WaitClosed(int nMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    m_strPending.clear();
    while (IsOpen())
    {
        char acBuffer[4096];
        const int nReceived = receive(m_nSocket, acBuffer, sizeof(acBuffer), MillisecondsLeft(deadline));
        // A failure counts as closed too, since a reset connection shows up as an error and not as
        // an orderly end. Our own socket stays open until Close.
        if (nReceived == 0 || nReceived == -1)
            return true;
        if (nReceived == -2)
            return false;
    }
    return false;
}

void RNTestConnection::Close()
{
    if (IsOpen())
        closeSocket(m_nSocket);
    m_nSocket = -1;
    m_strPending.clear();
}
