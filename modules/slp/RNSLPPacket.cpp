// CRNSLPPacket: the SLPv2 header fields read and written in place.
#include "RNSLPPacket.h"

#include "RNException.h"
#include "RNSLPTypes.h"

// Keeps an SLPv2 message as raw bytes and reads or writes its header fields at fixed offsets, so
// the inherited byte array is the only copy of the header. The setters make sure 14 header bytes
// exist and then overwrite their own field, while the language tag and the body are appended
// behind them. UpdateMessageLength has to run after the last append, because the stored length is
// not adjusted by any other method here. The getters trust the stored length fields, so a received
// packet needs its declared sizes compared with its used length before its tag or body is read.
#define RN_THIS_FILE "RNSLPPacket"

namespace
{
const int kOffsetVersion = 0;
const int kOffsetFunction = 1;
const int kOffsetLength = 2;
const int kOffsetFlags = 5;
const int kOffsetReserved = 6;
const int kOffsetNextExt = 7;
const int kOffsetXID = 10;
const int kOffsetTagLength = 12;
const RN_BYTE kFlagOverflow = 0x80;
const RN_BYTE kFlagFresh = 0x40;
const RN_BYTE kFlagRequestMulticast = 0x20;
const RN_BYTE kFlagsReserved = 0x1F;
} // namespace

CRNSLPPacket::CRNSLPPacket() {}

CRNSLPPacket::~CRNSLPPacket() {}

void CRNSLPPacket::InitHeader()
{
    static const RN_BYTE kZeros[RNSLP_HEADER_FIXED] = {0};
    Clear();
    Append(kZeros, RNSLP_HEADER_FIXED);
    const RN_BYTE nVersion = 2;
    Write(kOffsetVersion, &nVersion, 1);
}

// A packet of 1 to 13 bytes is replaced, not extended: InitHeader clears whatever was held.
void CRNSLPPacket::ensureHeader()
{
    if (GetLength() < RNSLP_HEADER_FIXED)
        InitHeader();
}

const RN_BYTE* CRNSLPPacket::header()
{
    if (GetLength() <= RNSLP_HEADER_FIXED - 1)
        throw new ERNUnexpectedException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__);
    return GetPtr(0, RNSLP_HEADER_FIXED);
}

// Shifts the bytes in from the most significant end: 00 01 2C gives 0, then 1, then 0x12C, which
// is 300.
uint32_t CRNSLPPacket::readNumber(int nOffset, int nWidth) const
{
    const RN_BYTE* p = GetPtr(nOffset, nWidth);
    // An array that was never allocated holds no byte at all: the same range error.
    if (p == nullptr)
        throw new ERNInvalidParamException(RN_MODULE_STD, RN_THIS_FILE, __LINE__);
    uint32_t nValue = 0;
    for (int i = 0; i < nWidth; ++i)
        nValue = nValue << 8 | p[i];
    return nValue;
}

bool CRNSLPPacket::HasLanguageTag()
{
    // With 60 bytes held, a stored length of 60 and a tag length of 2, the body is 44 and 60 - 44
    // = 16 exceeds 14. A tag length of 0 gives exactly 14 and so false. The result matches the tag
    // field only while the stored length equals the used length.
    return GetLength() - GetBodyLength() > RNSLP_HEADER_FIXED;
}

void CRNSLPPacket::SetFunctionID(uint8_t nFunctionID)
{
    ensureHeader();
    Write(kOffsetFunction, &nFunctionID, 1);
}

void CRNSLPPacket::SetFlags(uint8_t nFlags)
{
    ensureHeader();
    Write(kOffsetFlags, &nFlags, 1);
}

void CRNSLPPacket::SetNextExtOffset(uint32_t nOffset)
{
    ensureHeader();
    const RN_BYTE bytes[3] = {static_cast<RN_BYTE>(nOffset >> 16), static_cast<RN_BYTE>(nOffset >> 8),
                              static_cast<RN_BYTE>(nOffset)};
    Write(kOffsetNextExt, bytes, 3);
}

void CRNSLPPacket::SetXID(uint16_t nXID)
{
    ensureHeader();
    const RN_BYTE bytes[2] = {static_cast<RN_BYTE>(nXID >> 8), static_cast<RN_BYTE>(nXID)};
    Write(kOffsetXID, bytes, 2);
}

void CRNSLPPacket::SetLanguageTag(const CRNString& strTag)
{
    ensureHeader();
    const RN_LONG nLength = strTag.GetLength();
    const RN_BYTE bytes[2] = {static_cast<RN_BYTE>(nLength >> 8), static_cast<RN_BYTE>(nLength)};
    Write(kOffsetTagLength, bytes, 2);
    Append(strTag.GetBuffer(), nLength);
}

bool CRNSLPPacket::IsReservedZero()
{
    if (GetLength() < GetHeaderLength())
        throw new ERNUnexpectedException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__);
    const RN_BYTE* p = header();
    // The mask leaves out the three defined flag bits, so a flag byte of 0x20 passes and 0x21 does
    // not.
    return (p[kOffsetFlags] & kFlagsReserved) == 0 && p[kOffsetReserved] == 0;
}

uint8_t CRNSLPPacket::GetVersion()
{
    return header()[kOffsetVersion];
}

uint8_t CRNSLPPacket::GetFunctionID()
{
    return header()[kOffsetFunction];
}

bool CRNSLPPacket::IsOverflow()
{
    return (header()[kOffsetFlags] & kFlagOverflow) != 0;
}

bool CRNSLPPacket::IsFresh()
{
    return (header()[kOffsetFlags] & kFlagFresh) != 0;
}

bool CRNSLPPacket::IsRequestMulticast()
{
    return (header()[kOffsetFlags] & kFlagRequestMulticast) != 0;
}

uint32_t CRNSLPPacket::GetNextExtOffset()
{
    // Called only for its length check, so that a short packet raises ERNUnexpectedException
    // before readNumber can raise its range error.
    header();
    return readNumber(kOffsetNextExt, 3);
}

uint16_t CRNSLPPacket::GetXID()
{
    header();
    return static_cast<uint16_t>(readNumber(kOffsetXID, 2));
}

uint16_t CRNSLPPacket::GetLanguageTagLength()
{
    header();
    return static_cast<uint16_t>(readNumber(kOffsetTagLength, 2));
}

CRNString CRNSLPPacket::GetLanguageTag()
{
    const uint16_t nLength = GetLanguageTagLength();
    CRNString strTag(RN_ENCODING_UTF8);
    if (nLength > 0)
        strTag.SetData(GetPtr(RNSLP_HEADER_FIXED, nLength), nLength, RN_ENCODING_UTF8);
    return strTag;
}

int CRNSLPPacket::GetBodyLength()
{
    // Negative when the stored length is smaller than the header it declares: a length of 10 with
    // a tag length of 2 gives -6.
    return GetMessageLength() - static_cast<int>(readNumber(kOffsetTagLength, 2)) - RNSLP_HEADER_FIXED;
}

int CRNSLPPacket::GetMessageLength()
{
    return static_cast<int>(readNumber(kOffsetLength, 3));
}

void CRNSLPPacket::UpdateMessageLength()
{
    const RN_SIZE_T nLength = GetLength();
    const RN_BYTE bytes[3] = {static_cast<RN_BYTE>(nLength >> 16), static_cast<RN_BYTE>(nLength >> 8),
                              static_cast<RN_BYTE>(nLength)};
    Write(kOffsetLength, bytes, 3);
}

void CRNSLPPacket::AppendUShort(uint16_t nValue)
{
    const RN_BYTE bytes[2] = {static_cast<RN_BYTE>(nValue >> 8), static_cast<RN_BYTE>(nValue)};
    Append(bytes, 2);
}

int CRNSLPPacket::GetHeaderLength()
{
    // The stored length cancels out, leaving 14 plus the tag length: 16 for the tag "en", even
    // before UpdateMessageLength has run.
    return GetMessageLength() - GetBodyLength();
}

RN_BYTE* CRNSLPPacket::GetBody(int nOffset, int nLength)
{
    // Body offsets start behind the tag, so with a two-byte tag body offset 0 is array offset 16.
    const int nStart = RNSLP_HEADER_FIXED + static_cast<int>(readNumber(kOffsetTagLength, 2)) + nOffset;
    RN_BYTE* p = GetPtr(nStart, nLength);
    if (p == nullptr)
        throw new ERNInvalidParamException(RN_MODULE_STD, RN_THIS_FILE, __LINE__);
    return p;
}
