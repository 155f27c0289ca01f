// XML speed side by side: the document load (tree built and destroyed) against expat's parse and the
// tree builds of pugixml and libxml2, and the pull parser alone against expat's and libxml2's SAX parse.
//
// Two documents: a define-data-like one of about 300 KB generated here (module mappings, packet
// lists of typed fields with many attributes, nesting, short texts, comments), and a real-world one
// of 2.4 MB, the MIME type database of the shared-mime-info package
// (/usr/share/mime/packages/freedesktop.org.xml: a document type with an internal subset, a
// default namespace, deep lists of elements with attributes, and comments translated into many
// languages, so texts with every sort of UTF-8).
#include "PXPParser.h"
#include "RNBenchHarness.h"
#include "RNMemoryStream.h"
#include "RNXmlDocument.h"

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
const char s_szRealWorld[] = "/usr/share/mime/packages/freedesktop.org.xml";

std::string defineDocument(size_t nTargetBytes)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ModuleMapping version=\"2\">\r\n";
    for (int nModule = 0; s.size() < nTargetBytes; ++nModule)
    {
        std::string strModule = std::to_string(nModule);
        s += "\t<!-- module " + strModule + " of the define data -->\r\n";
        s += "\t<Module name=\"RNMDRNPC" + strModule + "\" library=\"RNMDRNPC.dll\" enable=\"true\">\r\n";
        s += "\t\t<Function name=\"IOData_RNPC_Unicast\" packetList=\"GetListInfo\" timeout=\"3000\" "
             "retry=\"2\"/>\r\n";
        s += "\t\t<PacketList name=\"GetListInfo\">\r\n";
        for (int nField = 0; nField < 12; ++nField)
        {
            std::string strField = std::to_string(nField);
            s += "\t\t\t<Field name=\"Field" + strField + "\" type=\"uint16\" offset=\"" +
                 std::to_string(nField * 2) + "\" propertyPath=\"Device.Info.Value" + strField + "\"/>\r\n";
        }
        s += "\t\t\t<Description>List information of the device &amp; its interfaces "
             "&#x4E2D;</Description>\r\n";
        s += "\t\t</PacketList>\r\n\t</Module>\r\n";
    }
    return s + "</ModuleMapping>\r\n";
}

// Argument 0: the define-data-like document; 1: the real-world one (empty when it is missing).
std::string documentOf(const benchmark::State& state)
{
    if (state.range(0) == 0)
        return defineDocument(300 * 1024);
    std::ifstream in(s_szRealWorld, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A library that frees many small blocks leaves them for the heap to merge at its next large
// request, which would fall on whichever contender runs next (the rotation keeps the same
// neighbours). Each contender ends with such a request, so it pays for its own blocks.
bool settleHeap(bool bResult)
{
    void* p = malloc(64 * 1024);
    benchmark::DoNotOptimize(p);
    free(p);
    return bResult;
}

// What every parser reports of a document: elements, attributes written in it and text bytes.
struct Tally
{
    size_t nElements = 0;
    size_t nAttributes = 0;
    size_t nTextBytes = 0;
    XML_Parser pExpat = nullptr;
};

void XMLCALL expatStart(void* pData, const XML_Char* szName, const XML_Char** pAttributes)
{
    Tally& tally = *static_cast<Tally*>(pData);
    ++tally.nElements;
    // Defaults that the document type gives are not in the text.
    tally.nAttributes += static_cast<size_t>(XML_GetSpecifiedAttributeCount(tally.pExpat) / 2);
}

void XMLCALL expatEnd(void*, const XML_Char*) {}

void XMLCALL expatText(void* pData, const XML_Char*, int nLength)
{
    static_cast<Tally*>(pData)->nTextBytes += static_cast<size_t>(nLength);
}

void XMLCALL expatComment(void*, const XML_Char*) {}

// A fresh expat parser over the whole buffer at once, its fastest way in.
bool expatParse(const std::string& strDocument, Tally& tally)
{
    tally = Tally();
    XML_Parser parser = XML_ParserCreate(nullptr);
    tally.pExpat = parser;
    XML_SetUserData(parser, &tally);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    XML_SetCharacterDataHandler(parser, expatText);
    XML_SetCommentHandler(parser, expatComment);
    bool bOk =
        XML_Parse(parser, strDocument.data(), static_cast<int>(strDocument.size()), 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return bOk;
}

void libxmlStart(void* pData, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                 int nAttributes, int, const xmlChar**)
{
    Tally& tally = *static_cast<Tally*>(pData);
    ++tally.nElements;
    tally.nAttributes += static_cast<size_t>(nAttributes);
}

void libxmlText(void* pData, const xmlChar*, int nLength)
{
    static_cast<Tally*>(pData)->nTextBytes += static_cast<size_t>(nLength);
}

class MemoryInput : public PXP_InputStream
{
public:
    explicit MemoryInput(const std::string& s) : m_p(s.data()), m_nLeft(s.size()) {}
    int Read(unsigned char* pBuffer, int nSize) override
    {
        size_t n = std::min(m_nLeft, static_cast<size_t>(nSize));
        memcpy(pBuffer, m_p, n);
        m_p += n;
        m_nLeft -= n;
        return static_cast<int>(n);
    }

private:
    const char* m_p;
    size_t m_nLeft;
};

// The benchmark's document and what expat reports of it; false (the benchmark skipped) when
// the document is missing or expat refuses it. Every contender must see what expat sees.
bool prepare(benchmark::State& state, std::string& strDocument, Tally& expected)
{
    strDocument = documentOf(state);
    if (strDocument.empty())
    {
        state.SkipWithError("the real-world document is missing (package shared-mime-info)");
        return false;
    }
    if (!expatParse(strDocument, expected))
    {
        state.SkipWithError("expat refuses the document");
        return false;
    }
    return true;
}

// Elements of a loaded tree, attributes included, counted the way the parsers count them: our
// tree holds the namespace declarations as attributes, as expat without namespaces reports them.
void countTree(const IRNXmlNode* pNode, Tally& tally)
{
    const CRNXmlNodeList* pChildren = pNode->GetChildNodes();
    for (CRNXmlNodeConstIterator it = pChildren->GetConstIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT)
            continue;
        ++tally.nElements;
        tally.nAttributes += static_cast<size_t>(it.Get()->GetAttributes()->GetLength());
        countTree(it.Get(), tally);
    }
}

// The document load against expat's parse, with pugixml's and libxml2's tree builds beside it.
void BM_XmlDocumentLoad(benchmark::State& state)
{
    std::string strDocument;
    Tally expected;
    if (!prepare(state, strDocument, expected))
        return;
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    stream.Write(reinterpret_cast<const RN_BYTE*>(strDocument.data()),
                 static_cast<RN_SIZE_T>(strDocument.size()));

    Tally tally;
    CRNBenchHarness harness(state);
    harness.SetBytes(static_cast<int64_t>(strDocument.size()));
    harness.Ours("CRNXmlDocument::Load",
                 [&]
                 {
                     bool bOk;
                     {
                         CRNXmlDocument document;
                         stream.Seek(0);
                         document.Load(&stream);
                         bOk = document.GetDocumentElement() != nullptr;
                     }
                     return settleHeap(bOk);
                 });
    harness.Peer(
        "expat",
        [&] { return settleHeap(expatParse(strDocument, tally) && tally.nElements == expected.nElements); },
        1.0);
    harness.Peer("pugixml_load_buffer",
                 [&]
                 {
                     bool bOk;
                     {
                         pugi::xml_document document;
                         bOk =
                             static_cast<bool>(document.load_buffer(strDocument.data(), strDocument.size()));
                     }
                     return settleHeap(bOk);
                 });
    harness.Peer("libxml2_tree",
                 [&]
                 {
                     xmlDocPtr pDocument =
                         xmlReadMemory(strDocument.data(), static_cast<int>(strDocument.size()), "bench.xml",
                                       nullptr, XML_PARSE_NONET);
                     bool bOk = pDocument != nullptr;
                     xmlFreeDoc(pDocument);
                     return settleHeap(bOk);
                 });

    // The tree holds what expat reported.
    {
        CRNXmlDocument document;
        stream.Seek(0);
        document.Load(&stream);
        Tally loaded;
        countTree(&document, loaded);
        if (loaded.nElements != expected.nElements || loaded.nAttributes != expected.nAttributes)
        {
            state.SkipWithError("the loaded tree differs from what expat reports");
            return;
        }
    }
    harness.Run();
}

// The pull parser alone, every event read with its names, attributes and texts, against SAX parses.
void BM_XmlPullParser(benchmark::State& state)
{
    std::string strDocument;
    Tally expected;
    if (!prepare(state, strDocument, expected))
        return;
    const PXP_Limits limits(32704, 32, 100, 4096, 32, 512, 1024, 10);
    xmlSAXHandler handler;
    memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = libxmlStart;
    handler.characters = libxmlText;
    Tally tally;

    CRNBenchHarness harness(state);
    harness.SetBytes(static_cast<int64_t>(strDocument.size()));
    harness.Ours("PXP_Parser",
                 [&]
                 {
                     PXP_Parser parser;
                     MemoryInput input(strDocument);
                     if (!parser.SetLimits(limits) || !parser.SetInput(&input))
                         return false;
                     size_t nElements = 0;
                     size_t nSeen = 0;
                     for (PXP_EVENT e = parser.Next(); e != PXP_EVENT_END_DOCUMENT; e = parser.Next())
                     {
                         if (e == PXP_EVENT_ERROR)
                             return false;
                         if (e == PXP_EVENT_START_TAG)
                         {
                             ++nElements;
                             nSeen += static_cast<size_t>(parser.GetName()[0]);
                             for (int i = 0, n = parser.GetAttributeCount(); i < n; ++i)
                                 nSeen += static_cast<size_t>(parser.GetAttributeValue(i)[0]);
                         }
                         else if (e == PXP_EVENT_TEXT)
                             nSeen += static_cast<size_t>(parser.GetTextLength());
                     }
                     benchmark::DoNotOptimize(nSeen);
                     return settleHeap(nElements == expected.nElements);
                 });
    harness.Peer(
        "expat",
        [&] { return settleHeap(expatParse(strDocument, tally) && tally.nElements == expected.nElements); },
        1.0);
    harness.Peer("libxml2_sax",
                 [&]
                 {
                     tally = Tally();
                     xmlParserCtxtPtr pContext =
                         xmlCreatePushParserCtxt(&handler, &tally, nullptr, 0, nullptr);
                     xmlParseChunk(pContext, strDocument.data(), static_cast<int>(strDocument.size()), 1);
                     bool bOk = pContext->wellFormed != 0;
                     xmlFreeParserCtxt(pContext);
                     return settleHeap(bOk && tally.nElements == expected.nElements);
                 });
    harness.Run();
}
} // namespace

// Argument 0: the define-data-like document of about 300 KB; 1: the real-world one of 2.4 MB.
RN_BENCH_COMPARE(BM_XmlDocumentLoad)->Arg(0)->Arg(1);
RN_BENCH_COMPARE(BM_XmlPullParser)->Arg(0)->Arg(1);
