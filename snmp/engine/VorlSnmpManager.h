// CVorlSnmpManager, the core of the SNMP manager engine: host callbacks, configuration,
// sessions, ids, requests and the response wait, walks, discovery and time synchronisation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "MibObjCollectionSetT.h"
#include "SnmpAgentCollectionT.h"
#include "VorlCallback.h"
#include "VorlRetryParam.h"
#include "VorlStatistics.h"

// Where the engine reads its clocks: a millisecond tick (unsigned 32-bit, wrapping) and
// calendar time in seconds. Either function may be null for the system's own clock.
struct VorlTimeSource
{
    uint32_t (*pfnTickMilliseconds)(void* pContext) = nullptr;
    int64_t (*pfnCalendarSeconds)(void* pContext) = nullptr;
    void* pContext = nullptr;
};

// The engine has no transport, cryptography, thread or log of its own: all of it goes
// through the callbacks the host registers (VorlCallback.h). It throws nothing; every
// operation returns a VorlResult. One manager is used by one thread at a time, except
// Abort, which any thread may call while a wait runs.
class CVorlSnmpManager
{
public:
    CVorlSnmpManager();
    CVorlSnmpManager(const CVorlSnmpManager&) = delete;
    CVorlSnmpManager& operator=(const CVorlSnmpManager&) = delete;
    ~CVorlSnmpManager();

    VorlResult RegistCallbackFunc(int32_t nIndex, VorlCallbackFunc pFunction, void* pContext);
    VorlResult SetConfig(const VorlConfig* pConfig);
    void GetConfig(VorlConfig* pConfig);
    VorlResult Abort();
    // A host handle may be open in one session at a time; 0 when no session was opened.
    int32_t OpenSession(void* hHost, int32_t nMaxMessageSize, const VorlRetryParam* pRetry);
    void CloseSession(int32_t nSession);
    const CVorlStatistics& GetStatistics() const { return m_statistics; }
    // Null goes back to the system's clocks.
    void SetTimeSource(const VorlTimeSource* pSource);

    // Requests: each sends without waiting; GetResponse collects the answers.
    VorlResult Get(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                   CVorlMibObjCollection* pList, int32_t nMessageCount);
    VorlResult GetNext(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                       CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nMessageCount);
    VorlResult GetBulk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                       CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nNonRepeaters,
                       int32_t nMaxRepetitions);
    VorlResult Set(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                   CVorlMibObjCollection* pList, int32_t nMessageCount);
    VorlResult Walk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                    CVorlMibObjCollection* pList, int32_t nMaxRepetitions);
    // Wait modes: 0 until the request is complete, 1 the first answer, 2 and 3 every list.
    VorlResult GetResponse(int32_t nSession, CVorlMibObjCollection* pList, int32_t nWaitMode,
                           VorlRetryParam* pRetry);

    // SNMPv3 engine discovery and time synchronisation.
    VorlResult EngineSearch(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                            CVorlSessionParam* pParam, VorlRetryParam* pRetry);
    VorlResult TimeStampSyncronize(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                   CVorlSessionParam* pParam, VorlRetryParam* pRetry);
    VorlResult SendEngineSearch(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                CVorlSessionParam* pParam, CVorlMibObjCollection* pList, VorlRetryParam* pRetry);
    VorlResult SendTimeStampSyncronize(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                       CVorlSessionParam* pParam, CVorlMibObjCollection* pList,
                                       VorlRetryParam* pRetry);
    // Answers of any number of agents to one request; *pTotalWait in milliseconds.
    VorlResult GetAnyResponse(int32_t nSession, CSnmpAgentCollectionT* pPeers, CMibObjCollectionSetT* pSet,
                              int32_t nWaitMode, int32_t* pTotalWait, VorlRetryParam* pRetry);

    // What the message builders and parsers reach through the engine context.
    int32_t nextRequestId();
    int32_t nextMessageId();
    // Sets both id counters; the next ids are one above them (tests start from known ids).
    void setIdCounters(int32_t nRequestId, int32_t nMessageId);
    uint64_t nextSalt();
    double nowSeconds();
    int64_t nowCalendar();
    static int32_t callLogCallback(int32_t nSlot, CVorlSnmpManager* pContext, int32_t nLevel, const char* szFile,
                                   int32_t nLine, const char* szFunction, const char* szMessage);
    static void countStatistic(CVorlSnmpManager* pContext, int32_t nGroup, int32_t nCounter);
    bool hasCallback(int32_t nSlot) const;
    int32_t callCallback(int32_t nSlot, void* pRecord);
    bool hasTransport() const;
    bool takeAbort();
    int32_t findSession(int32_t nSession) const;
    int32_t sessionMaxSize(int32_t nSession) const;
    VorlRetryParam* sessionRetryParam(int32_t nSession);
    VorlResult sendTo(int32_t nSession, const std::string* pDestination, const VorlBytes* pPacket);
    VorlResult recvFrom(int32_t nSession, std::string* pSource, VorlBytes* pPacket, int32_t* pWait);
    static bool checkOidHighLow(const std::string& strRoot, const std::string& strOid);

protected:
    VorlResult commonGet(int32_t nOperation, const char* szLabel, int32_t nSession, const std::string* pAddress,
                         CSnmpAgentImp* pPeer, CVorlSessionParam* pParam, CVorlMibObjCollection* pList,
                         int32_t nMessageCount);
    VorlResult commonGetBulk(const char* szLabel, int32_t nSession, const std::string* pAddress,
                             CSnmpAgentImp* pPeer, CVorlSessionParam* pParam, CVorlMibObjCollection* pList,
                             int32_t nNonRepeaters, int32_t nMaxRepetitions);
    VorlResult commonGetResponse(bool bAnySource, int32_t nSession, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                                 VorlRetryParam* pRetry);
    VorlResult makeMessage(int32_t nMaxSize, int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                           CVorlSessionParam* pParam, Asn1* pVarbinds, const VorlRequestInfo* pInfo, Binary* pOut);
    VorlResult retryMessageSend(int32_t nSession, CVorlMibObjCollection* pList);
    VorlResult repeatV1Bulk(int32_t nSession, CVorlMibObjCollection* pList, int32_t* pMore);
    VorlResult repeatV2Bulk(int32_t nSession, CVorlMibObjCollection* pList, int32_t* pMore);
    VorlResult repeatWalk(int32_t nVersion, int32_t nSession, CVorlMibObjCollection* pList, int32_t* pMore);
    VorlResult commonGetAnyResponse(int32_t nSession, CSnmpAgentCollectionT* pPeers, CMibObjCollectionSetT* pSet,
                                    int32_t nWaitMode, int32_t* pTotalWait, VorlRetryParam* pRetry);
    VorlResult getbulkGetAnyResponse(int32_t nSession, CSnmpAgentCollectionT* pPeers, CMibObjCollectionSetT* pSet,
                                     int32_t nWaitMode, int32_t* pTotalWait, VorlRetryParam* pRetry);
    // The checks before sending shared by Get, GetNext, Set and Walk.
    VorlResult checkBeforeSend(const char* szLabel, int32_t nSession, const std::string* pAddress,
                               CSnmpAgentImp* pPeer, CVorlSessionParam* pParam, CVorlMibObjCollection* pList,
                               bool bCheckCount, int32_t nMessageCount);
    VorlResult checkV3Ready(const char* szLabel, CSnmpAgentImp* pPeer, CVorlSessionParam* pParam);
    VorlResult sendSync(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                        CVorlSessionParam* pParam, CVorlMibObjCollection* pList, bool bTimeSync);
    // Offers one decoded answer to a list: the parser of the answer's version.
    VorlResult expandAnswer(CVorlMibObjCollection* pList, Asn1* pMessage, int32_t nVersion, const VorlBytes& packet);

private:
    struct Callback
    {
        VorlCallbackFunc pFunction = nullptr;
        void* pContext = nullptr;
    };

    int32_t m_nNextSession;
    std::vector<int32_t> m_sessions;
    std::vector<void*> m_hosts;
    std::vector<int32_t> m_maxSizes;
    std::vector<VorlRetryParam*> m_retries;
    int32_t m_nNextRequestId;
    int32_t m_nNextMessageId;
    Callback m_aCallbacks[VORL_CB_COUNT];
    VorlConfig m_config;
    std::atomic<bool> m_bAbort;
    CVorlStatistics m_statistics;
    VorlTimeSource m_time;
    uint64_t m_nSalt;
};
