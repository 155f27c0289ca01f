// A host for the engine's tests: sends go to a script standing in for the agents, receives
// take what the script queued, logs are kept, and the crypto callbacks use the fake
// agent's test hash and a keystream cipher.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "FakeAgent.h"
#include "VorlSnmpManager.h"

class VorlTestHost
{
public:
    struct Packet
    {
        std::string strAddress;
        fake::Bytes bytes;
    };

    // Registers every callback slot the engine uses on the manager.
    explicit VorlTestHost(CVorlSnmpManager& manager);

    // Opens a session with this host as its handle.
    int32_t Open(int32_t nTimeout = 100, int32_t nRetries = 0, int32_t nMaxSize = 1400);
    // Queues a datagram for the next receive.
    void Reply(const std::string& strFrom, const fake::Bytes& bytes);
    bool Logged(const std::string& strMessage) const;
    std::string LogText() const;

    CVorlSnmpManager& m_manager;
    std::vector<Packet> m_sent;
    std::deque<Packet> m_inbox;
    // Called for every packet sent; it may queue answers with Reply.
    std::function<void(const Packet&)> m_onSend;
    std::vector<VorlLogRecord> m_logs;
    int m_nTraceEnter = 0;
    int m_nTraceLeave = 0;
    int m_nReceives = 0;
    int m_nHmacs = 0;
    int m_nDigestFrees = 0;
    // Results the crypto callbacks give (0 works).
    int32_t m_nHmacResult = 0;
    int32_t m_nCryptResult = 0;
    // Simulated time, for the engine's clocks.
    uint32_t m_nTick = 1000000;
    int64_t m_nCalendar = 1700000000;
};

// The keystream cipher of the test host: encryption and decryption are the same.
fake::Bytes testCipher(const fake::Bytes& key, const fake::Bytes& iv, const fake::Bytes& input);
