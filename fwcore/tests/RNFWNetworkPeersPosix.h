// The peers of the core's end-to-end network tests: a network namespace, the RNPC device simulator and snmpd inside it.
#pragma once

#include "RNTestNetns.h"
#include "RNTestSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rntestsnmp
{
class CSnmpd;
}

namespace rnfwtest
{

// Makes a namespace (RNTestNetns) whose veth end carries the devices' addresses (10.77.0.2
// mfp, .3 printer, .4 scanner of sim/devices/korva-devices.json) and the default route, so
// that the probe's broadcast to 255.255.255.255 reaches the simulator; moves the calling
// thread into it, so that the core's threads, which that thread starts, and the peers it
// spawns live there too; starts the devices (RNTestSimulator) at the shipped RNPC port and
// the multifunction device's agent (sim/korva_mib.py behind snmpd) at the SNMP port of its
// address. Everything goes, and the thread returns home, with the object.
class NetworkPeers
{
public:
    NetworkPeers();
    ~NetworkPeers();

    // Why the peers cannot be had here (the test then skips), or empty.
    const std::string& Error() const { return m_strError; }
    // Every device back as described, and the record seen so far set aside.
    bool Reset();
    // One control command of the simulator (a JSON object); true when it answered ok.
    bool Control(const std::string& strCommand);
    // The datagrams a device received since the last ClearRecords, of the function id
    // ("00-0000-Q") and the cast ("broadcast"; empty: any).
    size_t Records(const std::string& strDevice, const std::string& strFunction, const std::string& strCast = "");
    void ClearRecords();

    NetworkPeers(const NetworkPeers&) = delete;
    NetworkPeers& operator=(const NetworkPeers&) = delete;

private:
    bool startAgent();

    std::string m_strError;
    RNTestNetns m_netns;
    RNTestSimulator m_devices;
    std::unique_ptr<rntestsnmp::CSnmpd> m_pAgent;
};

// A suite that shares one set of peers; each test starts with the devices as described, and
// skips, with the reason, where the peers cannot be had.
class NetworkPeersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    static std::unique_ptr<NetworkPeers> s_pPeers;
};

} // namespace rnfwtest
