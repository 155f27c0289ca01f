// CRNLogPacket: lays out the header and the text or binary payload of a trace record.
#include "RNLogPacket.h"

#include "RNByteOrder.h"
#include "RNException.h"
#include "RNStd.h"

#include <new>

namespace
{
// The 24 bytes up to the thread id, one length byte for each of the two names, and two bytes each
// for line and payload length.
const RN_LONG kFixedHeaderLength = 30;
const RN_LONG kMaxShortLength = 65535;
// Each name is preceded by a single length byte, which holds 255 at most.
const RN_LONG kMaxNameLength = 255;

RN_LONG cutName(const char* szName)
{
    RN_LONG nLength = szName == nullptr ? 0 : RNStrLen(szName);
    return nLength > kMaxNameLength ? kMaxNameLength : nLength;
}
} // namespace

CRNLogPacket::CRNLogPacket() : m_pBuffer(nullptr), m_nPayloadLength(0), m_nPayloadOffset(0) {}

CRNLogPacket::~CRNLogPacket()
{
    delete[] m_pBuffer;
}

// A non-null m_pBuffer marks the packet as built, so the build methods check it before they call
// this. The two payload members are set only after the allocation has succeeded, and writeHeader
// relies on them.
bool CRNLogPacket::allocate(const char* szModule, const char* szFile, RN_LONG nPayloadLength)
{
    try
    {
        m_strModule.SetData(szModule == nullptr ? "" : szModule, cutName(szModule), RN_ENCODING_NONE);
        m_strFile.SetData(szFile == nullptr ? "" : szFile, cutName(szFile), RN_ENCODING_NONE);
        RN_LONG nTotal =
            kFixedHeaderLength + m_strModule.GetLength() + m_strFile.GetLength() + nPayloadLength;
        // The nothrow form answers null instead of throwing std::bad_alloc, which the handler
        // below would not catch.
        m_pBuffer = new (std::nothrow) RN_BYTE[nTotal];
    }
    catch (ERNException* pException)
    {
        // A string that cannot allocate drops the record like any other failure.
        pException->Destroy();
        m_pBuffer = nullptr;
    }
    if (m_pBuffer == nullptr)
    {
        return false;
    }
    m_nPayloadLength = nPayloadLength;
    m_nPayloadOffset = kFixedHeaderLength + m_strModule.GetLength() + m_strFile.GetLength();
    return true;
}

// Needs a successful allocate first. With module "net", file "main" and a 5-byte text, the names'
// length bytes stand at 24 and 28, the line at 33, the payload length at 35 and the payload at 37;
// the total is 37 + 9 = 46.
void CRNLogPacket::writeHeader(uint16_t nPacketType, uint64_t nTime, RN_ULONG nProcessId, RN_ULONG nThreadId,
                               int nLine)
{
    RN_BYTE* p = m_pBuffer;
    RNWriteUInt16(nPacketType, RN_BYTE_ORDER_LITTLE, p);
    RNWriteUInt32(static_cast<uint32_t>(m_nPayloadOffset + m_nPayloadLength), RN_BYTE_ORDER_LITTLE, p + 2);
    // Bytes 6 to 13: second * 1000 + millisecond, minute, hour, day, month, year.
    RNWriteUInt64(nTime, RN_BYTE_ORDER_LITTLE, p + 6);
    RNWriteUInt16(0, RN_BYTE_ORDER_LITTLE, p + 14);
    RNWriteUInt32(nProcessId, RN_BYTE_ORDER_LITTLE, p + 16);
    RNWriteUInt32(nThreadId, RN_BYTE_ORDER_LITTLE, p + 20);
    // Offsets are fixed up to here; from now on p moves with the length of each name.
    p += 24;
    RN_LONG nModuleLength = m_strModule.GetLength();
    *p++ = static_cast<RN_BYTE>(nModuleLength);
    RNStdMemcpy(p, m_strModule.GetBuffer(), nModuleLength);
    p += nModuleLength;
    RN_LONG nFileLength = m_strFile.GetLength();
    *p++ = static_cast<RN_BYTE>(nFileLength);
    RNStdMemcpy(p, m_strFile.GetBuffer(), nFileLength);
    p += nFileLength;
    // The field has 16 bits and takes the low part of the line number: 70000 is stored as 4464.
    RNWriteUInt16(static_cast<uint16_t>(nLine), RN_BYTE_ORDER_LITTLE, p);
    RNWriteUInt16(static_cast<uint16_t>(m_nPayloadLength), RN_BYTE_ORDER_LITTLE, p + 2);
}

bool CRNLogPacket::BuildText(uint16_t nPacketType, const CRNDateTime& time, RN_ULONG nProcessId,
                             RN_ULONG nThreadId, const char* szModule, const char* szFile, int nLine,
                             int nKind, int nSubKind, const char* pText, RN_LONG nTextLength,
                             const char* pSecondText, RN_LONG nSecondTextLength)
{
    // Everything is checked before allocate runs, so a refused call leaves the packet empty and a
    // later build can still succeed.
    if (m_pBuffer != nullptr || pText == nullptr || nTextLength <= 0 || nTextLength > kMaxShortLength)
    {
        return false;
    }
    // Kind, sub-kind and the 16-bit text length take the 4 bytes before the text.
    RN_LONG nPayloadLength = 4 + nTextLength;
    // A null second text leaves out its length field too, while a non-null one of length 0 refuses
    // the whole record. Texts of 5 and 2 bytes give a payload of 4 + 5 + 2 + 2 = 13.
    if (pSecondText != nullptr)
    {
        if (nSecondTextLength <= 0 || nSecondTextLength > kMaxShortLength)
        {
            return false;
        }
        nPayloadLength += 2 + nSecondTextLength;
    }
    // The payload length field has 16 bits: a longer record is refused, not cut.
    if (nPayloadLength > kMaxShortLength || !allocate(szModule, szFile, nPayloadLength))
    {
        return false;
    }
    writeHeader(nPacketType, time.GetValue(), nProcessId, nThreadId, nLine);
    RN_BYTE* p = m_pBuffer + m_nPayloadOffset;
    p[0] = static_cast<RN_BYTE>(nKind);
    p[1] = static_cast<RN_BYTE>(nSubKind);
    RNWriteUInt16(static_cast<uint16_t>(nTextLength), RN_BYTE_ORDER_LITTLE, p + 2);
    RNStdMemcpy(p + 4, pText, nTextLength);
    if (pSecondText != nullptr)
    {
        // Skips the 4 leading bytes and the first text; the second length follows without padding,
        // so it may lie at an odd address and is written through the byte-order helper.
        p += 4 + nTextLength;
        RNWriteUInt16(static_cast<uint16_t>(nSecondTextLength), RN_BYTE_ORDER_LITTLE, p);
        RNStdMemcpy(p + 2, pSecondText, nSecondTextLength);
    }
    return true;
}

bool CRNLogPacket::BuildBinary(uint16_t nPacketType, uint64_t nTime, RN_ULONG nProcessId, RN_ULONG nThreadId,
                               const char* szModule, const char* szFile, int nLine, int nKind, int nSubKind,
                               const void* pData, RN_LONG nLength)
{
    if (m_pBuffer != nullptr || pData == nullptr || nLength <= 0)
    {
        return false;
    }
    RN_LONG nPayloadLength = 4 + nLength;
    if (nLength > kMaxShortLength - 4 || !allocate(szModule, szFile, nPayloadLength))
    {
        return false;
    }
    writeHeader(nPacketType, nTime, nProcessId, nThreadId, nLine);
    RN_BYTE* p = m_pBuffer + m_nPayloadOffset;
    p[0] = static_cast<RN_BYTE>(nKind);
    p[1] = static_cast<RN_BYTE>(nSubKind);
    // This is the length of the data alone; the header's payload length counts these 4 leading
    // bytes as well. For 100 bytes of data it holds 100 here and 104 there.
    RNWriteUInt16(static_cast<uint16_t>(nLength), RN_BYTE_ORDER_LITTLE, p + 2);
    RNStdMemcpy(p + 4, pData, nLength);
    return true;
}

bool CRNLogPacket::BuildBinaryAt(uint16_t nPacketType, const CRNDateTime& time, RN_ULONG nProcessId,
                                 RN_ULONG nThreadId, const char* szModule, const char* szFile, int nLine,
                                 int nKind, int nSubKind, const void* pData, RN_LONG nLength)
{
    return BuildBinary(nPacketType, time.GetValue(), nProcessId, nThreadId, szModule, szFile, nLine, nKind,
                       nSubKind, pData, nLength);
}

const RN_BYTE* CRNLogPacket::GetData() const
{
    return m_pBuffer;
}

// Reads back the total that writeHeader stored at offset 2. CRNLogSender::Send takes 0 as the sign
// of an unbuilt packet and sends nothing.
RN_LONG CRNLogPacket::GetLength() const
{
    if (m_pBuffer == nullptr)
    {
        return 0;
    }
    return static_cast<RN_LONG>(RNReadUInt32(RN_BYTE_ORDER_LITTLE, m_pBuffer + 2));
}
