// libFuzzer target for RNPC reply decoding: any bytes as a reply, checked and decoded through layouts of every field type.
#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNException.h"
#include "RNMDRNPC.h"
#include "RNMemoryStream.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNPC.h"
#include "RNPCFunction.h"
#include "RNPCPacket.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCPacketFormat.h"
#include "RNPCPacketList.h"
#include "RNProperty.h"
#include "RNPropertyIterator.h"
#include "RNTarget.h"
#include "RNXmlDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Replies of device type 04 to functions 0000 (fixed and variable fields with a MAC
// address), 0010 (counted and terminated repetitions, nested) and 0020 (the rest).
const char kNode[] =
    "<RNPC>"
    "<KeyProperty name=\"DeviceNumber\" propertyPath=\"K.DeviceNumber\"/>"
    "<KeyProperty name=\"EncryptionMode\" propertyPath=\"K.EncryptionMode\"/>"
    "<KeyProperty name=\"EncryptionType\" propertyPath=\"K.EncryptionType\"/>"
    "<KeyProperty name=\"MACAddress\" propertyPath=\"K.MACAddress\"/>"
    "<PacketList name=\"L\">"
    "<Function deviceType=\"04\" function=\"0000\" packetType=\"Q\" saveDeviceNumber=\"true\"/>"
    "<Function deviceType=\"04\" function=\"0010\" packetType=\"Q\" errorWithDataOK=\"true\" onError=\"false\""
    " onUnsupported=\"false\"/>"
    "<Function deviceType=\"04\" function=\"0020\" packetType=\"Q\" onErrorWithData=\"false\"/>"
    "</PacketList>"
    "<PacketFormat deviceType=\"04\" function=\"0000\" propertyPath=\"R.Result\">"
    "<SendDataFormat><Field name=\"MAC\" type=\"MACAddress\" propertyPath=\"K.MACAddress\"/></SendDataFormat>"
    "<RecvDataFormat result=\"0000\"><Field name=\"MAC\" type=\"MACAddress\" propertyPath=\"R.MAC\"/>"
    "<Field name=\"B\" type=\"Byte\" propertyPath=\"R.B\"/><Field name=\"A\" type=\"ByteArray\" size=\"5\""
    " propertyPath=\"R.A\" defaultValue=\"0102\"/><Field name=\"S\" type=\"String\" size=\"8\" propertyPath=\"R.S\"/>"
    "<Field name=\"U\" type=\"UShort\" propertyPath=\"R.U\" defaultValue=\"7\"/>"
    "<Field name=\"L\" type=\"ULong\" propertyPath=\"R.L\"/><Field name=\"E\" type=\"LEUShort\" propertyPath=\"R.E\"/>"
    "<Field name=\"I\" type=\"IPV4Address\" propertyPath=\"R.I\" defaultValue=\"10.0.0.1\"/></RecvDataFormat>"
    "<RecvDataFormat><Field name=\"N\" type=\"NullString\" propertyPath=\"R.N\"/>"
    "<Field name=\"V\" type=\"VarString\" propertyPath=\"R.V\"/><Field name=\"G\" type=\"LengthString\""
    " propertyPath=\"R.G\"/><Field name=\"Z\" type=\"NullByteArray\" propertyPath=\"R.Z\"/>"
    "<Field name=\"Y\" type=\"VarByteArray\" propertyPath=\"R.Y\"/><Field name=\"C\" type=\"CipherKey\""
    " propertyPath=\"R.C\"/><Field name=\"M\" type=\"MACAddress\" offset=\"40\" propertyPath=\"R.M\"/>"
    "</RecvDataFormat></PacketFormat>"
    "<PacketFormat deviceType=\"04\" function=\"0010\" propertyPath=\"R.Result\">"
    "<RecvDataFormat><Field name=\"C\" type=\"UShort\" propertyPath=\"R.C\">"
    "<Field name=\"X\" type=\"Byte\" propertyPath=\"X\"><Field name=\"Y\" type=\"NullString\" propertyPath=\"Y\"/>"
    "</Field><Field name=\"W\" type=\"VarString\" propertyPath=\"W\"/></Field>"
    "<Field name=\"T\" type=\"Byte\" propertyPath=\"R.T\" terminate=\"FFFF\">"
    "<Field name=\"Q\" type=\"LEUShort\" propertyPath=\"Q\"/><Field name=\"P\" type=\"Unknown\" propertyPath=\"P\"/>"
    "</Field><Field name=\"F\" type=\"ULong\" propertyPath=\"R.F\"><Field name=\"O\" type=\"Unknown\"/></Field>"
    "</RecvDataFormat></PacketFormat>"
    "<PacketFormat deviceType=\"04\" function=\"0020\" forceEncrypts=\"true\">"
    "<RecvDataFormat packetType=\"q\"><Field name=\"P\" type=\"Password\" size=\"3\" propertyPath=\"R.P\"/>"
    "<Field name=\"K\" type=\"WEPKeyInfo\" size=\"9\" propertyPath=\"R.K\"/><Field name=\"X\" type=\"Nothing\""
    " size=\"2\"/><Field name=\"D\" type=\"Byte\" propertyPath=\"R.D\" terminate=\"FF\">"
    "<Field name=\"E\" type=\"String\" size=\"2\" propertyPath=\"E\"/></Field></RecvDataFormat></PacketFormat>"
    "</RNPC>";

// What one process sets up once and then shares between inputs. The pointers come out of the api
// object or the module built with it, so they stay usable as long as this struct does. The target,
// the controller and pRNPC carry values over from one input to the next, which is why the entry
// point rewrites them before each decode.
struct CState
{
    CRNCMApi api;
    CRNMDRNPC* pModule = nullptr;
    CRNTarget* pTarget = nullptr;
    CRNPC* pRNPC = nullptr;
    std::vector<CRNPCFunction*> functions;
};

// The lambda runs on the first call and its result is kept in the static, so later calls return
// the same pointer. The object is not deleted, so no destructor of the framework runs at exit.
CState* state()
{
    static CState* s_pState = [] {
        CState* p = new CState;
        CRNCMApiConfig config;
        p->api.Initialize(&config, nullptr);
        CRNModuleController* pController = p->api.GetModuleController();
        CRNMemoryStream stream;
        stream.Open(RN_OPEN_MODE_WRITE);
        // strlen leaves out the terminating zero, so the document holds the XML text and nothing
        // after it.
        stream.Write(reinterpret_cast<const RN_BYTE*>(kNode), static_cast<RN_SIZE_T>(strlen(kNode)));
        stream.Close();
        // The definition goes into the controller's document before the module is initialised,
        // because the module is handed nothing but the controller to find it through.
        pController->GetDocument("RNPC", true)->Load(&stream);
        p->pModule = new CRNMDRNPC();
        CRNModuleParamCollection params;
        params.SetController(pController);
        p->pModule->Initialize(&params);
        p->pTarget = p->api.CreateTarget();
        p->pRNPC = static_cast<CRNPC*>(p->pModule->onNew());
        CRNPCPacketList* pList = p->pModule->FindPacketList(CRNString("L"));
        // The pointers are copied into a vector so that an input can pick a function by index. The
        // list must yield at least one, since the pick takes a remainder by the vector's size.
        for (CRNPCPacketList::Iterator it = pList->Begin(); !pList->IsEnd(it); ++it)
            p->functions.push_back(*it);
        return p;
    }();
    return s_pState;
}

// No property may hold more children than the reply has bytes.
bool bounded(CRNProperty* pProperty, int nLimit)
{
    // The limit holds for the children of one property, not for the sum over the tree, and is
    // passed down unchanged. With a reply of 20 bytes, a count field that claims 65535 repetitions
    // must not leave more than 20 children under any property.
    if (pProperty->GetChildCount() > nLimit)
        return false;
    for (CRNPropertyIterator it = pProperty->GetChildIterator(); !it.IsEnd(); it.Next())
        if (!bounded(it.Get(), nLimit))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Without a first byte there is no mode to read. One byte alone is still a case: it gives an
    // empty reply.
    if (nSize < 1)
        return 0;
    CState* s = state();
    // The first byte picks the function, the cast type and the instance's protection.
    const uint8_t nMode = pData[0];
    // For example 0x5D takes index 1, sets unicast to true, the device number to 0x85 and the
    // encryption mode to 1, leaves the encryption type 0 and adds the MAC address. With three
    // functions, the low bits 3 wrap round to index 0.
    CRNPCFunction* pFunction = s->functions[(nMode & 3) % s->functions.size()];
    CRNModuleController* pController = s->api.GetModuleController();
    // Written for both values of the bit, since the controller would otherwise keep the setting of
    // the previous input.
    pController->SetConst("unicast", (nMode & 4) != 0 ? "true" : "false", "RNMDRNPC", nullptr);
    CRNProperty* pRoot = s->pTarget->GetProperties();
    // Clears what the previous input decoded; leftovers under R would be counted against this
    // reply's length at the end.
    pRoot->RemoveAllChildren();
    pRoot->FindByPath("K.DeviceNumber", true)->SetByte((nMode & 8) != 0 ? 0x85 : 0x00);
    pRoot->FindByPath("K.EncryptionMode", true)->SetByte((nMode & 16) != 0 ? 1 : 0);
    pRoot->FindByPath("K.EncryptionType", true)->SetByte((nMode & 32) != 0 ? 1 : 0);
    // When the bit is clear the property is not created at all, so the decoder also meets a target
    // without a MAC address.
    if ((nMode & 64) != 0)
        pRoot->FindByPath("K.MACAddress", true)->SetString(CRNString("0026AB010203"));
    CRNModuleParamCollection params;
    params.SetController(pController);
    params.SetTarget(s->pTarget);
    // These reads come after the constant and the K properties are set, because pRNPC is reused
    // and would otherwise work with the values of an earlier input.
    s->pRNPC->readDefineParams(nullptr, &params);
    s->pRNPC->readTargetProperties(&params);

    // Used without a null check because each Function in kNode has a PacketFormat with the same
    // device type and function; one added there needs its format too.
    CRNPCPacketFormat* pFormat = s->pModule->FindPacketFormat(pFunction->GetKey());
    // May be null: only function 0000 defines a SendDataFormat, so the requests of the other two
    // go without a payload.
    CRNPCPacketDataFormat* pSend = pFormat->findSendDataFormat(s->pModule, 0, 'Q');
    CRNPCPacket request;
    request.MakeHeader(s->pRNPC, pFunction);
    if (pSend != nullptr)
        pSend->MakePayload(s->pRNPC, pFunction, &request, s->pTarget);
    // Comes last, when the payload that the length has to cover is in place.
    request.SetDataLength();

    CRNPCPacket reply;
    // At most 512 bytes become the reply: an input of 21 bytes gives 20, one of 1000 gives 512.
    // The same number later serves as the limit for bounded.
    const size_t nReply = nSize - 1 < 512 ? nSize - 1 : 512;
    if (nReply > 0)
        reply.Write(0, pData + 1, static_cast<RN_SIZE_T>(nReply));
    // Starts outside the accepted range of 0 to 3, so the check below passes only on a result from
    // checkReply or on the 0 set after an expected exception.
    int nResult = -1;
    try
    {
        nResult = s->pRNPC->checkReply(s->pTarget, &reply, &request, pFunction, pFormat, pSend);
    }
    catch (ERNException* e)
    {
        // An error result or a reply cut short are the only ways out.
        const bool bExpected = dynamic_cast<ERNErrorResultException*>(e) != nullptr ||
                               dynamic_cast<ERNInvalidParamException*>(e) != nullptr;
        if (!bExpected)
        {
            fprintf(stderr, "unexpected exception: %s\n", e->GetMessage().GetBuffer());
            abort();
        }
        e->Destroy();
        nResult = 0;
    }
    if (nResult < 0 || nResult > 3)
        abort();
    // Looked up without creating it, so null means nothing was decoded and passes. This also runs
    // after an expected exception, so fields stored before a reply broke off are held to the limit
    // as well.
    CRNProperty* pDecoded = pRoot->FindByPath("R", false);
    if (reply.GetLength() > reply.GetCapacity() ||
        (pDecoded != nullptr && !bounded(pDecoded, static_cast<int>(nReply))))
        abort();
    return 0;
}
