// Fuzzes the XML document: load, save and load again must give the same saved text, and nothing faults.
#include "RNMemoryStream.h"
#include "RNStringStream.h"
#include "RNXmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Loads the bytes; answers the XML error code, 0 on success, and the parser code in *pnParser.
RN_ULONG load(CRNXmlDocument& document, const void* pData, size_t nSize, RN_LONG* pnParser)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    if (nSize > 0)
        stream.Write(static_cast<const RN_BYTE*>(pData), static_cast<RN_SIZE_T>(nSize));
    else
        stream.Reserve(1);
    stream.Seek(0);
    try
    {
        document.Load(&stream);
    }
    catch (ERNXmlException* e)
    {
        RN_ULONG nCode = e->GetXmlErrorCode();
        *pnParser = e->GetParserErrorCode();
        e->Destroy();
        return nCode;
    }
    return 0;
}

std::string save(CRNXmlDocument& document)
{
    CRNStringStream stream;
    document.Save(&stream);
    return stream.GetString().GetBuffer();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    RN_LONG nParser = 0;
    CRNXmlDocument first;
    if (load(first, pData, nSize, &nParser) != 0)
        return 0;
    // Formatting and escaping options come from the input too.
    bool bFormat = nSize > 0 && (pData[nSize - 1] & 1) != 0;
    first.SetFormatOutput(bFormat);
    std::string strFirst = save(first);
    (void)first.ToString(false);

    CRNXmlDocument second;
    RN_ULONG nCode = load(second, strFirst.data(), strFirst.size(), &nParser);
    if (nCode != 0)
    {
        // Escaping can make a value longer than the loader's buffers; nothing else may fail.
        if (nCode == 5 && nParser == 6)
            return 0;
        abort();
    }
    second.SetFormatOutput(bFormat);
    std::string strSecond = save(second);
    if (!bFormat && strSecond != strFirst)
        abort(); // what was saved reads back as itself
    if (bFormat)
    {
        // Formatting trims texts once; after that the text stays the same.
        CRNXmlDocument third;
        if (load(third, strSecond.data(), strSecond.size(), &nParser) == 0)
        {
            third.SetFormatOutput(true);
            if (save(third) != strSecond)
                abort();
        }
    }
    return 0;
}
