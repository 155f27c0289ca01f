// CRNSNMP: matching an answer's variables to the request's OIDs and storing their values in the target.
#include "RNSNMP.h"

#include "RNCatch.h"
#include "RNDateTime.h"
#include "RNLog.h"
#include "RNProperty.h"
#include "RNSNMPOID.h"
#include "RNSocketAddress.h"
#include "RNTarget.h"
#include "RNTargetLock.h"

// Pairs the variables of an SNMP answer with the OIDs that were asked and writes their values into
// the target's properties. expandResponse goes through the OID list under one target lock, finds
// each item's variable with findVarBindFrom, checks its status and passes it to
// setPropertyFromVarBind, which converts by type. One position runs through the whole list, so
// answers have to stand in request order. The result is 0 when the list is done, 2 when the data
// has ended and 3 when an OID does not increase.
#define RN_THIS_FILE "RNSNMP"

namespace
{
// The exception values of SNMPv2c and SNMPv3 as the engine gives them in a status.
const int32_t kNoSuchObject = 128;
const int32_t kEndOfMibView = 130;
const int32_t kNoSuchName = 2;
} // namespace

// nMatch works both ways: 1 on entry also accepts a variable below strOID, another value accepts
// an equal OID alone. On return it is 0 for equal, 1 for below and 2 for none, so it has to be set
// again before each call. nPosition returns the index found, or where the scan stopped.
CVorlMibObj* CRNSNMP::findVarBindFrom(const CRNString& strOID, CMibObj_CollectionT* pCollection, int& nMatch,
                                      int& nPosition)
{
    const bool bBelow = nMatch == 1;
    const std::string strText(strOID.GetBuffer());
    int i = nPosition < 0 ? 0 : nPosition;
    for (; i < pCollection->GetCount(); ++i)
    {
        CVorlMibObj* pVariable = pCollection->GetVariable(i);
        if (pVariable == nullptr)
            break;
        // The first fitting variable wins: with below allowed, 1.2.7 at index 0 is taken for 1.2
        // even when 1.2 itself stands at index 1.
        if (pVariable->GetOid() == strText)
        {
            nPosition = i;
            nMatch = 0;
            return pVariable;
        }
        // Whole arcs: an answer in column 1.20 is not below column 1.2.
        if (bBelow && CRNSNMPOID::IsBelow(strText.c_str(), pVariable->GetOid().c_str()))
        {
            nPosition = i;
            nMatch = 1;
            return pVariable;
        }
    }
    nPosition = i;
    nMatch = 2;
    return nullptr;
}

CVorlMibObj* CRNSNMP::findVarBind(const CRNString& strOID, CMibObj_CollectionT* pCollection, int& nMatch)
{
    int nPosition = 0;
    return findVarBindFrom(strOID, pCollection, nMatch, nPosition);
}

// A return of 2 or 3, or an exception, at a later item leaves the values of earlier items stored.
int CRNSNMP::expandResponse(CRNTarget* pTarget, RNSNMP_REQUEST_PDU_TYPE eType, RNSNMP_OID_LIST& objOIDList,
                            CMibObj_CollectionT* pCollection)
{
    CRNTargetLock lock(pTarget);
    int nPosition = 0;
    for (RNSNMP_OID_ITEM& item : objOIDList)
    {
        int nMatch = 1;
        CVorlMibObj* pVariable = findVarBindFrom(item.strBaseOID, pCollection, nMatch, nPosition);
        // Steps past the variable just used, so two items with the same base OID take two
        // successive answers instead of sharing one.
        ++nPosition;
        if (eType == RNSNMP_GET_REQUEST && nMatch != 0)
            throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL, 1501);
        // A walk leaves its column here: for base 1.2 an answer of 1.3.1 is no match. Beyond this
        // line pVariable is not null.
        if (nMatch == 2)
            return 2;
        const int32_t nStatus = pVariable->GetStatus();
        if (nStatus == kNoSuchName)
        {
            RNLogMessage(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, 5, "CRNSNMP::expandResponse : NoSuchError");
            return 2;
        }
        // A walk that reaches the end of the agent's view, or a next row the agent does
        // not have, has read the whole column, as noSuchName says it on SNMPv1.
        if (eType == RNSNMP_GETNEXT_REQUEST && nStatus >= kNoSuchObject && nStatus <= kEndOfMibView)
        {
            RNLogMessage(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, 5, "CRNSNMP::expandResponse : EndOfColumn");
            return 2;
        }
        if (nStatus != 0)
            throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL, nStatus);
        // For a SET only the match and the status count; the echoed value is not stored and strOID
        // stays.
        if (eType == RNSNMP_SET_REQUEST)
            continue;
        // A table column answered by its own OID has no row: the column has ended.
        if (item.bTable && nMatch == 0)
            return 2;
        // An agent whose next OID does not move on would keep the walk going for ever.
        if (eType == RNSNMP_GETNEXT_REQUEST &&
            CRNSNMPOID::CompareOIDs(pVariable->GetOid().c_str(), item.strOID.GetBuffer()) <= 0)
        {
            RNLogMessage(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, 3, "CRNSNMP::expandResponse : OID not increasing");
            return 3;
        }
        // The next request continues from this answer, while strBaseOID stays to mark the column's
        // limit.
        item.strOID.AssignText(pVariable->GetOid().c_str());
        CRNProperty* pProperty = nullptr;
        if (pTarget != nullptr)
        {
            CRNProperty* pRoot = pTarget->GetProperties();
            // An equal match has already returned, so a table answer is longer than the base OID
            // by a dot and at least one arc, and the index can be cut off by length. Base 1.2 and
            // answer 1.2.7 leave "7"; with the property path "Name" this becomes "7.Name" under
            // the parent.
            if (item.bTable)
            {
                CRNProperty* pParent = pRoot->FindByPath(item.pOID->GetParentPropertyPath().GetBuffer(), true);
                if (pParent != nullptr)
                {
                    // The row index: the answer's arcs after the column's.
                    CRNString strPath(pVariable->GetOid().c_str() + item.strBaseOID.GetLength() + 1, RN_ENCODING_UTF8);
                    if (item.pOID->GetPropertyPath().GetLength() > 0)
                    {
                        strPath.AppendChar('.');
                        strPath.Append(item.pOID->GetPropertyPath());
                    }
                    pProperty = pParent->FindByPath(strPath.GetBuffer(), true);
                }
            }
            else
                pProperty = pRoot->FindByPath(item.pOID->GetPropertyPath().GetBuffer(), true);
        }
        // Without a target pProperty is null and the call returns false, which keeps the null
        // pTarget from being used in this block.
        if (setPropertyFromVarBind(pVariable, item.pOID, pProperty) && item.pOID->GetTimeStumpPath().GetLength() > 0)
        {
            CRNProperty* pStamp = pTarget->GetProperties()->FindByPath(item.pOID->GetTimeStumpPath().GetBuffer(), true);
            if (pStamp != nullptr)
            {
                CRNDateTime now;
                now.SetNow();
                pStamp->SetDateTime(now);
            }
        }
    }
    return 0;
}

// True means that the type was handled, even if the value could not be read and the property was
// left unchanged; false means that an argument was null.
bool CRNSNMP::setPropertyFromVarBind(CVorlMibObj* pVarBind, CRNSNMPOID* pOID, CRNProperty* pProperty)
{
    if (pVarBind == nullptr || pOID == nullptr || pProperty == nullptr)
        return false;
    const int32_t nType = pVarBind->GetType();
    switch (nType)
    {
    case VORL_TYPE_INTEGER:
    {
        int32_t nValue = 0;
        if (pVarBind->GetInteger(&nValue) == VORL_OK)
            pProperty->SetLong(nValue);
        return true;
    }
    case VORL_TYPE_OCTETS:
    {
        VorlBytes bytes;
        if (pVarBind->GetOctets(&bytes) == VORL_OK)
            pProperty->SetBinaryData(bytes.GetData(), bytes.GetLength());
        return true;
    }
    case VORL_TYPE_OID:
    {
        std::string strValue;
        if (pVarBind->GetOidValue(&strValue) != VORL_OK || strValue.empty())
            return true;
        // An OID value is stored only for definitions typed "oidString" or "oid"; for another type
        // it is dropped without an error.
        const bool bText = pOID->GetType() == "oidString";
        if (!bText && !(pOID->GetType() == "oid"))
            return true;
        CRNByteArray octets;
        CRNSNMPOID::ToOIDOctets(strValue.c_str(), octets);
        if (bText)
            pProperty->SetString(pOID->GetOIDString(octets));
        else
            pProperty->SetBinaryData(octets.GetLength() > 0 ? octets.GetPtr(0, octets.GetLength()) : nullptr,
                                     octets.GetLength());
        return true;
    }
    case VORL_TYPE_IPADDRESS:
    {
        // Only a complete address: no more bytes are read than the answer carried.
        VorlBytes bytes;
        if (pVarBind->GetOctets(&bytes) == VORL_OK && bytes.GetLength() >= 4)
        {
            CRNSocketAddress address;
            address.SetAddressBytes(bytes.GetData());
            pProperty->SetSocketAddress(address);
        }
        return true;
    }
    case VORL_TYPE_COUNTER32:
    case VORL_TYPE_GAUGE32:
    case VORL_TYPE_TIMETICKS:
    {
        // Read as unsigned, since a counter of 3000000000 would turn into -1294967296 in a signed
        // 32-bit value.
        uint32_t nValue = 0;
        if (pVarBind->GetUnsigned(&nValue) == VORL_OK)
            pProperty->SetULong(nValue);
        return true;
    }
    case VORL_TYPE_COUNTER64:
        // SNMPv1 has no Counter64, so under that version the value ends in the throw below, like
        // an unknown type.
        if (m_nSnmpVersion == VORL_VERSION_2C || m_nSnmpVersion == VORL_VERSION_3)
        {
            uint64_t nValue = 0;
            if (pVarBind->GetCounter64(&nValue) == VORL_OK)
                pProperty->SetUInt64(nValue);
            return true;
        }
        break;
    default:
        break;
    }
    throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL, 2002);
}
