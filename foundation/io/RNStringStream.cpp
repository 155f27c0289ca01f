// CRNStringStream: reads from and appends to the owned text.
#include "RNStringStream.h"

#include "RNStd.h"

// Serves a text as a byte stream with two independent ends: Write appends to m_strText, and Read
// copies from m_nPosition and moves it on. Because writing leaves the position alone, a reader
// that reached the end can go on with text appended later. Changing the text through Clear or
// SetString does not rewind, so Open or Seek must do that.
CRNStringStream::CRNStringStream() : m_strText(RN_ENCODING_UTF8), m_bOpen(false), m_nPosition(0) {}

CRNStringStream::~CRNStringStream() = default;

CRNString CRNStringStream::GetClassName() const
{
    return CRNString("CRNStringStream");
}

const char* CRNStringStream::GetTypeName() const
{
    return "CRNStringStream";
}

void CRNStringStream::Destroy()
{
    delete this;
}

void CRNStringStream::Open(RN_OPEN_MODE eMode)
{
    if (eMode == RN_OPEN_MODE_WRITE || eMode == RN_OPEN_MODE_READWRITE_EMPTY)
        m_strText.Empty();
    m_nPosition = 0;
    m_bOpen = true;
}

bool CRNStringStream::IsOpen() const
{
    return m_bOpen;
}

void CRNStringStream::Close()
{
    m_bOpen = false;
}

RN_SIZE_T CRNStringStream::Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    // A negative position (Seek stores any value) reads nothing, as a position past the end.
    if (m_nPosition < 0)
        return 0;
    // With 5 bytes of text, position 3 leaves 2 to read even for a buffer of 10; position 8 gives
    // -3, which the check below turns into 0 bytes.
    RN_SIZE_T nLeft = m_strText.GetLength() - m_nPosition;
    RN_SIZE_T nCount = nBufferSize < nLeft ? nBufferSize : nLeft;
    if (nCount <= 0)
        return 0;
    RNStdMemcpy(pBuffer, m_strText.GetBuffer() + m_nPosition, static_cast<size_t>(nCount));
    m_nPosition += nCount;
    return nCount;
}

void CRNStringStream::Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    // Null or empty input is ignored without an error.
    if (pBuffer == nullptr || nBufferSize <= 0)
        return;
    CRNString strPart(m_strText.GetEncoding());
    strPart.SetData(pBuffer, nBufferSize, RN_ENCODING_NONE);
    m_strText.Append(strPart);
}

void CRNStringStream::Flush() {}

void CRNStringStream::Seek(RN_SIZE_T nPosition)
{
    m_nPosition = nPosition;
}

RN_SIZE_T CRNStringStream::GetSize()
{
    return m_strText.GetLength();
}

void CRNStringStream::Clear()
{
    m_strText.Empty();
}

const CRNString& CRNStringStream::GetString() const
{
    return m_strText;
}

void CRNStringStream::SetString(const char* szText)
{
    m_strText.AssignText(szText);
}
