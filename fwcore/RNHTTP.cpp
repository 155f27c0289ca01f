// CRNHTTP: the GET and multipart POST requests, Basic credentials, the status line and the worker's commands.
#include "RNHTTP.h"

#include "RNException.h"
#include "RNFWApplicationIF.h"
#include "RNFWFileManagerIF.h"
#include "RNFWSocketSend.h"
#include "RNSocket.h"

#include <cstdint>
#include <new>
#include <vector>

namespace
{

// Turns Get and Post calls into commands for one worker thread. postCommand stores the arguments
// in members, runCommands picks them up, and runGet or runPost builds the request text, sends it
// and takes one reply. StatusCode reduces that reply to a number, which the waiting caller reads
// from the matching status member. The stored arguments have no lock of their own: they rely on
// the command lock in m_signals, held from BeginCommand until the worker finishes. If the worker
// could not be started, Get and Post answer 0 and the destructor has nothing to stop.
const char s_boundary[] = "---------------------------GPUMHEL7GSOOKMPYJKMO2746";
const char s_authorization[] = "Authorization: Basic ";
// The request texts beside the part data fit in this many bytes with their terminator;
// a password or path that would need more is refused.
const size_t RN_HTTP_TEXT_ROOM = 2048;
const size_t RN_HTTP_GET_PIECE = 4096;
const size_t RN_HTTP_POST_PIECE = 40960;
// A reply is taken in one receive of at most this many bytes; the status line stands at its start.
const int RN_HTTP_REPLY_SIZE = 4096;
const int RN_HTTP_PORT = 80;

std::string text(const CRNString& strValue)
{
    return std::string(strValue.GetBuffer());
}

// The request as logged: without its Authorization line.
std::string withoutAuthorization(const std::string& strRequest)
{
    size_t nStart = strRequest.find(s_authorization);
    if (nStart == std::string::npos)
        return strRequest;
    // The CR LF that ends the line goes with it, so the logged request closes up without a gap.
    // Without a CR LF, everything from the line onward is dropped.
    size_t nEnd = strRequest.find("\r\n", nStart);
    return strRequest.substr(0, nStart) + (nEnd == std::string::npos ? "" : strRequest.substr(nEnd + 2));
}

// One receive of the reply within the time-out; the connection is closed afterwards by the caller.
std::string receiveReply(CRNSocket& socket, int nTimeout, const char* szHost)
{
    socket.WaitReadable(nTimeout, szHost);
    std::vector<char> buffer(RN_HTTP_REPLY_SIZE);
    int nReceived = socket.Recv(buffer.data(), RN_HTTP_REPLY_SIZE);
    return std::string(buffer.data(), static_cast<size_t>(nReceived));
}

} // namespace

void CRNHTTPThread::OnThread(void* pData)
{
    static_cast<CRNHTTP*>(pData)->runCommands();
}

CRNHTTP::CRNHTTP(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager)
    : m_bInitialized(false), m_pApplication(pApplication), m_pFileManager(pFileManager), m_nCommand(0), m_nType(-1),
      m_nPart(-1), m_dWeight(1.0), m_nOffset(0), m_nTimeout(10000), m_nGetStatus(0), m_nPostStatus(0)
{
    // The thread starts in the body, when the members that runCommands uses have all been
    // initialised.
    m_bInitialized = m_signals.StartWorker(m_thread, this);
}

CRNHTTP::~CRNHTTP()
{
    if (!m_bInitialized)
        return;
    // The end command queues behind a running request, because postCommand first waits for the
    // command lock. The thread must be over before the members are destroyed, since the worker
    // reads them.
    postCommand(COMMAND_END, true, nullptr, nullptr, nullptr, -1, 0.0, 0);
    m_signals.StopWorker(m_thread);
}

bool CRNHTTP::IsInitialized()
{
    return m_bInitialized;
}

void CRNHTTP::SetTimeout(int nMilliseconds)
{
    m_nTimeout = nMilliseconds + 10000;
}

void CRNHTTP::SetType(int nType)
{
    m_nType = nType;
}

int CRNHTTP::Get(CRNString* pAddress, CRNString* pPath, CRNString* pPassword, double dWeight, int nOffset)
{
    if (!m_bInitialized)
        return 0;
    postCommand(COMMAND_GET, true, pAddress, pPath, pPassword, -1, dWeight, nOffset);
    return m_nGetStatus;
}

int CRNHTTP::Post(CRNString* pAddress, CRNString* pPath, CRNString* pPassword, int nPart, double dWeight, int nOffset)
{
    if (!m_bInitialized)
        return 0;
    postCommand(COMMAND_POST, true, pAddress, pPath, pPassword, nPart, dWeight, nOffset);
    return m_nPostStatus;
}

void CRNHTTP::postCommand(int nCommand, bool bWait, CRNString* pAddress, CRNString* pPath, CRNString* pPassword,
                          int nPart, double dWeight, int nOffset)
{
    // The members may be written only once the lock is held, and the start signal comes last, so
    // the worker finds a complete command.
    m_signals.BeginCommand();
    m_nCommand = nCommand;
    // The destructor passes null for the texts; a null is stored as an empty string, so nothing of
    // the previous request remains.
    m_strAddress = pAddress != nullptr ? *pAddress : CRNString();
    m_strPath = pPath != nullptr ? *pPath : CRNString();
    m_strPassword = pPassword != nullptr ? *pPassword : CRNString();
    m_nPart = nPart;
    m_dWeight = dWeight;
    m_nOffset = nOffset;
    m_signals.PostCommand(bWait);
}

void CRNHTTP::runCommands()
{
    while (true)
    {
        m_signals.WaitForCommand();
        // Kept in a local because FinishCommand gives the lock back, after which another caller
        // may overwrite m_nCommand before the end test below.
        int nCommand = m_nCommand;
        m_strAddress = m_strAddress.Convert(RN_ENCODING_UTF8);
        m_strPath = m_strPath.Convert(RN_ENCODING_UTF8);
        if (nCommand == COMMAND_GET)
            runGet();
        else if (nCommand == COMMAND_POST)
            runPost();
        m_signals.FinishCommand();
        if (nCommand == COMMAND_END)
        {
            m_signals.SignalExit();
            return;
        }
    }
}

// Packs three bytes into a 24-bit group and writes it as four characters of six bits. The password
// "a" gives the input ":a", bytes 3A 61, group 3A6100, indexes 14, 38 and 4, thus "OmE=". An empty
// password still encodes the colon, as "Og==".
std::string CRNHTTP::Credentials(const std::string& strPassword)
{
    static const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string strInput = ":" + strPassword.substr(0, strPassword.find('\0'));
    std::string strOut;
    for (size_t i = 0; i < strInput.size(); i += 3)
    {
        size_t nLeft = strInput.size() - i;
        // Without the cast to unsigned char, a byte of 80 hex or more could be negative and spill
        // ones into the rest of the group.
        uint32_t nGroup = static_cast<uint32_t>(static_cast<unsigned char>(strInput[i])) << 16;
        if (nLeft > 1)
            nGroup |= static_cast<uint32_t>(static_cast<unsigned char>(strInput[i + 1])) << 8;
        if (nLeft > 2)
            nGroup |= static_cast<unsigned char>(strInput[i + 2]);
        strOut += s_alphabet[(nGroup >> 18) & 63];
        strOut += s_alphabet[(nGroup >> 12) & 63];
        strOut += nLeft > 1 ? s_alphabet[(nGroup >> 6) & 63] : '=';
        strOut += nLeft > 2 ? s_alphabet[nGroup & 63] : '=';
    }
    return strOut;
}

// For "HTTP/1.1 200 OK" the spaces are at 8 and 12, so the three characters from 9 are taken and
// 200 is returned.
int CRNHTTP::StatusCode(const std::string& strReply)
{
    size_t nFirst = strReply.find(' ');
    size_t nSecond = nFirst == std::string::npos ? std::string::npos : strReply.find(' ', nFirst + 1);
    if (nSecond == std::string::npos)
        return 0;
    std::string strCode = strReply.substr(nFirst + 1, nSecond - nFirst - 1);
    // At most nine digits reach std::stoi, so the largest value is 999999999, which fits a 32-bit
    // int, and the conversion cannot throw.
    if (strCode.empty() || strCode.size() > 9 || strCode.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(strCode);
}

std::string CRNHTTP::authorization() const
{
    if (m_nType == 2)
        return std::string();
    // The line brings its own CR LF, so callers can insert the result between other header lines,
    // and an empty result leaves no blank line that would end the header.
    return s_authorization + Credentials(text(m_strPassword)) + "\r\n";
}

void CRNHTTP::logRequest(const std::string& strRequest) const
{
    m_pApplication->Log("send:\n");
    // The request goes in as an argument, not as the format, so a percent sign in the path is
    // printed as it stands.
    m_pApplication->Log("%s", withoutAuthorization(strRequest).c_str());
    m_pApplication->Log("\n");
}

// Maps the bytes sent into the caller's share of a larger progress bar: 40960 of 81920 bytes is 50
// percent, and with weight 0.5 and offset 50 it posts 75. The 64-bit product keeps large parts
// from overflowing, and nTotal must not be 0.
void CRNHTTP::postProgress(size_t nSent, size_t nTotal) const
{
    int nPercent = static_cast<int>(static_cast<uint64_t>(nSent) * 100 / nTotal);
    m_pApplication->PostCommand(RN_FW_COMMAND_PROGRESS, static_cast<RN_LONG>(nPercent * m_dWeight + m_nOffset));
}

void CRNHTTP::runGet()
{
    // Reset first, so that each early return or exception below leaves 0 and not the status of an
    // earlier request.
    m_nGetStatus = 0;
    std::string strRequest = "GET " + text(m_strPath) + " HTTP/1.1\r\nAccept: */*\r\n" + authorization() +
                             "Connection: Keep-Alive\r\n\r\n";
    if (strRequest.size() >= RN_HTTP_TEXT_ROOM)
    {
        m_pApplication->Log("HTTP : Get() request too long, refused.\n");
        return;
    }
    m_pApplication->Log("HTTP : Get()\n");
    logRequest(strRequest);
    std::string strHost = text(m_strAddress);
    CRNSocket socket;
    try
    {
        socket.Create(RN_SOCKET_KIND_TCP);
        socket.SetSendTimeout(m_nTimeout);
        socket.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, strHost.c_str(), RN_HTTP_PORT));
        RNFWSendInPieces(socket, strRequest.data(), strRequest.size(), RN_HTTP_GET_PIECE, nullptr,
                         [&](size_t nSent) { postProgress(nSent, strRequest.size()); });
        std::string strReply = receiveReply(socket, m_nTimeout, strHost.c_str());
        m_pApplication->Log("recv:\n");
        m_pApplication->Log("%s", strReply.c_str());
        m_pApplication->Log("\n");
        m_nGetStatus = StatusCode(strReply);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    socket.Close();
}

void CRNHTTP::runPost()
{
    m_nPostStatus = 0;
    m_pApplication->Log("HTTP : Post()\n");
    std::string strPartHeader = std::string(s_boundary) + "\r\nContent-Disposition: form-data; name=\"" +
                                (m_nType == 0 ? "f" : "fname") +
                                "\"; filename=\"DUMMY.DAT\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    std::string strClosing = std::string("\r\n") + s_boundary + "--\r\n";
    unsigned nSize = m_pFileManager->GetPartSize(m_nPart);
    std::vector<char> part;
    bool bRead = false;
    try
    {
        // The extra byte keeps the buffer non-empty for a part of size 0. If the allocation fails,
        // bRead stays false and the request is given up as a failed read.
        part.assign(static_cast<size_t>(nSize) + 1, 0);
        bRead = m_pFileManager->ReadPart(m_nPart, reinterpret_cast<RN_BYTE*>(part.data()), nSize);
    }
    catch (std::bad_alloc&)
    {
    }
    std::string strHeader;
    if (!bRead)
        m_pApplication->Log("HTTP : ReadFirmData() failed.\n");
    else
    {
        // Counts the body only: part header, part bytes and closing line. It must match what is
        // appended to strRequest below, or the receiver would wait for more or stop too soon.
        uint64_t nContentLength = strPartHeader.size() + static_cast<uint64_t>(nSize) + strClosing.size();
        strHeader = "POST " + text(m_strPath) + " HTTP/1.1\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=" +
                    s_boundary + "\r\nContent-Length: " + std::to_string(nContentLength) + "\r\n" + authorization() +
                    "Connection: Keep-Alive\r\n\r\n";
        // Only the texts count against the limit, not the part's bytes. From here on bRead serves
        // as the go-ahead for sending.
        if (strHeader.size() + strPartHeader.size() + strClosing.size() >= RN_HTTP_TEXT_ROOM)
        {
            m_pApplication->Log("HTTP : Post() request too long, refused.\n");
            bRead = false;
        }
    }
    if (bRead)
    {
        std::string strRequest;
        try
        {
            strRequest.reserve(strHeader.size() + strPartHeader.size() + nSize + strClosing.size());
            strRequest = strHeader + strPartHeader;
            // Appended with an explicit length, because firmware bytes may contain NULs.
            strRequest.append(part.data(), nSize);
            strRequest += strClosing;
        }
        catch (std::bad_alloc&)
        {
            strRequest.clear();
        }
        // The log shows the texts of the request; the part's bytes stand in as their count.
        logRequest(strHeader + strPartHeader + "<" + std::to_string(nSize) + " bytes>" + strClosing);
        std::string strHost = text(m_strAddress);
        // Declared outside the try so that the running total survives an exception and can be
        // compared with the request size afterwards. It also stays 0 when the request could not be
        // allocated.
        size_t nSent = 0;
        CRNSocket socket;
        try
        {
            m_pApplication->Log("sock : open.\n");
            socket.Create(RN_SOCKET_KIND_TCP);
            // A server that takes the connection and stops reading must not hold the sender.
            socket.SetSendTimeout(m_nTimeout);
            m_pApplication->Log("sock : connect.\n");
            socket.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, strHost.c_str(), RN_HTTP_PORT));
            RNFWSendInPieces(
                socket, strRequest.data(), strRequest.size(), RN_HTTP_POST_PIECE,
                [&]() { m_pApplication->Log("sock : send.\n"); },
                [&](size_t nDone) {
                    nSent = nDone;
                    postProgress(nDone, strRequest.size());
                });
        }
        catch (ERNException* pException)
        {
            pException->Destroy();
            m_pApplication->Log("sock : exception.\n");
        }
        // A request cut short delivered no part, whatever the device answered meanwhile.
        if (nSent > 0 && nSent == strRequest.size())
        {
            try
            {
                socket.WaitReadable(m_nTimeout, strHost.c_str());
                m_pApplication->Log("sock : recv.\n");
                std::vector<char> buffer(RN_HTTP_REPLY_SIZE);
                int nReceived = socket.Recv(buffer.data(), RN_HTTP_REPLY_SIZE);
                std::string strReply(buffer.data(), static_cast<size_t>(nReceived));
                m_pApplication->Log("sock : close.\n");
                socket.Close();
                m_nPostStatus = StatusCode(strReply);
                m_pApplication->Log("recv:\n");
                m_pApplication->Log("%s", strReply.c_str());
                m_pApplication->Log("\n");
            }
            catch (ERNException* pException)
            {
                pException->Destroy();
                m_pApplication->Log("sock : exception.\n");
            }
        }
        socket.Close();
    }
    // The cast reads the atomic into a plain int, since an atomic cannot be copied into the
    // argument list.
    m_pApplication->Log("HTTP : Post() return %d.\n", static_cast<int>(m_nPostStatus));
}
