// CRNPCField: decoding a reply field into its property, with the repetitions of nested fields.
#include "RNPCField.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMACAddress.h"
#include "RNPCFieldList.h"
#include "RNPCFunction.h"
#include "RNPCPacket.h"
#include "RNPCTypes.h"
#include "RNProperty.h"
#include "RNSocketAddress.h"

#include <climits>
#include <vector>

// Turns the bytes of a reply into property values, one field at a time. ExpandPacket settles where
// the field starts, finds its property, has ReadValue decode the value and report its size, and
// then moves lOffset past it. For a field with nested fields, expandRepetitions runs the nested
// list, which comes back into ExpandPacket for each of them. lOffset is shared by reference
// through this whole recursion, so a wrong size at one field shifts the fields behind it that have
// no offset of their own. A field that starts beyond the reply's end takes its default through
// setDefault instead.
#define RN_THIS_FILE "RNPCField"

namespace
{
const char* const kSigExpandPacket =
    "void CRNPCField::ExpandPacket( CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket, "
    "CRNTarget* pTarget, CRNProperty* pParent, long& lOffset)";

// An offset moved by a count that a define or a reply gave; it saturates instead of
// wrapping, so that a huge size only ever lands beyond the reply's end.
RN_LONG moved(RN_LONG lOffset, long long nBy)
{
    // The sum is formed in 64 bits: offset 20 plus size 2147483647 gives 2147483667, which is cut
    // to INT_MAX. ExpandPacket then finds the offset beyond the reply and falls back to defaults.
    const long long nEnd = static_cast<long long>(lOffset) + nBy;
    return nEnd > INT_MAX ? INT_MAX : static_cast<RN_LONG>(nEnd);
}

// A number of nSize bytes at the offset; only the low 32 bits count.
RN_ULONG readNumber(CRNPCPacket* pPacket, RN_LONG lOffset, RN_LONG nSize, bool bLittleEndian)
{
    if (nSize <= 0)
        return 0;
    const RN_BYTE* p = pPacket->GetPtr(lOffset, nSize);
    RN_ULONG nValue = 0;
    for (RN_LONG i = 0; i < nSize; ++i)
    {
        // The shift depends on the byte order: the bytes 01 02 give 0x0102 = 258 in big-endian
        // order and 0x0201 = 513 in little-endian order.
        const RN_LONG nShift = 8 * (bLittleEndian ? i : nSize - 1 - i);
        // A declared size above 4 is allowed. Bytes that would land above bit 31 are skipped,
        // because shifting by a type's full width or more is undefined in C++.
        if (nShift < 32)
            nValue |= static_cast<RN_ULONG>(p[i]) << nShift;
    }
    return nValue;
}

RN_ULONG readUShort(CRNPCPacket* pPacket, RN_LONG lOffset)
{
    return readNumber(pPacket, lOffset, 2, false);
}

void storeText(CRNProperty* pProperty, const RN_BYTE* pData, RN_LONG nLength)
{
    if (pProperty == nullptr)
        return;
    CRNString strText(RN_ENCODING_UTF8);
    if (nLength > 0)
        strText.SetData(pData, nLength, RN_ENCODING_UTF8);
    pProperty->SetString(strText);
}

void storeBinary(CRNProperty* pProperty, const RN_BYTE* pData, RN_LONG nLength)
{
    if (pProperty != nullptr)
        pProperty->SetBinaryData(nLength > 0 ? pData : nullptr, nLength);
}
} // namespace

// *pOffset is only read here; the caller adds *pSize to it. With a null pProperty the value is
// still measured, so the fields behind it keep their place. The return value matters for the
// numeric types alone, where it can be the number of nested items.
RN_ULONG CRNPCField::ReadValue(CRNPCPacket* pRecvPacket, CRNProperty* pProperty, RN_LONG* pOffset, int* pSize)
{
    const RN_LONG lOffset = *pOffset;
    switch (m_nType)
    {
        case TYPE_BYTE:
        case TYPE_ULONG:
        case TYPE_USHORT:
        case TYPE_LEUSHORT:
        {
            const RN_ULONG nValue = readNumber(pRecvPacket, lOffset, m_nSize, m_nType == TYPE_LEUSHORT);
            if (pProperty != nullptr)
            {
                if (m_nType == TYPE_BYTE)
                    pProperty->SetByte(static_cast<uint8_t>(nValue));
                else if (m_nType == TYPE_ULONG)
                    pProperty->SetULong(nValue);
                else
                    pProperty->SetUShort(static_cast<uint16_t>(nValue));
            }
            *pSize = m_nSize;
            // A byte field declared wider than one byte counts with the same low byte that SetByte
            // stored: the bytes 01 02 give a count of 2, not 258.
            return m_nType == TYPE_BYTE ? (nValue & 0xFF) : nValue;
        }
        case TYPE_BYTEARRAY:
            storeBinary(pProperty, m_nSize > 0 ? pRecvPacket->GetPtr(lOffset, m_nSize) : nullptr, m_nSize);
            *pSize = m_nSize;
            return 0;
        case TYPE_NULLBYTEARRAY:
        case TYPE_NULLSTRING:
        {
            // The length excludes the terminator, hence the extra 1 in *pSize: "abc" is stored as
            // 3 bytes and occupies 4. An empty text still occupies 1.
            const RN_LONG nLength = pRecvPacket->GetTextLength(lOffset);
            const RN_BYTE* p = nLength > 0 ? pRecvPacket->GetPtr(lOffset, nLength) : nullptr;
            if (m_nType == TYPE_NULLSTRING)
                storeText(pProperty, p, nLength);
            else
                storeBinary(pProperty, p, nLength);
            *pSize = nLength + 1;
            return 0;
        }
        case TYPE_VARBYTEARRAY:
        case TYPE_CIPHERKEY:
        case TYPE_VARSTRING:
        case TYPE_LENGTHSTRING:
        {
            // These types start with a big-endian 16-bit length. A prefix of 7 means 7 data bytes
            // and a size of 9 for VARSTRING, but 5 data bytes and a size of 7 for LENGTHSTRING. A
            // LENGTHSTRING prefix below 2 counts as empty and still takes up its two bytes.
            RN_LONG nLength = static_cast<RN_LONG>(readUShort(pRecvPacket, lOffset));
            if (m_nType == TYPE_LENGTHSTRING)
                nLength = nLength >= 2 ? nLength - 2 : 0; // the value counts its own two bytes
            const RN_BYTE* p = nLength > 0 ? pRecvPacket->GetPtr(lOffset + 2, nLength) : nullptr;
            if (m_nType == TYPE_VARSTRING || m_nType == TYPE_LENGTHSTRING)
                storeText(pProperty, p, nLength);
            else
                storeBinary(pProperty, p, nLength);
            *pSize = nLength + 2;
            return 0;
        }
        case TYPE_STRING:
        {
            const RN_BYTE* p = m_nSize > 0 ? pRecvPacket->GetPtr(lOffset, m_nSize) : nullptr;
            RN_LONG nLength = 0;
            // The text ends at the first zero byte or at the full width, so a value that fills its
            // field needs no terminator. The size stays the declared one: "AB" in an 8-byte field
            // stores 2 bytes and occupies 8. With m_nSize at 0, p is null and the loop does not
            // touch it.
            while (nLength < m_nSize && p[nLength] != 0)
                ++nLength;
            storeText(pProperty, p, nLength);
            *pSize = m_nSize;
            return 0;
        }
        case TYPE_IPV4ADDRESS:
        {
            const RN_BYTE* p = pRecvPacket->GetPtr(lOffset, 4);
            if (pProperty != nullptr)
            {
                CRNSocketAddress address;
                address.SetAddressBytes(p);
                pProperty->SetSocketAddress(address);
            }
            *pSize = 4;
            return 0;
        }
        case TYPE_MACADDRESS:
        {
            CRNMACAddress mac(pRecvPacket->GetPtr(lOffset, CRNMACAddress::SIZE));
            if (pProperty != nullptr)
                pProperty->SetString(mac.Format(nullptr, true));
            *pSize = m_nSize;
            return 0;
        }
        default:
            // Password, WEPKeyInfo and unknown fields read nothing and keep the declared size.
            *pSize = m_nSize;
            return 0;
    }
}

// The caller has checked that pProperty is not null and that the default text is not empty. Each
// type is stored through the same setter that ReadValue uses, so a default and a decoded value
// look alike to readers of the property.
void CRNPCField::setDefault(CRNProperty* pProperty) const
{
    switch (m_nType)
    {
        case TYPE_BYTE:
            pProperty->SetByte(static_cast<uint8_t>(m_strDefaultValue.ToUInt(0)));
            break;
        case TYPE_BYTEARRAY:
        case TYPE_NULLBYTEARRAY:
        case TYPE_VARBYTEARRAY:
        case TYPE_CIPHERKEY:
        {
            // Two hex digits make one byte. The extra byte keeps the buffer non-empty, even for a
            // default of a single character.
            std::vector<RN_BYTE> bytes(static_cast<size_t>(m_strDefaultValue.GetLength() / 2 + 1));
            const RN_LONG n = m_strDefaultValue.HexToBytes(bytes.data(), static_cast<RN_LONG>(bytes.size()));
            pProperty->SetBinaryData(n > 0 ? bytes.data() : nullptr, n);
            break;
        }
        case TYPE_STRING:
        case TYPE_NULLSTRING:
        case TYPE_VARSTRING:
        case TYPE_LENGTHSTRING:
            pProperty->SetString(m_strDefaultValue);
            break;
        case TYPE_IPV4ADDRESS:
        {
            CRNSocketAddress address;
            address.SetHost(m_strDefaultValue.GetBuffer());
            pProperty->SetSocketAddress(address);
            break;
        }
        case TYPE_ULONG:
            pProperty->SetULong(m_strDefaultValue.ToUInt(0));
            break;
        case TYPE_USHORT:
        case TYPE_LEUSHORT:
            pProperty->SetUShort(static_cast<uint16_t>(m_strDefaultValue.ToUInt(0)));
            break;
        default:
            break; // MACAddress, Password, WEPKeyInfo and unknown fields take no default
    }
}

void CRNPCField::expandRepetitions(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket,
                                   CRNTarget* pTarget, CRNProperty* pProperty, RN_ULONG nCount, RN_LONG& lOffset)
{
    // The items of an earlier reply go first, or a second read would append its items to the old
    // ones. This happens even when the new count is 0.
    if (pProperty != nullptr && pProperty->GetChildCount() > 0)
        pProperty->RemoveAllChildren();
    // A repetition ends at its mark, at the reply's end, or when an item reads no bytes:
    // neither a count from the reply nor nested fields that consume nothing can make it
    // run on without the reply paying for each item.
    const RN_LONG nMark = m_nTerminate == TERMINATE_FF ? 1 : 2;
    // With a terminator the count is ignored and the mark alone ends the loop; without one,
    // exactly nCount items are read unless the reply ends first. A field whose type is not numeric
    // arrives with a count of 0, so without a terminator it yields no items.
    for (RN_ULONG n = 0; m_nTerminate != TERMINATE_NONE || n < nCount; ++n)
    {
        if (m_nTerminate != TERMINATE_NONE)
        {
            // Running into the end without the mark raises the reply's range error.
            const RN_BYTE* p = pRecvPacket->GetPtr(lOffset, nMark);
            // The mark is tested before each item, so a list that starts with it is empty. For the
            // same reason an item cannot begin with the mark's bytes: with TERMINATE_FF, a first
            // byte of 0xFF ends the list.
            if (p[0] == 0xFF && (nMark == 1 || p[1] == 0xFF))
            {
                lOffset += nMark;
                return;
            }
        }
        else if (lOffset >= pRecvPacket->GetLength())
        {
            return;
        }
        // Each item gets an unnamed child of its own, which is the parent for the nested fields.
        // Without a property the items are still read, to move lOffset.
        CRNProperty* pItem = pProperty != nullptr ? pProperty->AddChild(nullptr) : nullptr;
        const RN_LONG lBefore = lOffset;
        m_pNestedFields->ExpandPacket(pRNPC, pFunction, pRecvPacket, pTarget, pItem, lOffset);
        if (lOffset <= lBefore)
            return;
    }
}

void CRNPCField::ExpandPacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket, CRNTarget* pTarget,
                              CRNProperty* pParent, RN_LONG& lOffset)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigExpandPacket);
    try
    {
        RNLogParam(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigExpandPacket, "Fileld name=%s, Offset=%ld",
                   m_strName.GetBuffer(), static_cast<long>(lOffset));
        // An offset in the define counts from the start of the payload and overrides the running
        // one: 4 becomes packet offset 18. An offset of 0 means "go on where the last field
        // ended".
        if (m_nOffset > 0)
            lOffset = m_nOffset + RNPC_HEADER_SIZE;
        // A Function with a mapping acts as a filter: a field it does not name is stepped over by
        // its declared size, nested fields included. Nested fields pass through this test too, so
        // the mapping has to name them as well as the field that holds them.
        if (pTarget == nullptr || (pFunction != nullptr && !pFunction->HasFieldName(m_strName.GetBuffer())))
        {
            lOffset = moved(lOffset, m_nSize);
        }
        else
        {
            CRNProperty* pProperty = findProperty(pFunction, pTarget, pParent, true);
            // Tested before reading, since a short reply is not an error when it ends between two
            // fields. A reply that ends inside a value still raises the range error from
            // ReadValue.
            if (lOffset < pRecvPacket->GetLength())
            {
                int nSize = m_nSize;
                const RN_ULONG nCount = ReadValue(pRecvPacket, pProperty, &lOffset, &nSize);
                lOffset = moved(lOffset, nSize);
                if (!HasNoNestedFields())
                    expandRepetitions(pRNPC, pFunction, pRecvPacket, pTarget, pProperty,
                                      m_nType == TYPE_BYTE || m_nType == TYPE_ULONG || m_nType == TYPE_USHORT ||
                                              m_nType == TYPE_LEUSHORT
                                          ? nCount
                                          : 0,
                                      lOffset);
            }
            else if (pProperty != nullptr && m_strDefaultValue.GetLength() > 0)
            {
                setDefault(pProperty);
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigExpandPacket);
}
