// CRNPCPacket: the header, the reply tests and the payload protection.
#include "RNPCPacket.h"

#include "RNARC4.h"
#include "RNException.h"
#include "RNMACAddress.h"
#include "RNPC.h"
#include "RNPCFunction.h"
#include "RNPCPacketFormat.h"
#include "RNPCProtectionSettings.h"
#include "RNPCTypes.h"

#include <cstring>

// Writes the 14-byte header of a request, tests a reply against its request, and applies or
// removes the payload protection. The header holds the magic at 0, packet type at 5, device type
// at 6, device number at 7, function code at 8, result code at 10 and payload length at 12. A
// request needs MakeHeader first, then its payload, then SetDataLength, and Encrypt last, because
// scrambling can add a pad byte that the length must not count. For a reply, check HasHeader
// before using the getters that read header bytes. Encrypt, Decrypt and GetProtectedLength all
// rely on GetProtection to choose the method.
#define RN_THIS_FILE "RNPCPacket"

// Five characters without a terminating zero, so sizeof gives the exact length and the array must
// not be used as a C string.
const char CRNPCPacket::MAGIC[5] = {'K', 'O', 'R', 'V', 'A'};

namespace
{
// The result bytes of a datagram too short to carry any.
const RN_BYTE kShortResult[2] = {0xF0, 0x00};
// ARC4 leaves this many bytes at the payload's end plain.
const RN_SIZE_T kArc4PlainTail = 14;

// Wipes an array when the scope ends, however it is left.
class WipeAtEnd
{
public:
    explicit WipeAtEnd(CRNByteArray& bytes) : m_bytes(bytes) {}
    ~WipeAtEnd() { m_bytes.Wipe(); }
    WipeAtEnd(const WipeAtEnd&) = delete;
    WipeAtEnd& operator=(const WipeAtEnd&) = delete;

private:
    CRNByteArray& m_bytes;
};
} // namespace

CRNPCPacket::CRNPCPacket()
{
    Alloc(RNPC_PACKET_CAPACITY);
    Clear();
}

CRNPCPacket::CRNPCPacket(const CRNPCPacket& other) : CRNByteArray(other)
{
}

CRNPCPacket& CRNPCPacket::operator=(const CRNPCPacket& other)
{
    Assign(other);
    return *this;
}

CRNPCPacket::~CRNPCPacket()
{
    // The base destructor's Free would not reach this class's.
    Free();
}

void CRNPCPacket::Free()
{
    // The wipe has to come first: once the buffer is released, its contents can no longer be
    // reached.
    Wipe();
    CRNByteArray::Free();
}

void CRNPCPacket::MakeHeader(CRNPC* pRNPC, CRNPCFunction* pFunction)
{
    Clear();
    // The appends must keep this order, since the getters read each value at a fixed offset.
    Append(MAGIC, sizeof(MAGIC));
    const char cType = pFunction->GetPacketType();
    Append(&cType, 1);
    const RN_BYTE nDeviceType = pFunction->GetDeviceType();
    Append(&nDeviceType, 1);
    // A device number in the Function replaces that of the CRNPC. With neither, the byte is 0.
    RN_BYTE nDeviceNumber = pRNPC != nullptr ? pRNPC->GetDeviceNumber() : 0;
    if (pFunction->GetDeviceNumber().GetLength() > 0)
        pFunction->GetDeviceNumber().HexToByte(&nDeviceNumber);
    Append(&nDeviceNumber, 1);
    Append(pFunction->GetFunctionCode(), 2);
    // Result code and payload length stay zero: Clear zeroed the whole buffer.
    SetLength(RNPC_HEADER_SIZE);
}

void CRNPCPacket::SetDataLength()
{
    const RN_SIZE_T nPayload = GetLength() - RNPC_HEADER_SIZE;
    // High byte first: a payload of 300 bytes is written as 01 2C. The header must already be in
    // place, or the subtraction goes below zero.
    const RN_BYTE abLength[2] = {static_cast<RN_BYTE>(nPayload >> 8), static_cast<RN_BYTE>(nPayload)};
    Write(12, abLength, 2);
}

RN_BYTE* CRNPCPacket::GetPayload(int nOffset, int nLength)
{
    return GetPtr(RNPC_HEADER_SIZE + nOffset, nLength);
}

unsigned short CRNPCPacket::GetDataLength()
{
    const RN_BYTE* p = GetPtr(12, 2);
    return static_cast<unsigned short>(p[0] << 8 | p[1]);
}

bool CRNPCPacket::IsLengthMismatch()
{
    // The test is for equality, so a datagram with extra bytes at its end is a mismatch just as a
    // truncated one is.
    return GetDataLength() + RNPC_HEADER_SIZE != GetLength();
}

bool CRNPCPacket::HasHeader()
{
    return GetLength() >= RNPC_HEADER_SIZE;
}

bool CRNPCPacket::CheckMagic()
{
    return GetLength() >= static_cast<RN_SIZE_T>(sizeof(MAGIC)) &&
           memcmp(GetPtr(0, sizeof(MAGIC)), MAGIC, sizeof(MAGIC)) == 0;
}

bool CRNPCPacket::IsReplyTo(char cRequestType)
{
    // A reply's type is the request's plus 0x20, which for ASCII letters is the lower-case form:
    // 'Q' (0x51) is answered by 'q' (0x71).
    return static_cast<int>(static_cast<unsigned char>(GetPacketType())) - 0x20 ==
           static_cast<int>(static_cast<unsigned char>(cRequestType));
}

bool CRNPCPacket::IsSameFunction(const RN_BYTE* pFunctionCode)
{
    const RN_BYTE* p = GetFunctionCode();
    return p[0] == pFunctionCode[0] && p[1] == pFunctionCode[1];
}

const RN_BYTE* CRNPCPacket::GetResultBytes()
{
    // A datagram without a full header answers F0 00, so GetResultCode gives 0xF000 and does not
    // raise a range error.
    return HasHeader() ? GetPtr(10, 2) : kShortResult;
}

unsigned short CRNPCPacket::GetResultCode()
{
    const RN_BYTE* p = GetResultBytes();
    return static_cast<unsigned short>(p[0] << 8 | p[1]);
}

char CRNPCPacket::GetPacketType()
{
    return static_cast<char>(*GetPtr(5, 1));
}

RN_BYTE CRNPCPacket::GetDeviceType()
{
    return *GetPtr(6, 1);
}

const RN_BYTE* CRNPCPacket::GetFunctionCode()
{
    return GetPtr(8, 2);
}

RN_BYTE CRNPCPacket::GetDeviceNumber()
{
    return *GetPtr(7, 1);
}

// Protection

int CRNPCPacket::GetProtection(CRNPC* pRNPC, CRNPCPacketFormat* pFormat)
{
    // A packet without payload has nothing to protect. This also guarantees Crypt a payload of at
    // least one byte.
    if (GetLength() <= RNPC_HEADER_SIZE)
        return 0;
    const RN_BYTE nDeviceNumber = pRNPC->GetDeviceNumber();
    // Answers 2 (ARC4) for device numbers 0x80 to 0xFE, whatever the format asks for; 0xFF is left
    // out and goes on to the tests below.
    if (nDeviceNumber != 0xFF && (nDeviceNumber & 0x80) != 0)
        return 2;
    // A format that forces encryption depends on the encryption type alone; the encryption mode is
    // not looked at.
    if (pFormat != nullptr && pFormat->IsForceEncrypts())
        return pRNPC->GetEncryptionType() != 0 ? 1 : 0;
    if (pRNPC->GetEncryptionMode() == 1 && pRNPC->GetEncryptionType() == 1)
    {
        const RN_BYTE* pCode = GetFunctionCode();
        // Device type 0 with function code 00 00 stays plain even when scrambling is on.
        if (GetDeviceType() == 0 && pCode[0] == 0 && pCode[1] == 0)
            return 0;
        return 1;
    }
    return 0;
}

void CRNPCPacket::Encrypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat)
{
    Crypt(pRNPC, pFormat, true);
}

void CRNPCPacket::Decrypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat)
{
    Crypt(pRNPC, pFormat, false);
}

void CRNPCPacket::Crypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat, bool bEncrypt)
{
    // The choice depends on header bytes, which therefore stay plain: both methods write from
    // RNPC_HEADER_SIZE on.
    const int nKind = GetProtection(pRNPC, pFormat);
    if (nKind == 0)
        return;
    const RN_SIZE_T nPayload = GetLength() - RNPC_HEADER_SIZE;
    // The copy of a request's payload is as secret as the request.
    CRNByteArray payload;
    // Declared after payload so that it is destroyed before it, while the buffer still exists to
    // be wiped.
    WipeAtEnd wipe(payload);
    payload.Alloc(nPayload);
    // The methods read from this copy and write their result straight into the packet.
    payload.Write(0, GetPtr(RNPC_HEADER_SIZE, nPayload), nPayload);
    if (nKind == 1)
        ScrambleCrypt(pRNPC, pFormat, bEncrypt, payload);
    else
        Arc4Crypt(pRNPC, pFormat, bEncrypt, payload);
}

void CRNPCPacket::ScrambleCrypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat, bool bEncrypt, CRNByteArray& payload)
{
    const RN_BYTE* pMac = pRNPC->GetMACAddress().GetBytes();
    // The key is the last two bytes of the MAC address: an address ending in 12:34 gives 0x1234.
    const unsigned short nKey = static_cast<unsigned short>(pMac[4] << 8 | pMac[5]);
    const int nRotation = pRNPC->GetProtectionSettings()->GetRotation(nKey);
    const RN_SIZE_T n = payload.GetLength();
    const RN_BYTE* pIn = payload.GetPtr(0, n);
    // The word count is rounded up: 5 bytes make 3 words, the last one filled with a zero byte.
    for (RN_SIZE_T w = 0; w < (n + 1) / 2; ++w)
    {
        const RN_BYTE nLow = 2 * w + 1 < n ? pIn[2 * w + 1] : 0;
        const unsigned short nWord = static_cast<unsigned short>(pIn[2 * w] << 8 | nLow);
        // Decrypting undoes the two steps in reverse order. With key 0x1234 and rotation 4, 0x0001
        // becomes 0x1235 and then 0x2351; rotating back gives 0x1235 and the XOR gives 0x0001.
        const unsigned short nOut = bEncrypt ? RotateWord(static_cast<unsigned short>(nWord ^ nKey), nRotation, true)
                                             : static_cast<unsigned short>(RotateWord(nWord, nRotation, false) ^ nKey);
        const RN_BYTE abOut[2] = {static_cast<RN_BYTE>(nOut >> 8), static_cast<RN_BYTE>(nOut)};
        // The pad byte of an odd payload goes on the wire; the length field keeps n.
        Write(RNPC_HEADER_SIZE + 2 * w, abOut, 2);
    }
}

unsigned short CRNPCPacket::RotateWord(unsigned short nValue, int nCount, bool bLeft)
{
    // A right rotation by n is a left rotation by 16 - n. The mask turns the 16 that comes from n
    // = 0 back into 0.
    int nLeft = bLeft ? nCount : 16 - nCount;
    nLeft &= 15;
    if (nLeft == 0)
        return nValue;
    return static_cast<unsigned short>((nValue << nLeft | nValue >> (16 - nLeft)) & 0xFFFF);
}

RN_SIZE_T CRNPCPacket::GetProtectedLength(CRNPC* pRNPC, CRNPCPacketFormat* pFormat)
{
    const int nKind = GetProtection(pRNPC, pFormat);
    const RN_SIZE_T nPayload = GetLength() - RNPC_HEADER_SIZE;
    if (nKind == 1)
        return nPayload;
    // Must agree with Arc4Crypt: a payload of 20 bytes has 6 protected, one of 10 has none.
    if (nKind == 2)
        return nPayload > kArc4PlainTail ? nPayload - kArc4PlainTail : 0;
    return 0;
}

void CRNPCPacket::Arc4Crypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat, bool bEncrypt, CRNByteArray& payload)
{
    // The last 14 payload bytes travel plain; a payload of 14 bytes or less has nothing
    // else, so it stays as it is and no byte outside it is touched.
    const RN_SIZE_T nCovered = payload.GetLength() - kArc4PlainTail;
    if (nCovered <= 0)
        return;
    const CRNPCProtectionSettings* pSettings = pRNPC->GetProtectionSettings();
    // ARC4 XORs the data with a key stream, so one call serves both directions and bEncrypt is not
    // needed. The cipher is created anew for each packet because the stream must start from its
    // beginning on both sides.
    CRNARC4 cipher;
    cipher.SetKey(pSettings->GetArc4Key(), pSettings->GetArc4KeyLength());
    cipher.Crypt(GetPtr(RNPC_HEADER_SIZE, nCovered), payload.GetPtr(0, nCovered), nCovered);
}
