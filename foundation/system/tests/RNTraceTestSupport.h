// Helpers of the trace tests: a record read back by its layout table, the reading side of
// a trace channel, and a traced run that collects what the process's sender writes.
#pragma once

#include "RNDateTime.h"
#include "RNLog.h"
#include "RNLogPacket.h"
#include "RNLogSender.h"
#include "RNProcessCommunicator.h"
#include "RNSleep.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tracetest
{
typedef std::vector<uint8_t> Bytes;

inline Bytes bytesOf(const CRNLogPacket& packet)
{
    return Bytes(packet.GetData(), packet.GetData() + packet.GetLength());
}

inline CRNDateTime fixedTime()
{
    CRNDateTime time;
    time.SetAll(2010, 7, 1, 9, 5, 3, 250);
    return time;
}

inline unsigned readU16(const Bytes& b, size_t at)
{
    return b.at(at) | (b.at(at + 1) << 8);
}

inline uint32_t readU32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(readU16(b, at)) | (static_cast<uint32_t>(readU16(b, at + 2)) << 16);
}

// A record as the table of its layout reads it, written independently of the builder.
struct Record
{
    unsigned nPacketType = 0;
    uint32_t nTotalLength = 0;
    uint64_t nTime = 0;
    uint32_t nProcessId = 0;
    uint32_t nThreadId = 0;
    std::string module;
    std::string file;
    unsigned nLine = 0;
    unsigned nKind = 0;
    unsigned nSubKind = 0;
    std::string first; // or the data of a dump
    std::string second;
    bool bHasSecond = false;
};

inline Record parse(const Bytes& b)
{
    Record r;
    r.nPacketType = readU16(b, 0);
    r.nTotalLength = readU32(b, 2);
    r.nTime = static_cast<uint64_t>(readU32(b, 6)) | (static_cast<uint64_t>(readU32(b, 10)) << 32);
    EXPECT_EQ(0u, readU16(b, 14));
    r.nProcessId = readU32(b, 16);
    r.nThreadId = readU32(b, 20);
    size_t at = 24;
    size_t m = b.at(at++);
    r.module.assign(b.begin() + at, b.begin() + at + m);
    at += m;
    size_t f = b.at(at++);
    r.file.assign(b.begin() + at, b.begin() + at + f);
    at += f;
    r.nLine = readU16(b, at);
    size_t p = readU16(b, at + 2);
    at += 4;
    EXPECT_EQ(b.size(), at + p) << "payload length";
    r.nKind = b.at(at);
    r.nSubKind = b.at(at + 1);
    size_t t = readU16(b, at + 2);
    r.first.assign(b.begin() + at + 4, b.begin() + at + 4 + t);
    if (at + 4 + t < b.size())
    {
        size_t u = readU16(b, at + 4 + t);
        r.second.assign(b.begin() + at + 6 + t, b.begin() + at + 6 + t + u);
        r.bHasSecond = true;
    }
    return r;
}

// A channel name of this process alone.
inline std::string uniqueBase()
{
    return "RNTraceTest" + std::to_string(RNGetCurrentProcessId());
}

// The reading side of a trace channel named base_suffix.
class Reader
{
public:
    explicit Reader(const std::string& name) { EXPECT_TRUE(m_channel.Open(name.c_str(), true)) << name; }

    // The next message, or an empty one after a time-out.
    Bytes next()
    {
        RN_LONG nResult = m_channel.Read();
        if (nResult != 0)
        {
            EXPECT_EQ(3, nResult);
            return Bytes();
        }
        return Bytes(m_channel.GetData(), m_channel.GetData() + m_channel.GetLength());
    }

    CRNProcessCommunicator m_channel;
};

const char* const kEndMarker = "end of the test's records";

// One traced run: names the process's trace channel, switches tracing on and collects the
// records on a thread of its own, as a trace reader does (a native reader's queue holds
// only a few messages).
class TracedRun
{
public:
    explicit TracedRun(const std::string& suffix) : m_reader(uniqueBase() + "_" + suffix)
    {
        m_collector = std::thread([this] { collect(); });
        CRNLogSender::GetInstance()->SetChannel(RN_LOG_NAMING_BASE_SUFFIX, uniqueBase().c_str(),
                                                suffix.c_str());
        g_bLogEnable = true;
    }

    ~TracedRun() { finish(); }

    // Switches tracing off and answers the records in their order of arrival.
    std::vector<Record> finish()
    {
        if (m_collector.joinable())
        {
            RNLogMessage(RN_MODULE_STD, __FILE__, __LINE__, 3, kEndMarker);
            g_bLogEnable = false;
            CRNLogSender::GetInstance()->SetChannel(RN_LOG_NAMING_BASE, "", "");
            m_collector.join();
        }
        return m_records;
    }

private:
    void collect()
    {
        for (int nTimeouts = 0; nTimeouts < 30;)
        {
            Bytes b = m_reader.next();
            if (b.empty())
            {
                ++nTimeouts;
                continue;
            }
            Record r = parse(b);
            EXPECT_EQ(b.size(), r.nTotalLength);
            if (r.nKind == 6 && r.first == kEndMarker)
            {
                return;
            }
            m_records.push_back(r);
        }
        ADD_FAILURE() << "the end marker never arrived";
    }

    Reader m_reader;
    std::thread m_collector;
    std::vector<Record> m_records;
};
} // namespace tracetest
