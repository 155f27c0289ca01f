// CRNSNMPOID, one OID definition of the "SNMP" define node, and the module's OID text and octet conversions.
#pragma once

#include "RNByteArray.h"
#include "RNSNMPTypes.h"
#include "RNString.h"

#include <vector>

class CRNMDSNMP;
class CRNModuleController;
class CRNXmlElement;

// Names an object identifier (its own arcs after those of its parent definition, or a
// target property that holds the OID) and says where its value lives in a target's
// property tree. The factory fills it from an "OID" element, then links it in two passes
// (full OID text, then prefix octets); afterwards it is only read, by any thread.
class CRNSNMPOID
{
public:
    CRNSNMPOID();
    virtual ~CRNSNMPOID();

    // The text index of a table row given as OID content octets, found through the
    // prefix definitions; empty when no prefix applies or the length does not fit.
    virtual CRNString GetOIDString(CRNByteArray& objSrc);
    virtual CRNString& GetName();
    virtual CRNString& GetParentName();
    virtual CRNString& GetOID();
    virtual CRNString& GetOIDPath();
    virtual CRNString& GetFullOID();
    virtual CRNString& GetType();
    virtual bool IsTable();
    virtual CRNString& GetPropertyPath();
    virtual CRNString& GetParentPropertyPath();
    virtual CRNString& GetTimeStumpPath();
    // Reads the element; bRequireOID demands "oid" or "oidPath".
    virtual void Analyzes(CRNModuleController* pController, CRNXmlElement* pOIDElement, bool bRequireOID = true);
    // Linking pass 1: the own arcs behind those of the parent chain. A chain that comes
    // back to a definition already on it raises ERNDefineFormatException naming "parentName".
    virtual void buildFullOID(CRNMDSNMP* pModule);
    // Linking pass 2: the content octets of each prefix definition's full OID.
    virtual void buildPrefixOctets(CRNMDSNMP* pModule);

    // The base-128 encoding of one sub-identifier.
    static void ToOIDOctet(RN_SIZE_T nNode, CRNByteArray& octet);
    // Dotted text to content octets (X.690, first two arcs in one sub-identifier); an
    // empty text raises ERNErrorResultException("SNMP", 3003).
    static void ToOIDOctets(RN_CONST_STR szOIDString, CRNByteArray& oidOctet);
    // Content octets to dotted text; a sub-identifier cut short ends with the bits read.
    static CRNString ToOIDString(CRNByteArray& oidOctet);
    // True when szOID lies strictly below szBase, arc by arc (1.2.20 is not below 1.2.2).
    static bool IsBelow(RN_CONST_STR szBase, RN_CONST_STR szOID);
    // The order of two dotted OIDs, arc by arc: negative, 0 or positive.
    static int CompareOIDs(RN_CONST_STR szLeft, RN_CONST_STR szRight);

    CRNSNMPOID(const CRNSNMPOID&) = delete;
    CRNSNMPOID& operator=(const CRNSNMPOID&) = delete;

private:
    CRNString m_strName;
    CRNString m_strParentName;
    CRNString m_strOID;
    CRNString m_strOIDPath;
    CRNString m_strFullOID;
    CRNString m_strType;
    bool m_bTable;
    CRNString m_strPropertyPath;
    CRNString m_strParentPropertyPath;
    CRNString m_strTimeStumpPath;
    std::vector<CRNString> m_listPrefixNames;
    std::vector<CRNByteArray> m_listPrefixOctets;
    // The element as an empty tag, for the messages of the linking passes.
    CRNString m_strTagText;
};
