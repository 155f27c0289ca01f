// CRNDefineLoader, the define data of one module controller: XML documents by name and compiled scripts.
#pragma once

#include "RNByteArray.h"
#include "RNLocalizeUtility.h"
#include "RNScriptCollection.h"
#include "RNString.h"
#include "RNTypes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CRNMemoryStream;
class CRNScript;
class CRNXmlDocument;
class CRNXmlElement;
class CRNXmlLoader;
class CRNXmlName;
class CRNXmlNodeList;
class CRNXmlText;
class IRNStream;

// Fills its documents and scripts from one of three sources: a binary define file (the
// "RNCM" format), the same format in memory, or an XML define-file list naming XML define
// files and script sources. Every load adds to what is held; Clear drops everything.
//
// The binary reader works on the loader's own copy of the image (an in-memory image is
// copied, so the caller may free it once Load returns), and the scripts of an image run
// from that copy. Every record, length, string index and token is checked against the end
// of its area: damaged data raises ERNUnsupportedException (header) or ERNIOException and
// is never read outside its bounds.
//
// Relative define file paths resolve under the program's folder, never the current one.
// The loader takes no lock: it is filled and cleared while its controller initialises
// and terminates, and only read in between.
class CRNDefineLoader
{
public:
    typedef std::map<CRNString, CRNXmlDocument*> TDocumentMap;
    // The writer's string table of one record: text to index.
    typedef std::map<CRNString, RN_ULONG> TStringIndexMap;
    // The reader's string table of one record: the texts where they stand in the image,
    // and, once used so, the record document's name of that spelling and the value (in the
    // document's memory) that it stands for as a stored attribute value.
    struct Text
    {
        const RN_BYTE* pData;
        RN_SIZE_T nLength;
        mutable CRNXmlName* pName;
        mutable const char* pValue;
        mutable RN_LONG nValueLength;
    };
    typedef std::vector<Text> TStringTable;

    // The file that Load with an empty path reads, in the program's folder.
    static constexpr const char* DEFAULT_DEFINE_FILE = "Kelvrex0.dat";
    // The deepest element nesting that the binary reader builds.
    static constexpr int MAX_ELEMENT_DEPTH = 256;

    CRNDefineLoader();
    CRNDefineLoader(const CRNDefineLoader&) = delete;
    CRNDefineLoader& operator=(const CRNDefineLoader&) = delete;
    // Clears, then destroys the fields.
    virtual ~CRNDefineLoader();

    // Decodes the image of nBinarySize bytes, which it copies first.
    virtual void Load(const RN_BYTE* pBinaryData, RN_SIZE_T nBinarySize);
    // Reads and decodes a binary define file; an empty path is DEFAULT_DEFINE_FILE. A
    // relative path lies under the program's folder; the path used is recorded first.
    virtual void Load(RN_CONST_STR szFilePath);
    // Reads the XML define-file list, found through the localize utility, and every file
    // it names: "File" children of its root with "name" and "type" ("", "xml": an XML
    // define file merged by root element name; "script": a script source; others skipped).
    virtual void LoadFiles(const CRNLocalizeUtility& objPathInfo, RN_CONST_STR szFileName);
    // The document held under the name (case-sensitive); when none, a new empty one held
    // under it if bCreate, else null.
    virtual CRNXmlDocument* GetDocument(RN_CONST_STR szName, bool bCreate);
    virtual CRNScriptCollection* GetScripts();
    // Drops documents, scripts and image; the define file path stays.
    virtual void Clear();
    // Writes everything held as a binary define file: documents in name order, then the
    // scripts in the order they were added. A stream that is not open is opened for
    // writing (and closed again); an open one is written at its position.
    virtual void Save(IRNStream* pStream);
    // The "name" of every "Module" element of "ModuleMapping", in document order,
    // empty names left out, duplicates kept.
    virtual void GetModuleNames(std::vector<CRNString>& names);
    // Writes C source embedding the whole define data stream (when given) as g_RNCMDEF,
    // and the registration function of the module libraries that the define data uses.
    virtual void GenerateSource(IRNStream* pOutput, IRNStream* pDefineData);
    // Writes the template with every "$(RNCMAPI_LIBLIST)" replaced by the library list;
    // an empty template writes nothing and leaves the output untouched.
    virtual void GenerateLibraryList(IRNStream* pOutput, IRNStream* pTemplate);

    // The path that Load with a path last used.
    const CRNString& GetDefineFilePath() const { return m_strDefineFilePath; }
    // The stored form of an attribute value and back: every bit of every byte inverted.
    static CRNString ScrambleValue(const CRNString& strText);

protected:
    // Record types and tokens of the binary define format.
    enum : RN_BYTE
    {
        RECORD_XML = 1,
        RECORD_SCRIPT = 2,
        TOKEN_END = 0,
        TOKEN_DOCUMENT_NAME = 1,
        TOKEN_VERSION = 2,
        TOKEN_ENCODING = 3,
        TOKEN_ELEMENT_START = 16,
        TOKEN_ELEMENT_END = 17,
        TOKEN_ATTRIBUTE = 32,
        TOKEN_ATTRIBUTE_INLINE = 33,
        TOKEN_ATTRIBUTE_EMPTY = 34,
        TOKEN_TEXT = 48,
    };
    enum : RN_SIZE_T
    {
        HEADER_SIZE = 64,
        RECORD_RESERVED_SIZE = 11,
        MAX_TABLE_TEXT = 255,
        MAX_TEXT = 65535,
        MAX_TABLE_ENTRIES = 65536,
    };

    // The position of the first record; ERNUnsupportedException for a bad header.
    virtual RN_BYTE* analyzesHeader(RN_BYTE* pData, const RN_BYTE* pEnd);
    // Answers the position after the record's end token.
    virtual RN_BYTE* LoadXmlRecord(RN_BYTE* pPayload, RN_SIZE_T nSize);
    virtual void ReadAttribute(RN_BYTE*& rpPosition, const RN_BYTE* pEnd, RN_BYTE nToken, CRNXmlLoader& builder,
                               CRNXmlElement* pElement, const TStringTable& strings);
    // Answers the position after the payload.
    virtual RN_BYTE* LoadScriptRecord(RN_BYTE* pPayload, RN_SIZE_T nSize);
    virtual void LoadXmlFile(RN_CONST_STR szPath);
    virtual void LoadScriptFile(RN_CONST_STR szPath);
    virtual void WriteXmlRecord(IRNStream* pOutput, CRNMemoryStream* pTokens, CRNMemoryStream* pStrings,
                                TStringIndexMap& map, CRNXmlDocument* pDocument);
    virtual void WriteNodes(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                            const CRNXmlNodeList* pNodes);
    virtual void WriteElement(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                              const CRNXmlElement* pElement);
    virtual void WriteTextNode(IRNStream* pTokens, const CRNXmlText* pText);
    virtual void WriteScriptRecord(IRNStream* pOutput, const CRNScript* pScript);
    virtual void WriteByte(IRNStream* pStream, RN_BYTE nValue);
    virtual void WriteUInt16(IRNStream* pStream, RN_ULONG nValue);
    virtual void WriteZeros(IRNStream* pStream, RN_SIZE_T nCount);
    // Nothing for an empty text; a text over 65535 bytes raises ERNInvalidParamException.
    virtual void WriteTokenText(IRNStream* pStream, RN_BYTE nToken, const CRNString& strText);
    virtual void WriteEncodingToken(IRNStream* pStream, const CRNString& strText);
    virtual void WriteTextToken(IRNStream* pStream, const CRNString& strText);
    virtual RN_ULONG GetStringIndex(IRNStream* pStrings, TStringIndexMap& map, const CRNString& strText);
    virtual void WriteStringIndex(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                                  const CRNString& strText);
    virtual void WriteTokenIndex(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map, RN_BYTE nToken,
                                 const CRNString& strText);
    virtual void WriteAttribute(IRNStream* pTokens, IRNStream* pStrings, TStringIndexMap& map,
                                const CRNString& strName, const CRNString& strValue);
    // The text followed by CR LF.
    virtual void WriteLine(IRNStream* pStream, const CRNString& strText);

    void WriteVersionToken(IRNStream* pStream, const CRNString& strText);

    // Bounded readers of the area that ends at pEnd: each needs its bytes and (but
    // ReadByte) at least one more byte of the area after them, else ERNIOException.
    RN_BYTE ReadByte(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const;
    // ReadByte, leaving a zero byte in its place: that ends the text before it.
    RN_BYTE ReadByteAndClear(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const;
    RN_ULONG ReadUInt16(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const;
    RN_ULONG ReadUInt32(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const;
    RN_BYTE* SkipBytes(RN_BYTE*& rpPosition, const RN_BYTE* pEnd, RN_SIZE_T nCount) const;
    // A u16 byte count and the bytes.
    Text ReadText(RN_BYTE*& rpPosition, const RN_BYTE* pEnd) const;
    // The entry of a u16 string index read at the position.
    const Text& ReadStringIndex(RN_BYTE*& rpPosition, const RN_BYTE* pEnd, const TStringTable& strings) const;
    [[noreturn]] void raiseFormat(int nLine) const;
    // Runs the body inside the loader's catch fence, so that the operations of every
    // source file of the loader translate as the loader's own.
    static void fenced(const std::function<void()>& body);

private:
    // Decodes the define image field.
    void loadImage();
    // Takes the document under the name, deleting one held before.
    void enterDocument(const CRNString& strName, CRNXmlDocument* pDocument);
    // Gives every script that runs from the define image a copy of its own, so that the
    // image may take new bytes.
    void detachScripts();

    CRNByteArray m_defineImage;
    TDocumentMap m_documents;
    CRNString m_strDefineFilePath;
    CRNScriptCollection m_scripts;
};
