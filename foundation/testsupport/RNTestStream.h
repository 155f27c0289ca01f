// Test helper: CRNTestStream, the fake byte stream over a string that records how it is used.
#pragma once

#include "RNException.h"
#include "RNStream.h"

#include <algorithm>
#include <string>
#include <vector>

// Reads hand out at most m_nPiece bytes a call, as a stream may; opening for writing
// empties it; with m_bFailWrites every write throws ERNIOException.
class CRNTestStream : public IRNStream
{
public:
    // The default piece of 1 << 30 bytes leaves reads bounded by the buffer and the data alone; a
    // small one, such as 1, makes a caller prove that it loops over short reads.
    explicit CRNTestStream(const std::string& strData = "", size_t nPiece = 1 << 30)
        : m_data(strData), m_nPiece(nPiece)
    {
    }

    CRNString GetClassName() const override { return CRNString("CRNTestStream"); }
    void Open(RN_OPEN_MODE eMode) override
    {
        m_bOpen = true;
        m_modes.push_back(eMode);
        m_nPosition = 0;
        if (eMode == RN_OPEN_MODE_WRITE)
            m_data.clear();
    }
    bool IsOpen() const override { return m_bOpen; }
    void Close() override
    {
        m_bOpen = false;
        // Counts every call, also one on a stream that is not open.
        ++m_nCloses;
    }
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override
    {
        size_t nLeft = m_nPosition < m_data.size() ? m_data.size() - m_nPosition : 0;
        // With 10 bytes left, a buffer of 8 and a piece of 3 this gives 3; at the end of the data
        // it gives 0.
        size_t n = std::min({nLeft, static_cast<size_t>(nBufferSize), m_nPiece});
        m_data.copy(reinterpret_cast<char*>(pBuffer), n, m_nPosition);
        m_nPosition += n;
        return static_cast<RN_SIZE_T>(n);
    }
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override
    {
        // Thrown before anything changes, so data, position and m_nWrites stay as they were. The
        // exception is thrown as a pointer and has to be caught as one.
        if (m_bFailWrites)
            throw new ERNIOException(RN_MODULE_STD, __FILE__, __LINE__, "test", 5);
        // After a Seek past the end the gap is filled with zero bytes: 3 bytes of data and
        // position 5 add two. Without this, replace would throw std::out_of_range.
        if (m_nPosition > m_data.size())
            m_data.resize(m_nPosition);
        // replace cuts the replaced range at the end of the string, so one call both overwrites
        // and appends: "xyz" written at 2 over "abcd" gives "abxyz".
        m_data.replace(m_nPosition, static_cast<size_t>(nBufferSize), reinterpret_cast<const char*>(pBuffer),
                       static_cast<size_t>(nBufferSize));
        m_nPosition += static_cast<size_t>(nBufferSize);
        ++m_nWrites;
    }
    void Flush() override {}
    void Seek(RN_SIZE_T nPosition) override { m_nPosition = static_cast<size_t>(nPosition); }
    RN_SIZE_T GetSize() override { return static_cast<RN_SIZE_T>(m_data.size()); }
    void Clear() override { m_data.clear(); }
    const char* GetTypeName() const override { return "test"; }
    // Fits only a stream made with new; one on the stack must not get this call.
    void Destroy() override { delete this; }

    std::string m_data;
    size_t m_nPiece;
    size_t m_nPosition = 0;
    bool m_bOpen = false;
    bool m_bFailWrites = false;
    std::vector<RN_OPEN_MODE> m_modes;
    int m_nCloses = 0;
    int m_nWrites = 0;
};
