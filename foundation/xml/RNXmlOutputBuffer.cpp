// The gathering stream of the XML writer.
#include "RNXmlOutputBuffer.h"

#include "RNEncoding.h"

namespace
{
// Gathers written bytes in one string and passes them to the target once 64 KB or more are
// waiting, or on Flush or Close. Without a target the string keeps growing and GetText reads it at
// the end. Reading, seeking and opening have no effect.
const size_t kBlockSize = 64 * 1024;
}

CRNXmlOutputBuffer::CRNXmlOutputBuffer(IRNStream* pTarget) : m_pTarget(pTarget) {}

// Nothing is sent on here, so Flush or Close must run first for the last bytes to reach the
// target.
CRNXmlOutputBuffer::~CRNXmlOutputBuffer() = default;

CRNString CRNXmlOutputBuffer::GetClassName() const
{
    return CRNString("CRNXmlOutputBuffer");
}

void CRNXmlOutputBuffer::Open(RN_OPEN_MODE eMode) {}

bool CRNXmlOutputBuffer::IsOpen() const
{
    return true;
}

void CRNXmlOutputBuffer::Close()
{
    Flush();
}

RN_SIZE_T CRNXmlOutputBuffer::Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    return 0;
}

void CRNXmlOutputBuffer::Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    if (pBuffer == nullptr || nBufferSize <= 0)
        return;
    m_strData.append(reinterpret_cast<const char*>(pBuffer), static_cast<size_t>(nBufferSize));
    // Pieces are not split: 65,530 waiting bytes plus 10 more go out as one block of 65,540.
    if (m_pTarget != nullptr && m_strData.size() >= kBlockSize)
        Flush();
}

void CRNXmlOutputBuffer::Flush()
{
    if (m_pTarget == nullptr || m_strData.empty())
        return;
    // Taken out first, so that a failing target does not get the bytes twice.
    std::string strBlock;
    strBlock.swap(m_strData);
    m_pTarget->Write(reinterpret_cast<const RN_BYTE*>(strBlock.data()),
                     static_cast<RN_SIZE_T>(strBlock.size()));
}

void CRNXmlOutputBuffer::Seek(RN_SIZE_T nPosition) {}

RN_SIZE_T CRNXmlOutputBuffer::GetSize()
{
    // Counts the bytes still waiting, so with a target it falls back to 0 after each flush.
    return static_cast<RN_SIZE_T>(m_strData.size());
}

void CRNXmlOutputBuffer::Clear()
{
    m_strData.clear();
}

const char* CRNXmlOutputBuffer::GetTypeName() const
{
    return "XmlOutputBuffer";
}

void CRNXmlOutputBuffer::Destroy()
{
    delete this;
}

CRNString CRNXmlOutputBuffer::GetText() const
{
    return CRNString(m_strData.data(), static_cast<RN_LONG>(m_strData.size()), RN_ENCODING_UTF8);
}
