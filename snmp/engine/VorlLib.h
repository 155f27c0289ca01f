// CVorlLib, the message helpers every version shares: PDU building, answer and trap
// expansion into request records, key localisation, HMAC, salts and vectors.
#pragma once

#include <cstdint>

#include "Asn1.h"
#include "MibObj_CollectionT.h"
#include "VorlTrapInfo.h"

class CVorlSnmpManager;
class VorlTraceScope;

class CVorlLib
{
public:
    // The bytes of an encoding, as the callback records carry them.
    static VorlBytes toBytes(const Binary& encoding);
    // A PDU: request-id, two integers (error-status and error-index, or the GetBulk
    // counts) and the variable bindings.
    static Asn1 buildPdu(int32_t nTagNumber, int32_t nRequestId, int32_t nFirst, int32_t nSecond,
                         const Asn1& varbinds);
    // The variable bindings {OID, value} (or {OID, NULL}) of nCount variables from nFirst.
    static Asn1 varbindList(const CVorlMibObjCollection& list, int32_t nFirst, int32_t nCount, bool bWithValues);
    // An SNMPv1 or SNMPv2c message with the PDU of buildPdu, appended to the output element.
    static void buildCommunityMessage(int32_t nVersion, const VorlBytes& community, int32_t nTagNumber,
                                      int32_t nRequestId, int32_t nFirst, int32_t nSecond, const Asn1& varbinds,
                                      Asn1* pOut);

    // The form of received messages (RFC 3417 8): SEQUENCEs universal and constructed, PDUs
    // context-specific and constructed, every simple and application type primitive. The
    // checks take the elements that are there; a missing one reads as empty, as before.
    //
    // A PDU (of this tag number, unless it is -1): an OCTET STRING, say, is none whatever
    // its tag number.
    static bool isPdu(const Asn1& element, int32_t nTagNumber = -1);
    // An SNMPv1 or SNMPv2c message: a SEQUENCE with an INTEGER version and, for versions 0
    // and 1, an OCTET STRING community and a PDU; only the SEQUENCE and the version of others.
    static bool communityMessageWellFormed(const Asn1& message);
    // An SNMPv3 message: header, security parameters and, when in clear, the scoped PDU.
    static bool v3MessageWellFormed(const Asn1& message);
    static bool scopedPduWellFormed(const Asn1& scopedPdu);
    // Counts a message of another form as an ASN.1 parse error and refuses it (3101).
    static VorlResult parseError(CVorlSnmpManager* pContext, const VorlTraceScope& trace, int32_t nLine);

    static VorlResult vorlExpandV1Pdu(CVorlSnmpManager* pContext, const Asn1* pMessage,
                                      CVorlMibObjCollection* pRecord, const CVorlSessionParam* pSession);
    static VorlResult vorlExpandPdu(CVorlSnmpManager* pContext, const Asn1* pPdu, CVorlMibObjCollection* pRecord,
                                    int32_t nStart);
    // The same of a PDU given by its tag number and its contents, read in place.
    static VorlResult vorlExpandPduContents(CVorlSnmpManager* pContext, int32_t nTagNumber, const unsigned char* pContents,
                                            int32_t nLength, CVorlMibObjCollection* pRecord, int32_t nStart);
    // Marks the record's unanswered variables as answered by an illegal message (202).
    static void markIllegal(CVorlMibObjCollection* pRecord);
    static VorlResult vorlExpandV1TrapPDU(CVorlSnmpManager* pContext, const Asn1* pMessage,
                                          const TCCollection<CVorlSessionParam*>* pCommunities,
                                          VorlTrapInfo* pTrap);
    static VorlResult vorlExpandV2TrapPDU(CVorlSnmpManager* pContext, const Asn1* pMessage,
                                          const TCCollection<CVorlSessionParam*>* pCommunities,
                                          VorlTrapInfo* pTrap);

    // RFC 3414 password to key (one megabyte of the password) and its localisation with
    // the engine ID, through the host's digest callbacks. The key is 20 bytes long.
    static VorlResult createLocalKey(CVorlSnmpManager* pContext, int32_t nAuthProtocol, const VorlBytes* pPassword,
                                     const VorlBytes* pEngineId, VorlBytes* pKey);
    static VorlResult GenerateHMAC(CVorlSnmpManager* pContext, int32_t nAuthProtocol, const VorlBytes* pData,
                                   const VorlBytes* pKey, VorlBytes* pHmac);
    // The 8-octet privacy salt from a counter that never repeats in a manager's life.
    static void makeSalt(uint64_t nCounter, unsigned char* pSalt);
    // The vector: pre-IV XOR salt (protocols 2 and 3, 8 octets); boots, time and salt
    // (protocol 4, 16 octets, RFC 3826).
    static void makeIv(int32_t nPrivProtocol, const unsigned char* pPreIv, const unsigned char* pSalt,
                       int32_t nBoots, int32_t nTime, int32_t* pLength, unsigned char* pVector);
};
