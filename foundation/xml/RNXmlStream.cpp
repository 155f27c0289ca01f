// The byte input of the XML parser over a framework stream.
#include "RNXmlStream.h"

#include "RNStream.h"

CRNXmlStream::CRNXmlStream(IRNStream* pStream) : m_pStream(pStream), m_bEnd(false) {}

int CRNXmlStream::Read(unsigned char* pBuffer, int nSize)
{
    if (m_bEnd || nSize <= 0)
        return 0;
    RN_SIZE_T n = m_pStream->Read(pBuffer, nSize);
    if (n != 0)
        return n;
    pBuffer[0] = 0x1A;
    m_bEnd = true;
    return 1;
}
