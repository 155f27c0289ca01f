// Test support of the meta modules' tests against the RNPC device simulator and the SLP responder: the simulators, descriptions and define nodes.
#pragma once

#include "RNTestSimulator.h"

#include <string>
#include <vector>

namespace rnmetatest
{

// A simulator of sim/ (szScript: "rnpc_sim.py" or "slp_sim.py") started with a description
// text on a free port, from the calling thread, so that it runs in that thread's network
// namespace (RNTestNetns).
class Simulator : public RNTestSimulator
{
public:
    Simulator(const char* szScript, const std::string& strDescription, const std::vector<std::string>& extra = {})
    {
        StartWithDescription(szScript, strDescription, extra);
    }
    // How often the record of the device (empty: of all) holds the text.
    int CountRecorded(const std::string& strDevice, const std::string& strText);
};

// The MAC address of the n-th simulated device (0-based): 00:26:AB followed by n + 2 in three bytes.
std::string SimMac(int nDevice);
// The simulator's description of devices at the addresses (named d0, d1, ...), each answering
// RNPC 00-0000-Q with its MAC address, IPv4 address and version 56; with a pace, device n
// answers after n / nAnswersPerMillisecond milliseconds, so that they do not all answer at once.
std::string RnpcDevices(const std::vector<std::string>& addresses, const char* szNetmask = "255.255.255.0",
                        int nAnswersPerMillisecond = 0);
// The responder's description of the same devices, answering the tags of SlpNode.
std::string SlpDevices(const std::vector<std::string>& addresses, const char* szNetmask = "255.255.255.0");
// Define nodes whose packet lists "Probe" and "RebootPolling" ask those devices for their
// MAC address (Device.MACAddress), RNPC for the IPv4 address and version (Device.IPAddress,
// Device.Answer) and SLP for the model (Device.ModelName).
std::string RnpcNode();
std::string SlpNode();
// A socket instance sending to the address and port (broadcasting for a broadcast address).
std::string SockInstance(const std::string& strAddress, int nPort, bool bBroadcast);

} // namespace rnmetatest
