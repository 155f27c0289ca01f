// Test helper: RNTestSimulator, a peer simulator of sim/ in a process of its own, ready once its sockets are bound, driven through its control channel and ended with the test.
#pragma once

#include "RNTestConnection.h"
#include "RNTestJson.h"
#include "RNTestProcess.h"
#include "RNTestWait.h"

#include <string>
#include <vector>

// The simulator is started with /usr/bin/python3 (natively and under Wine alike) and
// --exit-with-control, so that it ends as soon as its control connection closes, also
// when the test dies. It is ready when it has printed its ready line (under Wine, where
// its output cannot be read, written its ready file); commands are JSON objects, one a
// line, each answered by one line.
class RNTestSimulator
{
public:
    RNTestSimulator() = default;
    // Start()s it at once; IsReady() tells whether that worked.
    RNTestSimulator(const std::string& strScript, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& prefix = {});
    // Stop()s it.
    ~RNTestSimulator();

    // Starts the script (a file of sim/ such as "rnpc_sim.py", or an absolute path) with
    // the arguments, behind the words of prefix when given (natively, e.g. "ip netns exec
    // NAME"), waits for it to be ready and connects to its control channel. False, with
    // the reason in Error(), when any of that fails.
    bool Start(const std::string& strScript, const std::vector<std::string>& arguments,
               const std::vector<std::string>& prefix = {});
    // Start with the description text (written to the simulator's folder) on a free port.
    bool StartWithDescription(const std::string& strScript, const std::string& strDescription,
                              const std::vector<std::string>& arguments = {},
                              const std::vector<std::string>& prefix = {});
    // Sends "shutdown", closes the channel, waits for the process (killed after 5 s) and
    // removes the folder.
    void Stop();
    bool IsReady() const { return m_control.IsOpen(); }
    // Why the start or the last command failed.
    const std::string& Error() const { return m_strError; }
    // The ready line: port, control, pid, devices...
    const RNTestJson& Info() const { return m_info; }
    int Port() const { return static_cast<int>(m_info["port"].Int()); }

    // Sends one command object; its answer line ("" when the channel failed or no answer
    // came in the time: see Error()).
    std::string ControlLine(const std::string& strCommand, int nMilliseconds = RNTestEventTimeout());
    // The same answer parsed (null when there was none).
    RNTestJson Control(const std::string& strCommand, int nMilliseconds = RNTestEventTimeout());
    // Whether the command was answered {"ok": true, ...}.
    bool Ok(const std::string& strCommand) { return Control(strCommand)["ok"].b; }
    // The datagrams recorded (of the device and the function id, such as "00-0100-S", when
    // given) as the answer's array.
    RNTestJson Records(const std::string& strDevice = "", const std::string& strFunction = "");
    // Waits until that many datagrams of the device are recorded; false at the time-out.
    bool Wait(const std::string& strDevice, int nCount, int nMilliseconds = RNTestEventTimeout());

    // A path in the simulator's own folder, which is removed when it stops, as the simulator
    // opens it (a Unix path, also under Wine).
    std::string Path(const std::string& strName);
    // Writes the file of that name into the folder; answers its Path.
    std::string WriteFile(const std::string& strName, const std::string& strContent);
    // The folder sim/ of the source tree.
    static std::string Directory();

    RNTestSimulator(const RNTestSimulator&) = delete;
    RNTestSimulator& operator=(const RNTestSimulator&) = delete;

private:
    // Ends the process and its channel; the folder stays.
    void end();
    bool fail(const std::string& strWhy);
    // The simulator's folder, made on first use: its Unix path.
    const std::string& folder();
    std::string readyLine(const std::string& strReadyFile);

    RNTestProcess m_process;
    RNTestConnection m_control;
    RNTestJson m_info;
    std::string m_strError;
    std::string m_strFolder;
};
