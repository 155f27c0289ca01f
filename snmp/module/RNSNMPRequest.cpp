// CRNSNMP: the method dispatch, the request run over a packet list, and the variables of each request.
#include "RNSNMP.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDSNMP.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSNMPOID.h"
#include "RNSNMPPDU.h"
#include "RNSNMPPacketList.h"
#include "RNSocketAddress.h"
#include "RNTarget.h"
#include "RNTargetLock.h"

#include <cstdint>
#include <map>

// Runs a packet list against a target. CallMethod picks the list and the method, Request goes
// through the PDUs in order, and requestPDU carries out each one in a session of its own, with one
// exchange for a GET or SET and repeated ones for a walk. makeVarBindList fills m_collection from
// the target's properties or an operation's row; after sendRequest the same collection is read as
// the answer. m_collection and m_pSession belong to the PDU being run, so one object cannot serve
// two runs at the same time.
#define RN_THIS_FILE "RNSNMP"

namespace
{
const char* const kSigCallMethod =
    "void CRNSNMP::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigRequest = "void CRNSNMP::Request( CRNModuleInstance* pInstance, CRNModuleParamCollection* "
                                "pParams, CRNSNMPPacketList* pPacketList)";

// Closes the exchange's session and frees its record however the exchange ends.
class CExchange
{
public:
    // The record is held as a reference to the caller's pointer, not as a copy, so that the
    // destructor can set that pointer itself to null.
    CExchange(CVorlSnmpSyncManager& manager, int32_t nSession, CVorlSessionParam*& pSession)
        : m_manager(manager), m_nSession(nSession), m_pSession(pSession)
    {
    }
    ~CExchange()
    {
        m_manager.CloseSession(m_nSession);
        delete m_pSession;
        // requestPDU passes the member to deleteSnmpOperation at its next start; without the null
        // it would hand over a record that is already freed.
        m_pSession = nullptr;
    }

private:
    CVorlSnmpSyncManager& m_manager;
    int32_t m_nSession;
    CVorlSessionParam*& m_pSession;
};

// Does nothing unless the call has both a progress listener and a controller, so callers need not
// test for them. pParams itself must not be null.
void postProgress(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, const char* szEvent, int nValue)
{
    if (pParams->GetProgressListener() != nullptr && pParams->GetController() != nullptr)
        pParams->GetController()->PostCallbackProgress(pInstance, pParams, pParams->GetTarget(), szEvent, nValue);
}

// Works on a copy, so the item's own OID stays the column: 1.3.6.1.9 with index 7 gives
// 1.3.6.1.9.7.
CRNString withIndex(const CRNString& strOID, long lIndex)
{
    CRNString strText(strOID);
    CRNString strIndex(RN_ENCODING_UTF8);
    strIndex.FormatInt(static_cast<RN_LONG>(lIndex));
    strText.AppendChar('.');
    strText.Append(strIndex);
    return strText;
}
} // namespace

// Chooses the packet list first and the method second. The method name is tested only once a list
// was found, so an unknown method raises ERNUnsupportedException only in that case.
void CRNSNMP::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigCallMethod);
    try
    {
        if (pParams == nullptr || m_pModule == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        const CRNString strMethod(*pParams->GetMethodName());
        RNLogParam(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigCallMethod, "Instance=%08x, MethodName=%s",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(pInstance)), strMethod.GetBuffer());
        CRNString strListName(RN_ENCODING_UTF8);
        if (CRNModuleParam* p = pParams->Find("packetListName"))
            strListName = p->AsString();
        // Without a "packetListName" parameter the list is the one named like the method, so a
        // plain "Request" call runs the list "Request".
        if (strListName.GetLength() == 0)
            strListName = strMethod;
        CRNSNMPPacketList* pList = m_pModule->FindPacketList(strListName.GetBuffer());
        // A name without a packet list is no error: the call returns without sending anything.
        if (pList != nullptr)
        {
            readDefineParams(pInstance, pParams);
            readCallParams(pParams);
            if (strMethod == "Request")
                Request(pInstance, pParams, pList);
            else if (strMethod == "Operation")
                Operation(pInstance, pParams, pList);
            else
                throw new ERNUnsupportedException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, strMethod.GetBuffer());
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigCallMethod);
}

// Runs the PDUs in document order. A PDU that returns false does not stop the run; it only keeps
// back those that name it as their premise. An exception raised by a PDU does leave the loop, and
// then the end event is not posted.
void CRNSNMP::Request(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSNMPPacketList* pPacketList)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigRequest);
    try
    {
        const int nCount = pPacketList->GetPDUCount();
        postProgress(pInstance, pParams, "EVENT_START_PACKETLIST", nCount);
        // A PDU whose premise names an earlier PDU of the run runs only when that one
        // succeeded; the table holds each named PDU's outcome.
        std::map<CRNString, bool, TRNKeyLess<CRNString>> premises;
        CRNModuleController* pController = pParams->GetController();
        int nHandled = 0;
        int nPosition = 0;
        for (pPacketList->BeginPDU(nPosition); pPacketList->IsPDUValid(nPosition); ++nPosition)
        {
            CRNSNMPPDU* pPDU = pPacketList->GetPDU(nPosition);
            bool bRun = true;
            if (pPDU->GetPremise().GetLength() > 0)
            {
                // A premise that is not in the table, because no PDU has that name or it comes
                // later in the list, counts as not met.
                auto found = premises.find(pPDU->GetPremise());
                bRun = found != premises.end() && found->second;
            }
            // The condition is evaluated only when the premise holds, so its script has no effect
            // for a PDU that is skipped anyway. Without a controller the condition is not looked
            // at and the PDU runs.
            if (bRun && pController != nullptr)
                bRun = pController->ExecScript(pPDU->GetCondition().GetBuffer(), pInstance, pParams, nullptr);
            // A skipped PDU counts as failed, so the effect passes on: if A fails, B with premise
            // A is skipped, and so is C with premise B.
            const bool bOk = bRun && requestPDU(pInstance, pParams, pPacketList, pPDU);
            // Two PDUs with the same name share one entry, and the later outcome replaces the
            // earlier one. A PDU without a name cannot be a premise.
            if (pPDU->GetName().GetLength() > 0)
                premises[pPDU->GetName()] = bOk;
            // Skipped and failed PDUs are counted too, so the number reaches nCount: three PDUs
            // with the second skipped still report 1, 2 and 3.
            postProgress(pInstance, pParams, "EVENT_DONE_ONE_PACKET", ++nHandled);
        }
        postProgress(pInstance, pParams, "EVENT_END_PACKETLIST", nCount);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigRequest);
}

// Carries out one PDU from opening the session to setting the child's packet status. It returns
// false when an argument, the child or the session is missing, when the setup fails, when there is
// nothing to send, or when the answers do not lead to a good end. A failed send and an unknown
// request type raise an exception instead.
bool CRNSNMP::requestPDU(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                         CRNSNMPPacketList* pPacketList, CRNSNMPPDU* pPDU)
{
    try
    {
        if (pInstance == nullptr || pParams == nullptr || pPacketList == nullptr || pPDU == nullptr)
            return false;
        // The first child instance is the transport; it gets the parameters, the session and the
        // packet status of this PDU.
        CRNModuleInstance* pChild = pInstance->GetFirstChild();
        if (pChild == nullptr)
            return false;
        // The socket child sees the call's addresses, ports and other parameters.
        *pChild->GetParams() = *pParams;
        const int32_t nSession = m_manager.OpenSession(pChild, 1400, m_pRetry);
        if (nSession == 0)
            return false;
        deleteSnmpOperation(m_pSession);
        m_pSession = createSnmpOperation(m_nSnmpVersion);
        // From here on each way out, by return or by exception, closes the session and frees the
        // record.
        CExchange exchange(m_manager, nSession, m_pSession);
        bool bOk = false;
        if (setupSnmpOperation(pPDU, m_pSession))
        {
            CRNTarget* pTarget = pParams->GetTarget();
            // Made once, outside the loop: each request of a walk is built from the items in this
            // list, and a list made anew for each step would start at the top of the column again.
            RNSNMP_OID_LIST list;
            pPDU->MakeOIDList(m_pModule, list, pTarget);
            const RNSNMP_REQUEST_PDU_TYPE eType = pPDU->GetType();
            if (eType != RNSNMP_GET_REQUEST && eType != RNSNMP_GETNEXT_REQUEST && eType != RNSNMP_SET_REQUEST)
                throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL, 1001);
            bool bTransport = false;
            // One pass is one request and its answer. GET and SET leave after the first pass; only
            // a GETNEXT comes round again. nSteps counts the answers after which the walk went on.
            for (int nSteps = 0;;)
            {
                // Nothing to send ends the loop with bOk still false, so a SET without a modified
                // property counts as failed.
                if (!makeVarBindList(pTarget, eType, list, &m_collection, pPDU->GetOperationIndex(),
                                     pPDU->GetOperationValue()))
                    break;
                // Done once per PDU, and only when there is something to send; later requests of a
                // walk use the same transport.
                if (!bTransport)
                {
                    prepareTransport(pChild);
                    bTransport = true;
                }
                const VorlResult nResult = sendRequest(pChild, pPDU, nSession, &m_collection);
                if (nResult != VORL_OK)
                {
                    // Set here because the exception skips the line at the end that normally
                    // stores the status.
                    pChild->SetLastPacketStatus(1);
                    throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                                      RN_SNMP_PROTOCOL_ENGINE, nResult);
                }
                // Operation steps interpret the answer themselves. An answer that is not the
                // wanted row goes on to expandResponse below like that of an ordinary walk, and
                // the search continues with the next one.
                if (pPDU->GetOperationType() != 0)
                {
                    const long lIndex = pPDU->GetOperationIndex();
                    long lValue = 0;
                    if (lIndex == 0 && eType == RNSNMP_GETNEXT_REQUEST)
                    {
                        // Only a row of the type column itself can be the operation's row;
                        // its index is the row's arc after the column's OID.
                        if (!list.empty() && firstInteger(&m_collection, lValue) &&
                            lValue == pPDU->GetOperationType() &&
                            CRNSNMPOID::IsBelow(list[0].strBaseOID.GetBuffer(),
                                                m_collection.GetVariable(0)->GetOid().c_str()))
                        {
                            // For type column 1.3.6.1.9 and an answer at 1.3.6.1.9.4 the row is 4.
                            // The result 0 means that the index is not a single usable number, and
                            // the search goes on.
                            const long lRow = rowIndex(list[0].strBaseOID, &m_collection);
                            if (lRow > 0)
                            {
                                // The row is handed back through the PDU; the caller needs it to
                                // create the get and set steps.
                                pPDU->SetOperationIndex(lRow);
                                bOk = true;
                                break;
                            }
                            RNLogMessage(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, 3,
                                         "CRNSNMP::requestPDU : the operation's row has no index of one arc");
                        }
                    }
                    else if (lIndex != 0 && eType == RNSNMP_GET_REQUEST)
                    {
                        // A state that cannot be read (an error or exception, or no INTEGER)
                        // fails the step rather than reading as state 0.
                        bOk = firstInteger(&m_collection, lValue);
                        // On failure the PDU keeps its earlier value, so the result must be tested
                        // before the value is used.
                        if (bOk)
                            pPDU->SetOperationValue(lValue);
                        break;
                    }
                }
                // Result 0 means that the answer was taken. For a GET or SET this is success; for
                // a walk it means that another request follows.
                const int nExpand = expandResponse(pTarget, eType, list, &m_collection);
                if (eType != RNSNMP_GETNEXT_REQUEST)
                {
                    bOk = nExpand == 0;
                    break;
                }
                // If the very first answer is already outside the column, nSteps is 0 and the walk
                // fails; after five stored rows the same answer ends it well. In a row search that
                // ends here the PDU's index is still 0, so the index, not the result, tells
                // whether a row was found.
                if (nExpand != 0)
                {
                    // A walk ends well once it stored a row and the answers left the column.
                    bOk = nExpand == 2 && nSteps > 0;
                    break;
                }
                // Bounds the walk for a device whose answers never leave the column. Reaching the
                // limit leaves bOk false.
                if (++nSteps >= kWalkMaxSteps)
                {
                    RNLogMessage(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, 3,
                                 "CRNSNMP::requestPDU : walk ended after %d requests", nSteps);
                    break;
                }
            }
        }
        pChild->SetLastPacketStatus(bOk ? 0 : 1);
        return bOk;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

// Reads the first variable of the answer as INTEGER. An empty collection, a variable with a status
// other than 0 or another value type gives false and leaves lValue untouched.
bool CRNSNMP::firstInteger(CMibObj_CollectionT* pCollection, long& lValue)
{
    CVorlMibObj* pFirst = pCollection->GetCount() > 0 ? pCollection->GetVariable(0) : nullptr;
    int32_t nValue = 0;
    if (pFirst == nullptr || pFirst->GetStatus() != 0 || pFirst->GetInteger(&nValue) != VORL_OK)
        return false;
    lValue = nValue;
    return true;
}

// Returns the one arc that follows the column's OID in the first variable, or 0 when there is none
// that can serve as a row number. 0 is free for this because an operation index of 0 already means
// that no row is known.
long CRNSNMP::rowIndex(const CRNString& strColumn, CMibObj_CollectionT* pCollection)
{
    CVorlMibObj* pFirst = pCollection->GetCount() > 0 ? pCollection->GetVariable(0) : nullptr;
    // Tested before the loop, which skips the column's text by its length and one more character
    // for the dot; that offset makes sense only for an OID below the column.
    if (pFirst == nullptr || !CRNSNMPOID::IsBelow(strColumn.GetBuffer(), pFirst->GetOid().c_str()))
        return 0;
    // The requests of the other steps name the row by this number in decimal.
    uint64_t nRow = 0;
    for (const char* p = pFirst->GetOid().c_str() + strColumn.GetLength() + 1; *p != '\0'; ++p)
    {
        // A further dot ends up here, so an index of several arcs is refused: 12 after the column
        // gives 12, but 12.3 gives 0.
        if (*p < '0' || *p > '9')
            return 0;
        nRow = nRow * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so nRow stays far from the 64-bit limit however long the text
        // is. 2147483647 is still accepted, 2147483648 gives 0.
        if (nRow > INT32_MAX)
            return 0;
    }
    return static_cast<long>(nRow);
}

// Fills the collection for the next request and returns whether it holds a variable. GET and
// GETNEXT send OIDs without values from the target, a SET with an index sends the operation's
// value, and a SET without one sends the modified properties. No target gives false even for
// requests that read nothing from it.
bool CRNSNMP::makeVarBindList(CRNTarget* pTarget, RNSNMP_REQUEST_PDU_TYPE eType, RNSNMP_OID_LIST& objOIDList,
                              CMibObj_CollectionT* pCollection, long lIndex, long lValue)
{
    if (pTarget == nullptr)
        return false;
    // The collection still holds the previous answer of a walk, which must not go out again with
    // the new request.
    pCollection->RemoveAll();
    auto add = [&](const CVorlMibObj& variable) {
        const VorlResult nResult = pCollection->AddCopy(&variable);
        if (nResult != VORL_OK)
            throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL_ENGINE,
                                              nResult);
    };
    for (RNSNMP_OID_ITEM& item : objOIDList)
    {
        // GETNEXT uses the item's OID as it stands, because the device answers with the OID that
        // follows it. GET and SET must name the row exactly, so they get the operation's index as
        // last arc.
        const CRNString strText =
            eType != RNSNMP_GETNEXT_REQUEST && lIndex != 0 ? withIndex(item.strOID, lIndex) : item.strOID;
        CVorlMibObj variable;
        variable.SetOid(std::string(strText.GetBuffer()));
        if (eType == RNSNMP_GET_REQUEST || eType == RNSNMP_GETNEXT_REQUEST)
        {
            add(variable);
            item.objVarBind.SetOid(std::string(strText.GetBuffer()));
        }
        else if (lIndex != 0)
        {
            // An operation's set takes its value from the step and not from the target's
            // properties, so the modified flag plays no part here.
            const int32_t nValue = static_cast<int32_t>(lValue);
            variable.SetInteger(VORL_TYPE_INTEGER, &nValue);
            add(variable);
        }
        else
        {
            // Taken anew for each item and released before the request is sent, so this lock does
            // not hold up other users of the target while the device is answering.
            CRNTargetLock lock(pTarget);
            CRNProperty* pRoot = pTarget->GetProperties();
            if (!item.bTable)
            {
                CRNProperty* pProperty = pRoot->FindByPath(item.pOID->GetPropertyPath().GetBuffer(), false);
                // Only changed values are written. An absent or unchanged property adds no
                // variable, and the other items still go out.
                if (pProperty == nullptr || !pProperty->IsModified())
                    continue;
                // A value that does not convert goes out as NULL.
                makeVarBindValue(item.pOID->GetType(), pProperty, variable);
                add(variable);
                continue;
            }
            CRNProperty* pParent = pRoot->FindByPath(item.pOID->GetParentPropertyPath().GetBuffer(), false);
            if (pParent == nullptr)
                continue;
            // Appends to listRows, whose entries point into the target's tree; they are used below
            // while the lock is still held. A SET builds its variables once, so no row is
            // collected twice.
            collectOIDs(pParent, item.pOID->GetPropertyPath(), strText, item.listRows);
            for (const RNSNMP_OID_ROW& row : item.listRows)
            {
                if (!row.pProperty->IsModified())
                    continue;
                CVorlMibObj rowVariable;
                rowVariable.SetOid(std::string(row.strOID.GetBuffer()));
                makeVarBindValue(item.pOID->GetType(), row.pProperty, rowVariable);
                add(rowVariable);
            }
        }
    }
    return pCollection->GetCount() > 0;
}

// Searches the tree below pProperty for properties named like the column and builds each one's OID
// from the names on the way. With column OID 1.3.6.1.9, a property at 1/2/column below the parent
// gets 1.3.6.1.9.1.2. The index may have any number of arcs, one for each level, and the names of
// those levels must be the arcs.
void CRNSNMP::collectOIDs(CRNProperty* pProperty, const CRNString& strColumnName, const CRNString& strOID,
                          std::vector<RNSNMP_OID_ROW>& listRows)
{
    for (CRNPropertyIterator it = pProperty->GetChildIterator(); !it.IsEnd(); it.Next())
    {
        CRNProperty* pChild = it.Get();
        // A match is taken as the cell itself and is not searched further. Found directly under
        // the start property, it gets the OID without an added arc.
        if (*pChild->GetName() == strColumnName)
        {
            RNSNMP_OID_ROW row;
            row.strOID = strOID;
            row.pProperty = pChild;
            listRows.push_back(row);
        }
        else if (!pChild->IsEmpty())
        {
            CRNString strRow(strOID);
            strRow.AppendChar('.');
            strRow.Append(*pChild->GetName());
            collectOIDs(pChild, strColumnName, strRow, listRows);
        }
    }
}

// Converts a property into a variable by the definition's type name. A return value other than
// VORL_OK says that no value was set; makeVarBindList ignores it and sends the variable all the
// same. The exceptions for a bad OID value or an unknown type stop the whole request.
int CRNSNMP::makeVarBindValue(const CRNString& strType, CRNProperty* pProperty, CVorlMibObj& objVarBind)
{
    if (pProperty == nullptr)
        return -1;
    if (strType == "integer")
    {
        const int32_t nValue = pProperty->AsLong(0);
        return objVarBind.SetInteger(VORL_TYPE_INTEGER, &nValue);
    }
    if (strType == "octetString")
    {
        const CRNByteArray data = pProperty->AsBinary();
        VorlBytes bytes;
        // Empty data leaves the octets empty, which sends a string of length zero, and avoids
        // asking for a pointer into an empty array.
        if (data.GetLength() > 0)
            bytes.SetBytes(data.GetPtr(0, data.GetLength()), data.GetLength());
        return objVarBind.SetOctets(VORL_TYPE_OCTETS, &bytes);
    }
    if (strType == "oid" || strType == "oidString")
    {
        CRNString strText(RN_ENCODING_UTF8);
        bool bOID = true;
        if (strType == "oid")
        {
            CRNByteArray data = pProperty->AsBinary();
            strText = CRNSNMPOID::ToOIDString(data);
            // Octets that are present but give no text are not an OID, and the test below then
            // raises.
            bOID = data.GetLength() == 0 || strText.GetLength() > 0;
        }
        else
            strText = pProperty->AsString();
        // A value that names no OID fails the step: sent as NULL, or as the octets of
        // another OID, it would set something else.
        if (!bOID || objVarBind.SetOidValue(VORL_TYPE_OID, strText.GetBuffer()) != VORL_OK)
        {
            RNLogMessage(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, 3,
                         "CRNSNMP::makeVarBindValue : no OID: %s", strText.GetBuffer());
            throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL,
                                              3003);
        }
        return VORL_OK;
    }
    if (strType == "ipAddress")
    {
        const CRNSocketAddress address = pProperty->AsSocketAddress();
        const unsigned char* pAddress = address.GetAddressBytes();
        VorlBytes bytes;
        // An IpAddress consists of four octets, hence the fixed length. Without address bytes the
        // octets stay empty.
        if (pAddress != nullptr)
            bytes.SetBytes(pAddress, 4);
        return objVarBind.SetOctets(VORL_TYPE_IPADDRESS, &bytes);
    }
    // These three types share the 32-bit unsigned conversion and differ only in the tag that goes
    // out with the value.
    const struct
    {
        const char* szName;
        unsigned char cTag;
    } unsignedTypes[] = {{"counter", VORL_TYPE_COUNTER32}, {"gauge", VORL_TYPE_GAUGE32}, {"timeTicks", VORL_TYPE_TIMETICKS}};
    for (const auto& entry : unsignedTypes)
    {
        if (strType == entry.szName)
        {
            const uint32_t nValue = pProperty->AsUInt(0);
            return objVarBind.SetUnsigned(entry.cTag, &nValue);
        }
    }
    // Under SNMPv1 this returns before a value is set and raises nothing, so the rest of the
    // request is not held up.
    if (strType == "counter64")
    {
        // SNMPv1 has no Counter64; SNMPv2c and SNMPv3 carry it.
        if (m_nSnmpVersion != VORL_VERSION_2C && m_nSnmpVersion != VORL_VERSION_3)
            return -1;
        const uint64_t nValue = pProperty->AsUInt64(0);
        return objVarBind.SetCounter64(VORL_TYPE_COUNTER64, &nValue);
    }
    // Reached for any type name not handled above. It is raised while the variables are still
    // being collected, so nothing of this request has been sent.
    throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL, 2002);
}
