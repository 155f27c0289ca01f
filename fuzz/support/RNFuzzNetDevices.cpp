// CRNFuzzNetDevices: RNPC identify replies and SLP attribute replies of devices, and their plan.
#include "RNFuzzNetDevices.h"

#include "RNFuzzInput.h"
#include "RNFuzzText.h"
#include "RNProperty.h"
#include "RNTarget.h"

#include <cstring>

namespace
{

typedef std::vector<RN_BYTE> Bytes;

const size_t kPlanLimit = 16;
const char kModelCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";

std::string dotted(const RN_BYTE* pBytes)
{
    return std::to_string(pBytes[0]) + "." + std::to_string(pBytes[1]) + "." + std::to_string(pBytes[2]) + "." +
           std::to_string(pBytes[3]);
}

// A property that is not found reads as "-", so a record of an unfilled target still has its three
// fields.
std::string valueAt(CRNTarget* pTarget, const char* szPath)
{
    CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(szPath, false);
    return pProperty != nullptr ? std::string(pProperty->AsString().GetBuffer()) : std::string("-");
}

} // namespace

// The devices are read first and the plan from what is left, because a step picks its device
// modulo their number. Empty input still gives one device, made of zeros, and a plan without
// steps.
CRNFuzzNetDevices::CRNFuzzNetDevices(CRNFuzzInput& input, PROTOCOL eProtocol, bool bUnicast, const RN_BYTE* pMac)
    : m_eProtocol(eProtocol), m_bUnicast(bUnicast)
{
    for (size_t n = 1 + input.Byte() % 3; n > 0; --n)
    {
        Device device;
        const uint8_t nFlags = input.Byte();
        device.abHost[0] = 10;
        device.abHost[1] = 0;
        device.abHost[2] = 0;
        // The devices' last host bytes differ in their remainder by 4, so no two devices share an
        // address, and the sum stays at 239 or below. Flags of 61 for the third device give 1 + 2
        // + 4 * 1 = 7.
        device.abHost[3] = static_cast<RN_BYTE>(1 + devices.size() + 4 * (nFlags % 60));
        for (RN_BYTE& b : device.abMac)
            b = input.Byte();
        // Each device has its own MAC address; the first one the one asked for, when one is.
        if (devices.empty() && pMac != nullptr)
            memcpy(device.abMac, pMac, sizeof(device.abMac));
        else
        {
            // The two lowest bits hold the device's index, which keeps the MAC addresses of the
            // later devices apart. If one still equals the address asked for, a bit of its first
            // byte is flipped, which leaves those index bits alone.
            device.abMac[5] = static_cast<RN_BYTE>((device.abMac[5] & 0xFC) | devices.size());
            if (pMac != nullptr && memcmp(device.abMac, pMac, sizeof(device.abMac)) == 0)
                device.abMac[0] ^= 0x01;
        }
        for (RN_BYTE& b : device.abAddress)
            b = input.Byte();
        for (RN_BYTE& b : device.abMask)
            b = input.Byte();
        device.bVersion = (nFlags & 1) != 0 ? 56 : 55;
        device.bSupport = input.Byte();
        device.bPassword = (nFlags & 2) != 0;
        // One to twelve characters; the terminating null of the array is left out of the choice.
        // The alphabet has no comma or parenthesis, which would break the attribute list that slp
        // builds.
        for (size_t nLength = 1 + input.Byte() % 12; nLength > 0; --nLength)
            device.strModel += kModelCharacters[input.Byte() % (sizeof(kModelCharacters) - 1)];
        devices.push_back(device);
    }
    while (!input.IsEmpty() && m_plan.size() < kPlanLimit)
    {
        const uint8_t nStep = input.Byte();
        Step step;
        // The two low bits choose the kind: 0 is quiet, 1 and 2 the right answer, 3 a spoilt one.
        // With three devices 0x57 is spoilt, takes device 21 % 3 = 0 and has nSpoilt 5.
        step.bQuiet = (nStep & 3) == 0;
        step.nDevice = (nStep >> 2) % devices.size();
        step.nSpoilt = (nStep & 3) == 3 ? nStep >> 4 : -1;
        m_plan.push_back(step);
    }
}

bool CRNFuzzNetDevices::Next(const CRNFuzzSockFeed& feed, CRNFuzzSockFeed::Item& item)
{
    // With the plan used up there is no datagram to give, and the socket's wait then ends by its
    // own rule for a spent feed.
    if (m_nStep >= m_plan.size())
        return false;
    const Step& step = m_plan[m_nStep++];
    item = CRNFuzzSockFeed::Item();
    if (step.bQuiet)
    {
        item.eKind = CRNFuzzSockFeed::KIND_QUIET;
        return true;
    }
    const Device& device = devices[step.nDevice];
    // The host and port set below count only when the datagram does not come from the destination.
    item.bFromDestination = m_bUnicast && step.nDevice == 0;
    memcpy(item.abHost, device.abHost, sizeof(item.abHost));
    item.nPort = m_eProtocol == PROTOCOL_RNPC ? 3289 : 427;
    item.bytes = m_eProtocol == PROTOCOL_RNPC
                     ? rnpc(device, step.nSpoilt)
                     : slp(device, step.nSpoilt, feed.requests.empty() ? Bytes() : feed.requests.back());
    // Only right answers that can reach the instance are noted. A device is listed again for each
    // further right answer.
    if (step.nSpoilt < 0 && (!m_bUnicast || step.nDevice == 0))
        answered.push_back(step.nDevice);
    return true;
}

Bytes CRNFuzzNetDevices::rnpc(const Device& device, int nSpoilt) const
{
    // The identify reply: "KORVA", 'q', device type 0, device number, function 0000, result,
    // payload length 20, then the payload.
    Bytes bytes = {'K', 'O', 'R', 'V', 'A', 'q', 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 20};
    // The payload is 6 + 4 + 4 + 6 = 20 bytes, as the header's length byte says; a change to one
    // needs the other.
    bytes.insert(bytes.end(), device.abMac, device.abMac + 6);
    bytes.insert(bytes.end(), device.abAddress, device.abAddress + 4);
    bytes.insert(bytes.end(), device.abMask, device.abMask + 4);
    bytes.insert(bytes.end(), {device.bVersion, 0x00, 0x00, 0x00, 0x00, device.bSupport});
    if (nSpoilt < 0)
        return bytes;
    // A unicast request leaves out the last case, so nSpoilt 5 spoils the magic there (5 % 5 = 0)
    // but gives the error result to a broadcast (5 % 6 = 5).
    switch (nSpoilt % (m_bUnicast ? 5 : 6))
    {
    case 0:
        bytes[0] = 'X';
        break;
    case 1:
        bytes[5] = 'Q';
        break;
    case 2:
        bytes[6] = 0x02;
        break;
    case 3:
        bytes[9] = 0x01;
        break;
    case 4:
        // The remainder is below 14, so even the header is incomplete; nSpoilt 14 on unicast
        // leaves an empty datagram.
        bytes.resize(static_cast<size_t>(nSpoilt) % 14);
        break;
    default:
        // An error result, another device's to a broadcast.
        bytes[10] = 0xF0;
        break;
    }
    return bytes;
}

Bytes CRNFuzzNetDevices::slp(const Device& device, int nSpoilt, const Bytes& request) const
{
    const std::string strList = "(x-4718-p-nd:mac=" + RNFuzzHex(device.abMac, 6) + "),(x-4718-p-nd:ip:v4=" +
                                dotted(device.abAddress) + "),(printer-make-and-model=" + device.strModel +
                                "),(x-4718-p-nd:rnpc-version=" + std::to_string(device.bVersion) +
                                "),(x-4718-p-nd:password-set=" + (device.bPassword ? "true" : "false") + ")";
    // Version 2, AttrRply, length, flags, next extension 0, the request's XID, "en"; then
    // error code 0, the list with its length and no authentication block.
    Bytes bytes = {2, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'e', 'n', 0, 0,
                   static_cast<RN_BYTE>(strList.size() >> 8), static_cast<RN_BYTE>(strList.size())};
    bytes.insert(bytes.end(), strList.begin(), strList.end());
    bytes.push_back(0);
    // The XID sits at bytes 10 and 11 in request and reply alike. A shorter request, or none,
    // leaves it at zero.
    if (request.size() >= 12)
    {
        bytes[10] = request[10];
        bytes[11] = request[11];
    }
    // The length is kept apart from the bytes so that case 4 can announce one byte more than is
    // sent.
    size_t nLength = bytes.size();
    switch (nSpoilt < 0 ? -1 : nSpoilt % 6)
    {
    case 0:
        // This has to follow the copying of the XID, so that the result differs from the
        // request's.
        bytes[11] ^= 0x01;
        break;
    case 1:
        bytes[1] = 8;
        break;
    case 2:
        bytes[0] = 1;
        break;
    case 3:
        bytes[17] = 1;
        break;
    case 4:
        ++nLength;
        break;
    case 5:
        bytes[14] = 'd';
        bytes[15] = 'e';
        break;
    default:
        break;
    }
    // Written last, after a case may have changed it, in three bytes with the highest first: 300
    // becomes 0, 1, 44.
    bytes[2] = static_cast<RN_BYTE>(nLength >> 16);
    bytes[3] = static_cast<RN_BYTE>(nLength >> 8);
    bytes[4] = static_cast<RN_BYTE>(nLength);
    return bytes;
}

// The first field is the address the device sends from, not the abAddress inside its answer. The
// overload below builds the same fields in the same order, so the two texts can be compared.
std::string CRNFuzzNetDevices::Record(const Device& device) const
{
    return dotted(device.abHost) + "|" + RNFuzzHex(device.abMac, 6) + "|" +
           (m_eProtocol == PROTOCOL_RNPC ? std::to_string(device.bVersion) : device.strModel);
}

std::string CRNFuzzNetDevices::Record(CRNTarget* pTarget) const
{
    return valueAt(pTarget, "IPAddress") + "|" + valueAt(pTarget, "MACAddress") + "|" +
           valueAt(pTarget, m_eProtocol == PROTOCOL_RNPC ? "RNPCVersion" : "SLP.ModelName");
}
