// VorlRequestInfo, the descriptor of one request, and the operations the engine runs.
#pragma once

#include <cstdint>
#include <string>

enum VorlOperation : int32_t
{
    VORL_OP_GET = 0,
    VORL_OP_GETNEXT = 1,
    VORL_OP_GETBULK = 2,
    VORL_OP_SET = 3,
    VORL_OP_WALK = 4,
    VORL_OP_ENGINE_SEARCH = 5,
    VORL_OP_TIME_SYNC = 6
};

struct VorlRequestInfo
{
    int32_t nRepeaters = 0;
    int32_t nNonRepeaters = 0;
    int32_t nMaxRepetitions = 0;
    std::string strRootOid;
    int32_t nMessageCount = 0;
    int32_t nOperation = 0;
};
