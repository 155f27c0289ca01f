// The trace switch g_bLogEnable, the trace entry points and the hook that receives their records.
#pragma once

#include "RNTypes.h"

#include <cstdarg>

class ERNException;

// Process-wide trace switch, false at start; no operation of the system sets it. While it
// is off every entry point returns at once.
extern bool g_bLogEnable;

// Kinds of trace record (RNLogType).
enum RNLogType
{
    RN_LOG_TYPE_FUNCTION_IN = 1,
    RN_LOG_TYPE_PARAM = 2,
    RN_LOG_TYPE_FUNCTION_OUT = 3,
    RN_LOG_TYPE_EXCEPTION = 4,
    RN_LOG_TYPE_MESSAGE = 6,
    RN_LOG_TYPE_DUMP = 7,
};

// One record as an entry point hands it on. Texts are byte texts with their lengths; the
// pointers are valid only during the call of the sink.
struct RNLogRecord
{
    int nKind;
    int nSubKind; // the level's low 8 bits for RN_LOG_TYPE_MESSAGE, else 0
    const char* szModule;
    const char* szFile;
    int nLine;
    const char* szText; // first text (every kind but RN_LOG_TYPE_DUMP)
    RN_LONG nTextLength;
    const char* szSecondText; // second text (RN_LOG_TYPE_PARAM only), else null
    RN_LONG nSecondTextLength;
    const RN_BYTE* pData; // data of a dump (RN_LOG_TYPE_DUMP), else null
    RN_LONG nDataLength;
};

// Receives every record built while the switch is on. Empty at first: the trace sender
// (RNLogSender.h), one of the process's static objects, installs its sink at start-up,
// and tests may plug in their own. Without a sink the records are dropped.
typedef void (*RN_LOG_SINK)(const RNLogRecord& record);
void RNLogSetSink(RN_LOG_SINK pSink);
RN_LOG_SINK RNLogGetSink();

void RNLogFunctionIn(const char* szModule, const char* szFile, int nLine, const char* szSignature);
void RNLogFunctionOut(const char* szModule, const char* szFile, int nLine, const char* szSignature);
void RNLogParam(const char* szModule, const char* szFile, int nLine, const char* szSignature,
                const char* szFormat, ...);
void RNLogMessage(const char* szModule, const char* szFile, int nLine, int nLevel, const char* szFormat, ...);
void RNLogDump(const char* szModule, const char* szFile, int nLine, const void* pData, RN_LONG nLength);
// The record carries the exception's own module id, source file and line and its message.
void RNLogException(const char* szModule, const char* szFile, int nLine, const ERNException* pException);
// Shared body of RNLogParam and RNLogMessage; does not test the switch itself.
void RNLogFormatV(const char* szModule, const char* szFile, int nLine, int nKind, int nSubKind,
                  const char* szSignature, const char* szFormat, va_list args);
