// XML parsing speed: the PXP pull parser next to expat and libxml2 in the same run, and the document load.
#include "PXPParser.h"
#include "RNMemoryStream.h"
#include "RNXmlDocument.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// A define-data-like document: module mappings, packet lists of typed fields, texts and
// comments, repeated until it holds about nTargetBytes.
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

const std::string& smallDocument()
{
    static const std::string s = defineDocument(300 * 1024);
    return s;
}

const std::string& largeDocument()
{
    static const std::string s = defineDocument(10 * 1024 * 1024);
    return s;
}

const std::string& documentOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? smallDocument() : largeDocument();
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

void finish(benchmark::State& state, const std::string& strDocument)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(strDocument.size()));
}

// Every event is read with its names, attributes and texts, as the document loader does.
void BM_PXPParser(benchmark::State& state)
{
    const std::string& strDocument = documentOf(state);
    PXP_Parser parser;
    PXP_Limits limits(32704, 32, 100, 4096, 32, 512, 1024, 10);
    for (auto _ : state)
    {
        MemoryInput input(strDocument);
        parser.SetLimits(limits);
        parser.SetInput(&input);
        size_t nSeen = 0;
        for (PXP_EVENT e = parser.Next(); e != PXP_EVENT_END_DOCUMENT; e = parser.Next())
        {
            if (e == PXP_EVENT_ERROR)
            {
                state.SkipWithError("parse error");
                return;
            }
            if (e == PXP_EVENT_START_TAG)
            {
                nSeen += static_cast<size_t>(parser.GetName()[0]);
                for (int i = 0, n = parser.GetAttributeCount(); i < n; ++i)
                    nSeen += static_cast<size_t>(parser.GetAttributeValue(i)[0]);
            }
            else if (e == PXP_EVENT_TEXT)
                nSeen += static_cast<size_t>(parser.GetTextLength());
        }
        benchmark::DoNotOptimize(nSeen);
    }
    finish(state, strDocument);
}

void XMLCALL expatStart(void* pData, const XML_Char* szName, const XML_Char** pAttributes)
{
    size_t& nSeen = *static_cast<size_t*>(pData);
    nSeen += static_cast<size_t>(szName[0]);
    for (int i = 0; pAttributes[i] != nullptr; i += 2)
        nSeen += static_cast<size_t>(pAttributes[i + 1][0]);
}

void XMLCALL expatEnd(void* pData, const XML_Char* szName) {}

void XMLCALL expatText(void* pData, const XML_Char* pText, int nLength)
{
    *static_cast<size_t*>(pData) += static_cast<size_t>(nLength);
}

void XMLCALL expatComment(void* pData, const XML_Char* pText) {}

void BM_Expat(benchmark::State& state)
{
    const std::string& strDocument = documentOf(state);
    for (auto _ : state)
    {
        size_t nSeen = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &nSeen);
        XML_SetElementHandler(parser, expatStart, expatEnd);
        XML_SetCharacterDataHandler(parser, expatText);
        XML_SetCommentHandler(parser, expatComment);
        // Fed in blocks of 4096 bytes, as our parser reads.
        for (size_t i = 0; i < strDocument.size(); i += 4096)
        {
            size_t n = std::min<size_t>(4096, strDocument.size() - i);
            if (XML_Parse(parser, strDocument.data() + i, static_cast<int>(n), i + n == strDocument.size()) ==
                XML_STATUS_ERROR)
            {
                state.SkipWithError("expat parse error");
                XML_ParserFree(parser);
                return;
            }
        }
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(nSeen);
    }
    finish(state, strDocument);
}

void libxmlStart(void* pData, const xmlChar* szLocalName, const xmlChar* szPrefix, const xmlChar* szURI,
                 int nNamespaces, const xmlChar** pNamespaces, int nAttributes, int nDefaulted,
                 const xmlChar** pAttributes)
{
    size_t& nSeen = *static_cast<size_t*>(pData);
    nSeen += static_cast<size_t>(szLocalName[0]);
    for (int i = 0; i < nAttributes; ++i)
        nSeen += static_cast<size_t>(pAttributes[i * 5 + 3][0]);
}

void libxmlText(void* pData, const xmlChar* pText, int nLength)
{
    *static_cast<size_t*>(pData) += static_cast<size_t>(nLength);
}

void BM_LibXml2(benchmark::State& state)
{
    const std::string& strDocument = documentOf(state);
    xmlSAXHandler handler;
    memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = libxmlStart;
    handler.characters = libxmlText;
    for (auto _ : state)
    {
        size_t nSeen = 0;
        xmlParserCtxtPtr pContext = xmlCreatePushParserCtxt(&handler, &nSeen, nullptr, 0, nullptr);
        for (size_t i = 0; i < strDocument.size(); i += 4096)
        {
            size_t n = std::min<size_t>(4096, strDocument.size() - i);
            xmlParseChunk(pContext, strDocument.data() + i, static_cast<int>(n), i + n == strDocument.size());
        }
        bool bOk = pContext->wellFormed != 0;
        xmlFreeParserCtxt(pContext);
        if (!bOk)
        {
            state.SkipWithError("libxml2 parse error");
            return;
        }
        benchmark::DoNotOptimize(nSeen);
    }
    finish(state, strDocument);
}

// The whole document load: parser and tree.
void BM_DocumentLoad(benchmark::State& state)
{
    const std::string& strDocument = documentOf(state);
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    stream.Write(reinterpret_cast<const RN_BYTE*>(strDocument.data()),
                 static_cast<RN_SIZE_T>(strDocument.size()));
    for (auto _ : state)
    {
        CRNXmlDocument document;
        stream.Seek(0);
        document.Load(&stream);
        benchmark::DoNotOptimize(document.GetDocumentElement());
    }
    finish(state, strDocument);
}
} // namespace

// Argument 0: the define-data-like document of about 300 KB; 1: the one of about 10 MB.
BENCHMARK(BM_PXPParser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Expat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LibXml2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DocumentLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3);
