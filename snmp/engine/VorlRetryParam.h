// VorlRetryParam, the wait for one answer and how often a request is sent again.
#pragma once

#include <cstdint>

class VorlRetryParam
{
public:
    VorlRetryParam();
    VorlRetryParam(int32_t nTimeout, int32_t nRetries);

    // A null source gives all zeros.
    void CopyFrom(const VorlRetryParam* pOther);
    void Zero();
    void SetTimeout(int32_t nTimeout);
    void SetRetries(int32_t nRetries);
    int32_t GetTimeout() const { return m_nTimeout; }
    int32_t GetRetries() const { return m_nRetries; }
    int32_t GetCurrentTimeout() const { return m_nCurrentTimeout; }
    int32_t GetRetriesLeft() const { return m_nRetriesLeft; }
    // False while a retry is left (it is used up: send again); true when none is left,
    // which refills them for the next wait (give up).
    bool consumeRetry();

private:
    int32_t m_nTimeout;
    int32_t m_nRetries;
    int32_t m_nCurrentTimeout;
    int32_t m_nRetriesLeft;
};

// The engine configuration, with its defaults.
struct VorlConfig
{
    int32_t nSplitThreshold = 6;
    int32_t nWalkMaxRepetitions = 100;
    int32_t nWalkBound = 1000;
    int32_t nReserved = 0;
};
