// CRNPCField: loading a <Field> element, finding its property and building a request field.
#include "RNPCField.h"

#include "RNBase64.h"
#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNMACAddress.h"
#include "RNMD5.h"
#include "RNMemoryStream.h"
#include "RNPC.h"
#include "RNPCFieldList.h"
#include "RNPCFunction.h"
#include "RNPCPacket.h"
#include "RNPCTypes.h"
#include "RNProperty.h"
#include "RNSocketAddress.h"
#include "RNTarget.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <climits>
#include <new>

// Turns one field definition into bytes of an outgoing packet. Analyzes must run first: it reads
// the name, property path, type, size, offset and terminator from the XML element and loads child
// elements into a nested list. MakePacket then finds the target property, lets writeValue encode
// it by type code at the shared running offset, and moves that offset past the bytes taken. Nested
// fields are written once per child of the property, with that child as the base for their own
// lookups. Password fields also report their position to the instance.
#define RN_THIS_FILE "RNPCField"

namespace
{
const char* const kSigMakePacket =
    "bool CRNPCField::MakePacket( CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pSendPacket, "
    "CRNTarget* pTarget, CRNProperty* pParent, long& lOffset)";

// A row's position in the table below is its type code: SetType stores the loop index and
// writeValue switches on it. Inserting or moving a row therefore shifts the codes of the rows
// after it.
struct TypeInfo
{
    const char* szName;
    int nDefaultSize; // -1: the element must give "size"
};

// Type codes 0-15 in order; any other name is the unknown type (16).
const TypeInfo kTypes[] = {
    {"Byte", 1},        {"ByteArray", -1}, {"NullByteArray", 1}, {"VarByteArray", 2}, {"String", -1},
    {"NullString", 1},  {"VarString", 2},  {"LengthString", 2},  {"IPV4Address", 4}, {"MACAddress", 6},
    {"ULong", 4},       {"UShort", 2},     {"LEUShort", 2},      {"Password", 0},     {"CipherKey", 0},
    {"WEPKeyInfo", 0},
};

// Writes the bytes unless there are none; beyond the capacity the packet refuses them.
void put(CRNPCPacket* pPacket, RN_LONG lOffset, const void* pData, RN_LONG nLength)
{
    // The length test also lets callers pass a null pointer for empty data, as the binary and
    // password cases do.
    if (nLength > 0)
        pPacket->Write(lOffset, pData, nLength);
}

// Stores the low 16 bits, high byte first, so 0x0105 becomes 01 05.
void putUShort(CRNPCPacket* pPacket, RN_LONG lOffset, RN_ULONG nValue)
{
    const RN_BYTE ab[2] = {static_cast<RN_BYTE>(nValue >> 8), static_cast<RN_BYTE>(nValue)};
    put(pPacket, lOffset, ab, 2);
}

// A number over nSize bytes, big-endian or little-endian; bytes beyond 32 bits are zero.
void putNumber(CRNPCPacket* pPacket, RN_LONG lOffset, RN_ULONG nValue, RN_LONG nSize, bool bLittleEndian)
{
    // The size comes from the definition, so it is checked against the fixed local buffer before
    // the loop fills it.
    if (nSize > RNPC_PACKET_CAPACITY)
        throw new ERNInvalidParamException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
    RN_BYTE ab[RNPC_PACKET_CAPACITY];
    for (RN_LONG i = 0; i < nSize; ++i)
    {
        // The shift picks the byte for position i. For 0x1234 over four bytes, big-endian gives 00
        // 00 12 34 and little-endian 34 12 00 00. Shifts of 32 or more are replaced by zero
        // because C++ leaves a shift by the full width of a type undefined.
        const RN_LONG nShift = 8 * (bLittleEndian ? i : nSize - 1 - i);
        ab[i] = nShift < 32 ? static_cast<RN_BYTE>(nValue >> nShift) : 0;
    }
    put(pPacket, lOffset, ab, nSize);
}
} // namespace

CRNPCField::CRNPCField()
    : m_strName(RN_ENCODING_UTF8), m_nOffset(-1), m_nSize(0), m_nType(TYPE_UNKNOWN), m_nTerminate(TERMINATE_NONE),
      m_strDefaultValue(RN_ENCODING_UTF8), m_strPropertyPath(RN_ENCODING_UTF8), m_pNestedFields(nullptr)
{
}

CRNPCField::~CRNPCField()
{
    // The field owns its nested list; without one the pointer is null and the delete does nothing.
    delete m_pNestedFields;
}

// Loads the definition, throwing when the name is empty or no usable size results. The size is
// settled in three steps whose order matters: -1 for "not given", then the type's default, then
// the "size" attribute over both.
void CRNPCField::Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement)
{
    CRNXmlElement* pField = static_cast<CRNXmlElement*>(pElement);
    m_strName = pField->GetAttribute("name");
    if (m_strName.GetLength() == 0)
        throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "name");
    m_strPropertyPath = pField->GetAttribute("propertyPath");
    m_nSize = -1;
    SetType(pElement);
    // The size so far serves as the fallback. A UShort without the attribute keeps 2, with
    // size="4" it becomes 4, and a String without it is still -1 and is rejected below.
    m_nSize = pField->GetAttributeInt("size", m_nSize);
    if (m_nSize < 0)
        throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "size");
    // Counted from the end of the packet header; MakePacket moves to it only when it is positive,
    // so -1 and 0 both mean "follow the previous field".
    m_nOffset = pField->GetAttributeInt("offset", -1);
    m_strDefaultValue = pField->GetAttribute("defaultValue");
    // Compared without regard to case; any other text, or none, means no end mark. MakePacket
    // writes the mark only for a field with nested fields.
    const CRNString strTerminate = pField->GetAttribute("terminate");
    if (strTerminate.CompareNoCaseText("FF") == 0)
        m_nTerminate = TERMINATE_FF;
    else if (strTerminate.CompareNoCaseText("FFFF") == 0)
        m_nTerminate = TERMINATE_FFFF;
    else
        m_nTerminate = TERMINATE_NONE;

    const CRNXmlNodeList* pChildren = pElement->GetChildNodes();
    // Any child node is enough to create the list, so a list can exist without holding a field;
    // HasNoNestedFields checks the count as well as the pointer.
    if (pChildren != nullptr && pChildren->GetLength() > 0)
    {
        m_pNestedFields = new (std::nothrow) CRNPCFieldList();
        if (m_pNestedFields == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
        m_pNestedFields->Analyzes(pContext, pElement);
    }
}

// Sets the type code and, where the table has one, the default size. A table size of -1 leaves
// m_nSize alone, which is why Analyzes presets it to -1.
void CRNPCField::SetType(IRNXmlNode* pElement)
{
    const CRNString strType = static_cast<CRNXmlElement*>(pElement)->GetAttribute("type");
    m_nType = TYPE_UNKNOWN;
    for (int i = 0; i < static_cast<int>(sizeof(kTypes) / sizeof(kTypes[0])); ++i)
    {
        if (strType.CompareNoCaseText(kTypes[i].szName) == 0)
        {
            m_nType = i;
            if (kTypes[i].nDefaultSize >= 0)
                m_nSize = kTypes[i].nDefaultSize;
            return;
        }
    }
    // An unknown type gets size 0, so it passes the size check without a "size" attribute and
    // takes no room unless one is given.
    m_nSize = 0;
}

bool CRNPCField::HasNoNestedFields() const
{
    return m_pNestedFields == nullptr || m_pNestedFields->GetCount() == 0;
}

// Resolves the path against pParent when given, as for nested entries, and otherwise against the
// root of the target's properties. Null means no path, no base or nothing found.
CRNProperty* CRNPCField::findProperty(CRNPCFunction* pFunction, CRNTarget* pTarget, CRNProperty* pParent,
                                      bool bCreate) const
{
    // The field's own path unless the Function maps the field elsewhere; no copy of it.
    const CRNString* pPath = &m_strPropertyPath;
    CRNString strMapped(RN_ENCODING_UTF8);
    if (pFunction != nullptr && pFunction->HasFieldMapping())
    {
        // An empty mapping result keeps the field's own path, so a function needs to map only the
        // fields that differ.
        strMapped = pFunction->GetFieldName(m_strName.GetBuffer());
        if (strMapped.GetLength() > 0)
            pPath = &strMapped;
    }
    if (pPath->GetLength() == 0)
        return nullptr;
    CRNProperty* pBase = pParent;
    if (pBase == nullptr)
    {
        if (pTarget == nullptr)
            return nullptr;
        pBase = pTarget->GetProperties();
    }
    return pBase->FindByPath(pPath->GetBuffer(), bCreate);
}

// Fills pOut with the password in the form chosen by the target's "CipherType": 1 is Base64 text,
// 2 is the MD5 digest as hex text, 0xFFFF is nothing, and other values give the plain bytes. A
// missing property counts as 0, thus plain. The caller adds the length field.
void CRNPCField::EncodePassword(CRNPC* pRNPC, CRNTarget* pTarget, const char* szPassword, CRNByteArray* pOut)
{
    RN_ULONG nCipherType = 0;
    CRNProperty* pCipherType = pRNPC != nullptr ? pRNPC->findTargetProperty(pTarget, "CipherType", false) : nullptr;
    if (pCipherType != nullptr)
        nCipherType = pCipherType->AsUShort(0);
    pOut->Alloc(RNPC_PACKET_CAPACITY);
    pOut->Clear();
    const char* szPlain = szPassword != nullptr ? szPassword : "";
    const RN_LONG nPlain = RNStrLen(szPlain);
    if (nCipherType == 1)
    {
        CRNMemoryStream source;
        source.Open(RN_OPEN_MODE_WRITE);
        if (nPlain > 0)
            source.Write(reinterpret_cast<const RN_BYTE*>(szPlain), nPlain);
        source.Close();
        CRNMemoryStream text;
        CRNBase64::Encode(&source, &text);
        text.Open(RN_OPEN_MODE_READ);
        RN_BYTE abChunk[64];
        // Line ends are dropped byte by byte, so one split across two chunks is still removed. The
        // password "abc" yields "YWJj".
        for (RN_SIZE_T n = text.Read(abChunk, sizeof(abChunk)); n > 0; n = text.Read(abChunk, sizeof(abChunk)))
        {
            // The field carries the Base64 text alone, without the encoder's line ends.
            for (RN_SIZE_T i = 0; i < n; ++i)
                if (abChunk[i] != '\r' && abChunk[i] != '\n')
                    pOut->Append(&abChunk[i], 1);
        }
        text.Close();
        source.Clear();
    }
    else if (nCipherType == 2)
    {
        // There is no test for an empty password here: its digest is still written, unlike the
        // plain form, which adds nothing.
        CRNMD5 md5;
        md5.Digest(szPlain, static_cast<RN_ULONG>(nPlain));
        CRNString strHex(RN_ENCODING_UTF8);
        strHex.FormatHex(md5.GetDigest(), static_cast<RN_LONG>(md5.GetDigestSize()), false);
        pOut->Append(strHex.GetBuffer(), strHex.GetLength());
    }
    else if (nCipherType != 0xFFFF && nPlain > 0)
    {
        pOut->Append(szPlain, nPlain);
    }
}

// Encodes the value at lOffset and returns how many bytes the field occupies, which can exceed the
// bytes written. It doesn't move the offset; MakePacket does. A null property is encoded as zero
// or empty, so the field still keeps its place in the layout.
RN_LONG CRNPCField::writeValue(CRNPC* pRNPC, CRNPCPacket* pPacket, CRNTarget* pTarget, CRNProperty* pProperty,
                               RN_LONG lOffset)
{
    switch (m_nType)
    {
        case TYPE_BYTE:
            // The definition's size sets the width, not the type: a Byte of 7 with size 4 is sent
            // as 00 00 00 07.
            putNumber(pPacket, lOffset, pProperty != nullptr ? pProperty->AsByte(0) : 0, m_nSize, false);
            return m_nSize;
        case TYPE_ULONG:
            putNumber(pPacket, lOffset, pProperty != nullptr ? pProperty->AsULong(0) : 0, m_nSize, false);
            return m_nSize;
        case TYPE_USHORT:
        case TYPE_LEUSHORT:
            putNumber(pPacket, lOffset, pProperty != nullptr ? pProperty->AsUShort(0) : 0, m_nSize,
                      m_nType == TYPE_LEUSHORT);
            return m_nSize;
        case TYPE_BYTEARRAY:
        case TYPE_NULLBYTEARRAY:
        case TYPE_VARBYTEARRAY:
        case TYPE_CIPHERKEY:
        {
            CRNByteArray value;
            if (pProperty != nullptr)
                value = pProperty->AsBinary();
            const RN_LONG nLength = value.GetLength();
            return writeBytes(pPacket, lOffset, nLength > 0 ? value.GetPtr(0, nLength) : nullptr, nLength);
        }
        case TYPE_STRING:
        case TYPE_NULLSTRING:
        case TYPE_VARSTRING:
        case TYPE_LENGTHSTRING:
        {
            CRNString strText(RN_ENCODING_UTF8);
            if (pProperty != nullptr)
                strText = pProperty->AsString();
            return writeBytes(pPacket, lOffset, strText.GetBuffer(), strText.GetLength());
        }
        case TYPE_IPV4ADDRESS:
        {
            CRNSocketAddress address;
            if (pProperty != nullptr)
                address = pProperty->AsSocketAddress();
            const unsigned char* pBytes = address.GetAddressBytes();
            // Without address bytes nothing is written and the field's place is left as it was in
            // the packet.
            if (pBytes != nullptr)
                put(pPacket, lOffset, pBytes, m_nSize < 4 ? m_nSize : 4);
            return 4;
        }
        case TYPE_MACADDRESS:
        {
            CRNMACAddress mac;
            if (pProperty != nullptr)
                mac.Parse(pProperty->AsString().GetBuffer());
            // At most the six address bytes are copied; a larger size still moves the following
            // field further on.
            put(pPacket, lOffset, mac.GetBytes(), m_nSize < CRNMACAddress::SIZE ? m_nSize : CRNMACAddress::SIZE);
            return m_nSize;
        }
        case TYPE_PASSWORD:
        {
            CRNByteArray encoded;
            EncodePassword(pRNPC, pTarget, pTarget != nullptr ? pTarget->GetPassword().GetBuffer() : "", &encoded);
            const RN_LONG nLength = encoded.GetLength();
            putUShort(pPacket, lOffset, static_cast<RN_ULONG>(nLength));
            put(pPacket, lOffset + 2, nLength > 0 ? encoded.GetPtr(0, nLength) : nullptr, nLength);
            encoded.Clear();
            // The instance sends the request only when its protection covers these bytes.
            if (pRNPC != nullptr)
                pRNPC->NotePasswordBytes(lOffset, nLength + 2);
            return nLength + 2;
        }
        case TYPE_WEPKEYINFO:
            return writeWEPKeyInfo(pPacket, pProperty, lOffset);
        default:
            // An unknown type writes nothing but reserves its size, which makes it usable as a
            // gap.
            return m_nSize;
    }
}

// Lays out text and binary values by type: fixed size, zero-terminated or length-prefixed. The
// result includes the terminator or prefix, so the next field starts right behind it.
RN_LONG CRNPCField::writeBytes(CRNPCPacket* pPacket, RN_LONG lOffset, const void* pData, RN_LONG nLength)
{
    switch (m_nType)
    {
        case TYPE_BYTEARRAY:
        case TYPE_STRING:
            // Cut to the size; the zero bytes of the cleared packet fill the rest.
            put(pPacket, lOffset, pData, nLength < m_nSize ? nLength : m_nSize);
            return m_nSize;
        case TYPE_NULLBYTEARRAY:
        case TYPE_NULLSTRING:
        {
            // Not cut to m_nSize: the terminator follows the whole value, and an empty value takes
            // one byte.
            put(pPacket, lOffset, pData, nLength);
            const RN_BYTE nZero = 0;
            put(pPacket, lOffset + nLength, &nZero, 1);
            return nLength + 1;
        }
        default:
            // A 16-bit length first; a LengthString's counts its own two bytes.
            putUShort(pPacket, lOffset, static_cast<RN_ULONG>(m_nType == TYPE_LENGTHSTRING ? nLength + 2 : nLength));
            put(pPacket, lOffset + 2, pData, nLength);
            return nLength + 2;
    }
}

// Writes a 16-bit mask of key indexes, a key count byte, a key length byte and then the keys in
// equal slots. The four leading bytes are filled last because they depend on the keys found. Two
// 5-byte keys named "1" and "2" give 00 06 02 05, keys at lOffset + 4 and + 9, and a result of 14.
RN_LONG CRNPCField::writeWEPKeyInfo(CRNPCPacket* pPacket, CRNProperty* pProperty, RN_LONG lOffset)
{
    RN_ULONG nMask = 0;
    RN_LONG nCount = 0;
    RN_LONG nKeyLength = 0;
    RN_LONG lKeyOffset = lOffset + 4;
    auto writeKey = [&](const CRNByteArray& key, RN_LONG nIndex) {
        const RN_LONG nLength = key.GetLength();
        // The first key sets the slot width for those after it, limited to what one byte can
        // state. Later keys are cut to that width, or leave the rest of their slot untouched when
        // shorter.
        if (nKeyLength == 0)
            nKeyLength = nLength & 0xFF;
        put(pPacket, lKeyOffset, key.GetPtr(0, nLength), nLength < nKeyLength ? nLength : nKeyLength);
        lKeyOffset += nKeyLength;
        // The range test keeps the shift defined. A key whose index falls outside it is still
        // stored and counted, but sets no bit.
        if (nIndex >= 0 && nIndex < 32)
            nMask |= 1u << nIndex;
        ++nCount;
    };
    if (pProperty != nullptr)
    {
        for (CRNPropertyIterator it = pProperty->GetChildIterator(); !it.IsEnd(); it.Next())
        {
            CRNProperty* pChild = it.Get();
            // A child with children of its own is a group: its keys take their index from their
            // names. A direct string or binary child takes the number of keys written so far.
            // Empty values are skipped and use up no slot.
            if (pChild->GetChildCount() > 0)
            {
                for (CRNPropertyIterator key = pChild->GetChildIterator(); !key.IsEnd(); key.Next())
                {
                    const CRNByteArray value = key.Get()->AsBinary();
                    if (value.GetLength() > 0)
                        writeKey(value, key.Get()->GetName()->ToInt(0));
                }
            }
            else if (pChild->GetType() == RN_VARIANT_STRING || pChild->GetType() == RN_VARIANT_BINARY)
            {
                const CRNByteArray value = pChild->AsBinary();
                if (value.GetLength() > 0)
                    writeKey(value, nCount);
            }
        }
    }
    putUShort(pPacket, lOffset, nMask & 0xFFFF);
    const RN_BYTE abSizes[2] = {static_cast<RN_BYTE>(nCount), static_cast<RN_BYTE>(nKeyLength)};
    put(pPacket, lOffset + 2, abSizes, 2);
    return nCount * nKeyLength + 4;
}

// Appends this field and its nested entries to the packet. lOffset comes in as the place for the
// field and leaves just behind what was written. The result tells whether the property, or one
// reached through the nested fields, is marked modified; it doesn't report whether anything was
// written.
bool CRNPCField::MakePacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pSendPacket, CRNTarget* pTarget,
                            CRNProperty* pParent, RN_LONG& lOffset)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigMakePacket);
    bool bResult = false;
    try
    {
        RNLogParam(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigMakePacket, "Fileld name=%s, Offset=%ld",
                   m_strName.GetBuffer(), static_cast<long>(lOffset));
        // The definition counts from the end of the header while lOffset counts from the start of
        // the packet, hence the added header size.
        if (m_nOffset > 0)
            lOffset = m_nOffset + RNPC_HEADER_SIZE;
        // Looked up with bCreate false, so building a request adds no properties to the target.
        CRNProperty* pProperty = pTarget != nullptr ? findProperty(pFunction, pTarget, pParent, false) : nullptr;
        bResult = pProperty != nullptr && pProperty->IsModified();
        auto advance = [&](long long nOccupied) {
            // The sum is made in a wider type so that it can't overflow before the capacity test.
            // Ending exactly at the capacity is allowed. The test is also needed for fields that
            // reserve room without writing to it.
            const long long nEnd = static_cast<long long>(lOffset) + nOccupied;
            if (nEnd > pSendPacket->GetCapacity())
                throw new ERNInvalidParamException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
            lOffset = static_cast<RN_LONG>(nEnd);
            // The length only grows: a field with its own offset may lie before earlier ones and
            // must not shorten the packet.
            if (pSendPacket->GetLength() < lOffset)
                pSendPacket->SetLength(lOffset);
        };
        advance(writeValue(pRNPC, pSendPacket, pTarget, pProperty, lOffset));
        if (!HasNoNestedFields())
        {
            if (pProperty != nullptr)
            {
                // The property's own value is the number of entries, and its children are the
                // entries. A value of 2 with five children writes two, and a value of 5 with two
                // children also writes two.
                const RN_ULONG nMax = pProperty->AsULong(0);
                RN_ULONG n = 0;
                for (CRNPropertyIterator it = pProperty->GetChildIterator(); !it.IsEnd() && n < nMax; it.Next(), ++n)
                    if (m_pNestedFields->MakePacket(pRNPC, pFunction, pSendPacket, pTarget, it.Get(), lOffset))
                        bResult = true;
            }
            // Written after the entries, and also when there were none or the property is missing,
            // so that a reader can find the end of an empty list.
            if (m_nTerminate != TERMINATE_NONE)
            {
                const RN_BYTE abMark[2] = {0xFF, 0xFF};
                const RN_LONG nMark = m_nTerminate == TERMINATE_FF ? 1 : 2;
                put(pSendPacket, lOffset, abMark, nMark);
                advance(nMark);
            }
        }
        RNLogParam(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigMakePacket, "%s : Return Value = [%d]",
                   m_strName.GetBuffer(), bResult ? 1 : 0);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigMakePacket);
    return bResult;
}

const CRNString& CRNPCField::GetName() const
{
    return m_strName;
}

const CRNString& CRNPCField::GetPropertyPath() const
{
    return m_strPropertyPath;
}

const CRNString& CRNPCField::GetDefaultValue() const
{
    return m_strDefaultValue;
}

int CRNPCField::GetType() const
{
    return m_nType;
}

// The size from the definition, not the bytes a value takes: a VarString without a "size"
// attribute reports 2 however long its text is.
int CRNPCField::GetSize() const
{
    return m_nSize;
}

int CRNPCField::GetOffset() const
{
    return m_nOffset;
}

int CRNPCField::GetTerminate() const
{
    return m_nTerminate;
}

// The field keeps ownership. Null when the element had no child nodes.
CRNPCFieldList* CRNPCField::GetNestedFields() const
{
    return m_pNestedFields;
}

// Asks the nested list too, so a password inside repeated entries is found as well as one in the
// field itself.
bool CRNPCField::HasPassword() const
{
    return m_nType == TYPE_PASSWORD || (m_pNestedFields != nullptr && m_pNestedFields->HasPassword());
}
