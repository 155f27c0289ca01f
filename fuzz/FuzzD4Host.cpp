// libFuzzer target for the IEEE 1284.4 host: any bytes as the packets a USB device answers, through the service commands and a channel's transfers.
#include "RND4Host.h"
#include "RNFWFileManager.h"
#include "RNFuzzApplication.h"
#include "RNFuzzInput.h"
#include "RNFuzzUSBAccess.h"
#include "RNUSBHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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

[[noreturn]] void fault(const char* szWhat)
{
    fprintf(stderr, "property failed: %s\n", szWhat);
    abort();
}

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
            fault("a written packet's length field");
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
            fault("a data packet's socket, size or place");
        bMarked = packet[5] == 0x02;
        if (packet[5] != 0x00 && packet[5] != 0x02)
            fault("a data packet's control byte");
        sent.insert(sent.end(), packet.begin() + 6, packet.end());
    }
    if (bWritten && (sent != data || bMarked != (bLast && !data.empty())))
        fault("the message written is not the message given");
    if (!bWritten && sent.size() > data.size())
        fault("more written than given");

    // Without a buffer the length is reported and the bytes stay; with one they fit it.
    size_t nDelivered = access.delivered.size();
    // A host that has given the connection up (the send above failed, say) fails a Read that
    // has to wait until the port is selected again, whatever the device sends meanwhile: a
    // well-formed answer does not undo what the device broke before it.
    const bool bConnected = host.IsConnected();
    unsigned nLength = 0;
    bool bHeld = host.Read(bSocket, nullptr, 0, &nLength);
    if (!bHeld && bConnected && completeAnswer(access, nDelivered, bSocket))
        fault("a complete answer was not delivered");
    if (bHeld && nLength > RN_D4_MESSAGE_LIMIT)
        fault("a channel held more than its limit");
    Bytes buffer(nBuffer);
    unsigned nRead = 0;
    if (host.Read(bSocket, buffer.data(), nBuffer, &nRead))
    {
        if (nBuffer > 0 && nRead > nBuffer)
            fault("a read beyond its buffer");
        if (bHeld && nBuffer > 0 && nRead != nLength)
            fault("the length reported is not the length read");
        std::string strRead(buffer.begin(), buffer.begin() + (nBuffer > 0 ? nRead : 0));
        if (!fromDevice(access, strRead))
            fault("read bytes the device did not send");
    }
    host.CloseChannel(bSocket);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzInput input(pData, nSize);
    const uint8_t nOps = input.Byte();
    const Bytes data = input.Bytes(input.Byte());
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
    // The rest is the device's side: pieces of a 13-bit length, one per read; a length
    // with the top bit set is a failed read.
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
                fault("a USB handle left open or misused");
            if (host.GetPeakReceived() > RN_D4_MESSAGE_LIMIT)
                fault("a channel held more than its limit");
            if (application.bBadUnlock || application.bBadProgress)
                fault("the installer lock or the progress");
            if (szLockKept != nullptr && application.nHold != 0)
                fault(szLockKept);
        };
        step(OP_START, nullptr, [&] { host.Start(); });
        step(OP_VERSION, "the version query kept the installer lock", [&] {
            const std::string strVersion = host.GetVersion().GetBuffer();
            if (strVersion == "NA" || strVersion == "BUSY" || strVersion.find(':') != std::string::npos ||
                !fromDevice(access, strVersion))
                fault("a version the device did not send");
        });
        step(OP_STATUS, "the status query kept the installer lock", [&] {
            CRNString strStatus;
            if (host.GetStatus(&strStatus))
            {
                std::string strValue = strStatus.GetBuffer();
                if (!isHexByte(strValue) && !fromDevice(access, strValue))
                    fault("a status the device did not send");
            }
        });
        step(OP_FL1, "an fl command kept the installer lock", [&] { host.SendFl1(); });
        step(OP_KEPT_CONTROL, "the kept control channel kept the installer lock", [&] {
            if (host.OpenControl())
            {
                host.SendFl3();
                host.CloseControl();
            }
        });
        step(OP_DATA_CHANNEL, nullptr,
             [&] { dataChannel(host, access, data, nBuffer, (nOps & OP_NOT_LAST) == 0); });
        step(OP_EXIT, nullptr, [&] {
            host.Exit();
            if (host.IsStarted())
                fault("started after Exit");
        });
    }
    // The host's destructor leaves the mode it is still in.
    if (access.OpenHandles() != 0 || access.bMisuse)
        fault("a USB handle left open or misused");
    return 0;
}
