// CRNStringStream, the byte stream over a text that it owns.
#pragma once

#include "RNStream.h"

// Writes append to the text (up to a first zero byte); reads go on from a read position.
// The open flag and the mode are kept but neither limits a read or a write. Raises nothing.
class CRNStringStream : public IRNStream
{
public:
    CRNStringStream();
    ~CRNStringStream() override;

    CRNString GetClassName() const override;
    // Modes 1 and 4 empty the text; every mode rewinds the read position.
    void Open(RN_OPEN_MODE eMode) override;
    bool IsOpen() const override;
    void Close() override;
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    // Appends the bytes before the first zero byte among them.
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    void Flush() override;
    // Stores the position as given; reads past the end answer 0.
    void Seek(RN_SIZE_T nPosition) override;
    RN_SIZE_T GetSize() override;
    // Empties the text; the read position stays.
    void Clear() override;
    const char* GetTypeName() const override;
    void Destroy() override;

    virtual const CRNString& GetString() const;
    // Replaces the text; the read position stays.
    void SetString(const char* szText);

private:
    CRNString m_strText;
    bool m_bOpen;
    RN_SIZE_T m_nPosition;
};
