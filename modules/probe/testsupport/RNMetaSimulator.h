// Test support of the meta modules: a simulator of sim/ (the RNPC devices or the SLP responder) in a process of its own.
#pragma once

#include <string>
#include <vector>

namespace rnmetatest
{

// Started with a description text (written to a file of its own) on a free port, from the
// calling thread, so that it runs in that thread's network namespace; one JSON line per
// command on its control channel. Shut down and waited for at the end.
class Simulator
{
public:
    // szScript: "rnpc_sim.py" or "slp_sim.py".
    Simulator(const char* szScript, const std::string& strDescription, const std::vector<std::string>& extra = {});
    ~Simulator();
    bool Ok() const { return m_nPort > 0; }
    const std::string& Error() const { return m_strError; }
    int Port() const { return m_nPort; }
    // The answer line of one command ("" when the channel failed).
    std::string Command(const std::string& strJson);
    // How often the record of the device (empty: of all) holds the text.
    int CountRecorded(const std::string& strDevice, const std::string& strText);

    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

private:
    std::string m_strFiles;
    long m_nProcess = -1;
    int m_nPort = 0;
    std::string m_strControlHost;
    int m_nControlPort = 0;
    std::string m_strError;
};

} // namespace rnmetatest
