// Test helper: RNTestConnection, a stream connection of a test to "tcp:HOST:PORT" or "unix:PATH" that carries lines.
#pragma once

#include <cstdint>
#include <string>

class RNTestConnection
{
public:
    RNTestConnection() = default;
    ~RNTestConnection() { Close(); }

    // Connects to the address (a numeric IPv4 host; UNIX sockets natively only); false,
    // with the reason in strError, when it cannot.
    bool Connect(const std::string& strAddress, std::string& strError);
    bool IsOpen() const { return m_nSocket != -1; }
    // Sends the line and its line end.
    bool SendLine(const std::string& strLine, std::string& strError);
    // The next line without its line end, waiting up to the time; false at the time-out,
    // at the end of the connection or on a failure (reason in strError).
    bool ReadLine(std::string& strLine, int nMilliseconds, std::string& strError);
    // Waits up to the time for the peer to close the connection (what it still sends is
    // dropped); true when it did.
    bool WaitClosed(int nMilliseconds);
    void Close();

    RNTestConnection(const RNTestConnection&) = delete;
    RNTestConnection& operator=(const RNTestConnection&) = delete;

private:
    // The system calls, per platform; a socket of -1 is none.
    static intptr_t connectTcp(const std::string& strHost, int nPort, std::string& strError);
    static intptr_t connectUnix(const std::string& strPath, std::string& strError);
    static bool sendAll(intptr_t nSocket, const std::string& strData);
    // Bytes received (> 0), 0 at the end of the connection, -1 on a failure, -2 at the time-out.
    static int receive(intptr_t nSocket, char* pBuffer, int nSize, int nMilliseconds);
    static void closeSocket(intptr_t nSocket);

    intptr_t m_nSocket = -1;
    std::string m_strPending;
};
