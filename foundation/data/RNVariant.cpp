// CRNVariant's kinds, strict getters, setters with their modified flag, copies and comparisons.
#include "RNVariant.h"

#include "RNCatch.h"
#include "RNException.h"
#include "RNStringStream.h"
#include "RNXmlDocument.h"

#include <new>

namespace
{
// Keeps a tagged value: its lifetime, typed access, copies, conversions and comparisons. The tag
// decides how the eight value bytes are read: as a number, as a pointer to an object the variant
// deletes, or as a pointer it only refers to. The value setters enter their kind through SetType,
// which drops the old value, and then compare before they store. AssignFrom and ConvertTo pick one
// of these setters by tag, so they share its rules for the modified flag. Readers that look
// through references pass ResolveReference a scratch variant, which must outlive the result.
const char s_szFile[] = "RNVariant";

// Two arrays are equal when they hold the same used bytes; two empty arrays are equal
// whether or not they have data.
bool sameBytes(const CRNByteArray& array, const void* pData, RN_LONG nLength)
{
    // The lengths are compared first, so the byte comparison below runs only over a range that
    // both sides have.
    if (array.GetLength() != nLength)
        return false;
    // The zero test must stay in front: an array without data may give a null pointer, and memcmp
    // must not receive one even for a count of 0.
    return nLength == 0 || memcmp(array.GetData(), pData, nLength) == 0;
}

// Creates the owned object of kinds 14 to 18; every allocation failure inside becomes
// ERNMemoryAllocException.
template <typename T> T* createOwned()
{
    // The pointer stays null until construction succeeds, and both handlers leave it null, so a
    // single throw after the try block serves both ways of failing. Exceptions of other types pass
    // through unchanged.
    T* p = nullptr;
    try
    {
        p = new T();
    }
    catch (std::bad_alloc&)
    {
        p = nullptr;
    }
    catch (ERNMemoryAllocException* e)
    {
        // Framework exceptions are thrown as pointers, so the one caught here has to be released
        // before a new one takes its place.
        e->Destroy();
        p = nullptr;
    }
    if (p == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_STD, s_szFile, __LINE__);
    return p;
}

void appendHex(CRNString& str, const void* pData, RN_LONG nLength)
{
    // Without this test an empty value would reach FormatHex; with it, the text is simply left as
    // it was.
    if (nLength <= 0)
        return;
    CRNString hex;
    hex.FormatHex(static_cast<const RN_BYTE*>(pData), nLength, true);
    str.Append(hex);
}
} // namespace

CRNVariant::CRNVariant() : m_eType(RN_VARIANT_EMPTY), m_abValue(), m_bModified(false) {}

// The members must be set before Assign runs, because the setters it reaches free the old value
// according to the present tag. While a constructor runs, virtual calls stop at this class, so
// overrides in derived classes take no part in the copy.
CRNVariant::CRNVariant(const CRNVariant& other) : m_eType(RN_VARIANT_EMPTY), m_abValue(), m_bModified(false)
{
    Assign(other);
}

CRNVariant& CRNVariant::operator=(const CRNVariant& other)
{
    Assign(other);
    return *this;
}

CRNVariant::~CRNVariant()
{
    // Deletes the held object of an owning kind; the target of a reference or object variant is
    // left to its owner.
    freeValue();
}

CRNVariant& CRNVariant::Assign(const CRNVariant& other)
{
    // Passing true makes the flag a copy as well: a modified target that takes over an unmodified
    // value ends up unmodified.
    AssignFrom(other, true);
    return *this;
}

RNVariantType CRNVariant::GetType() const
{
    return m_eType;
}

RNVariantType CRNVariant::GetRealType() const
{
    // Only the two indirect kinds need resolving; the others answer at once without building a
    // scratch variant.
    if (m_eType != RN_VARIANT_VARIANT_PTR && m_eType != RN_VARIANT_OBJECT)
        return m_eType;
    CRNVariant scratch;
    // The kind is read while scratch is still alive, since the resolved variant may be scratch
    // itself. A null pointer anywhere along the chain gives the empty kind.
    return ResolveReference(scratch).GetType();
}

void CRNVariant::Reset()
{
    freeValue();
    // freeValue leaves the flag alone, so it is cleared here. This is what separates Reset from
    // Clear, which reports the emptying as a change.
    m_bModified = false;
}

void CRNVariant::freeValue()
{
    // The tag must still name the old kind here, because it selects the class whose destructor
    // runs. Numbers and the two referring kinds fall to the default and have nothing to delete.
    switch (m_eType)
    {
        case RN_VARIANT_STRING:
            delete string();
            break;
        case RN_VARIANT_BINARY:
            delete binary();
            break;
        case RN_VARIANT_DATETIME:
            delete dateTime();
            break;
        case RN_VARIANT_SOCKET_ADDRESS:
            delete socketAddress();
            break;
        case RN_VARIANT_XML_DOCUMENT:
            delete xmlDocument();
            break;
        default:
            break;
    }
    // The zeroed bytes are what a newly entered kind starts from: numbers read as 0 and references
    // as null. They also keep the deleted pointer from being used again.
    memset(m_abValue, 0, sizeof(m_abValue));
    m_eType = RN_VARIANT_EMPTY;
}

// Walks from variant to variant until it meets a kind that is neither reference nor object. For a
// reference to an object whose value is the integer 5, p moves from this variant to the object
// variant, the object writes 5 into scratch, and scratch is returned. The result may therefore be
// this variant, one it refers to, or scratch.
const CRNVariant& CRNVariant::ResolveReference(CRNVariant& scratch) const
{
    const CRNVariant* p = this;
    while (p->m_eType == RN_VARIANT_VARIANT_PTR || p->m_eType == RN_VARIANT_OBJECT)
    {
        if (p->m_eType == RN_VARIANT_VARIANT_PTR && p->variantPtr() != nullptr)
        {
            // A reference is followed in place without a copy, so the caller sees the referenced
            // variant itself.
            p = p->variantPtr();
            continue;
        }
        // A null reference arrives here too and is given a null object, so one test below covers
        // both null cases.
        IRNVariantObjectIF* pObject = p->m_eType == RN_VARIANT_OBJECT ? p->object() : nullptr;
        if (pObject == nullptr)
        {
            // A null reference or object reads as empty; it is never dereferenced.
            scratch.Reset();
            return scratch;
        }
        if (p == &scratch)
        {
            // An object whose value is another object: scratch is still being read.
            CRNVariant value;
            // The object to be asked was found through scratch, so its answer goes into a separate
            // variant and replaces the content of scratch only after the call has finished.
            pObject->GetValue(value);
            scratch.Assign(value);
        }
        else
        {
            pObject->GetValue(scratch);
        }
        // The loop goes on with the fetched value, because an object may answer with another
        // reference or object.
        p = &scratch;
    }
    return *p;
}

void CRNVariant::requireType(RNVariantType eType) const
{
    if (m_eType != eType)
        throw new ERNInvalidCallException(RN_MODULE_STD, s_szFile, __LINE__);
}

void CRNVariant::requirePointer() const
{
    // The bytes are a pointer only for kinds 14 to 20, so callers establish the kind first. For an
    // integer 0 this test would see a null pointer.
    if (load<void*>() == nullptr)
        throw new ERNNullObjectException(RN_MODULE_STD, s_szFile, __LINE__);
}

RN_LONG CRNVariant::addressBytes(const unsigned char** ppBytes) const
{
    *ppBytes = nullptr;
    CRNSocketAddress* pAddress = socketAddress();
    // Asking for the length can throw a communication exception. It is consumed here and answered
    // as 0 bytes with a null pointer, so GetSize gives 0 for such an address.
    try
    {
        const RN_LONG nLength = pAddress->GetAddressLength();
        if (nLength > 0)
            *ppBytes = pAddress->GetAddressBytes();
        return nLength;
    }
    catch (ERNCommunicationException* e)
    {
        e->Destroy();
        *ppBytes = nullptr;
        return 0;
    }
}

// Strict getters

bool CRNVariant::GetBool() const
{
    // The strict getters follow one pattern: the tag is checked first, then the bytes are read
    // with the type the matching setter stored. No conversion takes place, so a variant of kind
    // INT refuses GetLong even where both types have the same width.
    requireType(RN_VARIANT_BOOL);
    return load<uint8_t>() != 0;
}

int8_t CRNVariant::GetChar() const
{
    requireType(RN_VARIANT_CHAR);
    return load<int8_t>();
}

uint8_t CRNVariant::GetByte() const
{
    requireType(RN_VARIANT_BYTE);
    return load<uint8_t>();
}

int16_t CRNVariant::GetShort() const
{
    requireType(RN_VARIANT_SHORT);
    return load<int16_t>();
}

uint16_t CRNVariant::GetUShort() const
{
    requireType(RN_VARIANT_USHORT);
    return load<uint16_t>();
}

int32_t CRNVariant::GetInt() const
{
    requireType(RN_VARIANT_INT);
    return load<int32_t>();
}

uint32_t CRNVariant::GetUInt() const
{
    requireType(RN_VARIANT_UINT);
    return load<uint32_t>();
}

RN_LONG CRNVariant::GetLong() const
{
    requireType(RN_VARIANT_LONG);
    return load<RN_LONG>();
}

RN_ULONG CRNVariant::GetULong() const
{
    requireType(RN_VARIANT_ULONG);
    return load<RN_ULONG>();
}

int64_t CRNVariant::GetInt64() const
{
    requireType(RN_VARIANT_INT64);
    return load<int64_t>();
}

uint64_t CRNVariant::GetUInt64() const
{
    requireType(RN_VARIANT_UINT64);
    return load<uint64_t>();
}

float CRNVariant::GetFloat() const
{
    requireType(RN_VARIANT_FLOAT);
    return load<float>();
}

double CRNVariant::GetDouble() const
{
    requireType(RN_VARIANT_DOUBLE);
    return load<double>();
}

const CRNString& CRNVariant::GetString() const
{
    requireType(RN_VARIANT_STRING);
    // The kind is checked before the pointer, so a wrong kind is reported as an invalid call and
    // not as a null object. The returned reference stays valid while the variant keeps this kind,
    // because SetString changes the held string in place; a change of kind deletes it.
    requirePointer();
    return *string();
}

const RN_BYTE* CRNVariant::GetBinary() const
{
    requireType(RN_VARIANT_BINARY);
    requirePointer();
    return static_cast<const RN_BYTE*>(binary()->GetData());
}

const CRNDateTime& CRNVariant::GetDateTime() const
{
    requireType(RN_VARIANT_DATETIME);
    requirePointer();
    return *dateTime();
}

const CRNSocketAddress& CRNVariant::GetSocketAddress() const
{
    requireType(RN_VARIANT_SOCKET_ADDRESS);
    requirePointer();
    return *socketAddress();
}

const CRNXmlDocument& CRNVariant::GetXmlDocument() const
{
    requireType(RN_VARIANT_XML_DOCUMENT);
    requirePointer();
    return *xmlDocument();
}

CRNVariant* CRNVariant::GetVariantPtr() const
{
    requireType(RN_VARIANT_VARIANT_PTR);
    requirePointer();
    // Gives the direct target and follows no further, even if that is a reference too.
    return variantPtr();
}

IRNVariantObjectIF* CRNVariant::GetObject() const
{
    requireType(RN_VARIANT_OBJECT);
    requirePointer();
    return object();
}

// Fixed widths for numbers; for the other kinds the held object is asked. An empty variant has
// size 0.
RN_LONG CRNVariant::GetSize() const
{
    switch (m_eType)
    {
        case RN_VARIANT_BOOL:
        case RN_VARIANT_CHAR:
        case RN_VARIANT_BYTE:
            return 1;
        case RN_VARIANT_SHORT:
        case RN_VARIANT_USHORT:
            return 2;
        case RN_VARIANT_INT:
        case RN_VARIANT_UINT:
        case RN_VARIANT_LONG:
        case RN_VARIANT_ULONG:
        case RN_VARIANT_FLOAT:
            return 4;
        case RN_VARIANT_INT64:
        case RN_VARIANT_UINT64:
        case RN_VARIANT_DOUBLE:
            return 8;
        case RN_VARIANT_STRING:
            requirePointer();
            return string()->GetLength();
        case RN_VARIANT_BINARY:
            requirePointer();
            return binary()->GetLength();
        case RN_VARIANT_DATETIME:
            requirePointer();
            // A date-time is measured by the length of its text form, not by its storage.
            return dateTime()->GetTextLength();
        case RN_VARIANT_SOCKET_ADDRESS:
        {
            requirePointer();
            const unsigned char* pBytes = nullptr;
            return addressBytes(&pBytes);
        }
        case RN_VARIANT_XML_DOCUMENT:
            requirePointer();
            // The document is written out as text just to be measured, so this costs as much as a
            // full serialisation.
            return xmlDocument()->ToString(false).GetLength();
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            // Only this variant's own pointer is checked. A null pointer further along the chain
            // resolves to the empty scratch and gives size 0 instead of an exception.
            requirePointer();
            CRNVariant scratch;
            return ResolveReference(scratch).GetSize();
        }
        default:
            return 0;
    }
}

// Kind and setters

void CRNVariant::SetType(RNVariantType eType)
{
    // Entering the present kind keeps the value and the flag, which lets the setters call this
    // unconditionally and compare with the old value afterwards.
    if (m_eType == eType)
        return;
    // The old value goes first and leaves a valid empty variant. If creating the new object then
    // throws, the variant stays empty and its destructor has nothing to delete.
    freeValue();
    switch (eType)
    {
        case RN_VARIANT_STRING:
            store(createOwned<CRNString>());
            break;
        case RN_VARIANT_BINARY:
            store(createOwned<CRNByteArray>());
            break;
        case RN_VARIANT_DATETIME:
            store(createOwned<CRNDateTime>());
            break;
        case RN_VARIANT_SOCKET_ADDRESS:
            store(createOwned<CRNSocketAddress>());
            break;
        case RN_VARIANT_XML_DOCUMENT:
            store(createOwned<CRNXmlDocument>());
            break;
        default:
            break;
    }
    // The tag is written only after the pointer is in place, so an owning tag is not set over
    // bytes that hold no object.
    m_eType = eType;
    m_bModified = true;
}

void CRNVariant::Clear()
{
    if (m_eType != RN_VARIANT_EMPTY)
        SetType(RN_VARIANT_EMPTY);
}

template <typename T> void CRNVariant::setNumber(RNVariantType eType, T value)
{
    // After a change of kind the bytes are zero. Setting 0 on a former string thus needs no store,
    // and SetType has already set the flag. Setting 7 twice sets the flag the first time only,
    // unless it was reset in between.
    SetType(eType);
    // Written as a negated equality so that a NaN always counts as a change and the
    // two zeros of a floating kind count as equal.
    if (!(load<T>() == value))
    {
        store(value);
        m_bModified = true;
    }
}

void CRNVariant::SetBool(bool bValue)
{
    // The type is named explicitly because a bool is kept as one byte of 0 or 1, which GetBool
    // reads back as uint8_t. The other number setters let T follow from their parameter, which
    // must match the type their getter loads.
    setNumber<uint8_t>(RN_VARIANT_BOOL, bValue ? 1 : 0);
}

void CRNVariant::SetChar(int8_t nValue)
{
    setNumber(RN_VARIANT_CHAR, nValue);
}

void CRNVariant::SetByte(uint8_t nValue)
{
    setNumber(RN_VARIANT_BYTE, nValue);
}

void CRNVariant::SetShort(int16_t nValue)
{
    setNumber(RN_VARIANT_SHORT, nValue);
}

void CRNVariant::SetUShort(uint16_t nValue)
{
    setNumber(RN_VARIANT_USHORT, nValue);
}

void CRNVariant::SetInt(int32_t nValue)
{
    setNumber(RN_VARIANT_INT, nValue);
}

void CRNVariant::SetUInt(uint32_t nValue)
{
    setNumber(RN_VARIANT_UINT, nValue);
}

void CRNVariant::SetLong(RN_LONG nValue)
{
    setNumber(RN_VARIANT_LONG, nValue);
}

void CRNVariant::SetULong(RN_ULONG nValue)
{
    setNumber(RN_VARIANT_ULONG, nValue);
}

void CRNVariant::SetInt64(int64_t nValue)
{
    setNumber(RN_VARIANT_INT64, nValue);
}

void CRNVariant::SetUInt64(uint64_t nValue)
{
    setNumber(RN_VARIANT_UINT64, nValue);
}

void CRNVariant::SetFloat(float fValue)
{
    setNumber(RN_VARIANT_FLOAT, fValue);
}

void CRNVariant::SetDouble(double dValue)
{
    setNumber(RN_VARIANT_DOUBLE, dValue);
}

void CRNVariant::SetString(const CRNString& strText)
{
    SetType(RN_VARIANT_STRING);
    CRNString* pHeld = string();
    // SetType has made sure that a string object exists, empty if the kind has just changed. The
    // text is compared before it is assigned, so setting an equal string leaves the flag as it
    // was.
    if (pHeld->Compare(strText) != 0)
    {
        pHeld->Assign(strText);
        m_bModified = true;
    }
}

void CRNVariant::SetText(const char* szText, RNEncodingId nEncoding)
{
    SetType(RN_VARIANT_STRING);
    CRNString* pHeld = string();
    if (pHeld->CompareText(szText) != 0)
    {
        pHeld->SetData(szText, RNStrLen(szText), nEncoding);
        m_bModified = true;
    }
}

void CRNVariant::SetBinary(const CRNByteArray& array)
{
    SetType(RN_VARIANT_BINARY);
    CRNByteArray* pHeld = binary();
    if (!sameBytes(*pHeld, array.GetData(), array.GetLength()))
    {
        pHeld->Assign(array);
        m_bModified = true;
    }
}

void CRNVariant::SetBinaryData(const void* pData, RN_LONG nLength)
{
    // The arguments are checked before SetType, since a refusal after it would already have
    // destroyed a value of another kind.
    if (nLength < 0 || (pData == nullptr && nLength > 0))
        throw new ERNInvalidParamException(RN_MODULE_STD, s_szFile, __LINE__);
    SetType(RN_VARIANT_BINARY);
    CRNByteArray* pHeld = binary();
    if (sameBytes(*pHeld, pData, nLength))
        return;
    // The array is reallocated only when it is too small: 3 bytes going into a capacity of 10
    // reuse the buffer, 12 bytes call Alloc.
    if (pHeld->GetCapacity() < nLength)
        pHeld->Alloc(nLength);
    // Append adds behind the used bytes, so the old content has to be dropped first.
    pHeld->Clear();
    if (nLength > 0)
        pHeld->Append(pData, nLength);
    m_bModified = true;
}

void CRNVariant::SetDateTime(const CRNDateTime& dateTime)
{
    SetType(RN_VARIANT_DATETIME);
    CRNDateTime* pHeld = this->dateTime();
    if (!pHeld->IsSame(dateTime))
    {
        pHeld->Assign(dateTime);
        m_bModified = true;
    }
}

void CRNVariant::SetSocketAddress(const CRNSocketAddress& address)
{
    SetType(RN_VARIANT_SOCKET_ADDRESS);
    CRNSocketAddress* pHeld = socketAddress();
    if (pHeld->Compare(address) != 0)
    {
        pHeld->Assign(address);
        m_bModified = true;
    }
}

void CRNVariant::SetXmlDocument(const CRNXmlDocument& document)
{
    SetType(RN_VARIANT_XML_DOCUMENT);
    CRNXmlDocument* pHeld = xmlDocument();
    if (!pHeld->IsEqualNode(&document))
    {
        pHeld->CopyFrom(document);
        m_bModified = true;
    }
}

void CRNVariant::SetVariantPtr(CRNVariant* pVariant)
{
    // Null empties the variant instead of storing a null reference. Only SetType leaves a
    // reference or object variant with a null pointer.
    if (pVariant == nullptr)
    {
        Clear();
        return;
    }
    SetType(RN_VARIANT_VARIANT_PTR);
    // Identity is compared, not content: another variant with an equal value still counts as a
    // change.
    if (variantPtr() != pVariant)
    {
        store(pVariant);
        m_bModified = true;
    }
}

void CRNVariant::SetObject(IRNVariantObjectIF* pObject)
{
    if (pObject == nullptr)
    {
        Clear();
        return;
    }
    SetType(RN_VARIANT_OBJECT);
    if (object() != pObject)
    {
        store(pObject);
        m_bModified = true;
    }
}

void CRNVariant::SetDateTimeZone(RN_LONG nMinutes)
{
    if (m_eType != RN_VARIANT_DATETIME)
        return;
    dateTime()->SetZone(nMinutes);
    // The flag is set without a comparison, so even setting the present zone again marks the
    // variant as modified.
    m_bModified = true;
}

void CRNVariant::SetDateTimeFlag(bool bTimeOnly)
{
    if (m_eType != RN_VARIANT_DATETIME)
        return;
    dateTime()->SetTimeOnly(bTimeOnly);
    m_bModified = true;
}

// Copies

void CRNVariant::AssignFrom(const CRNVariant& other, bool bCopyModified)
{
    // Each case reads the other's bytes directly by its tag and hands the value to the matching
    // setter, which changes the flag only where kind or value differs. Assigning a variant to
    // itself finds everything equal and changes nothing.
    switch (other.m_eType)
    {
        case RN_VARIANT_EMPTY:
            Clear();
            break;
        case RN_VARIANT_BOOL:
            SetBool(other.load<uint8_t>() != 0);
            break;
        case RN_VARIANT_CHAR:
            SetChar(other.load<int8_t>());
            break;
        case RN_VARIANT_BYTE:
            SetByte(other.load<uint8_t>());
            break;
        case RN_VARIANT_SHORT:
            SetShort(other.load<int16_t>());
            break;
        case RN_VARIANT_USHORT:
            SetUShort(other.load<uint16_t>());
            break;
        case RN_VARIANT_INT:
            SetInt(other.load<int32_t>());
            break;
        case RN_VARIANT_UINT:
            SetUInt(other.load<uint32_t>());
            break;
        case RN_VARIANT_LONG:
            SetLong(other.load<RN_LONG>());
            break;
        case RN_VARIANT_ULONG:
            SetULong(other.load<RN_ULONG>());
            break;
        case RN_VARIANT_INT64:
            SetInt64(other.load<int64_t>());
            break;
        case RN_VARIANT_UINT64:
            SetUInt64(other.load<uint64_t>());
            break;
        case RN_VARIANT_FLOAT:
            SetFloat(other.load<float>());
            break;
        case RN_VARIANT_DOUBLE:
            SetDouble(other.load<double>());
            break;
        case RN_VARIANT_STRING:
            SetString(*other.string());
            break;
        case RN_VARIANT_BINARY:
            SetBinary(*other.binary());
            break;
        case RN_VARIANT_DATETIME:
            SetDateTime(*other.dateTime());
            break;
        case RN_VARIANT_SOCKET_ADDRESS:
            SetSocketAddress(*other.socketAddress());
            break;
        case RN_VARIANT_XML_DOCUMENT:
            SetXmlDocument(*other.xmlDocument());
            break;
        case RN_VARIANT_VARIANT_PTR:
            // A null reference in the other goes through the setter's null case, so the copy
            // becomes empty and does not keep the reference kind.
            SetVariantPtr(other.variantPtr());
            break;
        case RN_VARIANT_OBJECT:
            SetObject(other.object());
            break;
        default:
            break;
    }
    // This comes last because the setters above may have set the flag. With false, an integer 5
    // assigned over an integer 5 leaves the flag alone; with true, the flag takes the other's
    // state even though no value changed.
    if (bCopyModified)
        m_bModified = other.m_bModified;
}

// The target's indirection is followed first and the source's afterwards. Writing through a
// reference or object leaves this variant's own pointer and flag untouched; the change shows at
// the target.
void CRNVariant::SetValue(const CRNVariant& source)
{
    if (m_eType == RN_VARIANT_OBJECT)
    {
        requirePointer();
        object()->SetValue(source);
    }
    else if (m_eType == RN_VARIANT_VARIANT_PTR)
    {
        requirePointer();
        variantPtr()->SetValue(source);
    }
    else if (source.m_eType == RN_VARIANT_VARIANT_PTR || source.m_eType == RN_VARIANT_OBJECT)
    {
        CRNVariant scratch;
        // The resolved source is neither a reference nor an object, so this call goes one level
        // deeper and ends in AssignFrom. A null source pointer resolves to empty and clears this
        // variant.
        SetValue(source.ResolveReference(scratch));
    }
    else
    {
        // Passing false keeps the flag as a record of changes to this variant, whatever the
        // source's flag says.
        AssignFrom(source, false);
    }
}

// A reference held by this variant is replaced, not written through as in SetValue. The converting
// getters return their results by value before the setter frees anything, so source may be this
// variant. Numbers that do not convert become 0.
void CRNVariant::ConvertTo(RNVariantType eType, const CRNVariant& source)
{
    switch (eType)
    {
        case RN_VARIANT_EMPTY:
            Clear();
            break;
        case RN_VARIANT_BOOL:
            SetBool(source.AsBool(false));
            break;
        case RN_VARIANT_CHAR:
            SetChar(source.AsChar(0));
            break;
        case RN_VARIANT_BYTE:
            SetByte(source.AsByte(0));
            break;
        case RN_VARIANT_SHORT:
            SetShort(source.AsShort(0));
            break;
        case RN_VARIANT_USHORT:
            SetUShort(source.AsUShort(0));
            break;
        case RN_VARIANT_INT:
            SetInt(source.AsInt(0));
            break;
        case RN_VARIANT_UINT:
            SetUInt(source.AsUInt(0));
            break;
        case RN_VARIANT_LONG:
            SetLong(source.AsLong(0));
            break;
        case RN_VARIANT_ULONG:
            SetULong(source.AsULong(0));
            break;
        case RN_VARIANT_INT64:
            SetInt64(source.AsInt64(0));
            break;
        case RN_VARIANT_UINT64:
            SetUInt64(source.AsUInt64(0));
            break;
        case RN_VARIANT_FLOAT:
            SetFloat(source.AsFloat(0.0f));
            break;
        case RN_VARIANT_DOUBLE:
            SetDouble(source.AsDouble(0.0));
            break;
        case RN_VARIANT_STRING:
            SetString(source.AsString(nullptr));
            break;
        case RN_VARIANT_BINARY:
            SetBinary(source.AsBinary(nullptr, 0));
            break;
        case RN_VARIANT_DATETIME:
            SetDateTime(source.AsDateTime());
            break;
        case RN_VARIANT_SOCKET_ADDRESS:
            SetSocketAddress(source.AsSocketAddress(nullptr));
            break;
        case RN_VARIANT_XML_DOCUMENT:
        {
            if (source.m_eType == RN_VARIANT_XML_DOCUMENT)
            {
                // A document is copied node for node, without the detour through text and parser.
                SetXmlDocument(*source.xmlDocument());
                break;
            }
            // The text is taken before the kind changes: source may be this variant.
            CRNStringStream stream;
            stream.SetString(source.AsString(nullptr).GetBuffer());
            SetType(RN_VARIANT_XML_DOCUMENT);
            try
            {
                xmlDocument()->Load(&stream);
            }
            catch (ERNException* e)
            {
                // A text that is no XML document leaves the variant empty.
                e->Destroy();
                Clear();
            }
            break;
        }
        case RN_VARIANT_VARIANT_PTR:
            // References and objects are not produced from other kinds: only the same kind passes
            // its pointer on, and anything else leaves the variant empty.
            if (source.m_eType == RN_VARIANT_VARIANT_PTR)
                SetVariantPtr(source.variantPtr());
            else
                Clear();
            break;
        case RN_VARIANT_OBJECT:
            if (source.m_eType == RN_VARIANT_OBJECT)
                SetObject(source.object());
            else
                Clear();
            break;
        default:
            break;
    }
}

// Comparisons

bool CRNVariant::IsEqual(const CRNVariant& other) const
{
    switch (m_eType)
    {
        case RN_VARIANT_EMPTY:
            // Only the other's own tag counts here, so a reference to an empty variant is not
            // equal to an empty one.
            return other.m_eType == RN_VARIANT_EMPTY;
        case RN_VARIANT_BOOL:
            return other.AsBool(false) == (load<uint8_t>() != 0);
        case RN_VARIANT_CHAR:
            return other.AsChar(0) == load<int8_t>();
        case RN_VARIANT_BYTE:
            return other.AsByte(0) == load<uint8_t>();
        case RN_VARIANT_SHORT:
            return other.AsShort(0) == load<int16_t>();
        case RN_VARIANT_USHORT:
            return other.AsUShort(0) == load<uint16_t>();
        case RN_VARIANT_INT:
            return other.AsInt(0) == load<int32_t>();
        case RN_VARIANT_UINT:
            return other.AsUInt(0) == load<uint32_t>();
        case RN_VARIANT_LONG:
            return other.AsLong(0) == load<RN_LONG>();
        case RN_VARIANT_ULONG:
            return other.AsULong(0) == load<RN_ULONG>();
        case RN_VARIANT_INT64:
            return other.AsInt64(0) == load<int64_t>();
        case RN_VARIANT_UINT64:
            return other.AsUInt64(0) == load<uint64_t>();
        case RN_VARIANT_FLOAT:
            return other.AsFloat(0.0f) == load<float>();
        case RN_VARIANT_DOUBLE:
            return other.AsDouble(0.0) == load<double>();
        case RN_VARIANT_STRING:
            return string()->Compare(other.AsString(nullptr)) == 0;
        case RN_VARIANT_BINARY:
        {
            CRNByteArray otherBytes = other.AsBinary(nullptr, 0);
            return sameBytes(*binary(), otherBytes.GetData(), otherBytes.GetLength());
        }
        case RN_VARIANT_DATETIME:
            return dateTime()->IsSame(other.AsDateTime());
        case RN_VARIANT_SOCKET_ADDRESS:
            return socketAddress()->Compare(other.AsSocketAddress(nullptr)) == 0;
        case RN_VARIANT_XML_DOCUMENT:
            // The other must itself hold a document; a reference to one is not followed and
            // compares as unequal.
            return other.m_eType == RN_VARIANT_XML_DOCUMENT &&
                   xmlDocument()->IsEqualNode(other.xmlDocument());
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            // Only this side is resolved here; the other's references are followed by the
            // converting getters of the resolved variant's kind.
            return ResolveReference(scratch).IsEqual(other);
        }
        default:
            return false;
    }
}

bool CRNVariant::IsNumeric() const
{
    switch (m_eType)
    {
        case RN_VARIANT_STRING:
            return string()->IsNumeric();
        case RN_VARIANT_BINARY:
        case RN_VARIANT_DATETIME:
        case RN_VARIANT_SOCKET_ADDRESS:
        case RN_VARIANT_XML_DOCUMENT:
            return false;
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return ResolveReference(scratch).IsNumeric();
        }
        default:
            // Numbers and bool reach this, and so does the empty kind, which also answers true.
            return true;
    }
}

CRNString CRNVariant::ToDebugString() const
{
    try
    {
        CRNString str;
        str.AppendText("[");
        if (m_eType == RN_VARIANT_EMPTY)
        {
            str.AppendText("<Empty>");
        }
        else if (m_eType == RN_VARIANT_STRING)
        {
            const CRNString& held = *string();
            const RNEncodingId nEncoding = held.GetEncoding();
            const char* szTag = nullptr;
            // UTF-8 text is added as it stands. The four encodings named below are converted to
            // UTF-8 and followed by a tag, and a string in a further encoding shows only its
            // bytes.
            if (nEncoding == RN_ENCODING_UTF8)
                str.Append(held);
            else if (nEncoding == RN_ENCODING_CP932)
                szTag = "[CP932]";
            else if (nEncoding == RN_ENCODING_UTF16)
                szTag = "[UTF-16]";
            else if (nEncoding == RN_ENCODING_UTF16BE)
                szTag = "[UTF-16BE]";
            else if (nEncoding == RN_ENCODING_UTF16LE)
                szTag = "[UTF-16LE]";
            if (szTag != nullptr)
            {
                str.Append(held.Convert(RN_ENCODING_UTF8));
                str.AppendText(szTag);
            }
            if (GetSize() > 0)
            {
                // The bytes are given in the string's own encoding, before conversion. A UTF-8
                // string ab starts as [ab][binary: and goes on with the hex digits of its two
                // bytes; an empty string gives just [].
                str.AppendText("][binary:");
                appendHex(str, held.GetBuffer(), held.GetLength());
            }
        }
        else if (m_eType == RN_VARIANT_BINARY)
        {
            str.AppendText("binary:");
            appendHex(str, binary()->GetData(), binary()->GetLength());
        }
        else
        {
            // Numbers, dates, addresses and documents show their converted text, and references
            // show the text of the value they lead to.
            str.Append(AsString(nullptr));
        }
        str.AppendText("]");
        if (m_bModified)
            str.AppendText("(is modify)");
        return str;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}
