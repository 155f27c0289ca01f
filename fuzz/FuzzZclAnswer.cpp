// libFuzzer target for the ZCL host's inquiries: any bytes as the reads that answer an "@ZCL INQUIRE", through the answer value and the inquiry's wait.
#include "RNFWFileManager.h"
#include "RNFuzzApplication.h"
#include "RNFuzzInput.h"
#include "RNFuzzUSBAccess.h"
#include "RNUSBHost.h"
#include "RNZCLHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const int kPort = 5;

[[noreturn]] void fault(const char* szWhat)
{
    fprintf(stderr, "property failed: %s\n", szWhat);
    abort();
}

// The inquiry reads without its pauses: the reads themselves are the device's pace here.
class CFuzzZCLHost : public CRNZCLHost
{
public:
    using CRNZCLHost::CRNZCLHost;

protected:
    void pause(RN_LONG) override {}
};

// The value for the key in one read, as the answer format has it: in the text before the
// first NUL, behind "@ZCL ANSWER ", the key and "=", up to the first CR, else the first LF,
// else all but the text's last character.
bool answerOf(const std::vector<RN_BYTE>& read, const std::string& strKey, std::string& strValue)
{
    const std::string strText(read.begin(), std::find(read.begin(), read.end(), 0));
    const std::string strMarker = "@ZCL ANSWER ";
    const std::string strNeedle = strKey + "=";
    auto itMarker = std::search(strText.begin(), strText.end(), strMarker.begin(), strMarker.end());
    if (itMarker == strText.end())
        return false;
    auto itKey = std::search(itMarker + static_cast<long>(strMarker.size()), strText.end(), strNeedle.begin(),
                             strNeedle.end());
    if (itKey == strText.end())
        return false;
    const auto itFrom = itKey + static_cast<long>(strNeedle.size());
    auto itTo = std::find(itFrom, strText.end(), '\r');
    if (itTo == strText.end())
        itTo = std::find(itFrom, strText.end(), '\n');
    if (itTo == strText.end())
        itTo = strText.end() - 1;
    strValue = itFrom < itTo ? std::string(itFrom, itTo) : std::string();
    return true;
}

// The value of the first read that answers the key with something other than "?".
std::string expectedAnswer(const CRNFuzzUSBAccess& access, const std::string& strKey)
{
    for (const std::vector<RN_BYTE>& read : access.delivered)
    {
        std::string strValue;
        if (read.empty() || !answerOf(read, strKey, strValue) || strValue.empty() || strValue == "?")
            continue;
        return strValue;
    }
    return std::string();
}

std::vector<RN_BYTE> bytesOf(const std::string& strText)
{
    return std::vector<RN_BYTE>(strText.begin(), strText.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const std::vector<RN_BYTE> keyBytes = input.Bytes(input.Byte() & 0x0F);
    const bool bStatus = (nMode & 1) != 0;
    // A key is text: it ends at a zero byte.
    std::string strKey = bStatus ? std::string("STATUS") : std::string(keyBytes.begin(), keyBytes.end());
    strKey = strKey.substr(0, strKey.find('\0'));

    CRNFuzzUSBAccess access;
    CRNFuzzUSBAccess::Interface device;
    for (const char* p = "usb#vid_2#zcldev#{g}"; *p != 0; ++p)
        device.strPath += static_cast<RN_WCHAR>(*p);
    device.nPort = kPort;
    device.id = bytesOf("MFG:KORVA;CMD:ZCL,QPAGEX;MDL:LX-2;");
    access.interfaces.push_back(device);
    // The device's reads, pieces of a 13-bit length (a length with its top bit set is a failed
    // read), and at last an answer of its own, so that every inquiry ends with the input.
    while (!input.IsEmpty())
    {
        uint16_t nPiece = input.Word();
        access.AddRead(input.Bytes(nPiece & 0x1FFF), (nPiece & 0x8000) != 0);
    }
    access.AddRead(bytesOf("@ZCL ANSWER " + strKey + "=last\r\n"));

    CRNFuzzApplication application;
    CRNFWFileManager fileManager(&application);
    CRNUSBHost usb(&access);
    usb.Refresh();
    CFuzzZCLHost host(&application, &fileManager, &usb);
    host.SelectPort(kPort);

    std::string strValue;
    bool bAnswered = false;
    if (bStatus)
    {
        CRNString strStatus;
        bAnswered = host.GetStatus(&strStatus);
        strValue = strStatus.GetBuffer();
    }
    else
    {
        strValue = host.Inquire(CRNString(strKey.c_str())).GetBuffer();
        bAnswered = !strValue.empty();
    }
    // A key that is no printable text is never sent.
    if (!CRNZCLHost::IsSafeKey(strKey))
    {
        if (!access.writes.empty() || bAnswered)
            fault("an unsafe key was sent or answered");
        return 0;
    }
    if (access.writes.size() != 1 || access.writes[0] != bytesOf("\x1B\x01@ZCL INQUIRE " + strKey + "\r\n\x1B\x01"))
        fault("the inquiry written");
    // The answer is the first usable one the device gave, which the last read always is.
    if (!bAnswered || strValue != expectedAnswer(access, strKey))
        fault("the answer is not the device's first usable one");

    if ((nMode & 2) != 0)
    {
        access.writes.clear();
        if (host.PrintStatusSheet() != 1 || access.writes.size() != 1 ||
            access.writes[0] != bytesOf("\x1B\x01@ZCL PRINT STATUSSHEET\r\n\x1B\x01"))
            fault("the status sheet written");
    }
    if (access.OpenHandles() != 0 || access.bMisuse)
        fault("a USB handle left open or misused");
    return 0;
}
