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
    const size_t nAt = strJson.find("\"" + strKey + "\": ");
    if (nAt == std::string::npos)
        return -1;
    return std::strtol(strJson.c_str() + nAt + strKey.size() + 4, nullptr, 10);
}

// The text after "key": "...", or "".
std::string jsonText(const std::string& strJson, const std::string& strKey)
{
    const std::string strStart = "\"" + strKey + "\": \"";
    const size_t nAt = strJson.find(strStart);
    if (nAt == std::string::npos)
        return "";
    const size_t nEnd = strJson.find('"', nAt + strStart.size());
    return strJson.substr(nAt + strStart.size(), nEnd - nAt - strStart.size());
}
} // namespace

int Count(const std::string& strText, const std::string& strPart)
{
    int n = 0;
    for (size_t nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1))
        ++n;
    return n;
}

Responder::~Responder()
{
    Stop();
}

bool Responder::Start(const std::string& strDescription, const std::vector<std::string>& extraArgs)
{
    static int s_nCount = 0;
    const std::string strName = "rnslp-" + std::to_string(RNGetCurrentProcessId()) + "-" + std::to_string(++s_nCount);
    const std::string strLocal = ReadyFileLocal(strName);
    std::remove(strLocal.c_str());
    std::vector<std::string> arguments = {std::string(RN_SIM_DIR) + "/slp_sim.py", "--description",
                                          strDescription[0] == '/' ? strDescription
                                                                   : std::string(RN_SIM_DIR) + "/devices/" + strDescription,
                                          "--port", "0", "--ready-file", ReadyFileForResponder(strName)};
    arguments.insert(arguments.end(), extraArgs.begin(), extraArgs.end());
    m_nProcess = SpawnResponder(arguments);
    if (m_nProcess < 0)
    {
        m_strError = "cannot start python3";
        return false;
    }
    // The responder writes the file whole, once every socket is bound.
    std::string strReady;
    for (int nWaited = 0; nWaited < 15000 && strReady.empty(); nWaited += 10)
    {
        std::ifstream in(strLocal);
        std::getline(in, strReady);
        if (strReady.empty())
            RNSleep(10);
    }
    std::remove(strLocal.c_str());
    m_nPort = static_cast<int>(jsonNumber(strReady, "port"));
    const std::string strControl = jsonText(strReady, "control");
    const size_t nColon = strControl.rfind(':');
    if (m_nPort <= 0 || strControl.compare(0, 4, "tcp:") != 0 || nColon == std::string::npos)
    {
        m_strError = "the responder did not get ready: " + strReady;
        Stop();
        return false;
    }
    try
    {
        m_control.Create(RN_SOCKET_KIND_TCP);
        m_control.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, strControl.substr(4, nColon - 4).c_str(),
                                           std::stoi(strControl.substr(nColon + 1))));
        m_bConnected = true;
    }
    catch (ERNException* e)
    {
        m_strError = std::string("no control channel: ") + e->GetMessage().GetBuffer();
        e->Destroy();
        Stop();
        return false;
    }
    return true;
}

std::string Responder::Command(const std::string& strJson)
{
    if (!m_bConnected)
        return "";
    try
    {
        const std::string strLine = strJson + "\n";
        m_control.Send(strLine.data(), static_cast<int>(strLine.size()));
        for (;;)
        {
            const size_t nEnd = m_strBuffered.find('\n');
            if (nEnd != std::string::npos)
            {
                const std::string strAnswer = m_strBuffered.substr(0, nEnd);
                m_strBuffered.erase(0, nEnd + 1);
                return strAnswer;
            }
            if (!m_control.WaitReadable(15000))
                return "";
            char buffer[65536];
            const int n = m_control.Recv(buffer, sizeof(buffer));
            m_strBuffered.append(buffer, static_cast<size_t>(n));
        }
    }
    catch (ERNException* e)
    {
        e->Destroy();
        m_bConnected = false;
        return "";
    }
}

std::string Responder::Records(const char* szDevice)
{
    return Command(szDevice == nullptr ? "{\"cmd\": \"record\"}"
                                       : std::string("{\"cmd\": \"record\", \"device\": \"") + szDevice + "\"}");
}

void Responder::Stop()
{
    if (m_nProcess < 0)
        return;
    if (m_bConnected)
        Command("{\"cmd\": \"shutdown\"}");
    if (m_bConnected)
    {
        m_control.Close();
        m_bConnected = false;
    }
    EndProcess(m_nProcess, 10000);
    m_nProcess = -1;
}

} // namespace rnslptest
