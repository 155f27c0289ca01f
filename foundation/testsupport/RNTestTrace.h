// Test helper: RNTestTrace keeps a copy of every trace record made while it lives.
#pragma once

#include "RNLog.h"

#include <string>
#include <vector>

struct RNTestRecord
{
    int nKind = 0;
    int nSubKind = 0;
    std::string strModule;
    std::string strFile;
    int nLine = 0;
    std::string strText;
    bool bHasSecondText = false;
    std::string strSecondText;
    std::string strData; // the bytes of a dump
};

// Installs a sink that keeps the records (for one thread at a time) and sets the trace
// switch as asked; the destructor puts back the sink it found and switches tracing off.
class RNTestTrace
{
public:
    explicit RNTestTrace(bool bEnable = true) : m_pPrevious(RNLogGetSink())
    {
        Records().clear();
        RNLogSetSink(&keep);
        g_bLogEnable = bEnable;
    }
    ~RNTestTrace()
    {
        g_bLogEnable = false;
        RNLogSetSink(m_pPrevious);
    }
    RNTestTrace(const RNTestTrace&) = delete;
    RNTestTrace& operator=(const RNTestTrace&) = delete;

    // The records kept so far, in their order.
    static std::vector<RNTestRecord>& Records()
    {
        static std::vector<RNTestRecord> s_records;
        return s_records;
    }
    // The records of one kind as "module|file|line|text", in their order.
    static std::vector<std::string> Lines(int nKind)
    {
        std::vector<std::string> lines;
        for (const RNTestRecord& r : Records())
            if (r.nKind == nKind)
                lines.push_back(r.strModule + "|" + r.strFile + "|" + std::to_string(r.nLine) + "|" +
                                r.strText);
        return lines;
    }
    // The sink that was installed before this one.
    RN_LOG_SINK Previous() const { return m_pPrevious; }

private:
    static void keep(const RNLogRecord& r)
    {
        RNTestRecord record;
        record.nKind = r.nKind;
        record.nSubKind = r.nSubKind;
        record.strModule = r.szModule;
        record.strFile = r.szFile;
        record.nLine = r.nLine;
        record.strText.assign(r.szText ? r.szText : "", static_cast<size_t>(r.nTextLength));
        record.bHasSecondText = r.szSecondText != nullptr;
        record.strSecondText.assign(r.szSecondText ? r.szSecondText : "",
                                    static_cast<size_t>(r.nSecondTextLength));
        if (r.pData != nullptr)
            record.strData.assign(reinterpret_cast<const char*>(r.pData), static_cast<size_t>(r.nDataLength));
        Records().push_back(record);
    }

    RN_LOG_SINK m_pPrevious;
};
