// The trace switch and the trace entry points, which hand their records to the trace sink.
#include "RNLog.h"

#include "RNException.h"
#include "RNStd.h"

#include <atomic>

bool g_bLogEnable = false;

namespace
{
// Empty until the trace sender installs itself at start-up (or a test or tool plugs in a
// sink of its own); constant-initialised, so no static object can see it unset later.
std::atomic<RN_LOG_SINK> g_pSink(nullptr);

// Room of a formatted text, terminator included; longer texts are cut to fit.
const size_t kFormatBufferSize = 2560;

RNLogRecord makeRecord(int nKind, int nSubKind, const char* szModule, const char* szFile, int nLine)
{
    RNLogRecord record = {};
    record.nKind = nKind;
    record.nSubKind = nSubKind & 0xFF;
    record.szModule = szModule ? szModule : "";
    record.szFile = szFile ? szFile : "";
    record.nLine = nLine;
    return record;
}

void setText(const char*& szField, RN_LONG& nLength, const char* szText)
{
    szField = szText ? szText : "";
    nLength = RNStrLen(szField);
}

void deliver(const RNLogRecord& record)
{
    RN_LOG_SINK pSink = g_pSink.load();
    if (pSink != nullptr)
        pSink(record);
}

void logText(int nKind, const char* szModule, const char* szFile, int nLine, const char* szSignature)
{
    RNLogRecord record = makeRecord(nKind, 0, szModule, szFile, nLine);
    setText(record.szText, record.nTextLength, szSignature);
    deliver(record);
}

// True when the format holds a conversion: a "%" that is last or not followed by "%".
bool needsFormatting(const char* szFormat)
{
    for (const char* p = szFormat; *p != 0; ++p)
    {
        if (*p != '%')
            continue;
        if (p[1] != '%')
            return true;
        ++p;
    }
    return false;
}
} // namespace

void RNLogSetSink(RN_LOG_SINK pSink)
{
    g_pSink.store(pSink);
}

RN_LOG_SINK RNLogGetSink()
{
    return g_pSink.load();
}

void RNLogFunctionIn(const char* szModule, const char* szFile, int nLine, const char* szSignature)
{
    if (!g_bLogEnable)
        return;
    logText(RN_LOG_TYPE_FUNCTION_IN, szModule, szFile, nLine, szSignature);
}

void RNLogFunctionOut(const char* szModule, const char* szFile, int nLine, const char* szSignature)
{
    if (!g_bLogEnable)
        return;
    logText(RN_LOG_TYPE_FUNCTION_OUT, szModule, szFile, nLine, szSignature);
}

void RNLogParam(const char* szModule, const char* szFile, int nLine, const char* szSignature,
                const char* szFormat, ...)
{
    if (!g_bLogEnable)
        return;
    va_list args;
    va_start(args, szFormat);
    RNLogFormatV(szModule, szFile, nLine, RN_LOG_TYPE_PARAM, 0, szSignature ? szSignature : "", szFormat,
                 args);
    va_end(args);
}

void RNLogMessage(const char* szModule, const char* szFile, int nLine, int nLevel, const char* szFormat, ...)
{
    if (!g_bLogEnable)
        return;
    va_list args;
    va_start(args, szFormat);
    RNLogFormatV(szModule, szFile, nLine, RN_LOG_TYPE_MESSAGE, nLevel, nullptr, szFormat, args);
    va_end(args);
}

void RNLogDump(const char* szModule, const char* szFile, int nLine, const void* pData, RN_LONG nLength)
{
    if (!g_bLogEnable)
        return;
    RNLogRecord record = makeRecord(RN_LOG_TYPE_DUMP, 0, szModule, szFile, nLine);
    record.pData = static_cast<const RN_BYTE*>(pData);
    record.nDataLength = pData ? nLength : 0;
    deliver(record);
}

void RNLogException(const char* szModule, const char* szFile, int nLine, const ERNException* pException)
{
    if (!g_bLogEnable || pException == nullptr)
        return;
    // The record shows where the exception was raised, not where it is recorded.
    CRNString strMessage = pException->GetMessage();
    RNLogRecord record = makeRecord(RN_LOG_TYPE_EXCEPTION, 0, pException->GetModuleName().GetBuffer(),
                                    pException->GetFileName().GetBuffer(), pException->GetLine());
    record.szText = strMessage.GetBuffer();
    record.nTextLength = strMessage.GetLength();
    deliver(record);
}

void RNLogFormatV(const char* szModule, const char* szFile, int nLine, int nKind, int nSubKind,
                  const char* szSignature, const char* szFormat, va_list args)
{
    const char* szText = szFormat ? szFormat : "";
    char aBuffer[kFormatBufferSize];
    if (needsFormatting(szText))
    {
        // A text too long for the buffer is cut; RNStdVsnprintf always terminates it.
        RNStdVsnprintf(aBuffer, sizeof(aBuffer), szText, args);
        szText = aBuffer;
    }
    RNLogRecord record = makeRecord(nKind, nSubKind, szModule, szFile, nLine);
    if (szSignature != nullptr)
    {
        setText(record.szText, record.nTextLength, szSignature);
        setText(record.szSecondText, record.nSecondTextLength, szText);
    }
    else
    {
        setText(record.szText, record.nTextLength, szText);
    }
    deliver(record);
}
