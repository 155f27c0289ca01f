// CRNBase64: the encoder.
#include "RNBase64.h"

#include "RNByteArray.h"
#include "RNCatch.h"
#include "RNException.h"
#include "RNStream.h"

#include <cstdint>
#include <string>

namespace
{

const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A line is ended after the group that takes it beyond this many characters, so every
// full line holds 76.
const int RN_BASE64_LINE_LIMIT = 72;

void encodeBytes(const RN_BYTE* pData, RN_SIZE_T nLength, std::string& strOut)
{
    int nLine = 0;
    for (RN_SIZE_T i = 0; i < nLength; i += 3)
    {
        RN_SIZE_T nLeft = nLength - i;
        uint32_t nGroup = static_cast<uint32_t>(pData[i]) << 16;
        if (nLeft > 1)
        {
            nGroup |= static_cast<uint32_t>(pData[i + 1]) << 8;
        }
        if (nLeft > 2)
        {
            nGroup |= pData[i + 2];
        }
        strOut += s_alphabet[(nGroup >> 18) & 63];
        strOut += s_alphabet[(nGroup >> 12) & 63];
        strOut += nLeft > 1 ? s_alphabet[(nGroup >> 6) & 63] : '=';
        strOut += nLeft > 2 ? s_alphabet[nGroup & 63] : '=';
        nLine += 4;
        if (nLine > RN_BASE64_LINE_LIMIT)
        {
            strOut += "\r\n";
            nLine = 0;
        }
    }
    strOut += "\r\n";
}

} // namespace

void CRNBase64::Encode(IRNStream* pSource, IRNStream* pTarget)
{
    try
    {
        if (pSource == nullptr || pTarget == nullptr)
        {
            throw new ERNInvalidParamException(RN_MODULE_MIME, __FILE__, __LINE__);
        }
        CRNByteArray content;
        content.ReadFrom(pSource);

        // Four characters per group of three bytes and two per line end.
        int64_t nGroups = (static_cast<int64_t>(content.GetLength()) + 2) / 3;
        int64_t nSize = 4 * nGroups + 2 * (nGroups / 19 + 1);
        if (nSize > INT32_MAX)
        {
            throw new ERNInvalidParamException(RN_MODULE_MIME, __FILE__, __LINE__);
        }
        std::string strText;
        strText.reserve(static_cast<size_t>(nSize));
        encodeBytes(content.GetData(), content.GetLength(), strText);

        // One write; a target opened here is closed again even when the write fails.
        bool bOpened = !pTarget->IsOpen();
        if (bOpened)
        {
            pTarget->Open(RN_OPEN_MODE_WRITE);
        }
        try
        {
            pTarget->Write(reinterpret_cast<const RN_BYTE*>(strText.data()),
                           static_cast<RN_SIZE_T>(strText.size()));
        }
        catch (...)
        {
            if (bOpened)
            {
                pTarget->Close();
            }
            throw;
        }
        if (bOpened)
        {
            pTarget->Close();
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MIME)
}
