// CRNPCPacketFormat and CRNPCPacketDataFormat: reading them, choosing a data format, and the MAC offset.
#include "RNPCPacketFormat.h"

#include "RNMDRNPC.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCTestSupport.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

using namespace rnpctest;

namespace
{
class RNPCPacketFormatTest : public ::testing::Test
{
protected:
    RNPCPacketFormatTest() : framework("<RNPC/>") {}

    std::unique_ptr<CRNPCPacketFormat> Format(const std::string& strXml)
    {
        XmlText xml(strXml);
        std::unique_ptr<CRNPCPacketFormat> pFormat(new CRNPCPacketFormat());
        pFormat->Analyzes(framework.Controller(), framework.Module(), xml.Root());
        return pFormat;
    }

    // The marker field (name) of the format found, "none" for none.
    static std::string Found(CRNPCPacketDataFormat* pFormat)
    {
        if (pFormat == nullptr)
            return "none";
        return pFormat->GetResult().GetBuffer() + std::string("/") + std::to_string(pFormat->GetVersion()) + "/" +
               pFormat->GetPacketType().GetBuffer() + "/" + std::to_string(pFormat->GetCount());
    }

    RNPCFramework framework;
};
} // namespace

TEST_F(RNPCPacketFormatTest, ReadsTheElement)
{
    auto pFormat = Format("<PacketFormat deviceType=\"abc\" function=\"0100\" propertyPath=\"RNPC.Result\""
                          " version=\"F\" forceEncrypts=\"true\"><SendDataFormat/><Other/><RecvDataFormat/>"
                          "<SendDataFormat/></PacketFormat>");
    EXPECT_STREQ("abc0100", pFormat->GetKey().GetBuffer()); // only the Function checks lengths
    EXPECT_STREQ("abc", pFormat->GetDeviceType().GetBuffer());
    EXPECT_STREQ("0100", pFormat->GetFunction().GetBuffer());
    EXPECT_STREQ("RNPC.Result", pFormat->GetPropertyPath().GetBuffer());
    EXPECT_EQ(1, pFormat->GetVersion());
    EXPECT_TRUE(pFormat->IsForceEncrypts());
    EXPECT_EQ(2, pFormat->GetSendDataFormatCount());
    EXPECT_EQ(0, Format("<PacketFormat deviceType=\"04\" function=\"0000\"/>")->GetVersion());

    for (const char* szXml : {"<PacketFormat function=\"0000\"/>", "<PacketFormat deviceType=\"04\"/>"})
    {
        RNCaught c = RNCatchOf([&] { Format(szXml); });
        EXPECT_EQ("ERNDefineFormatException", c.strClass);
        EXPECT_NE(std::string::npos,
                  c.strMessage.find(std::string(szXml).find("function") == std::string::npos ? "function"
                                                                                             : "deviceType"));
    }
    // A field that fails inside a data format fails the whole format.
    EXPECT_EQ("ERNDefineFormatException",
              RNCatchOf([&] {
                  Format("<PacketFormat deviceType=\"04\" function=\"0000\"><RecvDataFormat><Field type=\"Byte\"/>"
                         "</RecvDataFormat></PacketFormat>");
              }).strClass);
}

TEST_F(RNPCPacketFormatTest, ChoosesTheHighestApplyingVersion)
{
    // Send formats for version 0 and F (1): a device at 0 gets the first, at 3 the
    // second, and so does a device of unknown version.
    auto pFormat = Format("<PacketFormat deviceType=\"04\" function=\"0000\">"
                          "<SendDataFormat><Field name=\"A\" type=\"Byte\"/></SendDataFormat>"
                          "<SendDataFormat version=\"F\"/></PacketFormat>");
    CRNMDRNPC* pModule = framework.Module();
    EXPECT_EQ("/0//1", Found(pFormat->findSendDataFormat(pModule, 0, 'Q')));
    EXPECT_EQ("/1//0", Found(pFormat->findSendDataFormat(pModule, 3, 'Q')));
    EXPECT_EQ("/1//0", Found(pFormat->findSendDataFormat(pModule, -1, 'Q')));

    // Equal versions: the later one wins; a result or packet type that does not fit
    // leaves a format out.
    auto pRecv = Format("<PacketFormat deviceType=\"04\" function=\"0000\">"
                        "<RecvDataFormat result=\"0000\" packetType=\"qs\"/>"
                        "<RecvDataFormat/>"
                        "<RecvDataFormat version=\"L\" packetType=\"q\"/>"
                        "<RecvDataFormat version=\"Z\"/></PacketFormat>");
    const RN_BYTE abOk[2] = {0, 0};
    const RN_BYTE abError[2] = {0x10, 0x01};
    EXPECT_EQ("/0//0", Found(pRecv->findRecvDataFormat(pModule, 0, abOk, 'q')));
    EXPECT_EQ("/0//0", Found(pRecv->findRecvDataFormat(pModule, 0, abError, 'q')));
    // A result that fits a format does not make it win over a later one of its version.
    EXPECT_EQ("/0//0", Found(pRecv->findRecvDataFormat(pModule, 0, abOk, 's')));
    auto pFirstLast = Format("<PacketFormat deviceType=\"04\" function=\"0000\"><RecvDataFormat/>"
                             "<RecvDataFormat result=\"0000\"/></PacketFormat>");
    EXPECT_EQ("0000/0//0", Found(pFirstLast->findRecvDataFormat(pModule, 0, abOk, 'q')));
    EXPECT_EQ("/0//0", Found(pFirstLast->findRecvDataFormat(pModule, 0, abError, 'q')));
    EXPECT_EQ("/7/q/0", Found(pRecv->findRecvDataFormat(pModule, 7, abOk, 'q')));
    EXPECT_EQ("/0//0", Found(pRecv->findRecvDataFormat(pModule, 6, abOk, 'q')));
    EXPECT_EQ("/0//0", Found(pRecv->findRecvDataFormat(pModule, 8, abOk, 's')));
    // The unknown version -1 (Z is not in the map) beats every known one, for a device
    // of unknown version only.
    EXPECT_EQ("/-1//0", Found(pRecv->findRecvDataFormat(pModule, -1, abOk, 'q')));
    EXPECT_EQ("none", Found(Format("<PacketFormat deviceType=\"04\" function=\"0000\"/>")
                                ->findSendDataFormat(pModule, 0, 'Q')));
}

TEST_F(RNPCPacketFormatTest, DataFormatMatchAndMACOffset)
{
    auto pFormat = Format("<PacketFormat deviceType=\"04\" function=\"0000\">"
                          "<RecvDataFormat version=\"L\" result=\"1001\" packetType=\"QS\">"
                          "<Field name=\"A\" type=\"Byte\"/><Field name=\"B\" type=\"UShort\"/>"
                          "<Field name=\"C\" type=\"MACAddress\"/><Field name=\"D\" type=\"MACAddress\"/>"
                          "</RecvDataFormat>"
                          "</PacketFormat>");
    CRNPCPacketDataFormat* pFirst = pFormat->findRecvDataFormat(framework.Module(), 7, nullptr, 'Q');
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(3, pFirst->GetMACOffset());
    EXPECT_EQ("1001", ToHex(pFirst->GetResultBytes(), 2));
    const RN_BYTE ab1001[2] = {0x10, 0x01};
    const RN_BYTE ab0000[2] = {0, 0};
    const struct
    {
        int nVersion;
        const RN_BYTE* pResult;
        char cType;
        bool bMatch;
    } cases[] = {
        {7, ab1001, 'Q', true}, {8, ab1001, 'S', true},  {-1, ab1001, 'Q', true}, {6, ab1001, 'Q', false},
        {7, ab0000, 'Q', false}, {7, nullptr, 'Q', true}, {7, ab1001, 'I', false}, {7, ab1001, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bMatch, pFirst->IsMatch(nullptr, c.nVersion, c.pResult, c.cType))
            << c.nVersion << " " << (c.pResult != nullptr) << " " << c.cType;

    // The declared size of a variable field counts; an offset moves the count; nested
    // fields are not visited.
    const char* const layouts[] = {
        "<RecvDataFormat><Field name=\"A\" type=\"VarString\"/><Field name=\"C\" type=\"MACAddress\"/>"
        "</RecvDataFormat>",
        "<RecvDataFormat><Field name=\"A\" type=\"Byte\"/><Field name=\"C\" type=\"MACAddress\" offset=\"10\"/>"
        "</RecvDataFormat>",
        "<RecvDataFormat><Field name=\"A\" type=\"Byte\"><Field name=\"N\" type=\"MACAddress\"/></Field>"
        "</RecvDataFormat>",
    };
    int anOffsets[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        XmlText xml(layouts[i]);
        CRNPCPacketDataFormat format;
        format.Analyzes(framework.Controller(), framework.Module(), xml.Root());
        anOffsets[i] = format.GetMACOffset();
    }
    EXPECT_EQ(2, anOffsets[0]);
    EXPECT_EQ(10, anOffsets[1]);
    EXPECT_EQ(-1, anOffsets[2]);
}
