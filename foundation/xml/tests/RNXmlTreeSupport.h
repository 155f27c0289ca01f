// Helpers of the XML object model tests: documents from text and a plain dump of a tree.
#pragma once

#include "RNTestCaught.h"
#include "RNMemoryStream.h"
#include "RNStringStream.h"
#include "RNXmlAttribute.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"
#include "RNXmlException.h"
#include "RNXmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace xmltest
{
// One line per node, children indented by two spaces: element name [attributes], text
// and comment data in quotes.
inline void dump(const IRNXmlNode* pNode, int nDepth, std::string& s)
{
    s += std::string(static_cast<size_t>(nDepth) * 2, ' ');
    switch (pNode->GetNodeType())
    {
        case RN_XML_NODE_DOCUMENT:
            s += "#document";
            break;
        case RN_XML_NODE_ELEMENT:
        {
            s += pNode->GetNodeName().GetBuffer();
            for (CRNXmlNodeConstIterator it = pNode->GetAttributes()->GetConstIterator(); !it.IsEnd();
                 it.Next())
                s += std::string(" ") + it.Get()->GetNodeName().GetBuffer() + "=\"" +
                     it.Get()->GetNodeValue().GetBuffer() + "\"";
            break;
        }
        default:
            s += std::string(pNode->GetNodeName().GetBuffer()) + " \"" + pNode->GetNodeValue().GetBuffer() +
                 "\"";
    }
    s += "\n";
    if (pNode->GetChildNodes() == nullptr)
        return;
    for (CRNXmlNodeConstIterator it = pNode->GetChildNodes()->GetConstIterator(); !it.IsEnd(); it.Next())
        dump(it.Get(), nDepth + 1, s);
}

inline std::string dump(const IRNXmlNode* pNode)
{
    std::string s;
    dump(pNode, 0, s);
    return s;
}

// Loads the bytes (NULs included) through a memory stream named "mem".
inline void loadBytes(CRNXmlDocument& document, const std::string& strBytes)
{
    CRNMemoryStream stream;
    stream.SetName("mem");
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    stream.Write(reinterpret_cast<const RN_BYTE*>(strBytes.data()), static_cast<RN_SIZE_T>(strBytes.size()));
    stream.Seek(0);
    document.Load(&stream);
}

inline void loadText(CRNXmlDocument& document, const char* szText)
{
    CRNStringStream stream;
    stream.SetString(szText);
    document.Load(&stream);
}

inline std::string saved(CRNXmlDocument& document)
{
    CRNStringStream stream;
    document.Save(&stream);
    return stream.GetString().GetBuffer();
}

// Runs the call and answers the XML error code it raised (0 when none), disposing of it.
template <class F> RN_ULONG xmlErrorOf(F call, std::string* pstrMessage = nullptr)
{
    RNCaught caught = RNCatchOf(call);
    if (!caught.bThrown)
        return 0;
    EXPECT_EQ("ERNXmlException", caught.strClass) << caught.strMessage;
    if (pstrMessage != nullptr)
        *pstrMessage = caught.strMessage;
    return static_cast<RN_ULONG>(caught.nCode);
}
} // namespace xmltest
