// CRNXmlStream, the adapter that lets the XML pull parser read from an IRNStream.
#pragma once

#include "PXPInputStream.h"

class IRNStream;

// Passes reads on to the stream (not owned). When the stream first has no more data it
// answers the single byte 0x1A, the parser's end mark, and after that 0.
class CRNXmlStream : public PXP_InputStream
{
public:
    explicit CRNXmlStream(IRNStream* pStream);

    int Read(unsigned char* pBuffer, int nSize) override;

private:
    IRNStream* m_pStream;
    bool m_bEnd;
};
