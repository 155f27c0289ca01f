// CRNPCPacket, one RNPC datagram: the 14-byte header, the payload and the payload's protection.
#pragma once

#include "RNByteArray.h"

class CRNPC;
class CRNPCFunction;
class CRNPCPacketFormat;

// Header: "KORVA", packet type, device type, device number, function code (2), result
// code (2, big-endian), payload length (2, big-endian); the payload follows. The buffer
// holds 512 bytes from construction on and never grows, so a payload holds at most 498
// bytes and a longer datagram is cut to 512. A request may carry a password, so a packet's
// buffer is wiped whenever it is released. A plain object of one thread.
class CRNPCPacket : public CRNByteArray
{
public:
    CRNPCPacket();
    CRNPCPacket(const CRNPCPacket& other);
    CRNPCPacket& operator=(const CRNPCPacket& other);
    ~CRNPCPacket() override;
    // Wipes the buffer before it is released; Alloc to another size and Assign of an empty
    // array release it through here as well.
    void Free() override;

    // Clears the whole buffer and writes the request header of the Function; the device
    // number is the Function's deviceNumber when it has one, else the instance's.
    virtual void MakeHeader(CRNPC* pRNPC, CRNPCFunction* pFunction);
    // The payload length (used length - 14) into bytes 12-13.
    virtual void SetDataLength();
    // The bytes at payload offset nOffset (-1 length: to the end), range-checked.
    virtual RN_BYTE* GetPayload(int nOffset, int nLength);
    // Bytes 12-13; ERNInvalidParamException on a packet shorter than the header.
    virtual unsigned short GetDataLength();
    virtual bool IsLengthMismatch();
    virtual bool HasHeader();
    virtual bool CheckMagic();
    // Byte 5 taken as 0-255, minus 0x20, equals the request type taken as 0-255.
    virtual bool IsReplyTo(char cRequestType);
    virtual bool IsSameFunction(const RN_BYTE* pFunctionCode);
    // Bytes 10-11, or F0 00 for a packet shorter than the header.
    virtual const RN_BYTE* GetResultBytes();
    virtual unsigned short GetResultCode();
    virtual char GetPacketType();
    virtual RN_BYTE GetDeviceType();
    virtual const RN_BYTE* GetFunctionCode();
    virtual RN_BYTE GetDeviceNumber();

    // Payload protection: 0 none, 1 the MAC-keyed word scramble, 2 ARC4; the same rule
    // for both directions, on the packet at hand.
    virtual int GetProtection(CRNPC* pRNPC, CRNPCPacketFormat* pFormat);
    virtual void Encrypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat);
    virtual void Decrypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat);
    // Applies or removes the protection in place; the header is never touched.
    virtual void Crypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat, bool bEncrypt);
    // The scramble of the payload copy into the packet; an odd payload gains a pad byte.
    virtual void ScrambleCrypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat, bool bEncrypt, CRNByteArray& payload);
    virtual unsigned short RotateWord(unsigned short nValue, int nCount, bool bLeft);
    // ARC4 over all but the last 14 payload bytes, a fresh keystream per packet; a
    // payload of 14 bytes or less has nothing to cover and stays as it is.
    virtual void Arc4Crypt(CRNPC* pRNPC, CRNPCPacketFormat* pFormat, bool bEncrypt, CRNByteArray& payload);
    // How many payload bytes, from its start, the protection of the packet at hand covers:
    // none without protection, all with the scramble, all but the last 14 with ARC4.
    RN_SIZE_T GetProtectedLength(CRNPC* pRNPC, CRNPCPacketFormat* pFormat);

    static const char MAGIC[5];
};
