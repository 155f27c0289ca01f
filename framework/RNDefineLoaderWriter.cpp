// CRNDefineLoader: the writer of the binary define format (Save) and its token and string-table helpers.
#include "RNDefineLoader.h"

#include "RNByteArray.h"
#include "RNException.h"
#include "RNMemoryStream.h"
#include "RNXmlDocument.h"

namespace
{
// Turns the loader's documents and scripts into the binary image that loadImage reads back: a
// fixed header, then the XML records, then the script records. Save lends two scratch streams and
// a string map to each XML record in turn. While WriteElement and WriteNodes walk the tree by
// calling each other, tokens go to one stream, and names and short attribute values go to the
// other as a table that tokens refer to by index. The table is complete only after the walk but
// must come first in the record, which is why the two are kept apart until then.
const char* const SOURCE = "RNDefineLoader";

// An empty piece makes no call to the stream, so its pointer does not matter.
void writeBytes(IRNStream* pStream, const void* pData, RN_SIZE_T nLength)
{
    if (nLength > 0)
        pStream->Write(static_cast<const RN_BYTE*>(pData), nLength);
}

void writeText(IRNStream* pStream, const CRNString& strText)
{
    writeBytes(pStream, strText.GetBuffer(), strText.GetLength());
}

// The whole content of a memory stream, written to the output.
void copyStream(IRNStream* pOutput, IRNStream* pSource)
{
    CRNByteArray bytes;
    bytes.ReadFrom(pSource);
    writeBytes(pOutput, bytes.GetData(), bytes.GetLength());
}
} // namespace

void CRNDefineLoader::Save(IRNStream* pStream)
{
    fenced([&] {
        if (pStream == nullptr)
            throw new ERNInvalidParamException(RN_MODULE_CMAPI, SOURCE, __LINE__);
        const bool bOpened = !pStream->IsOpen();
        if (bOpened)
            pStream->Open(RN_OPEN_MODE_WRITE);
        // The reader refuses an image unless it starts with these four letters, a fifth byte of at
        // most 1 and a sixth of 0. The zeros then fill the header up to HEADER_SIZE, where the
        // first record begins.
        writeBytes(pStream, "RNCM", 4);
        WriteByte(pStream, 1);
        WriteByte(pStream, 0);
        WriteZeros(pStream, HEADER_SIZE - 6);
        CRNMemoryStream tokens;
        CRNMemoryStream strings;
        TStringIndexMap map;
        // Only the document is passed on, not its key in the map. No name token is written either,
        // so the reader files the document under the tag name of its root element.
        for (TDocumentMap::value_type& entry : m_documents)
            WriteXmlRecord(pStream, &tokens, &strings, map, entry.second);
        for (CRNScriptConstIterator it = m_scripts.GetConstIterator(); !it.IsEnd(); it.Next())
            WriteScriptRecord(pStream, it.Get());
        if (bOpened)
            pStream->Close();
    });
}

void CRNDefineLoader::WriteXmlRecord(IRNStream* pOutput, CRNMemoryStream* pTokens, CRNMemoryStream* pStrings,
                                     TStringIndexMap& map, CRNXmlDocument* pDocument)
{
    fenced([&] {
        pTokens->Open(RN_OPEN_MODE_WRITE);
        pStrings->Open(RN_OPEN_MODE_WRITE);
        // The reader builds a new table for each record, so indexes must start again at 0. An
        // entry left from the document before would yield an index whose text is not in this
        // record's table.
        map.clear();
        // Version and encoding must come before the root element: the reader applies them when it
        // creates the document and ignores them afterwards.
        WriteVersionToken(pTokens, pDocument->GetVersion());
        WriteEncodingToken(pTokens, pDocument->GetEncoding());
        // Only the document element goes: text or a second element beside it would make
        // a record that the reader refuses.
        if (CRNXmlElement* pRoot = pDocument->GetDocumentElement())
            WriteElement(pTokens, pStrings, map, pRoot);
        // A zero length byte ends the string table, and the reader takes what follows as tokens.
        WriteByte(pStrings, 0);
        WriteByte(pTokens, TOKEN_END);
        pTokens->Close();
        pStrings->Close();
        // The size covers table and tokens with their end bytes, but not the record's own header.
        // A root element "a" with no attributes, content, version or encoding takes 3 bytes of
        // table (length, letter, zero) and 7 of tokens (start and end with 2 index bytes each,
        // then the end token), so 10.
        const RN_ULONG nSize = static_cast<RN_ULONG>(pStrings->GetSize()) + static_cast<RN_ULONG>(pTokens->GetSize());
        WriteByte(pOutput, RECORD_XML);
        // Two 16-bit halves, high one first, form the 32-bit size that ReadUInt32 expects: 70000
        // is 0x00011170 and is stored as 00 01 11 70.
        WriteUInt16(pOutput, nSize >> 16);
        WriteUInt16(pOutput, nSize & 0xFFFF);
        WriteZeros(pOutput, RECORD_RESERVED_SIZE);
        copyStream(pOutput, pStrings);
        copyStream(pOutput, pTokens);
    });
}

void CRNDefineLoader::WriteNodes(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                                 const CRNXmlNodeList* pNodes)
{
    if (pNodes == nullptr)
        return;
    fenced([&] {
        // Nodes other than elements and text are passed over and do not come back on loading.
        for (CRNXmlNodeConstIterator it = pNodes->GetConstIterator(); !it.IsEnd(); it.Next())
        {
            const IRNXmlNode* pNode = it.Get();
            if (pNode->GetNodeType() == RN_XML_NODE_ELEMENT)
                WriteElement(pTokens, pStrings, map, static_cast<const CRNXmlElement*>(pNode));
            else if (pNode->GetNodeType() == RN_XML_NODE_TEXT)
                WriteTextNode(pTokens, static_cast<const CRNXmlText*>(pNode));
        }
    });
}

void CRNDefineLoader::WriteElement(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                                   const CRNXmlElement* pElement)
{
    fenced([&] {
        const CRNString& strName = pElement->GetTagName();
        WriteTokenIndex(pTokens, pStrings, map, TOKEN_ELEMENT_START, strName);
        const CRNXmlNamedNodeMap* pAttributes = pElement->GetAttributes();
        for (CRNXmlNodeConstIterator it = pAttributes->GetConstIterator(); !it.IsEnd(); it.Next())
        {
            const CRNXmlAttribute* pAttribute = static_cast<const CRNXmlAttribute*>(it.Get());
            WriteAttribute(pTokens, pStrings, map, pAttribute->GetNameRef(), pAttribute->GetValueRef());
        }
        WriteNodes(pTokens, pStrings, map, pElement->GetChildNodes());
        // The end token repeats the name's existing index and adds nothing to the table. The
        // reader checks it against the open element before going back to the parent.
        WriteTokenIndex(pTokens, pStrings, map, TOKEN_ELEMENT_END, strName);
    });
}

void CRNDefineLoader::WriteTextNode(IRNStream* pTokens, const CRNXmlText* pText)
{
    // Text content is stored as it is, unlike attribute values, which are inverted. An empty text
    // node leaves no token at all.
    WriteTextToken(pTokens, pText->GetData());
}

void CRNDefineLoader::WriteScriptRecord(IRNStream* pOutput, const CRNScript* pScript)
{
    fenced([&] {
        // A script has no end token, so the reader relies on this size alone to find the next
        // record.
        const RN_ULONG nSize = static_cast<RN_ULONG>(pScript->GetSize());
        WriteByte(pOutput, RECORD_SCRIPT);
        WriteUInt16(pOutput, nSize >> 16);
        WriteUInt16(pOutput, nSize & 0xFFFF);
        WriteZeros(pOutput, RECORD_RESERVED_SIZE);
        writeBytes(pOutput, pScript->GetImage(), pScript->GetSize());
    });
}

void CRNDefineLoader::WriteByte(IRNStream* pStream, RN_BYTE nValue)
{
    pStream->Write(&nValue, 1);
}

// The high byte goes first, and bits above the lower 16 are dropped, so callers must split or
// limit larger values.
void CRNDefineLoader::WriteUInt16(IRNStream* pStream, RN_ULONG nValue)
{
    const RN_BYTE abValue[2] = {static_cast<RN_BYTE>(nValue >> 8), static_cast<RN_BYTE>(nValue)};
    pStream->Write(abValue, 2);
}

void CRNDefineLoader::WriteZeros(IRNStream* pStream, RN_SIZE_T nCount)
{
    static const RN_BYTE s_abZeros[64] = {};
    // A count of 100 writes 64 bytes and then 36. The counter then stands at -28 and ends the
    // loop, which needs RN_SIZE_T to be signed.
    for (RN_SIZE_T nLeft = nCount; nLeft > 0; nLeft -= 64)
        pStream->Write(s_abZeros, nLeft < 64 ? nLeft : 64);
}

void CRNDefineLoader::WriteTokenText(IRNStream* pStream, RN_BYTE nToken, const CRNString& strText)
{
    // An empty text writes nothing, so an unset version or encoding stays unset on loading. "1.0"
    // becomes the token, the length 00 03 and three bytes.
    const RN_SIZE_T nLength = strText.GetLength();
    if (nLength == 0)
        return;
    // A 16-bit count cannot describe more: the record would read as something else.
    if (nLength > MAX_TEXT)
        throw new ERNInvalidParamException(RN_MODULE_CMAPI, SOURCE, __LINE__);
    WriteByte(pStream, nToken);
    WriteUInt16(pStream, static_cast<RN_ULONG>(nLength));
    writeText(pStream, strText);
}

void CRNDefineLoader::WriteVersionToken(IRNStream* pStream, const CRNString& strText)
{
    WriteTokenText(pStream, TOKEN_VERSION, strText);
}

void CRNDefineLoader::WriteEncodingToken(IRNStream* pStream, const CRNString& strText)
{
    WriteTokenText(pStream, TOKEN_ENCODING, strText);
}

void CRNDefineLoader::WriteTextToken(IRNStream* pStream, const CRNString& strText)
{
    WriteTokenText(pStream, TOKEN_TEXT, strText);
}

// Gives a text its place in the table, adding it on first use. Map and stream grow together, so
// the map's size before the insertion is the new entry's position: the first text gets 0, the next
// new one 1, and a repeated one its old index with nothing written.
RN_ULONG CRNDefineLoader::GetStringIndex(IRNStream* pStrings, TStringIndexMap& map, const CRNString& strText)
{
    TStringIndexMap::const_iterator found = map.find(strText);
    if (found != map.end())
        return found->second;
    // An empty entry would end the table where it stands.
    if (strText.GetLength() == 0 || strText.GetLength() > MAX_TABLE_TEXT)
        throw new ERNInvalidParamException(RN_MODULE_CMAPI, SOURCE, __LINE__);
    if (map.size() >= static_cast<size_t>(MAX_TABLE_ENTRIES))
        throw new ERNMemoryAllocException(RN_MODULE_CMAPI, SOURCE, __LINE__);
    const RN_ULONG nIndex = static_cast<RN_ULONG>(map.size());
    map[strText] = nIndex;
    // The length takes a single byte, so MAX_TABLE_TEXT must not exceed 255.
    WriteByte(pStrings, static_cast<RN_BYTE>(strText.GetLength()));
    writeText(pStrings, strText);
    return nIndex;
}

void CRNDefineLoader::WriteStringIndex(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                                       const CRNString& strText)
{
    WriteUInt16(pTokens, GetStringIndex(pStrings, map, strText));
}

void CRNDefineLoader::WriteTokenIndex(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map, RN_BYTE nToken,
                                      const CRNString& strText)
{
    WriteByte(pTokens, nToken);
    WriteStringIndex(pTokens, pStrings, map, strText);
}

void CRNDefineLoader::WriteAttribute(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                                     const CRNString& strName, const CRNString& strValue)
{
    const RN_SIZE_T nLength = strValue.GetLength();
    // A byte 255 (never in UTF-8) would be stored as a zero byte, which ends the text.
    if (nLength > MAX_TEXT || strValue.FindChar('\xFF') >= 0)
        throw new ERNInvalidParamException(RN_MODULE_CMAPI, SOURCE, __LINE__);
    // An empty value needs no more than its token, a short one goes through the table, where equal
    // values share an entry, and a longer one follows the name directly with a 16-bit length.
    const RN_BYTE nToken =
        nLength == 0 ? TOKEN_ATTRIBUTE_EMPTY : (nLength > MAX_TABLE_TEXT ? TOKEN_ATTRIBUTE_INLINE : TOKEN_ATTRIBUTE);
    WriteByte(pTokens, nToken);
    WriteStringIndex(pTokens, pStrings, map, strName);
    if (nToken == TOKEN_ATTRIBUTE)
    {
        WriteStringIndex(pTokens, pStrings, map, ScrambleValue(strValue));
    }
    else if (nToken == TOKEN_ATTRIBUTE_INLINE)
    {
        // Inverting the bits keeps the number of bytes, so the length of the plain value also fits
        // the scrambled one.
        WriteUInt16(pTokens, static_cast<RN_ULONG>(nLength));
        writeText(pTokens, ScrambleValue(strValue));
    }
}
