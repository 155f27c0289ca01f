// CRNXmlLoader, the builder of a document's tree from the pull parser's events.
#pragma once

#include "RNTypes.h"

#include <string>

class CRNXmlArena;
class CRNXmlDocument;
class CRNXmlElement;
class CRNXmlName;
class CRNXmlNodeList;
class IRNXmlNode;
class PXP_InputStream;
class PXP_Parser;

// Reads one document into a cleared CRNXmlDocument, every node in the document's arena.
// Names within one start tag differ, so attributes are appended without a search. Malformed
// input raises ERNXmlException code 5, a version other than "1.0" code 1; the document then
// keeps what was built.
//
// A reader of another form (the binary define data) builds a new, empty document the same
// way: Begin, then its nodes in document order. Their names are interned and their bytes
// lie in the arena, so the tree, while nothing changes it, goes with the arena's pages.
class CRNXmlLoader
{
public:
    explicit CRNXmlLoader(CRNXmlDocument* pDocument);

    // szSource names the input in the exceptions.
    void Load(PXP_InputStream* pInput, const char* szSource);

    void Begin();
    // The document's one name of that spelling.
    CRNXmlName* Name(const char* pBytes, RN_LONG nLength);
    // A NUL-terminated copy of the bytes in the arena, for values to share.
    const char* CopyText(const char* pBytes, RN_LONG nLength);
    // A new element appended to the document or to an element of it.
    CRNXmlElement* AppendElement(IRNXmlNode* pParent, CRNXmlName* pName);
    // The element's attribute of that name given the value, NUL-terminated bytes of
    // CopyText; an attribute of that name already there takes it in place.
    void SetAttribute(CRNXmlElement* pElement, CRNXmlName* pName, const char* pValue, RN_LONG nLength);
    // A text node with a copy of the bytes, appended to the element.
    void AppendText(CRNXmlElement* pElement, const char* pBytes, RN_LONG nLength);

    CRNXmlLoader(const CRNXmlLoader&) = delete;
    CRNXmlLoader& operator=(const CRNXmlLoader&) = delete;

private:
    static const int kMaxOpen = 101; // the parser's nesting limit and the document
    static const int kCachedAttributes = 32;

    CRNXmlName* name(const char* szPrefix, const char* szLocal);
    // The name through a cache slot: documents repeat the names of the last tags at the same
    // depth and the same attribute positions, and a hit costs a comparison, not a search.
    CRNXmlName* cachedName(CRNXmlName** ppSlot, const char* szPrefix, const char* szLocal);
    // The attributes of the start tag, appended to its element.
    void attributes(CRNXmlElement* pElement, PXP_Parser& parser);
    // An attribute with a copy of the value, appended to the element.
    void attribute(CRNXmlElement* pElement, CRNXmlName* pName, const char* szValue);
    // An attribute of arena bytes, appended to the element.
    void appendAttribute(CRNXmlElement* pElement, CRNXmlName* pName, const char* pValue, RN_LONG nLength);
    // A new node of the tree, appended to its parent.
    void append(IRNXmlNode* pParent, CRNXmlNodeList* pChildren, IRNXmlNode* pNode);

    CRNXmlDocument* m_pDocument;
    CRNXmlArena* m_pArena;
    int m_nNamespaceIndex; // the declarations up to here are set on an element already
    std::string m_strScratch;
    CRNXmlName* m_elementNames[kMaxOpen];
    CRNXmlName* m_attributeNames[kCachedAttributes];
};
