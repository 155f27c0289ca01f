// CRNDefineLoader: the reader of the binary define format, bounded at every step by the end of its area.
#include "RNDefineLoader.h"

#include "RNException.h"
#include "RNXmlDocument.h"

#include <cstddef>
#include <cstring>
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
    return Text{SkipBytes(rpPosition, pEnd, nLength), nLength, std::string(), false};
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
        RN_BYTE* pPayload = p;
        if (nType == RECORD_XML)
            LoadXmlRecord(pPayload, static_cast<RN_SIZE_T>(nSize));
        else if (nType == RECORD_SCRIPT)
            LoadScriptRecord(pPayload, static_cast<RN_SIZE_T>(nSize));
        else
            raiseFormat(__LINE__);
        // The next record follows the declared payload, whatever its tokens used of it.
        p = pPayload + nSize;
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
            strings.push_back(Text{pText, nLength, std::string(), false});
        }

        CRNXmlDocument* pDocument = nullptr;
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
                    CRNXmlElement* pRoot = pNew->CreateElement(textOf(name));
                    pNew->AppendChild(pRoot);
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
                    CRNXmlElement* pChild = pDocument->CreateElement(textOf(name));
                    pElement->AppendChild(pChild);
                    pCurrent = pChild;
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
                    ReadAttribute(p, pEnd, nToken, pDocument, pElement, strings);
                    break;
                case TOKEN_TEXT:
                {
                    Text text = ReadText(p, pEnd);
                    CRNXmlText* pText = new CRNXmlText(textOf(text), text.nLength);
                    pText->SetOwnerDocument(pDocument);
                    pElement->AppendChild(pText);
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
                                    CRNXmlDocument* pDocument, CRNXmlElement* pElement, const TStringTable& strings)
{
    const Text& name = ReadStringIndex(rpPosition, pEnd, strings);
    const char* szValue = "";
    std::string strInline;
    if (nToken == TOKEN_ATTRIBUTE)
    {
        // A table value is turned back once per record, however many attributes share it.
        const Text& value = ReadStringIndex(rpPosition, pEnd, strings);
        if (!value.bValue)
        {
            scramble(value.pData, value.nLength, value.strValue);
            value.bValue = true;
        }
        szValue = value.strValue.c_str();
    }
    else if (nToken == TOKEN_ATTRIBUTE_INLINE)
    {
        Text value = ReadText(rpPosition, pEnd);
        scramble(value.pData, value.nLength, strInline);
        szValue = strInline.c_str();
    }
    CRNXmlAttribute* pAttribute = pDocument->CreateAttribute(textOf(name));
    pElement->SetAttributeNode(pAttribute);
    pAttribute->SetNodeValue(szValue);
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
