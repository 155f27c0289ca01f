// PXP_InputStream, the byte input the XML pull parser reads from.
#pragma once

#include "PXPObject.h"

class PXP_InputStream : public PXP_Object
{
public:
    // Copies up to nSize bytes; answers the count, 0 at the end of the input and a
    // negative value on failure.
    virtual int Read(unsigned char* pBuffer, int nSize) = 0;
};
