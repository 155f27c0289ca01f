// Shared pieces of the core's tests: the recording application, RCX fixtures and loopback listeners.
#include "RNFWTestSupport.h"

#include "RNException.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <random>

namespace rnfwtest
{

const char* const RCX_SIGNATURE = "RCX\r\nTAMRI KORVA KorvaNet Form\r\n";

void RecordingApplication::PostCommand(int nCommand, RN_LONG nParameter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nCommand == RN_FW_COMMAND_PROGRESS)
        m_progress.push_back(static_cast<int>(nParameter));
}

void RecordingApplication::Log(const char* szFormat, ...)
{
    char szLine[8192];
    va_list args;
    va_start(args, szFormat);
    vsnprintf(szLine, sizeof(szLine), szFormat, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(szLine);
}

bool RecordingApplication::LockInstaller(bool bWait)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nLockCalls;
    ++m_nHold;
    return true;
}

void RecordingApplication::UnlockInstaller(bool bForce)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nHold > 0)
        m_nHold = bForce ? 0 : m_nHold - 1;
}

std::vector<std::string> RecordingApplication::Lines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::string RecordingApplication::Text()
{
    std::string strText;
    for (const std::string& strLine : Lines())
        strText += strLine;
    return strText;
}

std::vector<int> RecordingApplication::Progress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

int RecordingApplication::HoldCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nHold;
}

int RecordingApplication::LockCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLockCalls;
}

void RecordingApplication::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_progress.clear();
    m_nHold = 0;
    m_nLockCalls = 0;
}

std::string WriteFile(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    return strPath;
}

std::string RcxBytes(const std::string& strHeader, const std::string& strData)
{
    return std::string(RCX_SIGNATURE) + strHeader + "\r\n\x0C" + strData;
}

std::string PatternBytes(size_t nLength, unsigned nSeed)
{
    std::string strOut(nLength, '\0');
    uint32_t nState = nSeed * 2654435761u + 1;
    for (size_t i = 0; i < nLength; ++i)
    {
        nState = nState * 1103515245u + 12345u;
        strOut[i] = static_cast<char>(nState >> 24);
    }
    return strOut;
}

std::string ListenOnLoopback(CRNSocket& socket, int nPort)
{
    static std::mt19937 random{std::random_device{}()};
    for (int nTry = 0; nTry < 50; ++nTry)
    {
        std::string strHost = "127." + std::to_string(1 + random() % 254) + "." + std::to_string(random() % 256) +
                              "." + std::to_string(1 + random() % 254);
        CRNSocket candidate;
        candidate.Create(RN_SOCKET_KIND_TCP);
        CRNSocketAddress address(RN_SOCKET_KIND_TCP, strHost.c_str(), nPort);
        try
        {
            candidate.Bind(&address);
            candidate.Listen(4);
            socket = candidate;
            return strHost;
        }
        catch (ERNException* pException)
        {
            pException->Destroy();
            candidate.Close();
        }
    }
    return std::string();
}

} // namespace rnfwtest
