// CRNSNMP, the SNMP module's instance: settings, the engine hosted over the socket child, request and operation runs.
#pragma once

#include "MibObj_CollectionT.h"
#include "RNModInstanceIF.h"
#include "RNSNMPTypes.h"
#include "RNSemaphore.h"
#include "SnmpAgentImp.h"
#include "VorlCallback.h"
#include "VorlRetryParam.h"
#include "VorlSessionParam.h"
#include "VorlSnmpSyncManager.h"

#include <atomic>

class CRNMDSNMP;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNProperty;
class CRNSNMPOID;
class CRNSNMPOperation;
class CRNSNMPPDU;
class CRNSNMPPacketList;
class CRNTarget;

// One instance serves one call: it reads its settings (call parameter, then target
// property, then define constant, then the default), then runs the packet list's PDUs
// ("Request") or its first operation ("Operation"), each PDU in one engine exchange of its
// own through the first child instance, a socket instance. The engine is told the real
// address each request goes to and the real sender of each datagram, as texts
// "a.b.c.d:port", so that it accepts an answer only from the agent it asked. Crypto
// callbacks always fail: SNMPv3 runs without authentication and privacy. Communities and
// user names are never written to the trace. Stop may come from another thread at any
// time; it only aborts the engine's wait and ends an operation's pause.
class CRNSNMP : public IRNModInstanceIF
{
public:
    explicit CRNSNMP(CRNMDSNMP* pModule = nullptr);
    ~CRNSNMP() override;

    void CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    virtual void Operation(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                           CRNSNMPPacketList* pPacketList);
    virtual void Request(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                         CRNSNMPPacketList* pPacketList);
    virtual RN_LONG GetRetry();
    virtual RN_LONG GetTimeout();

    // Host callbacks of the engine; the context is the instance.
    static int32_t onSendCallback(void* pContext, void* pRecord);
    static int32_t onRecvCallback(void* pContext, void* pRecord);
    static int32_t onHmacCallback(void* pContext, void* pRecord);
    static int32_t unsupportedCallback(void* pContext, void* pRecord);
    static int32_t onTraceEnterCallback(void* pContext, void* pRecord);
    static int32_t onTraceLeaveCallback(void* pContext, void* pRecord);
    static int32_t onLogCallback(void* pContext, void* pRecord);

    // One step of the operation protocol; its result code (Data model of the run).
    long requestOperation(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                          CRNSNMPPacketList* pPacketList, CRNSNMPOperation* pOperation,
                          RNSNMP_REQUEST_PDU_TYPE ePDUType, long lIndex);

    // A walk ends, and its PDU fails, after this many requests: an agent that never
    // leaves the column cannot keep a call, or the rows it writes, growing.
    static const int kWalkMaxSteps = 10000;

protected:
    virtual int sendToStream(VorlSendPacket* pRecord);
    virtual int recvFromStream(VorlRecvPacket* pRecord);
    // The instance's HMAC handler: no HMAC is offered.
    virtual int hmacHandler(VorlHmacParam* pRecord);
    virtual int logSnmpApiInfo(VorlLogRecord* pRecord);
    virtual int traceEnter(VorlLogRecord* pRecord);
    virtual int traceLeave(VorlLogRecord* pRecord);
    virtual CVorlSessionParam* createSnmpOperation(int32_t nSnmpVersion);
    virtual void deleteSnmpOperation(CVorlSessionParam* pSession);
    virtual bool setupSnmpOperation(CRNSNMPPDU* pPDU, CVorlSessionParam* pSession);
    virtual bool requestPDU(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                            CRNSNMPPacketList* pPacketList, CRNSNMPPDU* pPDU);
    virtual int makeVarBindValue(const CRNString& strType, CRNProperty* pProperty, CVorlMibObj& objVarBind);
    virtual bool makeVarBindList(CRNTarget* pTarget, RNSNMP_REQUEST_PDU_TYPE eType, RNSNMP_OID_LIST& objOIDList,
                                 CMibObj_CollectionT* pCollection, long lIndex, long lValue);
    virtual VorlResult sendRequest(CRNModuleInstance* pChild, CRNSNMPPDU* pPDU, int32_t nSession,
                                   CMibObj_CollectionT* pCollection);
    // 0 every item answered, 2 an item missing, ended (noSuchName, the end of the
    // column or of the agent's view) or answered outside its base OID, 3 a walk answer
    // that does not move past the OID asked for.
    virtual int expandResponse(CRNTarget* pTarget, RNSNMP_REQUEST_PDU_TYPE eType, RNSNMP_OID_LIST& objOIDList,
                               CMibObj_CollectionT* pCollection);
    virtual bool setPropertyFromVarBind(CVorlMibObj* pVarBind, CRNSNMPOID* pOID, CRNProperty* pProperty);
    // nMatch in: 1 allows an answer below the OID (whole arcs), else exact only; out: 0
    // exact, 1 below, 2 none. nPosition in: the first index; out: the index reached.
    virtual CVorlMibObj* findVarBindFrom(const CRNString& strOID, CMibObj_CollectionT* pCollection, int& nMatch,
                                         int& nPosition);
    virtual CVorlMibObj* findVarBind(const CRNString& strOID, CMibObj_CollectionT* pCollection, int& nMatch);
    virtual void collectOIDs(CRNProperty* pProperty, const CRNString& strColumnName, const CRNString& strOID,
                             std::vector<RNSNMP_OID_ROW>& listRows);
    virtual void readDefineParams(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);
    virtual void readCallParams(CRNModuleParamCollection* pParams);

private:
    // The texts of one exchange's transport, taken from the socket child's rules.
    void prepareTransport(CRNModuleInstance* pChild);
    // The "a.b.c.d:port" text of the datagram just read: what the child stored of its
    // sender, else the destination, the only sender a unicast child passes on.
    std::string readSender(CRNModuleInstance* pChild);
    // The first answer's INTEGER value, when it has one and no error or exception.
    static bool firstInteger(CMibObj_CollectionT* pCollection, long& lValue);
    // The row index of the first answer in the column: its one arc after the column's OID,
    // 1 to 2147483647; 0 when it is no row of the column or its index is not such an arc.
    static long rowIndex(const CRNString& strColumn, CMibObj_CollectionT* pCollection);
    // The operation's pause; Stop ends it with ERNStopFunctionException.
    void pause(RN_LONG nMilliseconds);
    void setTimeout(RN_LONG nTimeout);
    void setRetry(RN_LONG nRetry);

    RN_LONG m_nTimeout;
    RN_LONG m_nRetry;
    RN_LONG m_nOperationInterval;
    CRNMDSNMP* m_pModule;
    CVorlSnmpSyncManager m_manager;
    CVorlSessionParam* m_pSession;
    CSnmpAgentImp m_peer;
    CMibObj_CollectionT m_collection;
    VorlRetryParam* m_pRetry;
    // user, userPath, auth, authPath, authPassword, authPasswordPath, priv, privPath,
    // privPassword, privPasswordPath, contextName, contextNamePath, community, communityPath.
    CRNString m_astrText[14];
    bool m_bReport;
    int32_t m_nSnmpVersion;
    // The destination of the running exchange and where the child stores each sender.
    std::string m_strDestination;
    CRNString m_strDestinationHost;
    RN_LONG m_nDestinationPort;
    CRNString m_strFromAddressPath;
    CRNString m_strFromPortPath;
    std::atomic<bool> m_bStopped;
    CRNSemaphore m_semStop;
};
