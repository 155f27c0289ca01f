// CRNPCPacket: the header bytes, the reply tests, the protection choice and both protections.
#include "RNPCPacket.h"

#include "RNMDRNPC.h"
#include "RNPC.h"
#include "RNPCFunction.h"
#include "RNPCPacketFormat.h"
#include "RNPCProtectionSettings.h"
#include "RNPCTestSupport.h"
#include "RNARC4.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace rnpctest;

// Every array the program frees is looked at first: byte arrays allocate with new[], so a
// test sees whether a buffer went back to the heap still holding a secret. A new array is
// filled first, so that only what was written into it while it lived counts: the heap's
// stale bytes would otherwise show through the unwritten tail of a string's buffer, such
// as the test's own vectors that held the request and were freed unwiped.
namespace
{
const size_t kBlockHeader = alignof(std::max_align_t);
const RN_BYTE kFreshFill = 0xBE;
const RN_BYTE kSecret[] = {'p', 'w', ':', 'Z', 'q', '8', '#', 'k', 'V', '1', '!', 'x', 'R', '4', '$', 'm'};
std::atomic<bool> g_bWatchFrees(false);
std::atomic<int> g_nSecretsFreed(0);

void* allocateArray(size_t nSize) noexcept
{
    void* pBlock = std::malloc(nSize + kBlockHeader);
    if (pBlock == nullptr)
        return nullptr;
    *static_cast<size_t*>(pBlock) = nSize;
    std::memset(static_cast<char*>(pBlock) + kBlockHeader, kFreshFill, nSize);
    return static_cast<char*>(pBlock) + kBlockHeader;
}

void freeArray(void* p) noexcept
{
    if (p == nullptr)
        return;
    char* pBlock = static_cast<char*>(p) - kBlockHeader;
    const RN_BYTE* pData = static_cast<const RN_BYTE*>(p);
    const RN_BYTE* pEnd = pData + *reinterpret_cast<size_t*>(pBlock);
    if (g_bWatchFrees.load() && std::search(pData, pEnd, kSecret, kSecret + sizeof(kSecret)) != pEnd)
        g_nSecretsFreed.fetch_add(1);
    std::free(pBlock);
}

// The secret arrays freed while it lives.
class SecretsFreed
{
public:
    SecretsFreed()
    {
        g_nSecretsFreed.store(0);
        g_bWatchFrees.store(true);
    }
    ~SecretsFreed() { g_bWatchFrees.store(false); }
    int Count() const { return g_nSecretsFreed.load(); }
};
} // namespace

void* operator new[](size_t nSize)
{
    void* p = allocateArray(nSize);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* operator new[](size_t nSize, const std::nothrow_t&) noexcept
{
    return allocateArray(nSize);
}

void operator delete[](void* p) noexcept
{
    freeArray(p);
}

void operator delete[](void* p, size_t) noexcept
{
    freeArray(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    freeArray(p);
}

namespace
{
class RNPCPacketTest : public ::testing::Test
{
protected:
    RNPCPacketTest() : framework("<RNPC>" + std::string(kKeyProperties) + "</RNPC>"), rnpc(framework)
    {
        pTarget = framework.NewTarget();
    }

    // The instance as a call with these key properties would see it.
    void Device(int nDeviceNumber, int nMode, int nType, const char* szMac = "00:26:AB:00:12:34")
    {
        Prop(pTarget, "RNPC.DeviceNumber")->SetByte(static_cast<uint8_t>(nDeviceNumber));
        Prop(pTarget, "RNPC.EncryptionMode")->SetByte(static_cast<uint8_t>(nMode));
        Prop(pTarget, "RNPC.EncryptionType")->SetByte(static_cast<uint8_t>(nType));
        Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString(szMac));
        rnpc.ReadTarget(pTarget);
    }

    std::unique_ptr<CRNPCFunction> Function(const std::string& strXml)
    {
        XmlText xml(strXml);
        std::unique_ptr<CRNPCFunction> pFunction(new CRNPCFunction());
        pFunction->Analyzes(framework.Controller(), xml.Root());
        return pFunction;
    }

    std::unique_ptr<CRNPCPacketFormat> Format(bool bForceEncrypts)
    {
        XmlText xml(std::string("<PacketFormat deviceType=\"04\" function=\"0001\" forceEncrypts=\"") +
                    (bForceEncrypts ? "true" : "false") + "\"/>");
        std::unique_ptr<CRNPCPacketFormat> pFormat(new CRNPCPacketFormat());
        pFormat->Analyzes(framework.Controller(), framework.Module(), xml.Root());
        return pFormat;
    }

    RNPCFramework framework;
    RNPCInstance rnpc;
    CRNTarget* pTarget = nullptr;
};
} // namespace

TEST_F(RNPCPacketTest, HeaderOfARequest)
{
    Device(0x05, 0, 0);
    CRNPCPacket packet;
    EXPECT_EQ(512, packet.GetCapacity());
    EXPECT_EQ(0, packet.GetLength());
    // Byte 7 is the target's device number unless the Function names one.
    packet.MakeHeader(rnpc.Get(), Function("<Function deviceType=\"04\" function=\"01F0\" packetType=\"Query\"/>").get());
    EXPECT_EQ("4B4F525641" "51" "04" "05" "01F0" "0000" "0000", PacketHex(packet));
    packet.MakeHeader(rnpc.Get(),
                      Function("<Function deviceType=\"0a\" function=\"0100\" packetType=\"S\" deviceNumber=\"85\"/>").get());
    EXPECT_EQ("4B4F525641" "53" "0A" "85" "0100" "0000" "0000", PacketHex(packet));
    const RN_BYTE abPayload[3] = {1, 2, 3};
    packet.Append(abPayload, 3);
    packet.SetDataLength();
    EXPECT_EQ("4B4F525641530A8501000000" "0003" "010203", PacketHex(packet));
    EXPECT_EQ(3, packet.GetDataLength());
    EXPECT_FALSE(packet.IsLengthMismatch());
    EXPECT_EQ("0203", ToHex(packet.GetPayload(1, -1), 2));
    // A new header clears what the packet held before.
    packet.MakeHeader(rnpc.Get(), Function("<Function deviceType=\"00\" function=\"0000\" packetType=\"Q\"/>").get());
    EXPECT_EQ(14, packet.GetLength());
    EXPECT_EQ(0, packet.GetData()[14]);
}

TEST_F(RNPCPacketTest, RepliesAreMatchedByHeader)
{
    CRNPCPacket reply;
    SetPacket(reply, "4B4F525641" "71" "04" "85" "01F0" "F001" "0002" "AABB");
    EXPECT_TRUE(reply.HasHeader());
    EXPECT_TRUE(reply.CheckMagic());
    EXPECT_TRUE(reply.IsReplyTo('Q'));
    EXPECT_FALSE(reply.IsReplyTo('q'));
    EXPECT_EQ('q', reply.GetPacketType());
    EXPECT_EQ(0x04, reply.GetDeviceType());
    EXPECT_EQ(0x85, reply.GetDeviceNumber());
    const RN_BYTE abFunction[2] = {0x01, 0xF0};
    const RN_BYTE abOther[2] = {0x01, 0xF1};
    EXPECT_TRUE(reply.IsSameFunction(abFunction));
    EXPECT_FALSE(reply.IsSameFunction(abOther));
    EXPECT_EQ(0xF001, reply.GetResultCode());
    EXPECT_FALSE(reply.IsLengthMismatch());

    // A reply type below 0x20 never matches; the subtraction does not wrap.
    SetPacket(reply, "4B4F525641" "10" "04000000000000000000");
    EXPECT_FALSE(reply.IsReplyTo(static_cast<char>(0xF0)));
    SetPacket(reply, "4B4F525642" "71" "04000000000000000000");
    EXPECT_FALSE(reply.CheckMagic());
    SetPacket(reply, "4B4F525641" "71" "0400000000000005" "01");
    EXPECT_TRUE(reply.IsLengthMismatch());

    // Too short for a header: no header, result F000, the length field refused.
    SetPacket(reply, "4B4F52564171040000");
    EXPECT_FALSE(reply.HasHeader());
    EXPECT_EQ(0xF000, reply.GetResultCode());
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { reply.GetDataLength(); }).strClass);
    SetPacket(reply, "");
    EXPECT_FALSE(reply.CheckMagic());
    EXPECT_EQ(0xF000, reply.GetResultCode());
}

TEST_F(RNPCPacketTest, ProtectionChoice)
{
    const struct
    {
        int nPayload, nDeviceNumber, nMode, nType;
        bool bForce;
        const char* szDeviceType;
        const char* szFunction;
        int nKind;
    } cases[] = {
        {0, 0x85, 1, 1, true, "04", "0001", 0},   // no payload, nothing to protect
        {4, 0x80, 0, 0, false, "04", "0001", 2},  // 0x80-0xFE: ARC4
        {4, 0xFE, 0, 0, false, "00", "0000", 2},
        {4, 0xFF, 0, 0, false, "04", "0001", 0},  // 0xFF is no ARC4 device
        {4, 0x7F, 0, 0, false, "04", "0001", 0},
        {4, 0xFF, 1, 1, false, "04", "0000", 1},  // falls through to the scramble rule
        {4, 0x00, 1, 0, true, "04", "0001", 0},   // forced, but type 0 sends plain
        {4, 0x00, 0, 2, true, "04", "0001", 1},   // forced, any other type scrambles
        {4, 0x00, 1, 1, false, "00", "0000", 0},  // device type 0 function 0000 stays plain
        {4, 0x00, 1, 1, false, "00", "0001", 1},
        {4, 0x00, 1, 2, false, "00", "0001", 0},
    };
    for (const auto& c : cases)
    {
        Device(c.nDeviceNumber, c.nMode, c.nType);
        CRNPCPacket packet;
        SetPacket(packet, std::string("4B4F525641") + "53" + c.szDeviceType + "00" + c.szFunction + "00000000" +
                              std::string(static_cast<size_t>(2 * c.nPayload), '1'));
        EXPECT_EQ(c.nKind, packet.GetProtection(rnpc.Get(), Format(c.bForce).get()))
            << c.nPayload << " " << c.nDeviceNumber << " " << c.nMode << c.nType << c.bForce << " " << c.szDeviceType
            << "-" << c.szFunction;
    }
}

TEST_F(RNPCPacketTest, ScrambleOfAnOddPayloadAndBack)
{
    // Key 0x1234 (MAC bytes 4 and 5) picks rotation table[4] = 7: 4142 ^ 1234 = 5376,
    // rotated left by 7 gives BB29; 4300 ^ 1234 = 5134 gives 9A28.
    Device(0, 1, 1, "00:26:AB:00:12:34");
    auto pFormat = Format(false);
    CRNPCPacket packet;
    SetPacket(packet, "4B4F525641530400000100000003" "414243");
    packet.Encrypt(rnpc.Get(), pFormat.get());
    EXPECT_EQ("4B4F525641530400000100000003" "BB299A28", PacketHex(packet));
    packet.Decrypt(rnpc.Get(), pFormat.get());
    EXPECT_EQ("4B4F525641530400000100000003" "41424300", PacketHex(packet));

    // Only bytes 4 and 5 of the address key it.
    Device(0, 1, 1, "FF:FF:FF:FF:12:34");
    SetPacket(packet, "4B4F525641530400000100000003" "414243");
    packet.Encrypt(rnpc.Get(), pFormat.get());
    EXPECT_EQ("BB299A28", ToHex(packet.GetPayload(0, -1), 4));
    Device(0, 1, 1, "00:26:AB:00:12:35");
    SetPacket(packet, "4B4F525641530400000100000003" "414243");
    packet.Encrypt(rnpc.Get(), pFormat.get());
    EXPECT_NE("BB299A28", ToHex(packet.GetPayload(0, -1), 4));

    EXPECT_EQ(0x8001, packet.RotateWord(0x0003, 1, false));
    EXPECT_EQ(0x0006, packet.RotateWord(0x0003, 1, true));
    EXPECT_EQ(0x1234, packet.RotateWord(0x1234, 16, true));
}

TEST_F(RNPCPacketTest, ScrambleUsesTheConfiguredRotationTable)
{
    Device(0, 1, 1, "00:26:AB:00:12:34");
    const int anTable[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    framework.Module()->GetProtectionSettings()->SetRotationTable(anTable, 8);
    CRNPCPacket packet;
    SetPacket(packet, "4B4F525641530400000100000002" "4142");
    packet.Encrypt(rnpc.Get(), Format(false).get());
    EXPECT_EQ("5376", ToHex(packet.GetPayload(0, -1), 2));
    const int anBad[8] = {0, 0, 0, 0, 0, 0, 0, 16};
    EXPECT_EQ("ERNInvalidParamException",
              RNCatchOf([&] { framework.Module()->GetProtectionSettings()->SetRotationTable(anBad, 8); }).strClass);
}

TEST_F(RNPCPacketTest, Arc4CoversAllButTheLastFourteenPayloadBytes)
{
    Device(0x85, 0, 0);
    auto pFormat = Format(false);
    const std::string strHeader = "4B4F525641530485000100000014";
    const std::string strPlain = "000102030405060708090A0B0C0D0E0F10111213";
    CRNPCPacket packet;
    SetPacket(packet, strHeader + strPlain);
    packet.Encrypt(rnpc.Get(), pFormat.get());
    // The first six bytes are XORed with the keystream of the protocol key, fresh.
    const char* szKey = "73920461858207314692057381649028";
    CRNARC4 cipher;
    cipher.SetKey(reinterpret_cast<const unsigned char*>(szKey), 32);
    Bytes expected = FromHex(strPlain);
    cipher.Crypt(expected.data(), expected.data(), 6);
    EXPECT_EQ(strHeader + ToHex(expected), PacketHex(packet));
    CRNPCPacket again;
    SetPacket(again, strHeader + strPlain);
    again.Encrypt(rnpc.Get(), pFormat.get());
    EXPECT_EQ(PacketHex(packet), PacketHex(again));
    packet.Decrypt(rnpc.Get(), pFormat.get());
    EXPECT_EQ(strHeader + strPlain, PacketHex(packet));
}

TEST_F(RNPCPacketTest, Arc4LeavesShortPayloadsAndAllBeyondThemAlone)
{
    Device(0x85, 0, 0);
    auto pFormat = Format(false);
    for (int nPayload : {1, 13, 14})
    {
        CRNPCPacket packet;
        Bytes all(512, 0xEE);
        packet.Write(0, all.data(), 512);
        Bytes header = FromHex("4B4F52564171048500010000");
        packet.Write(0, header.data(), static_cast<RN_SIZE_T>(header.size()));
        packet.SetLength(14 + nPayload);
        packet.SetDataLength();
        packet.Decrypt(rnpc.Get(), pFormat.get());
        packet.SetLength(512);
        EXPECT_EQ(ToHex(header) + ToHex(Bytes{0, static_cast<RN_BYTE>(nPayload)}) + ToHex(Bytes(498, 0xEE)),
                  PacketHex(packet))
            << nPayload;
    }
}

TEST_F(RNPCPacketTest, Arc4UsesTheConfiguredKey)
{
    Device(0x85, 0, 0);
    const std::string strPacket = "4B4F525641530485000100000010" "00000000000000000000000000000000";
    CRNPCPacket factory;
    SetPacket(factory, strPacket);
    factory.Encrypt(rnpc.Get(), nullptr);
    framework.Module()->GetProtectionSettings()->SetArc4Key(reinterpret_cast<const RN_BYTE*>("0102"), 4);
    CRNPCPacket other;
    SetPacket(other, strPacket);
    other.Encrypt(rnpc.Get(), nullptr);
    EXPECT_NE(PacketHex(factory), PacketHex(other));
    EXPECT_EQ("ERNInvalidParamException",
              RNCatchOf([&] { framework.Module()->GetProtectionSettings()->SetArc4Key(nullptr, 0); }).strClass);
}

TEST_F(RNPCPacketTest, ARequestLeavesNoCopyOnTheHeap)
{
    const std::string strHeader = "4B4F525641530485000100000020";
    // A payload of 32 bytes with the secret inside the part that ARC4 covers.
    Bytes payload(32, 0x20);
    std::copy(kSecret, kSecret + sizeof(kSecret), payload.begin() + 1);
    const std::string strRequest = strHeader + ToHex(payload);
    struct Case
    {
        const char* szName;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"destroyed", [&] { CRNPCPacket packet; SetPacket(packet, strRequest); }},
        {"emptied",
         [&] {
             CRNPCPacket packet;
             SetPacket(packet, strRequest);
             packet.Assign(CRNByteArray());
             EXPECT_EQ(0, packet.GetCapacity());
         }},
        {"given another size",
         [&] {
             CRNPCPacket packet;
             SetPacket(packet, strRequest);
             packet.Alloc(600);
             packet.Alloc(512);
         }},
        {"scrambled",
         [&] {
             Device(0, 1, 1);
             CRNPCPacket packet;
             SetPacket(packet, strRequest);
             packet.Encrypt(rnpc.Get(), Format(false).get());
         }},
        {"ciphered",
         [&] {
             Device(0x85, 0, 0);
             CRNPCPacket packet;
             SetPacket(packet, strRequest);
             packet.Encrypt(rnpc.Get(), Format(false).get());
         }},
        // The instance's own packets: the request it keeps and the one it matches replies to.
        {"kept by an instance",
         [&] {
             RNPCInstance other(framework);
             SetPacket(*other->GetSendPacket(), strRequest);
         }},
    };
    for (const Case& c : cases)
    {
        SecretsFreed freed;
        c.run();
        EXPECT_EQ(0, freed.Count()) << c.szName;
    }
    // The watch itself sees a secret freed...
    {
        SecretsFreed freed;
        delete[] new RN_BYTE[sizeof(kSecret)]{'p', 'w', ':', 'Z', 'q', '8', '#', 'k', 'V', '1', '!', 'x', 'R', '4', '$', 'm'};
        EXPECT_EQ(1, freed.Count());
    }
    // ...but not one that another block left in the heap, where a new array, written in
    // part only, takes its place.
    SecretsFreed freed;
    const size_t nArray = 64;
    void* pStale = std::malloc(kBlockHeader + nArray);
    ASSERT_NE(nullptr, pStale);
    std::memcpy(static_cast<char*>(pStale) + kBlockHeader + nArray / 2, kSecret, sizeof(kSecret));
    std::free(pStale);
    RN_BYTE* volatile pArray = new RN_BYTE[nArray];
    pArray[0] = 0;
    delete[] pArray;
    EXPECT_EQ(0, freed.Count());
}
