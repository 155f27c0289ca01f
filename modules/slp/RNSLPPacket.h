// CRNSLPPacket, one SLPv2 message in a byte array of fixed capacity: header, language tag, body.
#pragma once

#include "RNByteArray.h"
#include "RNString.h"

#include <cstdint>

// Header (big-endian): version, function id, 24-bit length, flags (2), 24-bit next
// extension offset, XID (2), language tag length (2), then the tag and the body. The
// class knows only the header: bodies are appended with the byte array's Append and
// AppendUShort and read through GetBody. The owner allocates the capacity once; nothing
// here grows it, so a write past it fails in the byte array. A plain object of one thread.
class CRNSLPPacket : public CRNByteArray
{
public:
    CRNSLPPacket();
    ~CRNSLPPacket() override;

    // Clears the array (the capacity stays), appends 14 zero bytes and sets the version to 2.
    virtual void InitHeader();
    // True when the used length minus the declared body length exceeds 14.
    virtual bool HasLanguageTag();
    // The five setters write a fresh header first when fewer than 14 bytes are held.
    virtual void SetFunctionID(uint8_t nFunctionID);
    virtual void SetFlags(uint8_t nFlags);
    // The low 24 bits into bytes 7-9.
    virtual void SetNextExtOffset(uint32_t nOffset);
    virtual void SetXID(uint16_t nXID);
    // The tag's byte length into bytes 12-13, the tag appended at the current end: call it
    // once, while the array holds the 14 header bytes.
    virtual void SetLanguageTag(const CRNString& strTag);
    // Bits 4-0 of byte 5 and the whole of byte 6 are 0; ERNUnexpectedException when the
    // used length is below the declared header length.
    virtual bool IsReservedZero();
    // The header getters below raise ERNUnexpectedException on 13 bytes or fewer.
    virtual uint8_t GetVersion();
    virtual uint8_t GetFunctionID();
    virtual bool IsOverflow();
    virtual bool IsFresh();
    virtual bool IsRequestMulticast();
    virtual uint32_t GetNextExtOffset();
    virtual uint16_t GetXID();
    virtual uint16_t GetLanguageTagLength();
    // The tag bytes as UTF-8, up to the first zero byte.
    virtual CRNString GetLanguageTag();
    // From the header fields, not from the used length: Length - tag length - 14.
    virtual int GetBodyLength();
    virtual int GetMessageLength();
    // The used length into bytes 2-4; called last when a request is built.
    virtual void UpdateMessageLength();
    virtual void AppendUShort(uint16_t nValue);
    // 14 + the tag length.
    virtual int GetHeaderLength();
    // The bytes at body offset nOffset, nLength of them (-1: to the used end), range-checked.
    virtual RN_BYTE* GetBody(int nOffset, int nLength);

private:
    // The header bytes for the getters that guard a too short packet themselves.
    const RN_BYTE* header();
    void ensureHeader();
    // A 16- or 24-bit big-endian number read through the byte array's range check.
    uint32_t readNumber(int nOffset, int nWidth) const;
};
