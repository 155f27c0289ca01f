// CRNLogPacket, one binary trace record under construction.
#pragma once

#include "RNDateTime.h"
#include "RNString.h"
#include "RNTypes.h"

#include <cstdint>

// Layout, all integers little-endian:
//   0 u16 packet type | 2 u32 total length | 6 u64 local time (CRNDateTime value)
//   14 u16 reserved 0 | 16 u32 process id | 20 u32 thread id
//   24 u8 m, module id | u8 f, source file | u16 line | u16 payload length p | payload
// Text payload: u8 kind, u8 sub-kind, u16 t, first text[, u16 u, second text].
// Binary payload: u8 kind RN_LOG_TYPE_DUMP, u8 sub-kind 0, u16 d, data.
// A packet is built once; a build that cannot be done leaves it empty and answers false.
class CRNLogPacket
{
public:
    CRNLogPacket();
    virtual ~CRNLogPacket();

    // The texts are byte texts of the given lengths; the second text may be null. Each
    // present text must hold 1 to 65535 bytes, and the payload must fit its 16-bit length.
    bool BuildText(uint16_t nPacketType, const CRNDateTime& time, RN_ULONG nProcessId, RN_ULONG nThreadId,
                   const char* szModule, const char* szFile, int nLine, int nKind, int nSubKind,
                   const char* pText, RN_LONG nTextLength, const char* pSecondText,
                   RN_LONG nSecondTextLength);
    // The data must hold 1 to 65531 bytes, so that the payload fits its 16-bit length.
    bool BuildBinary(uint16_t nPacketType, uint64_t nTime, RN_ULONG nProcessId, RN_ULONG nThreadId,
                     const char* szModule, const char* szFile, int nLine, int nKind, int nSubKind,
                     const void* pData, RN_LONG nLength);
    bool BuildBinaryAt(uint16_t nPacketType, const CRNDateTime& time, RN_ULONG nProcessId, RN_ULONG nThreadId,
                       const char* szModule, const char* szFile, int nLine, int nKind, int nSubKind,
                       const void* pData, RN_LONG nLength);
    // The record's bytes; null until built.
    const RN_BYTE* GetData() const;
    // The total length as the header holds it; 0 until built.
    RN_LONG GetLength() const;

    CRNLogPacket(const CRNLogPacket&) = delete;
    CRNLogPacket& operator=(const CRNLogPacket&) = delete;

private:
    // Keeps module id and source file (each cut to 255 bytes) and allocates the record
    // for a payload of nPayloadLength bytes; false when that fails.
    bool allocate(const char* szModule, const char* szFile, RN_LONG nPayloadLength);
    void writeHeader(uint16_t nPacketType, uint64_t nTime, RN_ULONG nProcessId, RN_ULONG nThreadId,
                     int nLine);

    RN_BYTE* m_pBuffer;
    CRNString m_strModule;
    CRNString m_strFile;
    RN_LONG m_nPayloadLength;
    RN_LONG m_nPayloadOffset;
};
