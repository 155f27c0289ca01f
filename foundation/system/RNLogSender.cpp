// CRNLogSender and the trace sink: one message per record over the trace channel.
#include "RNLogSender.h"

#include "RNDateTime.h"
#include "RNException.h"
#include "RNLogPacket.h"
#include "RNSleep.h"
#include "RNStd.h"
#include "RNThreadLock.h"

#include <atomic>

namespace
{
const uint16_t kTracePacketType = 5;

// Set when the process's sender is destroyed at exit; records after that are dropped.
std::atomic<bool> s_bSenderGone(false);

struct RNSenderInstance
{
    CRNLogSender sender;
    ~RNSenderInstance() { s_bSenderGone = true; }
};

// The sender is one of the process's static objects: made at start-up, it installs its
// sink, so the trace entry points below it need not know it.
struct RNSenderStart
{
    RNSenderStart()
    {
        CRNLogSender::GetInstance();
        RNLogSetSink(&RNLogSendRecord);
    }
} s_senderStart;

const char* textOrEmpty(const char* szText)
{
    return szText == nullptr ? "" : szText;
}

void buildAndSend(const RNLogRecord& record, CRNLogSender& sender)
{
    CRNDateTime now;
    now.SetNow();
    RN_ULONG nProcessId = RNGetCurrentProcessId();
    RN_ULONG nThreadId = RNGetCurrentThreadId();
    // Records carry the source file without folder and extension.
    int nFileLength = 0;
    const char* szFile = RNSourceBaseName(record.szFile, &nFileLength);
    CRNString strFile;
    strFile.SetData(szFile, nFileLength, RN_ENCODING_NONE);
    const char* szModule = textOrEmpty(record.szModule);
    CRNLogPacket packet;
    bool bBuilt;
    if (record.nKind == RN_LOG_TYPE_DUMP)
    {
        bBuilt = packet.BuildBinaryAt(kTracePacketType, now, nProcessId, nThreadId, szModule,
                                      textOrEmpty(strFile.GetBuffer()), record.nLine, record.nKind, 0,
                                      record.pData, record.nDataLength);
    }
    else
    {
        bBuilt = packet.BuildText(kTracePacketType, now, nProcessId, nThreadId, szModule,
                                  textOrEmpty(strFile.GetBuffer()), record.nLine, record.nKind,
                                  record.nSubKind, record.szText, record.nTextLength, record.szSecondText,
                                  record.nSecondTextLength);
    }
    if (bBuilt)
    {
        sender.Send(packet);
    }
}
} // namespace

// Every program that links the foundation asks the linker for this object, so that the
// sender above is made even where nothing names it.
extern "C" const int RNLogSenderLinked = 1;

CRNLogSender::CRNLogSender() : m_nNamingMode(0) {}

CRNLogSender::~CRNLogSender()
{
    if (m_channel.IsOpen())
    {
        m_channel.Close();
    }
}

bool CRNLogSender::Send(const CRNLogPacket& packet)
{
    if (packet.GetLength() == 0)
    {
        return false;
    }
    CRNThreadLock lock(&m_syncChannel);
    if (!lock.Lock())
    {
        return false;
    }
    if (!m_channel.IsOpen() && !m_channel.OpenLog(m_nNamingMode, textOrEmpty(m_strBaseName.GetBuffer()),
                                                  textOrEmpty(m_strSuffix.GetBuffer()), false))
    {
        return false;
    }
    if (m_channel.Write(packet.GetData(), packet.GetLength()) != 0)
    {
        // A reader that went away may come back: the next record opens the channel anew.
        m_channel.Close();
        return false;
    }
    return true;
}

void CRNLogSender::SetChannel(RN_ULONG nNamingMode, const char* szBaseName, const char* szSuffix)
{
    CRNThreadLock lock(&m_syncChannel);
    if (!lock.Lock())
    {
        return;
    }
    m_channel.Close();
    m_nNamingMode = nNamingMode;
    m_strBaseName.AssignText(textOrEmpty(szBaseName));
    m_strSuffix.AssignText(textOrEmpty(szSuffix));
}

CRNLogSender* CRNLogSender::GetInstance()
{
    if (s_bSenderGone)
    {
        return nullptr;
    }
    static RNSenderInstance s_instance;
    return &s_instance.sender;
}

void RNLogSendRecord(const RNLogRecord& record)
{
    CRNLogSender* pSender = CRNLogSender::GetInstance();
    if (pSender == nullptr)
    {
        return;
    }
    // Nothing in the trace path reports a failure: a record that cannot be made is dropped.
    try
    {
        buildAndSend(record, *pSender);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
}
