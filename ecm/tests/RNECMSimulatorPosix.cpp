// RNECMSimulator: the simulator process with posix_spawn, its ready line and its TCP control channel.
#include "RNECMSimulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a Python simulator as a child process and talks to it in lines of JSON. The constructor
// reads one ready line from the child's standard output, takes the control port from it and
// connects over loopback TCP. After that each command is one line out and one line back. readLine
// serves both the pipe and the socket, and CParser turns a line into a tree of RNECMJson values.
// The destructor asks for a shutdown first and kills the child only if it does not end in time.
extern char** environ;

namespace
{
// The shared answer for a missing key or index. Lookups return references, so a chain through
// absent members needs an object that outlives the call.
const RNECMJson kNull;

// A recursive parser with one cursor, m_nAt. Value() skips leading blanks and leaves the cursor
// just behind the value it read, which lets the object and array branches call it for their parts.
class CParser
{
public:
    explicit CParser(const std::string& strText) : m_strText(strText) {}
    RNECMJson Value()
    {
        RNECMJson value;
        skip();
        if (m_nAt >= m_strText.size())
            return value;
        const char c = m_strText[m_nAt];
        if (c == '{')
        {
            value.kind = RNECMJson::OBJECT;
            ++m_nAt;
            for (skip(); m_nAt < m_strText.size() && m_strText[m_nAt] != '}'; skip())
            {
                // The key is itself read as a string value, which leaves the cursor behind its
                // closing quote.
                const std::string strKey = Value().strValue;
                skip();
                ++m_nAt; // ':'
                value.members[strKey] = Value();
                skip();
                // The comma is stepped over if present and not demanded, so a comma before the
                // closing brace is accepted too.
                if (m_nAt < m_strText.size() && m_strText[m_nAt] == ',')
                    ++m_nAt;
            }
            ++m_nAt;
        }
        else if (c == '[')
        {
            value.kind = RNECMJson::ARRAY;
            ++m_nAt;
            for (skip(); m_nAt < m_strText.size() && m_strText[m_nAt] != ']'; skip())
            {
                value.items.push_back(Value());
                skip();
                if (m_nAt < m_strText.size() && m_strText[m_nAt] == ',')
                    ++m_nAt;
            }
            ++m_nAt;
        }
        else if (c == '"')
        {
            value.kind = RNECMJson::STRING;
            for (++m_nAt; m_nAt < m_strText.size() && m_strText[m_nAt] != '"'; ++m_nAt)
            {
                if (m_strText[m_nAt] == '\\' && m_nAt + 1 < m_strText.size())
                {
                    const char e = m_strText[++m_nAt];
                    if (e == 'u' && m_nAt + 4 < m_strText.size())
                    {
                        value.strValue += static_cast<char>(
                            std::strtol(m_strText.substr(m_nAt + 1, 4).c_str(), nullptr, 16));
                        // Leaves the cursor on the last hex digit; the loop's own increment then
                        // moves past it.
                        m_nAt += 4;
                    }
                    else
                        value.strValue += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                else
                    value.strValue += m_strText[m_nAt];
            }
            ++m_nAt;
        }
        else if (m_strText.compare(m_nAt, 4, "true") == 0 || m_strText.compare(m_nAt, 5, "false") == 0)
        {
            value.kind = RNECMJson::BOOL;
            value.bValue = c == 't';
            m_nAt += value.bValue ? 4 : 5;
        }
        else if (m_strText.compare(m_nAt, 4, "null") == 0)
            m_nAt += 4;
        else
        {
            char* pEnd = nullptr;
            value.kind = RNECMJson::NUMBER;
            value.dValue = std::strtod(m_strText.c_str() + m_nAt, &pEnd);
            m_nAt = static_cast<size_t>(pEnd - m_strText.c_str());
        }
        return value;
    }

private:
    void skip()
    {
        while (m_nAt < m_strText.size() && (m_strText[m_nAt] == ' ' || m_strText[m_nAt] == '\n' ||
                                            m_strText[m_nAt] == '\r' || m_strText[m_nAt] == '\t'))
            ++m_nAt;
    }
    // Only a reference: the text must outlive the parser, as it does in Parse.
    const std::string& m_strText;
    size_t m_nAt = 0;
};

// A line from the descriptor, waiting at most nMilliseconds; empty at the time-out.
std::string readLine(int nFile, std::string& strPending, int nMilliseconds)
{
    for (;;)
    {
        // Looks in the kept bytes before polling, since one read may bring several lines. With
        // "a\nb" pending, "a" is returned and "b" stays for the next call.
        const size_t nEnd = strPending.find('\n');
        if (nEnd != std::string::npos)
        {
            std::string strLine = strPending.substr(0, nEnd);
            strPending.erase(0, nEnd + 1);
            return strLine;
        }
        pollfd poller = {nFile, POLLIN, 0};
        if (poll(&poller, 1, nMilliseconds) <= 0)
            return std::string();
        char acBuffer[4096];
        const ssize_t nRead = read(nFile, acBuffer, sizeof(acBuffer));
        // Zero means the other side has closed; an unfinished line is not returned.
        if (nRead <= 0)
            return std::string();
        strPending.append(acBuffer, static_cast<size_t>(nRead));
    }
}
} // namespace

const RNECMJson& RNECMJson::operator[](const std::string& strKey) const
{
    // Uses find because the object is const and a lookup must not add members.
    std::map<std::string, RNECMJson>::const_iterator found = members.find(strKey);
    return found != members.end() ? found->second : kNull;
}

const RNECMJson& RNECMJson::operator[](size_t nIndex) const
{
    return nIndex < items.size() ? items[nIndex] : kNull;
}

RNECMJson RNECMJson::Parse(const std::string& strText)
{
    return CParser(strText).Value();
}

RNECMSimulator::RNECMSimulator(const std::string& strScript, const std::string& strDescription,
                               const std::vector<std::string>& extraArguments, int nPort)
{
    int anPipe[2];
    // m_nPid and m_nPort keep their initial values, so IsReady is false and the destructor has
    // nothing to end.
    if (pipe(anPipe) != 0)
        return;
    std::vector<std::string> arguments = {"/usr/bin/python3", std::string(RN_ECM_SIM_DIR) + "/" + strScript,
                                          "--description",    strDescription,
                                          "--port",           std::to_string(nPort)};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // Only after the argument list is complete: argv points into its strings, and a later insert
    // could move them.
    for (std::string& strArgument : arguments)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, which is where the ready line arrives.
    posix_spawn_file_actions_adddup2(&actions, anPipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, anPipe[0]);
    pid_t nPid = 0;
    const bool bStarted = posix_spawn(&nPid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end. Otherwise a child that dies early would cause no end
    // of file, and the read would last the full 20 seconds.
    close(anPipe[1]);
    if (bStarted)
    {
        m_nPid = nPid;
        std::string strPending;
        const RNECMJson ready = RNECMJson::Parse(readLine(anPipe[0], strPending, 20000));
        const std::string strControl = ready["control"].strValue;
        // The port follows the last colon, so a text ending in ":5000" gives 5000.
        const size_t nColon = strControl.rfind(':');
        if (ready["ready"].bValue && nColon != std::string::npos)
        {
            m_nControlPort = std::atoi(strControl.c_str() + nColon + 1);
            m_nControl = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(m_nControlPort));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The port is stored only once the control connection stands, so IsReady covers the
            // whole start.
            if (connect(m_nControl, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
                m_nPort = static_cast<int>(ready["port"].Int());
        }
    }
    close(anPipe[0]);
}

RNECMSimulator::~RNECMSimulator()
{
    if (m_nControl >= 0)
    {
        Control("{\"cmd\": \"shutdown\"}");
        close(m_nControl);
    }
    if (m_nPid <= 0)
        return;
    // Up to 300 checks, 10 ms apart, give the child about three seconds to leave by itself.
    for (int nWaited = 0; nWaited < 3000; nWaited += 10)
    {
        // A successful waitpid also collects the exit status, so no zombie remains.
        if (waitpid(m_nPid, nullptr, WNOHANG) == m_nPid)
            return;
        usleep(10000);
    }
    kill(m_nPid, SIGKILL);
    waitpid(m_nPid, nullptr, 0);
}

RNECMJson RNECMSimulator::Control(const std::string& strCommand)
{
    // The null value makes Ok return false and Records return an empty list when there is no
    // connection.
    if (m_nControl < 0)
        return RNECMJson();
    const std::string strLine = strCommand + "\n";
    // Without MSG_NOSIGNAL, sending to a simulator that has gone could end the test process with
    // SIGPIPE.
    if (send(m_nControl, strLine.data(), strLine.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(strLine.size()))
        return RNECMJson();
    return RNECMJson::Parse(readLine(m_nControl, m_strPending, 10000));
}

std::vector<RNECMJson> RNECMSimulator::Records(const std::string& strDevice, const std::string& strFunction)
{
    // Kept in a variable because operator[] returns a reference into it; looping over a
    // temporary's records would leave that reference dangling.
    const RNECMJson answer = Control("{\"cmd\": \"record\", \"device\": \"" + strDevice + "\"}");
    std::vector<RNECMJson> records;
    for (const RNECMJson& record : answer["records"].items)
        if (strFunction.empty() || record["function"].strValue == strFunction)
            records.push_back(record);
    return records;
}
