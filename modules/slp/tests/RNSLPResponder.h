// Test support of the SLP module: the SLP responder of sim/ as a process of its own, and counts in its records.
#pragma once

#include "RNTestSimulator.h"

#include <string>
#include <vector>

namespace rnslptest
{

// The responder (sim/slp_sim.py) answering on a free port. A test that runs inside a
// network namespace (RNTestNetns) starts it from there, so it runs and listens inside too.
class Responder : public RNTestSimulator
{
public:
    // Starts it with the description file of sim/devices (or an absolute path) and extra
    // arguments; false (with the reason in Error()) when it did not get ready.
    bool Start(const std::string& strDescription, const std::vector<std::string>& extraArgs = {})
    {
        std::vector<std::string> arguments = {
            "--description", strDescription[0] == '/' ? strDescription : Directory() + "/devices/" + strDescription,
            "--port", "0"};
        arguments.insert(arguments.end(), extraArgs.begin(), extraArgs.end());
        return RNTestSimulator::Start("slp_sim.py", arguments);
    }
    // One command, its one-line answer ("" when the channel failed).
    std::string Command(const std::string& strJson) { return ControlLine(strJson); }
    // The record of one device (null: all), as the JSON answer.
    std::string Records(const char* szDevice = nullptr)
    {
        return ControlLine(szDevice == nullptr ? "{\"cmd\": \"record\"}"
                                               : std::string("{\"cmd\": \"record\", \"device\": \"") + szDevice + "\"}");
    }
};

// How many times a text occurs in another.
inline int Count(const std::string& strText, const std::string& strPart)
{
    int n = 0;
    for (size_t nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1))
        ++n;
    return n;
}

} // namespace rnslptest
