// PXP_EncodeTranslater, the XML pull parser's conversion of UTF-16, Shift_JIS and EUC-JP to UTF-8.
#pragma once

#include "PXPObject.h"

class PXP_EncodeTranslater : public PXP_Object
{
public:
    PXP_EncodeTranslater();

    // The source encoding kind (PXP_ENCODING_UTF16LE .. PXP_ENCODING_EUC_JP), set once.
    void SetKind(int nKind);
    int GetKind() const { return m_nKind; }

    // Converts the complete characters among the nSize bytes at pSource to UTF-8 at
    // pTarget, followed by two NUL bytes, and answers the bytes written. *pnConsumed
    // receives the bytes used; the rest begins a character that the next block
    // completes, unless bFinal is set, which turns it into a replacement character.
    // A NUL character becomes the parser's end mark 0x1A.
    int Translate(const unsigned char* pSource, int nSize, unsigned char* pTarget, int* pnConsumed,
                  bool bFinal) const;

    // Writes the code point in UTF-8 (one to four bytes) and answers the count.
    static int PutUtf8(unsigned int nCode, unsigned char* pTarget);

    // The most bytes Translate writes for nSize source bytes, terminators included.
    static int GetMaxOutput(int nKind, int nSize);

private:
    // Decodes one character; answers false when the bytes end inside it.
    bool decodeUtf16(const unsigned char* p, int n, unsigned int* pnCode, int* pnUsed) const;
    bool decodeShiftJis(const unsigned char* p, int n, unsigned int* pnCode, int* pnUsed) const;
    bool decodeEucJp(const unsigned char* p, int n, unsigned int* pnCode, int* pnUsed) const;

    int m_nKind;
};
