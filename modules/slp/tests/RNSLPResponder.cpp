// Test support of the SLP module: starting the SLP responder, waiting for it and talking to its control channel.
#include "RNSLPResponder.h"

#include "RNException.h"
#include "RNSleep.h"

#include <fstream>
#include <sstream>

namespace rnslptest
{

namespace
{
// The number after "key": in a JSON text, or -1.
long jsonNumber(const std::string& strJson, const std::string& strKey)
{
    // Matches the key only when exactly one space follows the colon, so the responder has to write
    // its JSON that way.
    const size_t nAt = strJson.find("\"" + strKey + "\": ");
    if (nAt == std::string::npos)
        return -1;
    // The 4 covers two quotes, the colon and the space: for port the number starts 8 characters
    // after the match.
    return std::strtol(strJson.c_str() + nAt + strKey.size() + 4, nullptr, 10);
}

// The text after "key": "...", or "".
std::string jsonText(const std::string& strJson, const std::string& strKey)
{
    const std::string strStart = "\"" + strKey + "\": \"";
    const size_t nAt = strJson.find(strStart);
    if (nAt == std::string::npos)
        return "";
    // The text ends at the next quote; escape sequences are not decoded.
    const size_t nEnd = strJson.find('"', nAt + strStart.size());
    return strJson.substr(nAt + strStart.size(), nEnd - nAt - strStart.size());
}
} // namespace

int Count(const std::string& strText, const std::string& strPart)
{
    int n = 0;
    // The search goes on one character after the last match, so overlapping matches count too:
    // "aaa" holds "aa" twice.
    for (size_t nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1))
        ++n;
    return n;
}

Responder::~Responder()
{
    Stop();
}

// Spawns the responder, polls for its ready file, takes port, process id and control address from
// that, and proves the channel with a ping. Once the process runs, each failure return stops it
// again.
bool Responder::Start(const std::string& strDescription, const std::vector<std::string>& extraArgs)
{
    static int s_nCount = 0;
    // Process id and counter keep the ready files of parallel test processes, and of several
    // responders in one process, apart.
    const std::string strName = "rnslp-" + std::to_string(RNGetCurrentProcessId()) + "-" + std::to_string(++s_nCount);
    const std::string strLocal = ReadyFileLocal(strName);
    // A file left by an earlier process with the same id would otherwise be read as this
    // responder's answer.
    std::remove(strLocal.c_str());
    std::vector<std::string> arguments = {std::string(RN_SIM_DIR) + "/slp_sim.py", "--description",
                                          strDescription[0] == '/' ? strDescription
                                                                   : std::string(RN_SIM_DIR) + "/devices/" + strDescription,
                                          "--port", "0", "--ready-file", ReadyFileForResponder(strName)};
    arguments.insert(arguments.end(), extraArgs.begin(), extraArgs.end());
    RNSocketStartup();
    m_nProcess = SpawnResponder(arguments);
    if (m_nProcess < 0)
    {
        m_strError = "cannot start python3";
        return false;
    }
    // The responder writes the file whole, once every socket is bound.
    std::string strReady;
    // Gives up after about 15 seconds of sleeping. A missing file leaves the line empty just as an
    // empty one does.
    for (int nWaited = 0; nWaited < 15000 && strReady.empty(); nWaited += 10)
    {
        std::ifstream in(strLocal);
        std::getline(in, strReady);
        if (strReady.empty())
            RNSleep(10);
    }
    std::remove(strLocal.c_str());
    // With no ready line both numbers are -1, which the port check below turns into the failure.
    m_nPort = static_cast<int>(jsonNumber(strReady, "port"));
    m_nPid = jsonNumber(strReady, "pid");
    const std::string strControl = jsonText(strReady, "control");
    const size_t nColon = strControl.rfind(':');
    if (m_nPort <= 0 || strControl.compare(0, 4, "tcp:") != 0 || nColon == std::string::npos)
    {
        m_strError = "the responder did not get ready: " + strReady;
        Stop();
        return false;
    }
    m_strControlHost = strControl.substr(4, nColon - 4);
    m_nControlPort = std::stoi(strControl.substr(nColon + 1));
    if (Command("{\"cmd\": \"ping\"}").find("\"ok\": true") == std::string::npos)
    {
        // Stop() sends a command of its own, which can overwrite m_strError, so the reason is
        // saved first.
        const std::string strWhy = m_strError;
        Stop();
        m_strError = "no control channel: " + strWhy;
        return false;
    }
    return true;
}

std::string Responder::Command(const std::string& strJson)
{
    // Covers the time after Stop(), which sets the port to 0.
    if (m_nControlPort <= 0)
        return "";
    // A connection per command: a module library that ends may stop the socket library of
    // the process (Windows), which closes every socket still open.
    CRNSocket control;
    std::string strAnswer;
    try
    {
        RNSocketStartup();
        control.Create(RN_SOCKET_KIND_TCP);
        control.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, m_strControlHost.c_str(), m_nControlPort));
        const std::string strLine = strJson + "\n";
        control.Send(strLine.data(), static_cast<int>(strLine.size()));
        std::string strBuffered;
        while (strBuffered.find('\n') == std::string::npos && control.WaitReadable(15000))
        {
            char buffer[65536];
            const int n = control.Recv(buffer, sizeof(buffer));
            strBuffered.append(buffer, static_cast<size_t>(n));
        }
        // Without a newline find() gives npos, and what arrived before the wait ran out is
        // returned as it is.
        strAnswer = strBuffered.substr(0, strBuffered.find('\n'));
    }
    catch (ERNException* e)
    {
        m_strError = std::string("control channel failed: ") + e->GetMessage().GetBuffer();
        // The exception arrives as a pointer and is released here, after its message has been
        // copied.
        e->Destroy();
    }
    control.Close();
    return strAnswer;
}

std::string Responder::Records(const char* szDevice)
{
    return Command(szDevice == nullptr ? "{\"cmd\": \"record\"}"
                                       : std::string("{\"cmd\": \"record\", \"device\": \"") + szDevice + "\"}");
}

// Asks for the shutdown first, as that needs the control port, and then lets EndProcess wait up to
// 10 seconds. The -1 at the end turns another call, such as the destructor's, into a no-op.
void Responder::Stop()
{
    if (m_nProcess < 0)
        return;
    Command("{\"cmd\": \"shutdown\"}");
    m_nControlPort = 0;
    EndProcess(m_nProcess, m_nPid, 10000);
    m_nProcess = -1;
}

} // namespace rnslptest
