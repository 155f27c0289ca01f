// The USB seam for tests: requests of the simulated bus (sim/usbbus.py) over a loopback TCP connection.
#include "RNUSBSimAccess.h"

#include "RNException.h"

#include <random>

namespace rnfwtest
{

namespace
{

// Carries every device call of the host to a simulator process over one loopback connection. Start
// listens on a free port, launches the script with that address and accepts its connection. From
// then on call does each exchange: an operation letter, a four-byte length and the payload go out,
// and a length and an answer come back. The device methods pack their arguments with u32 and
// unpack the answers, while Scenario sends JSON commands and reads back lines of key=value. After
// a failed exchange every further call answers empty, which the methods turn into their failure
// values.
std::string narrow(const RNWideText& strText)
{
    std::string strOut;
    for (RN_WCHAR c : strText)
        strOut += static_cast<char>(c & 0xFF);
    return strOut;
}

// Highest byte first: 300 becomes 00 00 01 2C. readI32 reads the same order.
std::string u32(uint32_t nValue)
{
    return std::string{static_cast<char>(nValue >> 24), static_cast<char>(nValue >> 16), static_cast<char>(nValue >> 8),
                       static_cast<char>(nValue)};
}

// Too short a text gives -1, so the empty answer of a lost connection reads as a failure in
// OpenDevice, ReadDevice and WriteDevice without a check of its own.
int32_t readI32(const std::string& strData, size_t nAt)
{
    if (strData.size() < nAt + 4)
        return -1;
    uint32_t nValue = 0;
    for (size_t i = 0; i < 4; ++i)
        nValue = (nValue << 8) | static_cast<unsigned char>(strData[nAt + i]);
    return static_cast<int32_t>(nValue);
}

// One Send may take only part of the data, so the rest is offered again; socket errors leave as
// exceptions, which call catches.
void sendAll(CRNSocket& socket, const std::string& strData)
{
    size_t nSent = 0;
    while (nSent < strData.size())
        nSent += static_cast<size_t>(socket.Send(strData.data() + nSent, static_cast<int>(strData.size() - nSent)));
}

// TCP keeps no message borders, so an answer may arrive in several pieces.
std::string receiveExactly(CRNSocket& socket, size_t nCount)
{
    std::string strData(nCount, '\0');
    size_t nGot = 0;
    while (nGot < nCount)
        nGot += static_cast<size_t>(socket.Recv(&strData[nGot], static_cast<int>(nCount - nGot)));
    return strData;
}

} // namespace

// One unit per byte, with no UTF-8 decoding. The step over unsigned char keeps 0xE9 at 0x00E9; a
// signed char would be widened to 0xFFE9.
RNWideText Wide(const std::string& strText)
{
    RNWideText strOut;
    for (char c : strText)
        strOut += static_cast<RN_WCHAR>(static_cast<unsigned char>(c));
    return strOut;
}

std::string ToHex(const std::string& strBytes)
{
    static const char s_digits[] = "0123456789abcdef";
    std::string strOut;
    for (unsigned char c : strBytes)
    {
        strOut += s_digits[c >> 4];
        strOut += s_digits[c & 15];
    }
    return strOut;
}

// A single digit left at the end is ignored: "1b0" gives one byte. Text that is not hexadecimal
// makes std::stoi throw.
std::string FromHex(const std::string& strHex)
{
    std::string strOut;
    for (size_t i = 0; i + 1 < strHex.size(); i += 2)
        strOut += static_cast<char>(std::stoi(strHex.substr(i, 2), nullptr, 16));
    return strOut;
}

// The connection has to close before the process is ended, because that close is what tells the
// simulator to finish.
RNUSBSimAccess::~RNUSBSimAccess()
{
    if (m_bConnected)
        m_connection.Close();
    if (m_listener.IsValid())
        m_listener.Close();
    // The simulator ends when its connection closes.
    m_process.End(5000, false);
}

// The listener is ready before the script starts, so the simulator can connect at once. False
// means that no port was free, the process did not start or no connection came.
bool RNUSBSimAccess::Start(const char* szScript)
{
    RNSocketStartup();
    HoldSocketLibrary();
    // Seeded from the random device, so that test programs running side by side rarely try the
    // same ports.
    static std::mt19937 random{std::random_device{}()};
    int nPort = 0;
    for (int nTry = 0; nTry < 100 && nPort == 0; ++nTry)
    {
        // Ports 20000 to 49999.
        int nCandidate = 20000 + static_cast<int>(random() % 30000);
        CRNSocket listener;
        listener.Create(RN_SOCKET_KIND_TCP);
        CRNSocketAddress address(RN_SOCKET_KIND_TCP, "127.0.0.1", nCandidate);
        try
        {
            listener.Bind(&address);
            listener.Listen(1);
            m_listener = listener;
            nPort = nCandidate;
        }
        catch (ERNException* pException)
        {
            // A port in use is no failure yet: the next round tries another, up to 100 times.
            pException->Destroy();
            listener.Close();
        }
    }
    if (nPort == 0)
        return false;
    std::string strScript = std::string(RN_SIM_DIR) + "/" + szScript;
    std::string strWhy;
    if (!m_process.Start({"/usr/bin/python3", strScript, "--connect", "127.0.0.1:" + std::to_string(nPort)}, strWhy))
        return false;
    try
    {
        m_listener.WaitReadable(20000);
        m_connection = m_listener.Accept();
        m_bConnected = true;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    return m_bConnected;
}

// Request and answer alternate strictly, so the answer is read even where the caller has no use
// for it; otherwise the next call would take it for its own. An empty result can mean an empty
// answer or a lost connection.
std::string RNUSBSimAccess::call(char cOp, const std::string& strPayload)
{
    if (!m_bConnected)
        return std::string();
    try
    {
        sendAll(m_connection, std::string(1, cOp) + u32(static_cast<uint32_t>(strPayload.size())) + strPayload);
        std::string strLength = receiveExactly(m_connection, 4);
        return receiveExactly(m_connection, static_cast<size_t>(readI32(strLength, 0)));
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
        m_bConnected = false;
        return std::string();
    }
}

// A line is split at its first =, so the value may contain more of them; lines without one are
// skipped, and a repeated key keeps its last value. The last line needs no line break. A lost
// connection gives an empty report, in which every key reads as "".
RNUSBSimAccess::Report RNUSBSimAccess::Scenario(const std::string& strJson)
{
    Report report;
    std::string strText = call('S', strJson);
    size_t nStart = 0;
    while (nStart < strText.size())
    {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        size_t nEquals = strLine.find('=');
        if (nEquals != std::string::npos)
            report[strLine.substr(0, nEquals)] = strLine.substr(nEquals + 1);
        nStart = nEnd + 1;
    }
    return report;
}

void RNUSBSimAccess::Reset()
{
    Scenario(R"({"cmd": "reset"})");
}

// The texts are pasted into the JSON without escaping: path and ID must already be valid inside a
// JSON string, and the options must be a JSON object.
void RNUSBSimAccess::AddDevice(const char* szKind, const std::string& strPath, int nPort, const std::string& strId,
                               const std::string& strOptions)
{
    Scenario(std::string(R"({"cmd": "add", "kind": ")") + szKind + R"(", "path": ")" + strPath + R"(", "port": )" +
             std::to_string(nPort) + R"(, "id": ")" + strId + R"(", "options": )" + strOptions + "}");
}

void RNUSBSimAccess::SetOptions(const std::string& strPath, const std::string& strOptions)
{
    Scenario(R"({"cmd": "set", "path": ")" + strPath + R"(", "options": )" + strOptions + "}");
}

RNUSBSimAccess::Report RNUSBSimAccess::DeviceReport(const std::string& strPath)
{
    return Scenario(R"({"cmd": "report", "path": ")" + strPath + "\"}");
}

RNUSBSimAccess::Report RNUSBSimAccess::BusReport()
{
    return Scenario(R"({"cmd": "bus"})");
}

RNUSBSimAccess* SimBusTest::s_pBus = nullptr;

void SimBusTest::StartBus(const char* szScript)
{
    // Stored before Start is tried, so StopBus also deletes a bus that failed to start.
    s_pBus = new RNUSBSimAccess();
    ASSERT_TRUE(s_pBus->Start(szScript)) << szScript;
}

void SimBusTest::StopBus()
{
    delete s_pBus;
    s_pBus = nullptr;
}

// The class is only remembered on this side; the request itself carries no payload.
bool RNUSBSimAccess::BeginEnumeration(const RN_WCHAR* szClassGuid)
{
    m_strClassGuid = narrow(RNWideText(szClassGuid));
    std::string strAnswer = call('B', std::string());
    return !strAnswer.empty() && strAnswer[0] == 1;
}

// The first byte decides: 255 ends the enumeration, 0 skips this index, and anything else is
// followed by the path. A lost connection counts as the end, so that a caller's loop stops.
IRNUSBDeviceAccessIF::INTERFACE_RESULT RNUSBSimAccess::GetInterfacePath(RN_ULONG nIndex, RNWideText& strPath)
{
    std::string strAnswer = call('P', u32(nIndex));
    if (strAnswer.empty() || static_cast<unsigned char>(strAnswer[0]) == 255)
        return INTERFACE_END;
    if (strAnswer[0] == 0)
        return INTERFACE_SKIP;
    strPath = Wide(strAnswer.substr(1));
    return INTERFACE_FOUND;
}

// A good answer is a 1 and four bytes of port number; otherwise *pnPort keeps its value.
bool RNUSBSimAccess::ReadPortNumber(const RNWideText& strKey, RN_LONG* pnPort)
{
    std::string strAnswer = call('K', narrow(strKey));
    if (strAnswer.size() < 5 || strAnswer[0] != 1)
        return false;
    *pnPort = readI32(strAnswer, 1);
    return true;
}

void RNUSBSimAccess::EndEnumeration()
{
    call('E', std::string());
}

RN_USB_HANDLE RNUSBSimAccess::OpenDevice(const RNWideText& strPath)
{
    int32_t nHandle = readI32(call('O', narrow(strPath)), 0);
    return nHandle < 0 ? RN_USB_INVALID_HANDLE : static_cast<RN_USB_HANDLE>(nHandle);
}

bool RNUSBSimAccess::GetDeviceId(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nSize, int* pnReturned)
{
    // The answer is a status byte and then the ID, hence the 1 taken off the count below.
    std::string strAnswer = call('I', u32(static_cast<uint32_t>(hDevice)) + u32(static_cast<uint32_t>(nSize)));
    if (strAnswer.empty() || strAnswer[0] != 1)
        return false;
    *pnReturned = static_cast<int>(strAnswer.size() - 1);
    std::copy(strAnswer.begin() + 1, strAnswer.end(), pBuffer);
    return true;
}

bool RNUSBSimAccess::SetTimeouts(RN_USB_HANDLE hDevice, RN_ULONG nReadInterval, RN_ULONG nReadTotal,
                                 RN_ULONG nWriteTotal)
{
    std::string strAnswer =
        call('T', u32(static_cast<uint32_t>(hDevice)) + u32(nReadInterval) + u32(nReadTotal) + u32(nWriteTotal));
    return !strAnswer.empty() && strAnswer[0] == 1;
}

int RNUSBSimAccess::ReadDevice(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nLength)
{
    std::string strAnswer = call('R', u32(static_cast<uint32_t>(hDevice)) + u32(static_cast<uint32_t>(nLength)));
    int32_t nCount = readI32(strAnswer, 0);
    // The count must agree with the bytes that follow: 3 needs an answer of 7 bytes. A count of 0
    // is valid and means no data.
    if (nCount < 0 || nCount > nLength || strAnswer.size() != static_cast<size_t>(nCount) + 4)
        return -1;
    std::copy(strAnswer.begin() + 4, strAnswer.end(), pBuffer);
    return nCount;
}

// The data needs no length of its own, being all that follows the handle in the frame. The result
// may be less than nLength when the device takes only a part.
int RNUSBSimAccess::WriteDevice(RN_USB_HANDLE hDevice, const RN_BYTE* pData, int nLength)
{
    std::string strPayload = u32(static_cast<uint32_t>(hDevice));
    strPayload.append(reinterpret_cast<const char*>(pData), static_cast<size_t>(nLength));
    return readI32(call('W', strPayload), 0);
}

void RNUSBSimAccess::CloseDevice(RN_USB_HANDLE hDevice)
{
    call('C', u32(static_cast<uint32_t>(hDevice)));
}

} // namespace rnfwtest
