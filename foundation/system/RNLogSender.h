// CRNLogSender, the one trace sender, and the sink that turns trace calls into its records.
#pragma once

#include "RNLog.h"
#include "RNLogProcessCommunicator.h"
#include "RNString.h"
#include "RNThreadSync.h"
#include "RNTypes.h"

class CRNLogPacket;

// Its channel name is empty at start and nothing in the system names it, so every record
// is dropped until SetChannel names a channel. The channel opens at the first record.
class CRNLogSender
{
public:
    CRNLogSender();
    // Closes the channel when it is open.
    virtual ~CRNLogSender();

    // Writes the record as one message, opening the channel first when needed; false when
    // the channel cannot be opened or the write fails (the record is then dropped).
    bool Send(const CRNLogPacket& packet);
    // Names the channel (naming modes RN_LOG_NAMING_BASE and RN_LOG_NAMING_BASE_SUFFIX)
    // and closes an open one, so the next record opens the new name.
    void SetChannel(RN_ULONG nNamingMode, const char* szBaseName, const char* szSuffix);

    // The process's sender, made at its first use; null once it has been destroyed at exit.
    static CRNLogSender* GetInstance();

    CRNLogSender(const CRNLogSender&) = delete;
    CRNLogSender& operator=(const CRNLogSender&) = delete;

private:
    CRNLogProcessCommunicator m_channel;
    RN_ULONG m_nNamingMode;
    CRNString m_strBaseName;
    CRNString m_strSuffix;
    // Serialises the first open and the writes of threads that trace at the same time.
    CRNThreadSync m_syncChannel;
};

// The trace sink: builds the record of one trace call (packet type 5, the local time, the
// process and thread ids) and hands it to the sender. RNLog's records arrive here.
void RNLogSendRecord(const RNLogRecord& record);
