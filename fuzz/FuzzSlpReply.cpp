// libFuzzer target for the SLP reply reader: any datagram as the answer to a request, checked, parsed and written into a target.
#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNMDSLP.h"
#include "RNMemoryStream.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSLP.h"
#include "RNSLPRplyData.h"
#include "RNTarget.h"
#include "RNXmlDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The target registers no module library: the module is made by hand below.
void CRNCMApi::InitializeModuleLibraries(CRNCMApi&) {}

namespace
{
// One definition of every value type, and one of none.
const char* const kDefine = "<SLP PacketSize=\"1400\"><AttrRply>"
                            "<Attr name=\"b\" propertyPath=\"A.Bool\" type=\"Boolean\"/>"
                            "<Attr name=\"i\" propertyPath=\"A.Int\" type=\"Integer\"/>"
                            "<Attr name=\"s\" propertyPath=\"A.Text\" type=\"String\"/>"
                            "<Attr name=\"o\" propertyPath=\"A.Bytes\" type=\"Opaque\"/>"
                            "<Attr name=\"le\" propertyPath=\"A.LE\" type=\"HexUInt32LE\"/>"
                            "<Attr name=\"be\" propertyPath=\"A.BE\" type=\"HexUInt32BE\"/>"
                            "<Attr name=\"n\" propertyPath=\"A.None\" type=\"None\"/>"
                            "</AttrRply></SLP>";

struct Setup
{
    CRNCMApi api;
    CRNMDSLP module;
    CRNModuleParamCollection params;
    CRNModuleInstance instance;
    CRNSLP* pSLP = nullptr;
    CRNTarget* pTarget = nullptr;

    Setup()
    {
        CRNCMApiConfig config;
        api.Initialize(&config, nullptr);
        CRNModuleController* pController = api.GetModuleController();
        CRNMemoryStream stream;
        stream.Open(RN_OPEN_MODE_WRITE);
        stream.Write(reinterpret_cast<const RN_BYTE*>(kDefine), static_cast<RN_SIZE_T>(strlen(kDefine)));
        stream.Close();
        pController->GetDocument("SLP", true)->Load(&stream);
        params.SetController(pController);
        module.Initialize(&params);
        pSLP = new CRNSLP(&module);
        pSLP->CreateInstance(&instance, &params);
        pTarget = api.CreateTarget();
    }
};

Setup& setup()
{
    static Setup* s_pSetup = new Setup();
    return *s_pSetup;
}
} // namespace

// The first two bytes are the XID of the request outstanding (none when the input is
// shorter); the rest is the datagram.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Setup& s = setup();
    CRNSLPPacket* pRequest = s.pSLP->GetSendPacket();
    pRequest->Clear();
    if (nSize >= 2)
    {
        pRequest->InitHeader();
        pRequest->SetXID(static_cast<uint16_t>(pData[0] << 8 | pData[1]));
        pData += 2;
        nSize -= 2;
    }
    CRNSLPPacket* pReply = s.pSLP->GetRecvPacket();
    pReply->Clear();
    const RN_SIZE_T nLength = nSize < static_cast<size_t>(pReply->GetCapacity()) ? static_cast<RN_SIZE_T>(nSize)
                                                                                : pReply->GetCapacity();
    if (nLength > 0)
        pReply->Append(pData, nLength);

    // However damaged, a datagram is accepted or rejected: it never throws.
    CRNSLPRplyData reader;
    bool bAccepted = false;
    try
    {
        bAccepted = reader.checkReply(s.pSLP, pReply, s.pTarget);
    }
    catch (ERNException* e)
    {
        fprintf(stderr, "checkReply threw %s\n", e->GetMessage().GetBuffer());
        abort();
    }
    // Only a reply to an outstanding request, with its XID, counts.
    if (bAccepted && (nSize < 14 || pRequest->GetLength() < 14 || pReply->GetXID() != pRequest->GetXID()))
        abort();

    // The list grammar on its own, on the same bytes as text.
    CRNString strList(RN_ENCODING_UTF8);
    if (nSize > 0)
        strList.SetData(pData, static_cast<RN_LONG>(nSize), RN_ENCODING_UTF8);
    if (reader.parseAttrList(strList))
    {
        for (const auto& entry : reader.GetAttributes())
        {
            if (entry.second.empty() || !reader.isValidTag(entry.first))
                abort();
        }
        reader.setProperties(s.pSLP, s.pTarget);
    }
    s.pTarget->GetProperties()->RemoveAllChildren();
    return 0;
}
