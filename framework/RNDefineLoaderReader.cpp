// CRNDefineLoader: the reader of the binary define format, bounded at every step by the end of its area.
#include "RNDefineLoader.h"

#include "RNException.h"
#include "RNXmlDocument.h"
#include "RNXmlLoader.h"
#include "RNXmlName.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace
{
const char* const SOURCE = "RNDefineLoader";

// Texts of the image are zero-terminated in place once the byte after them is read.
const char* textOf(const CRNDefineLoader::Text& text)
{
    return reinterpret_cast<const char*>(text.pData);
}

CRNString stringOf(const CRNDefineLoader::Text& text)
{
    return CRNString(text.pData, text.nLength, RN_ENCODING_UTF8);
}

// Every bit of every byte inverted, into the text.
void scramble(const RN_BYTE* pData, RN_SIZE_T nLength, std::string& strText)
{
    strText.resize(static_cast<size_t>(nLength));
    for (RN_SIZE_T n = 0; n < nLength; ++n)
        strText[static_cast<size_t>(n)] = static_cast<char>(~pData[n]);
}

// The bytes up to a first zero byte, as a node takes them.
RN_LONG lengthToZero(const char* pBytes, RN_SIZE_T nLength)
{
    const void* pZero = memchr(pBytes, 0, static_cast<size_t>(nLength));
    return static_cast<RN_LONG>(pZero != nullptr ? static_cast<const char*>(pZero) - pBytes : nLength);
}

// The document's name of the entry, made on the entry's first use as a name; the text is
// zero-terminated by then, and a name ends at its first zero byte.
CRNXmlName* nameOf(CRNXmlLoader& builder, const CRNDefineLoader::Text& text)
{
    if (text.pName == nullptr)
        text.pName = builder.Name(textOf(text), RNStrLen(textOf(text)));
    return text.pName;
}

// The unscrambled value, up to a first zero byte, in the document's memory.
const char* valueOf(CRNXmlLoader& builder, const RN_BYTE* pData, RN_SIZE_T nLength, std::string& strScratch,
                    RN_LONG& rnLength)
{
    scramble(pData, nLength, strScratch);
    rnLength = lengthToZero(strScratch.data(), nLength);
    return builder.CopyText(strScratch.data(), rnLength);
}
} // namespace

CRNString CRNDefineLoader::ScrambleValue(const CRNString& strText)
{
    std::string strResult;
    scramble(reinterpret_cast<const RN_BYTE*>(strText.GetBuffer()), strText.GetLength(), strResult);
    return CRNString(strResult.data(), static_cast<RN_LONG>(strResult.size()), RN_ENCODING_UTF8);
}

void CRNDefineLoader::raiseFormat(int nLine) const
{
    throw new ERNIOException(RN_MODULE_CMAPI, SOURCE, nLine, m_strDefineFilePath.GetBuffer(), 0);
}

RN_BYTE CRNDefineLoader::ReadByte(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const
{
    if (rpPosition >= pEnd)
        raiseFormat(__LINE__);
    return *rpPosition++;
}

RN_BYTE CRNDefineLoader::ReadByteAndClear(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const
{
    if (rpPosition >= pEnd)
        raiseFormat(__LINE__);
    RN_BYTE nValue = *rpPosition;
    *rpPosition++ = 0;
    return nValue;
}

RN_ULONG CRNDefineLoader::ReadUInt16(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const
{
    if (pEnd - rpPosition < 3)
        raiseFormat(__LINE__);
    RN_ULONG nValue = (static_cast<RN_ULONG>(rpPosition[0]) << 8) | rpPosition[1];
    rpPosition += 2;
    return nValue;
}

RN_ULONG CRNDefineLoader::ReadUInt32(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const
{
    if (pEnd - rpPosition < 5)
        raiseFormat(__LINE__);
    RN_ULONG nValue = (static_cast<RN_ULONG>(rpPosition[0]) << 24) | (static_cast<RN_ULONG>(rpPosition[1]) << 16) |
                      (static_cast<RN_ULONG>(rpPosition[2]) << 8) | rpPosition[3];
    rpPosition += 4;
    return nValue;
}

RN_BYTE* CRNDefineLoader::SkipBytes(RN_BYTE*& rpPosition, const RN_BYTE* pEnd, RN_SIZE_T nCount) const
{
    if (nCount < 0 || pEnd - rpPosition < static_cast<ptrdiff_t>(nCount) + 1)
        raiseFormat(__LINE__);
    RN_BYTE* pStart = rpPosition;
    rpPosition += nCount;
    return pStart;
}

CRNDefineLoader::Text CRNDefineLoader::ReadText(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const
{
    RN_SIZE_T nLength = static_cast<RN_SIZE_T>(ReadUInt16(rpPosition, pEnd));
    return Text{SkipBytes(rpPosition, pEnd, nLength), nLength, nullptr, nullptr, 0};
}

const CRNDefineLoader::Text& CRNDefineLoader::ReadStringIndex(RN_BYTE*& rpPosition, const RN_BYTE* pEnd,
                                                              const TStringTable& strings) const
{
    RN_ULONG nIndex = ReadUInt16(rpPosition, pEnd);
    if (nIndex >= strings.size())
        raiseFormat(__LINE__);
    return strings[nIndex];
}

void CRNDefineLoader::loadImage()
{
    RN_BYTE* pData = m_defineImage.GetLength() > 0 ? m_defineImage.GetData() : nullptr;
    const RN_BYTE* pEnd = pData + m_defineImage.GetLength();
    RN_BYTE* p = analyzesHeader(pData, pEnd);
    while (p < pEnd)
    {
        RN_BYTE nType = ReadByte(p, pEnd);
        RN_ULONG nSize = ReadUInt32(p, pEnd);
        SkipBytes(p, pEnd, RECORD_RESERVED_SIZE);
        // A record is decoded only when all of it lies within the data.
        if (nSize > static_cast<RN_ULONG>(pEnd - p))
            raiseFormat(__LINE__);
        // The next record starts right after an XML record's end token, which in a
        // well-formed record is the end of its payload; a script fills its payload.
        if (nType == RECORD_XML)
            p = LoadXmlRecord(p, static_cast<RN_SIZE_T>(nSize));
        else if (nType == RECORD_SCRIPT)
            p = LoadScriptRecord(p, static_cast<RN_SIZE_T>(nSize));
        else
            raiseFormat(__LINE__);
    }
}

RN_BYTE* CRNDefineLoader::analyzesHeader(RN_BYTE* pData, const RN_BYTE* pEnd)
{
    if (pEnd - pData < HEADER_SIZE || memcmp(pData, "RNCM", 4) != 0 || pData[4] > 1 || pData[5] != 0)
        throw new ERNUnsupportedException(RN_MODULE_CMAPI, SOURCE, __LINE__, "analyzesHeader");
    return pData + HEADER_SIZE;
}

RN_BYTE* CRNDefineLoader::LoadXmlRecord(RN_BYTE* pPayload, RN_SIZE_T nSize)
{
    RN_BYTE* p = pPayload;
    fenced([&] {
        const RN_BYTE* pEnd = pPayload + nSize;
        TStringTable strings;
        while (p < pEnd)
        {
            RN_SIZE_T nLength = ReadByteAndClear(p, pEnd);
            if (nLength == 0)
                break;
            RN_BYTE* pText = SkipBytes(p, pEnd, nLength);
            strings.push_back(Text{pText, nLength, nullptr, nullptr, 0});
        }

        CRNXmlDocument* pDocument = nullptr;
        // Builds the record's document in the document's own memory.
        std::unique_ptr<CRNXmlLoader> builder;
        // Null before the root element, the document itself once the root has ended.
        IRNXmlNode* pCurrent = nullptr;
        int nDepth = 0;
        Text pending[4] = {};
        for (;;)
        {
            // A record without its end token is cut short.
            RN_BYTE nToken = ReadByteAndClear(p, pEnd);
            if (nToken == TOKEN_END)
                break;
            if (nToken == TOKEN_DOCUMENT_NAME || nToken == TOKEN_VERSION || nToken == TOKEN_ENCODING)
            {
                // Kept for the root element that may follow; read but unused after it.
                pending[nToken] = ReadText(p, pEnd);
                continue;
            }
            if (pCurrent == nullptr)
            {
                if (nToken != TOKEN_ELEMENT_START)
                    raiseFormat(__LINE__);
                const Text& name = ReadStringIndex(p, pEnd, strings);
                CRNXmlDocument* pNew = new CRNXmlDocument();
                CRNString strDocumentName(RN_ENCODING_UTF8);
                try
                {
                    builder.reset(new CRNXmlLoader(pNew));
                    builder->Begin();
                    CRNXmlElement* pRoot = builder->AppendElement(pNew, nameOf(*builder, name));
                    if (pending[TOKEN_VERSION].pData != nullptr)
                        pNew->SetVersion(stringOf(pending[TOKEN_VERSION]).GetBuffer());
                    if (pending[TOKEN_ENCODING].pData != nullptr)
                        pNew->SetEncoding(stringOf(pending[TOKEN_ENCODING]).GetBuffer());
                    strDocumentName = pending[TOKEN_DOCUMENT_NAME].pData != nullptr
                                          ? stringOf(pending[TOKEN_DOCUMENT_NAME])
                                          : CRNString(textOf(name), RN_ENCODING_UTF8);
                    pCurrent = pRoot;
                }
                catch (...)
                {
                    delete pNew;
                    throw;
                }
                enterDocument(strDocumentName, pNew);
                pDocument = pNew;
                nDepth = 1;
                continue;
            }
            // After the root element only the end token may follow.
            if (pCurrent == pDocument)
                raiseFormat(__LINE__);
            CRNXmlElement* pElement = static_cast<CRNXmlElement*>(pCurrent);
            switch (nToken)
            {
                case TOKEN_ELEMENT_START:
                {
                    const Text& name = ReadStringIndex(p, pEnd, strings);
                    if (nDepth >= MAX_ELEMENT_DEPTH)
                        raiseFormat(__LINE__);
                    pCurrent = builder->AppendElement(pElement, nameOf(*builder, name));
                    ++nDepth;
                    break;
                }
                case TOKEN_ELEMENT_END:
                {
                    const Text& name = ReadStringIndex(p, pEnd, strings);
                    // The writer repeats the start's entry; other letter case is accepted too.
                    const CRNString& strTag = pElement->GetTagName();
                    const bool bSame = strTag.GetLength() == name.nLength &&
                                       memcmp(strTag.GetBuffer(), name.pData, static_cast<size_t>(name.nLength)) == 0;
                    if (!bSame && strTag.CompareNoCaseText(textOf(name)) != 0)
                        raiseFormat(__LINE__);
                    pCurrent = pElement->GetParentNode();
                    --nDepth;
                    break;
                }
                case TOKEN_ATTRIBUTE:
                case TOKEN_ATTRIBUTE_INLINE:
                case TOKEN_ATTRIBUTE_EMPTY:
                    ReadAttribute(p, pEnd, nToken, *builder, pElement, strings);
                    break;
                case TOKEN_TEXT:
                {
                    // Not yet zero-terminated: the byte after it is still to be read.
                    Text text = ReadText(p, pEnd);
                    builder->AppendText(pElement, textOf(text), lengthToZero(textOf(text), text.nLength));
                    break;
                }
                default:
                    // Tokens without a meaning inside an element are passed over, without operands.
                    break;
            }
        }
    });
    return p;
}

void CRNDefineLoader::ReadAttribute(RN_BYTE*& rpPosition, const RN_BYTE* pEnd, RN_BYTE nToken,
                                    CRNXmlLoader& builder, CRNXmlElement* pElement, const TStringTable& strings)
{
    const Text& name = ReadStringIndex(rpPosition, pEnd, strings);
    // An empty value is the empty literal, which outlives every document.
    const char* pValue = "";
    RN_LONG nValueLength = 0;
    std::string strScratch;
    if (nToken == TOKEN_ATTRIBUTE)
    {
        // A table value is turned back once per record, and its attributes share it.
        const Text& value = ReadStringIndex(rpPosition, pEnd, strings);
        if (value.pValue == nullptr)
            value.pValue = valueOf(builder, value.pData, value.nLength, strScratch, value.nValueLength);
        pValue = value.pValue;
        nValueLength = value.nValueLength;
    }
    else if (nToken == TOKEN_ATTRIBUTE_INLINE)
    {
        Text value = ReadText(rpPosition, pEnd);
        pValue = valueOf(builder, value.pData, value.nLength, strScratch, nValueLength);
    }
    builder.SetAttribute(pElement, nameOf(builder, name), pValue, nValueLength);
}

RN_BYTE* CRNDefineLoader::LoadScriptRecord(RN_BYTE* pPayload, RN_SIZE_T nSize)
{
    fenced([&] {
        // The script runs from the loader's image and never frees it.
        CRNScript script;
        script.Load(pPayload, nSize, true);
        if (script.GetName().GetLength() == 0)
            return;
        m_scripts.AddNew(script.GetName().GetBuffer())->Copy(script);
    });
    return pPayload + nSize;
}
