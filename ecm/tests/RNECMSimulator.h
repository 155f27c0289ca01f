// RNECMSimulator, a peer simulator of sim/ in a process of its own, driven through its control channel.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// A parsed JSON value of the simulators' lines.
struct RNECMJson
{
    enum Kind
    {
        NUL,
        BOOL,
        NUMBER,
        STRING,
        ARRAY,
        OBJECT
    };
    Kind kind = NUL;
    bool bValue = false;
    double dValue = 0;
    std::string strValue;
    std::vector<RNECMJson> items;
    std::map<std::string, RNECMJson> members;

    const RNECMJson& operator[](const std::string& strKey) const;
    const RNECMJson& operator[](size_t nIndex) const;
    long long Int() const { return static_cast<long long>(dValue); }
    // Null for a text that is no JSON value.
    static RNECMJson Parse(const std::string& strText);
};

// Started with python3 from the source tree on the port (0: a free one); ready once its
// sockets are bound. Ended with "shutdown" (or killed) when it goes.
class RNECMSimulator
{
public:
    RNECMSimulator(const std::string& strScript, const std::string& strDescription,
                   const std::vector<std::string>& extraArguments = {}, int nPort = 0);
    ~RNECMSimulator();
    bool IsReady() const { return m_nPort > 0; }
    int Port() const { return m_nPort; }
    // One command object as JSON text; the parsed answer.
    RNECMJson Control(const std::string& strCommand);
    bool Ok(const std::string& strCommand) { return Control(strCommand)["ok"].bValue; }
    // The datagrams the device received (of one function id such as "00-0100-S" when given).
    std::vector<RNECMJson> Records(const std::string& strDevice, const std::string& strFunction = "");

    RNECMSimulator(const RNECMSimulator&) = delete;
    RNECMSimulator& operator=(const RNECMSimulator&) = delete;

private:
    int m_nPid = -1;
    int m_nPort = 0;
    int m_nControlPort = 0;
    int m_nControl = -1;
    std::string m_strPending;
};
