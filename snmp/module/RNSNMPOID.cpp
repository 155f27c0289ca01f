// CRNSNMPOID: reading an "OID" element, linking the parent chains and prefixes, and the OID conversions.
#include "RNSNMPOID.h"

#include "Asn1.h"
#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNMDSNMP.h"
#include "RNXmlElement.h"

#include <cstdint>
#include <cstring>
#include <set>

// Reads one OID definition from its XML element and converts OIDs between dotted text and their
// encoded octets. Analyzes comes first and stores the attributes; buildFullOID then joins the OIDs
// along the chain of parent names, and buildPrefixOctets encodes the full OIDs of the named
// prefixes, so those must be built before it runs. GetOIDString relies on these prefix octets to
// find the text held in a row index. CompareOIDs and IsBelow work on their argument texts alone
// and need none of this state.
#define RN_THIS_FILE "RNSNMPOID"

namespace
{
const char* const kSigToOIDOctet = "void CRNSNMPOID::ToOIDOctet(RN_SIZE_T nNode, CRNByteArray& octet)";
const char* const kSigToOIDString = "CRNString CRNSNMPOID::ToOIDString(CRNByteArray& oidOctet)";
const char* const kSigToOIDOctets = "void CRNSNMPOID::ToOIDOctets( RN_CONST_STR szOIDString, CRNByteArray& oidOctet)";
const char* const kSigGetOIDString = "CRNString CRNSNMPOID::GetOIDString(CRNByteArray& objSrc)";

// The values Analyzes accepts for "type", compared without regard to case.
const char* const kTypeNames[] = {"integer", "octetString", "oid",     "oidString", "ipAddress",
                                  "counter", "gauge",       "counter64", "timeTicks"};

// The base-128 groups of one sub-identifier, most significant first. A negative value
// gives one byte of its low 7 bits.
void appendSubIdentifier(std::vector<RN_BYTE>& out, RN_ULONG nValue)
{
    RN_BYTE aGroups[5];
    int nCount = 0;
    // The lowest group is collected first and is the only one without the continuation bit; the
    // loop at the end reverses the order. For 300 this stores 2C, then 82, and the output is 82
    // 2C.
    aGroups[nCount++] = static_cast<RN_BYTE>(nValue & 0x7F);
    if (static_cast<RN_LONG>(nValue) >= 0)
    {
        for (RN_ULONG n = nValue >> 7; n > 0; n >>= 7)
            aGroups[nCount++] = static_cast<RN_BYTE>((n & 0x7F) | 0x80);
    }
    while (nCount > 0)
        out.push_back(aGroups[--nCount]);
}

// Replaces the target's contents. Room is allocated before the write, and a count of 0 skips the
// write, as the pointer may then be null.
void assignBytes(CRNByteArray& target, const RN_BYTE* pBytes, RN_SIZE_T nCount)
{
    target.Clear();
    target.Alloc(nCount);
    if (nCount > 0)
        target.Write(0, pBytes, nCount);
    target.SetLength(nCount);
}

// The arcs of a dotted text, each the unsigned 32-bit number an OID's sub-identifier is; a
// piece that is empty or not a number counts as 0, one above 4294967295 as 4294967295.
std::vector<RN_ULONG> arcsOf(RN_CONST_STR szText)
{
    std::vector<RN_ULONG> arcs;
    // Null is read as empty text, which still gives one arc of 0, so the result is never an empty
    // list. "1.3..6" gives 1, 3, 0, 6.
    const CRNString strText(szText != nullptr ? szText : "", RN_ENCODING_UTF8);
    RN_LONG nStart = 0;
    for (;;)
    {
        const RN_LONG nDot = strText.FindChar('.', nStart);
        const CRNString strPiece = nDot < 0 ? strText.MidFrom(nStart) : strText.Mid(nStart, nDot - nStart);
        // Read in 64 bits so that the limit can be applied before narrowing: 4294967296 becomes
        // 4294967295 instead of wrapping to 0.
        const uint64_t nValue = strPiece.ToUInt64(0);
        arcs.push_back(static_cast<RN_ULONG>(nValue > UINT32_MAX ? UINT32_MAX : nValue));
        if (nDot < 0)
            break;
        nStart = nDot + 1;
    }
    return arcs;
}

CRNString attribute(CRNXmlElement* pElement, const char* szName)
{
    CRNString strValue = pElement->GetAttribute(szName);
    strValue.SetEncoding(RN_ENCODING_UTF8);
    return strValue;
}
} // namespace

CRNSNMPOID::CRNSNMPOID()
    : m_strName(RN_ENCODING_UTF8), m_strParentName(RN_ENCODING_UTF8), m_strOID(RN_ENCODING_UTF8),
      m_strOIDPath(RN_ENCODING_UTF8), m_strFullOID(RN_ENCODING_UTF8), m_strType(RN_ENCODING_UTF8), m_bTable(false),
      m_strPropertyPath(RN_ENCODING_UTF8), m_strParentPropertyPath(RN_ENCODING_UTF8),
      m_strTimeStumpPath(RN_ENCODING_UTF8), m_strTagText(RN_ENCODING_UTF8)
{
}

CRNSNMPOID::~CRNSNMPOID() {}

CRNString& CRNSNMPOID::GetName()
{
    return m_strName;
}

CRNString& CRNSNMPOID::GetParentName()
{
    return m_strParentName;
}

CRNString& CRNSNMPOID::GetOID()
{
    return m_strOID;
}

CRNString& CRNSNMPOID::GetOIDPath()
{
    return m_strOIDPath;
}

// Holds no OID until buildFullOID has run; GetOID gives just this definition's own part.
CRNString& CRNSNMPOID::GetFullOID()
{
    return m_strFullOID;
}

CRNString& CRNSNMPOID::GetType()
{
    return m_strType;
}

bool CRNSNMPOID::IsTable()
{
    return m_bTable;
}

CRNString& CRNSNMPOID::GetPropertyPath()
{
    return m_strPropertyPath;
}

CRNString& CRNSNMPOID::GetParentPropertyPath()
{
    return m_strParentPropertyPath;
}

CRNString& CRNSNMPOID::GetTimeStumpPath()
{
    return m_strTimeStumpPath;
}

// Encodes a single arc and does not merge the first two arcs of an OID: node 43 gives 2B, and node
// 128 gives 81 00.
void CRNSNMPOID::ToOIDOctet(RN_SIZE_T nNode, CRNByteArray& octet)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigToOIDOctet);
    try
    {
        std::vector<RN_BYTE> bytes;
        appendSubIdentifier(bytes, static_cast<RN_ULONG>(nNode));
        assignBytes(octet, bytes.data(), static_cast<RN_SIZE_T>(bytes.size()));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigToOIDOctet);
}

void CRNSNMPOID::ToOIDOctets(RN_CONST_STR szOIDString, CRNByteArray& oidOctet)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigToOIDOctets);
    try
    {
        if (szOIDString == nullptr || szOIDString[0] == '\0')
            throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL, 3003);
        // The engine's encoder, so that the module and the requests it sends agree on every
        // text: arcs of digits between single dots, the first two as one sub-identifier,
        // 40 X + Y, as X.690 writes them. Text that names no OID gives no octets rather than
        // those of another OID.
        Binary contents;
        if (!Asn1::AppendOidContents(szOIDString, contents))
        {
            RNLogMessage(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, 3, "CRNSNMPOID::ToOIDOctets : no OID: %s",
                         szOIDString);
            throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL,
                                              3003);
        }
        // The caller's array is written only after the whole text has been encoded, so a refused
        // text leaves it as it was.
        assignBytes(oidOctet, contents.GetData(), static_cast<RN_SIZE_T>(contents.GetLength()));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigToOIDOctets);
}

CRNString CRNSNMPOID::ToOIDString(CRNByteArray& oidOctet)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigToOIDString);
    CRNString strText(RN_ENCODING_UTF8);
    try
    {
        const RN_SIZE_T nLength = oidOctet.GetLength();
        const RN_BYTE* pBytes = nLength > 0 ? oidOctet.GetPtr(0, nLength) : nullptr;
        RN_SIZE_T i = 0;
        bool bFirst = true;
        while (i < nLength)
        {
            RN_ULONG nValue = pBytes[i] & 0x7F;
            int nOctets = 1;
            bool bFits = true;
            // The bound on i keeps the next octet inside the array when the last one still has its
            // continuation bit set.
            while ((pBytes[i] & 0x80) != 0 && i + 1 < nLength && bFits)
            {
                // A sub-identifier above 32 bits names no OID: read in 32 bits it would
                // name another one (2B 90 80 80 80 00 is no 1.3.0).
                bFits = ++nOctets <= 5 && nValue <= (UINT32_MAX >> 7);
                ++i;
                // The limit is tested before this shift, as afterwards the lost high bits could
                // not be seen. 8F FF FF FF 7F still passes: the value before its last octet is
                // 33554431, exactly the limit, and the result is 4294967295.
                nValue = (nValue << 7) | (pBytes[i] & 0x7F);
            }
            if (!bFits)
            {
                // The arcs already written are dropped too, so that a caller does not take the
                // front part for a complete OID.
                strText.Empty();
                break;
            }
            ++i;
            CRNString strArc(RN_ENCODING_UTF8);
            if (bFirst)
            {
                // X.690: below 40 the first arc is 0, below 80 it is 1, else 2.
                const RN_ULONG nX = nValue < 80 ? nValue / 40 : 2;
                // Only the first sub-identifier carries two arcs. 79 gives 1.39, 80 gives 2.0, and
                // 1079 (88 37) gives 2.999, since the second arc is unbounded only under 2.
                strArc.FormatUInt(nX);
                strText.Append(strArc);
                strText.AppendChar('.');
                strArc.FormatUInt(nValue - 40 * nX);
                bFirst = false;
            }
            else
            {
                strText.AppendChar('.');
                strArc.FormatUInt(nValue);
            }
            strText.Append(strArc);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigToOIDString);
    return strText;
}

// Returns the string held in the row index behind the first prefix that matches, or empty text.
// With prefix 2B 06, the octets 2B 06 03 61 62 63 give "abc". Without prefix octets from
// buildPrefixOctets there is nothing to match.
CRNString CRNSNMPOID::GetOIDString(CRNByteArray& objSrc)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOIDString);
    CRNString strText(RN_ENCODING_UTF8);
    try
    {
        const RN_SIZE_T nLength = objSrc.GetLength();
        for (CRNByteArray& prefix : m_listPrefixOctets)
        {
            // At least one octet must follow the prefix. An encoded OID ends on an octet without
            // continuation bit, so equal bytes also mean equal whole arcs: prefix 1.3.6 cannot
            // match inside a larger arc.
            const RN_SIZE_T nPrefix = prefix.GetLength();
            if (nPrefix >= nLength ||
                (nPrefix > 0 && std::memcmp(objSrc.GetPtr(0, nPrefix), prefix.GetPtr(0, nPrefix), nPrefix) != 0))
                continue;
            // The index convention of string indexes: the length, then one sub-identifier a
            // character. The length counts arcs, not bytes: a character above 127 takes more
            // than one byte and gives no text, nor does a length that does not fit.
            const RN_BYTE* pIndex = objSrc.GetPtr(nPrefix, nLength - nPrefix);
            const RN_SIZE_T nIndex = nLength - nPrefix;
            // At most six groups of 7 bits are added, 42 bits in all, so the sum cannot overflow.
            uint64_t nText = 0;
            RN_SIZE_T i = 0;
            while (i < nIndex && i < 5 && (pIndex[i] & 0x80) != 0)
                nText = (nText << 7) | (pIndex[i++] & 0x7F);
            // A length that is cut off or runs on past six octets gives no text. The break ends
            // the search as well: the first matching prefix decides, and later ones are not tried.
            if (i == nIndex || (pIndex[i] & 0x80) != 0)
                break;
            nText = (nText << 7) | pIndex[i++];
            // The length must cover exactly the rest of the index: 02 61 62 63 gives no text,
            // because 2 is not 3. A length of 0 gives none either.
            bool bOneByteArcs = nText > 0 && nText == static_cast<uint64_t>(nIndex - i);
            for (RN_SIZE_T k = i; bOneByteArcs && k < nIndex; ++k)
                bOneByteArcs = (pIndex[k] & 0x80) == 0;
            if (bOneByteArcs)
                strText.SetData(pIndex + i, nIndex - i, RN_ENCODING_UTF8);
            break;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOIDString);
    return strText;
}

// Fills the object from the element's attributes, treating an empty value as not given. With
// bRequireOID, "oid" or "oidPath" has to be present; "name" is required in either case. Prefix
// names are added to the list rather than replacing it, so an object should read one element only.
void CRNSNMPOID::Analyzes(CRNModuleController* pController, CRNXmlElement* pOIDElement, bool bRequireOID)
{
    try
    {
        if (pOIDElement == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        // Kept first because the format errors below, and the one in buildFullOID, quote the
        // element's text.
        m_strTagText = pOIDElement->ToString(true);
        m_strName = attribute(pOIDElement, "name");
        if (m_strName.GetLength() == 0)
            throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, m_strTagText.GetBuffer(),
                                               "name");
        m_strParentName = attribute(pOIDElement, "parentName");
        m_strOID = attribute(pOIDElement, "oid");
        m_strOIDPath = attribute(pOIDElement, "oidPath");
        if (bRequireOID && m_strOID.GetLength() == 0 && m_strOIDPath.GetLength() == 0)
            throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, m_strTagText.GetBuffer(),
                                               "oid");
        const CRNString strType = attribute(pOIDElement, "type");
        if (strType.GetLength() > 0)
        {
            // Stored in the spelling given, so code that reads the type has to compare it without
            // regard to case as well.
            m_strType = strType;
            bool bKnown = false;
            for (const char* szName : kTypeNames)
                bKnown = bKnown || strType.CompareNoCaseText(szName) == 0;
            if (!bKnown)
                throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                                   m_strTagText.GetBuffer(), "type");
        }
        // Only the names are kept at this point; looking them up needs the other definitions and
        // is left to buildPrefixOctets. "a,b" gives two names, and spaces around a comma stay part
        // of the name.
        const CRNString strPrefixes = attribute(pOIDElement, "oidStringPrefix");
        if (strPrefixes.GetLength() > 0)
        {
            RN_LONG nStart = 0;
            for (;;)
            {
                const RN_LONG nComma = strPrefixes.FindChar(',', nStart);
                m_listPrefixNames.push_back(nComma < 0 ? strPrefixes.MidFrom(nStart)
                                                       : strPrefixes.Mid(nStart, nComma - nStart));
                if (nComma < 0)
                    break;
                nStart = nComma + 1;
            }
        }
        m_bTable = pOIDElement->GetAttributeBool("table", false);
        m_strPropertyPath = attribute(pOIDElement, "propertyPath");
        m_strParentPropertyPath = attribute(pOIDElement, "parentPropertyPath");
        m_strTimeStumpPath = attribute(pOIDElement, "timeStumpPath");
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

// Walks from this definition up to its topmost parent and joins the parts from the top down: a
// parent "1.3.6" and a child "1.4" give "1.3.6.1.4". A parent name that is not found ends the
// chain with the parts gathered so far, and without a module only the own OID is used.
void CRNSNMPOID::buildFullOID(CRNMDSNMP* pModule)
{
    try
    {
        // These point into the definitions themselves, which must stay in place until the parts
        // are joined.
        std::vector<const CRNString*> parts;
        std::set<CRNSNMPOID*> visited;
        CRNSNMPOID* pCurrent = this;
        while (pCurrent != nullptr)
        {
            // Define data whose chain comes back to a definition would never end.
            if (!visited.insert(pCurrent).second)
                throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                                   m_strTagText.GetBuffer(), "parentName");
            // Inserted in front because the walk runs from the child upwards.
            parts.insert(parts.begin(), &pCurrent->m_strOID);
            if (pCurrent->m_strParentName.GetLength() == 0 || pModule == nullptr)
                break;
            pCurrent = pModule->FindOID(pCurrent->m_strParentName.GetBuffer());
        }
        CRNString strFull(RN_ENCODING_UTF8);
        for (const CRNString* pPart : parts)
        {
            // No dot is written while the text is still empty, so a topmost definition without an
            // OID does not cause a leading dot.
            if (strFull.GetLength() > 0)
                strFull.AppendChar('.');
            strFull.Append(*pPart);
        }
        // Assigned last, so a circular chain leaves the former value in place.
        m_strFullOID = strFull;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

// Keeps the order of the names, which decides the prefix GetOIDString tries first. A name without
// a definition is skipped, but a full OID that cannot be encoded makes ToOIDOctets throw. The full
// OIDs of the named definitions must exist by then.
void CRNSNMPOID::buildPrefixOctets(CRNMDSNMP* pModule)
{
    try
    {
        for (const CRNString& strName : m_listPrefixNames)
        {
            CRNSNMPOID* pPrefix = pModule != nullptr ? pModule->FindOID(strName.GetBuffer()) : nullptr;
            if (pPrefix == nullptr)
                continue;
            CRNByteArray octets;
            ToOIDOctets(pPrefix->GetFullOID().GetBuffer(), octets);
            m_listPrefixOctets.push_back(octets);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

// Orders by the arcs' numbers, not by characters: 1.3.9 comes before 1.3.10, which a text
// comparison would reverse. Gives -1, 0 or 1.
int CRNSNMPOID::CompareOIDs(RN_CONST_STR szLeft, RN_CONST_STR szRight)
{
    const std::vector<RN_ULONG> left = arcsOf(szLeft);
    const std::vector<RN_ULONG> right = arcsOf(szRight);
    for (size_t i = 0; i < left.size() && i < right.size(); ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    // When all shared arcs are equal the shorter OID comes first, so 1.3 sorts before 1.3.0, as a
    // parent does before its children.
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

bool CRNSNMPOID::IsBelow(RN_CONST_STR szBase, RN_CONST_STR szOID)
{
    if (szBase == nullptr || szOID == nullptr || szBase[0] == '\0')
        return false;
    size_t n = 0;
    // The end of szOID differs from any remaining base character, so the loop cannot run past
    // either text.
    while (szBase[n] != '\0' && szBase[n] == szOID[n])
        ++n;
    // The dot is tested before the character after it, so that one is read only while still inside
    // the text.
    return szBase[n] == '\0' && szOID[n] == '.' && szOID[n + 1] != '\0';
}
