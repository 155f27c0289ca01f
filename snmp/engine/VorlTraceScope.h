// VorlTraceScope, the enter and leave trace records of one engine operation and its log.
#pragma once

#include <cstdint>

#include "VorlSnmpManager.h"

// Writes the enter record (slot 12) when made and the leave record (slot 13) when it
// goes; Fail writes a log record (slot 14) and hands the result back.
class VorlTraceScope
{
public:
    VorlTraceScope(CVorlSnmpManager* pContext, const char* szFile, const char* szLabel, int32_t nLine);
    ~VorlTraceScope();
    VorlTraceScope(const VorlTraceScope&) = delete;
    VorlTraceScope& operator=(const VorlTraceScope&) = delete;

    void Log(int32_t nLevel, int32_t nLine, const char* szMessage) const;
    VorlResult Fail(VorlResult nResult, int32_t nLevel, int32_t nLine, const char* szMessage) const
    {
        Log(nLevel, nLine, szMessage);
        return nResult;
    }

private:
    CVorlSnmpManager* m_pContext;
    const char* m_szFile;
    const char* m_szLabel;
    int32_t m_nLine;
};

// The log texts shared by several operations.
#define VORL_TEXT_NULL "NULL-Pointer detect!"
#define VORL_TEXT_BAD_VALUE "Bad Value Parameter!"
#define VORL_TEXT_NOT_OPEN "Session is not open!"
#define VORL_TEXT_NO_CALLBACK "Callbackfunction not regist!"
#define VORL_TEXT_PROGRAMMING "API programing error!"
#define VORL_TEXT_RESOURCE "Resource empty!"
// " Return function error." and a full-width space, before the words of a crypto failure.
#define VORL_TEXT_LEV2 " Return function error.\xE3\x80\x80"
