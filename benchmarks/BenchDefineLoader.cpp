// Define data loading speed: the binary define image against parsing the same documents from XML.
#include "RNBenchHarness.h"
#include "RNByteArray.h"
#include "RNDefineLoader.h"
#include "RNMemoryStream.h"
#include "RNXmlDocument.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The documents a device family's define data holds, grown until they make about nBytes
// of XML together: instance definitions with constants, RNPC packet formats with typed
// fields, and SNMP packet lists of object identifiers.
std::vector<std::string> defineDocuments(size_t nBytes)
{
    std::string mapping = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModuleMapping>\n";
    std::string rnpc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RNPC>\n";
    std::string snmp = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SNMP>\n";
    for (int n = 0; mapping.size() + rnpc.size() + snmp.size() < nBytes; ++n)
    {
        const std::string id = std::to_string(n);
        mapping += "\t<Module name=\"RNMDRNPC\">\n\t\t<Instance name=\"IOData_RNPC_" + id +
                   "\" module=\"RNMDRNPC\" method=\"IOData\" onStartMethod=\"Before" + id +
                   "\" onEndMethod=\"After\">\n\t\t\t<Instance name=\"Sock\" module=\"RNMDSock\" socketMode=\"single\" "
                   "timeout=\"3000\" retry=\"2\"/>\n\t\t</Instance>\n\t\t<Const name=\"Port" +
                   id + "\" value=\"" + std::to_string(3289 + n) + "\"/>\n\t</Module>\n";
        rnpc += "\t<PacketFormat deviceType=\"01\" function=\"" + id + "\" propertyPath=\"Device.Status\" version=\"1.2\">\n"
                "\t\t<RecvDataFormat result=\"0000\" packetType=\"R\">\n";
        for (int nField = 0; nField < 8; ++nField)
            rnpc += "\t\t\t<Field name=\"Field" + std::to_string(nField) + "\" type=\"UInt16BE\" propertyPath=\"Device.Info.V" +
                    std::to_string(nField) + "\"/>\n";
        rnpc += "\t\t</RecvDataFormat>\n\t\t<Description>Status of the device and its interfaces</Description>\n"
                "\t</PacketFormat>\n";
        snmp += "\t<PacketList name=\"Get" + id + "\">\n\t\t<Oid value=\"1.3.6.1.2.1.25.3.2.1.3." + id +
                "\" propertyPath=\"Device.Model\" type=\"OctetString\"/>\n\t</PacketList>\n";
    }
    return {mapping + "</ModuleMapping>\n", rnpc + "</RNPC>\n", snmp + "</SNMP>\n"};
}

struct DefineData
{
    std::vector<std::string> xml;
    size_t nXmlBytes = 0;
    CRNByteArray image;
};

const DefineData& defineData()
{
    static const DefineData s_data = [] {
        DefineData data;
        data.xml = defineDocuments(1024 * 1024);
        CRNDefineLoader loader;
        for (const std::string& xml : data.xml)
        {
            data.nXmlBytes += xml.size();
            CRNMemoryStream stream;
            stream.Open(RN_OPEN_MODE_WRITE);
            stream.Write(reinterpret_cast<const RN_BYTE*>(xml.data()), static_cast<RN_SIZE_T>(xml.size()));
            stream.Close();
            CRNXmlDocument document;
            document.Load(&stream);
            loader.GetDocument(document.GetDocumentElement()->GetTagName().GetBuffer(), true)->CopyFrom(document);
        }
        CRNMemoryStream image;
        loader.Save(&image);
        data.image.ReadFrom(&image);
        return data;
    }();
    return s_data;
}

// A contender that frees many small blocks leaves them for the heap to merge at its next
// large request, which would fall on the other contender; each ends with such a request.
bool settleHeap(bool bResult)
{
    void* p = malloc(64 * 1024);
    benchmark::DoNotOptimize(p);
    free(p);
    return bResult;
}

// The documents parsed from their XML text, in the loader's name order.
std::vector<CRNXmlDocument*> parseDocuments(const std::vector<CRNMemoryStream*>& streams)
{
    std::vector<CRNXmlDocument*> documents;
    for (CRNMemoryStream* pStream : streams)
    {
        CRNXmlDocument* pDocument = new CRNXmlDocument();
        pStream->Seek(0);
        pDocument->Load(pStream);
        documents.push_back(pDocument);
    }
    return documents;
}

// The whole load of the binary define image, as the module controller makes it, against
// parsing the same documents from their XML text: both end with the same trees (checked
// before timing, node by node), and both destroy them again.
void BM_DefineImageVsXml(benchmark::State& state)
{
    const DefineData& data = defineData();
    std::vector<CRNMemoryStream*> streams;
    for (const std::string& xml : data.xml)
    {
        CRNMemoryStream* pStream = new CRNMemoryStream();
        pStream->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        pStream->Write(reinterpret_cast<const RN_BYTE*>(xml.data()), static_cast<RN_SIZE_T>(xml.size()));
        streams.push_back(pStream);
    }

    {
        CRNDefineLoader loader;
        loader.Load(data.image.GetData(), data.image.GetLength());
        std::vector<CRNXmlDocument*> parsed = parseDocuments(streams);
        bool bSame = true;
        for (CRNXmlDocument* pParsed : parsed)
        {
            const CRNXmlDocument* pLoaded =
                loader.GetDocument(pParsed->GetDocumentElement()->GetTagName().GetBuffer(), false);
            bSame = bSame && pLoaded != nullptr && pLoaded->IsEqualNode(pParsed);
            delete pParsed;
        }
        if (!bSame)
        {
            state.SkipWithError("the image and the XML give different documents");
            return;
        }
    }

    CRNBenchHarness harness(state);
    harness.Ours("image", [&] {
        CRNDefineLoader loader;
        loader.Load(data.image.GetData(), data.image.GetLength());
        return settleHeap(loader.GetDocument("RNPC", false) != nullptr);
    });
    harness.Peer("xml", [&] {
        std::vector<CRNXmlDocument*> documents = parseDocuments(streams);
        bool bRight = documents.size() == 3 && documents[1]->GetDocumentElement() != nullptr;
        for (CRNXmlDocument* pDocument : documents)
            delete pDocument;
        return settleHeap(bRight);
    });
    harness.Run();
    for (CRNMemoryStream* pStream : streams)
        delete pStream;
    state.counters["image_bytes"] = static_cast<double>(data.image.GetLength());
    state.counters["xml_bytes"] = static_cast<double>(data.nXmlBytes);
}
} // namespace

RN_BENCH_COMPARE(BM_DefineImageVsXml);
