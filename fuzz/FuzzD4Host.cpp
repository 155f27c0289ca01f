// libFuzzer target for the IEEE 1284.4 host: a right device whose every answer must arrive, or any bytes as the packets a USB device answers, through the service commands and a channel's transfers.
#include "RND4Host.h"
#include "RNFWFileManager.h"
#include "RNFuzzApplication.h"
#include "RNFuzzD4Device.h"
#include "RNFuzzDelivery.h"
#include "RNFuzzInput.h"
#include "RNFuzzUSBAccess.h"
#include "RNUSBHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

const int kPort = 3;

// The operations an input runs, from its first byte.
enum : uint8_t
{
    OP_START = 0x01,
    OP_VERSION = 0x02,
    OP_STATUS = 0x04,
    OP_FL1 = 0x08,
    OP_KEPT_CONTROL = 0x10,
    OP_DATA_CHANNEL = 0x20,
    OP_EXIT = 0x40,
    OP_NOT_LAST = 0x80,
};

typedef std::vector<RN_BYTE> Bytes;

bool contains(const Bytes& haystack, const std::string& strNeedle)
{
    return std::string(haystack.begin(), haystack.end()).find(strNeedle) != std::string::npos;
}

// What the device sent on each data channel, payloads in order, as the host received them.
std::map<RN_BYTE, Bytes> channelStreams(const CRNFuzzUSBAccess& access)
{
    std::map<RN_BYTE, Bytes> streams;
    for (const Bytes& piece : access.delivered)
    {
        if (piece.size() > 6 && (piece[0] != 0 || piece[1] != 0))
            streams[piece[0]].insert(streams[piece[0]].end(), piece.begin() + 6, piece.end());
    }
    return streams;
}

// A value the host took from a service reply must be text of one channel's bytes.
bool fromDevice(const CRNFuzzUSBAccess& access, const std::string& strValue)
{
    if (strValue.empty())
        return true;
    for (const auto& stream : channelStreams(access))
    {
        if (contains(stream.second, strValue))
            return true;
    }
    return false;
}

bool isHexByte(const std::string& strValue)
{
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return strValue.size() == 2 && hex(strValue[0]) && hex(strValue[1]);
}

// Every packet the host writes carries its own length, header included.
void checkWrites(const CRNFuzzUSBAccess& access, size_t nFrom)
{
    for (size_t i = nFrom; i < access.writes.size(); ++i)
    {
        const Bytes& packet = access.writes[i];
        if (packet.size() < 6 || ((static_cast<size_t>(packet[2]) << 8) | packet[3]) != packet.size())
            RNFuzzFault("a written packet's length field");
    }
}

// During one Read of the channel the device accepted the host's Credit and used it for one
// packet that holds a whole message, in either order, and sent nothing else: such a Read
// must deliver the message. A whole packet is as long as its length field says; one that
// claims more or fewer bytes than came is not a whole message.
bool completeAnswer(const CRNFuzzUSBAccess& access, size_t nFrom, RN_BYTE bSocket)
{
    bool bCredit = false, bAnswer = false;
    const Bytes kAccepted = {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x00, bSocket, bSocket};
    for (size_t i = nFrom; i < access.delivered.size() && !(bCredit && bAnswer); ++i)
    {
        const Bytes& piece = access.delivered[i];
        if (piece == kAccepted && !bCredit)
            bCredit = true;
        else if (!bAnswer && piece.size() > 6 && piece.size() <= 6 + RN_D4_MESSAGE_LIMIT && piece[0] == bSocket &&
                 piece[1] == bSocket && ((static_cast<size_t>(piece[2]) << 8) | piece[3]) == piece.size() &&
                 piece[5] != 0)
            bAnswer = true;
        else
            return false;
    }
    return bCredit && bAnswer;
}

// Sends the bytes as one message, reads the answer, and checks both against what went over the wire.
void dataChannel(CRND4Host& host, CRNFuzzUSBAccess& access, const Bytes& data, unsigned nBuffer, bool bLast)
{
    RN_BYTE bSocket = 0;
    if (!host.OpenChannelByName("KORVA-DATA", &bSocket))
        return;
    unsigned nToDevice = 0, nFromDevice = 0;
    host.GetPacketSizes(bSocket, &nToDevice, &nFromDevice);
    size_t nWrites = access.writes.size();
    bool bWritten = host.Write(bSocket, data.data(), static_cast<unsigned>(data.size()), bLast);
    // The packets of the message give back the message, only the last one marked as such.
    Bytes sent;
    bool bMarked = false;
    for (size_t i = nWrites; i < access.writes.size(); ++i)
    {
        const Bytes& packet = access.writes[i];
        if (packet[0] == 0 && packet[1] == 0)
            continue;
        if (packet[0] != bSocket || packet[1] != bSocket || packet.size() > nToDevice || bMarked)
            RNFuzzFault("a data packet's socket, size or place");
        bMarked = packet[5] == 0x02;
        if (packet[5] != 0x00 && packet[5] != 0x02)
            RNFuzzFault("a data packet's control byte");
        sent.insert(sent.end(), packet.begin() + 6, packet.end());
    }
    if (bWritten && (sent != data || bMarked != (bLast && !data.empty())))
        RNFuzzFault("the message written is not the message given");
    if (!bWritten && sent.size() > data.size())
        RNFuzzFault("more written than given");

    // Without a buffer the length is reported and the bytes stay; with one they fit it.
    size_t nDelivered = access.delivered.size();
    // A host that has given the connection up (the send above failed, say) fails a Read that
    // has to wait until the port is selected again, whatever the device sends meanwhile: a
    // well-formed answer does not undo what the device broke before it.
    const bool bConnected = host.IsConnected();
    unsigned nLength = 0;
    bool bHeld = host.Read(bSocket, nullptr, 0, &nLength);
    if (!bHeld && bConnected && completeAnswer(access, nDelivered, bSocket))
        RNFuzzFault("a complete answer was not delivered");
    if (bHeld && nLength > RN_D4_MESSAGE_LIMIT)
        RNFuzzFault("a channel held more than its limit");
    Bytes buffer(nBuffer);
    unsigned nRead = 0;
    if (host.Read(bSocket, buffer.data(), nBuffer, &nRead))
    {
        if (nBuffer > 0 && nRead > nBuffer)
            RNFuzzFault("a read beyond its buffer");
        if (bHeld && nBuffer > 0 && nRead != nLength)
            RNFuzzFault("the length reported is not the length read");
        std::string strRead(buffer.begin(), buffer.begin() + (nBuffer > 0 ? nRead : 0));
        if (!fromDevice(access, strRead))
            RNFuzzFault("read bytes the device did not send");
    }
    host.CloseChannel(bSocket);
}

// The data channel of a right device: the message written arrives whole, and the device's
// answer is read whole.
void rightDataChannel(CRND4Host& host, const CRNFuzzD4Device& device, const Bytes& data)
{
    RN_BYTE bSocket = 0;
    if (!host.OpenChannelByName("KORVA-DATA", &bSocket))
        RNFuzzFault("a right device's data channel did not open");
    if (!host.Write(bSocket, data.data(), static_cast<unsigned>(data.size()), true))
        RNFuzzFault("a message to a right device was not written");
    auto it = device.messages.find(bSocket);
    if (it == device.messages.end() || it->second.empty() || it->second.back() != data)
        RNFuzzFault("the message written is not the message the device got");
    Bytes buffer(RN_D4_MESSAGE_LIMIT);
    unsigned nRead = 0;
    if (!host.Read(bSocket, buffer.data(), static_cast<unsigned>(buffer.size()), &nRead) ||
        Bytes(buffer.begin(), buffer.begin() + nRead) != device.dataAnswer)
        RNFuzzFault("the answer a right device sent on the data channel did not arrive");
    if (!host.CloseChannel(bSocket))
        RNFuzzFault("a right device's data channel did not close");
}

} // namespace

// The first byte chooses the device: odd, a right device (CRNFuzzD4Device) whose values and
// liberties the rest of the input chooses, and whose every answer must arrive; even, any
// bytes as the device's pieces, of which nothing wrong may be taken.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzInput input(pData, nSize);
    const bool bRight = (input.Byte() & 1) != 0;
    uint8_t nOps = input.Byte();
    Bytes data = input.Bytes(input.Byte());
    const unsigned nBuffer = input.Word() & 0x03FF;
    CRNFuzzUSBAccess access;
    CRNFuzzUSBAccess::Interface device;
    const char szPath[] = "usb#vid_1#d4dev#{g}";
    for (const char* p = szPath; *p != 0; ++p)
        device.strPath += static_cast<RN_WCHAR>(*p);
    device.nPort = kPort;
    const char szId[] = "MFG:KORVA;CMD:D4;MDL:PX-1;";
    device.id.assign(szId, szId + sizeof(szId) - 1);
    access.interfaces.push_back(device);
    std::unique_ptr<CRNFuzzD4Device> pRight;
    if (bRight)
    {
        // A session from its start to its end, with whole messages.
        nOps = static_cast<uint8_t>((nOps | OP_START | OP_EXIT) & ~OP_NOT_LAST);
        if (data.empty())
            data.push_back(0x1B);
        pRight.reset(new CRNFuzzD4Device(input));
        access.pDevice = pRight.get();
    }
    // Otherwise the rest is the device's side: pieces of a 13-bit length, one per read; a
    // length with the top bit set is a failed read.
    while (!input.IsEmpty())
    {
        uint16_t nPiece = input.Word();
        access.AddRead(input.Bytes(nPiece & 0x1FFF), (nPiece & 0x8000) != 0);
    }

    CRNFuzzApplication application;
    CRNFWFileManager fileManager(&application);
    CRNUSBHost usb(&access);
    usb.Refresh();
    {
        CRND4Host host(&application, &fileManager, &usb);
        host.SelectPort(kPort);
        // One operation of the mask, with what every operation must leave behind; szLockKept
        // names the fault of an operation that must give the installer lock back.
        auto step = [&](uint8_t nOp, const char* szLockKept, const std::function<void()>& run) {
            if ((nOps & nOp) == 0)
                return;
            const size_t nWrites = access.writes.size();
            run();
            checkWrites(access, nWrites);
            if (access.OpenHandles() != 0 || access.bMisuse)
                RNFuzzFault("a USB handle left open or misused");
            if (host.GetPeakReceived() > RN_D4_MESSAGE_LIMIT)
                RNFuzzFault("a channel held more than its limit");
            if (application.bBadUnlock || application.bBadProgress)
                RNFuzzFault("the installer lock or the progress");
            if (szLockKept != nullptr && application.nHold != 0)
                RNFuzzFault(szLockKept);
            if (pRight != nullptr && !pRight->violations.empty())
                RNFuzzFault(pRight->violations.front().c_str());
            if (pRight != nullptr && (!host.IsConnected() || !pRight->AllAnswered()))
                RNFuzzFault("a right device was given up, or its Credit went unanswered");
        };
        step(OP_START, nullptr, [&] {
            if (!host.Start() && pRight != nullptr)
                RNFuzzFault("a right device's entry string or Init was refused");
        });
        step(OP_VERSION, "the version query kept the installer lock", [&] {
            const std::string strVersion = host.GetVersion().GetBuffer();
            if (pRight != nullptr && strVersion != pRight->strVersion)
                RNFuzzFault("the version a right device sent did not arrive");
            if (strVersion == "NA" || strVersion == "BUSY" || strVersion.find(':') != std::string::npos ||
                !fromDevice(access, strVersion))
                RNFuzzFault("a version the device did not send");
        });
        step(OP_STATUS, "the status query kept the installer lock", [&] {
            CRNString strStatus;
            const bool bStatus = host.GetStatus(&strStatus);
            if (pRight != nullptr && (!bStatus || pRight->strStatus != strStatus.GetBuffer()))
                RNFuzzFault("the status a right device sent did not arrive");
            if (bStatus)
            {
                std::string strValue = strStatus.GetBuffer();
                if (!isHexByte(strValue) && !fromDevice(access, strValue))
                    RNFuzzFault("a status the device did not send");
            }
        });
        step(OP_FL1, "an fl command kept the installer lock", [&] {
            if (!host.SendFl1() && pRight != nullptr)
                RNFuzzFault("the fl answer of a right device did not arrive");
        });
        step(OP_KEPT_CONTROL, "the kept control channel kept the installer lock", [&] {
            if (host.OpenControl())
            {
                if (!host.SendFl3() && pRight != nullptr)
                    RNFuzzFault("the fl answer of a right device did not arrive on the kept channel");
                host.CloseControl();
            }
            else if (pRight != nullptr)
                RNFuzzFault("a right device's control channel did not open");
        });
        step(OP_DATA_CHANNEL, nullptr, [&] {
            if (pRight != nullptr)
                rightDataChannel(host, *pRight, data);
            else
                dataChannel(host, access, data, nBuffer, (nOps & OP_NOT_LAST) == 0);
        });
        step(OP_EXIT, nullptr, [&] {
            if (!host.Exit() && pRight != nullptr)
                RNFuzzFault("a right device did not leave the mode");
            if (host.IsStarted())
                RNFuzzFault("started after Exit");
        });
    }
    // The host's destructor leaves the mode it is still in.
    if (access.OpenHandles() != 0 || access.bMisuse)
        RNFuzzFault("a USB handle left open or misused");
    return 0;
}
