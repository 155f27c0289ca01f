// libFuzzer target for the USB printer host: any interface paths, port numbers and IEEE 1284 device IDs, through the enumeration, the walk, the records and the model text.
#include "RNFuzzInput.h"
#include "RNFuzzUSBAccess.h"
#include "RNUSBHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

[[noreturn]] void fault(const char* szWhat)
{
    fprintf(stderr, "property failed: %s\n", szWhat);
    abort();
}

std::string upper(std::string strText)
{
    for (char& c : strText)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return strText;
}

// The value behind the first szKey up to the next ";", read as text of the whole buffer.
bool field(const std::string& strId, const char* szKey, std::string& strValue)
{
    size_t nKey = strId.find(szKey);
    if (nKey == std::string::npos)
        return false;
    size_t nStart = nKey + strlen(szKey);
    size_t nEnd = strId.find(';', nStart);
    if (nEnd == std::string::npos)
        return false;
    strValue = strId.substr(nStart, nEnd - nStart);
    return true;
}

// Whether a device ID names the maker and a command set the core speaks, and which.
bool accepted(const std::string& strId, bool& bIEEE1284_4)
{
    std::string strMaker, strCommands;
    if (!field(strId, "MFG:", strMaker) || upper(strMaker) != "KORVA" || !field(strId, "CMD:", strCommands))
        return false;
    bool bD4 = false, bZCL = false, bPage = false;
    std::string strToken;
    for (size_t i = 0; i <= strCommands.size(); ++i)
    {
        if (i < strCommands.size() && strCommands[i] != ',')
        {
            strToken += strCommands[i];
            continue;
        }
        strToken = upper(strToken);
        bD4 = bD4 || strToken == "D4" || strToken == "D4L3";
        bZCL = bZCL || strToken == "ZCL";
        bPage = bPage || strToken.find("QPAGEX") != std::string::npos;
        strToken.clear();
    }
    bIEEE1284_4 = !(bZCL && bPage);
    return (bZCL && bPage) || bD4;
}

struct Expected
{
    RN_LONG nPort;
    std::string strId;
    bool bIEEE1284_4;
    RNWideText strPath;
};

// The text is the low bytes of units of the path behind a "#", none of them a "#" or a "{".
bool isPathPart(const RNWideText& strPath, const std::string& strText)
{
    for (size_t i = 0; i + strText.size() < strPath.size(); ++i)
    {
        if (strPath[i] != '#')
            continue;
        bool bMatch = true;
        for (size_t j = 0; j < strText.size() && bMatch; ++j)
        {
            RN_WCHAR c = strPath[i + 1 + j];
            bMatch = c != '#' && c != '{' && static_cast<char>(c & 0xFF) == strText[j];
        }
        if (bMatch)
            return true;
    }
    return false;
}

CRNFuzzUSBAccess::Interface readInterface(CRNFuzzInput& input)
{
    CRNFuzzUSBAccess::Interface device;
    uint8_t nFlags = input.Byte();
    device.bPath = (nFlags & 1) == 0;
    device.bPort = (nFlags & 2) == 0;
    device.bOpens = (nFlags & 4) == 0;
    device.bId = (nFlags & 8) == 0;
    device.nPort = (nFlags & 16) != 0 ? -static_cast<RN_LONG>(input.Byte()) : input.Byte();
    size_t nPath = input.Word() & 0x01FF;
    for (size_t i = 0; i < nPath && !input.IsEmpty(); ++i)
    {
        uint8_t nLow = input.Byte();
        // Units above 0xFF only where the input says so; paths are ASCII mostly.
        device.strPath += static_cast<RN_WCHAR>((nFlags & 32) != 0 ? (input.Byte() << 8 | nLow) : nLow);
    }
    device.id = input.Bytes(input.Word() & 0x03FF);
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    CRNFuzzUSBAccess access;
    access.bEnumerates = (nMode & 1) == 0;
    const size_t nInterfaces = input.Byte() & 0x0F;
    for (size_t i = 0; i < nInterfaces && !input.IsEmpty(); ++i)
    {
        CRNFuzzUSBAccess::Interface device = readInterface(input);
        // Interface paths name their interfaces: no two are the same.
        bool bKnown = false;
        for (const CRNFuzzUSBAccess::Interface& other : access.interfaces)
            bKnown = bKnown || other.strPath == device.strPath;
        if (!bKnown)
            access.interfaces.push_back(device);
    }

    // What the enumeration must keep, in order.
    std::vector<Expected> expected;
    for (const CRNFuzzUSBAccess::Interface& device : access.interfaces)
    {
        bool bIEEE1284_4 = false;
        std::string strId(device.id.begin(),
                          device.id.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(device.id.size(), 512)));
        if (!access.bEnumerates || !device.bPath || !device.bPort || !device.bOpens || !device.bId ||
            device.strPath.size() >= 260 || CRNUSBHost::MakeParametersKey(device.strPath).size() >= 260 ||
            !accepted(strId, bIEEE1284_4))
            continue;
        expected.push_back(Expected{device.nPort, strId, bIEEE1284_4, device.strPath});
    }

    CRNUSBHost usb(&access);
    if (usb.NextPort(-1) != -1)
        fault("a port before the first enumeration");
    usb.Refresh();
    if (access.OpenHandles() != 0 || access.bMisuse)
        fault("the enumeration left a handle open");

    // The walk visits every record once, in list order, and ends; a negative port number
    // cannot be walked past (-1 is the end itself).
    std::vector<RN_LONG> walked, reachable;
    for (int nPort = usb.NextPort(-1); nPort != -1; nPort = usb.NextPort(nPort))
    {
        walked.push_back(nPort);
        if (walked.size() > expected.size())
            fault("the walk of the ports does not end");
        if (nPort < 0)
            break;
    }
    for (const Expected& e : expected)
    {
        if (e.nPort == -1)
            break;
        reachable.push_back(e.nPort);
        if (e.nPort < 0)
            break;
    }
    if (walked != reachable)
        fault("the walk of the ports is not the list of records");

    for (const Expected& e : expected)
    {
        RN_USB_DEVICE_RECORD record;
        memset(&record, 0xA5, sizeof(record));
        if (!usb.GetDeviceRecord(e.nPort, &record))
            fault("a listed port has no record");
        // The first record of a port answers for it.
        const Expected* pFirst = &e;
        for (const Expected& other : expected)
        {
            if (other.nPort == e.nPort)
            {
                pFirst = &other;
                break;
            }
        }
        std::string strId(reinterpret_cast<const char*>(record.abDeviceId), RN_USB_DEVICE_ID_SIZE);
        if (strId.compare(0, pFirst->strId.size(), pFirst->strId) != 0 ||
            strId.find_first_not_of('\0', pFirst->strId.size()) != std::string::npos)
            fault("the record's device ID is not what the device gave");
        if ((record.bIEEE1284_4 != 0) != pFirst->bIEEE1284_4)
            fault("the command set decision");
        // The port text: ours, terminated, a part of the path without its separators.
        const char* pEnd = static_cast<const char*>(memchr(record.szPortText, 0, RN_USB_PORT_TEXT_SIZE));
        if (pEnd == nullptr)
            fault("an unterminated port text");
        std::string strText(static_cast<const char*>(record.szPortText), pEnd);
        if (!strText.empty() && !isPathPart(pFirst->strPath, strText))
            fault("a port text that is no part of the path");
        // The model text, read as the local manager reads it.
        std::string strModel, strOracle;
        bool bModel = CRNUSBHost::FindDeviceIdField(record.abDeviceId, RN_USB_DEVICE_ID_SIZE, "MDL:", strModel);
        if (bModel != field(strId, "MDL:", strOracle) || (bModel && strModel != strOracle))
            fault("the model text");
    }

    // Transfers are bracketed; a second open of an open port is refused.
    if (!expected.empty() && (nMode & 2) != 0)
    {
        RN_LONG nPort = expected[0].nPort;
        if (usb.Open(nPort))
        {
            if (usb.Open(nPort))
                fault("an open port opened again");
            RN_BYTE abBuffer[16];
            if (usb.Read(nPort, abBuffer, sizeof(abBuffer)) != -1 || usb.Write(nPort, abBuffer, 4) != 4)
                fault("a transfer on an open port");
            // A refresh keeps the handle of a port found again and closes that of one gone.
            if ((nMode & 4) != 0)
                access.interfaces.clear();
            usb.Refresh();
            bool bListed = usb.GetDeviceRecord(nPort, nullptr);
            if (access.OpenHandles() != (bListed ? 1u : 0u))
                fault("a refresh lost or kept a handle");
            usb.Close(nPort);
        }
        if (access.OpenHandles() != 0)
            fault("a closed port left its handle");
    }
    if (access.bMisuse)
        fault("a USB handle misused");
    return 0;
}
