// Shared pieces of the core's tests: the recording application, RCX fixtures and loopback listeners.
#include "RNFWTestSupport.h"

#include "RNException.h"
#include "RNFWDeviceRow.h"
#include "RNFWPlatform.h"
#include "RNFWTargetEntry.h"
#include "RNFilePath.h"
#include "RNTestFile.h"
#include "RNTestWait.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <random>

namespace rnfwtest
{

// Supplies the core's tests with applications that record what they are handed, file and packet
// fixtures, thread counting and a capturing TCP server. The recorders may be filled on one thread
// and read on another, so their getters lock and answer copies. CaptureServer serves one
// connection at a time on its own thread: accept, read, publish the bytes, reply, close. Tests
// steer it through atomics and a locked reply text, and Stop ends its loops by a flag they poll.
const char* const RCX_SIGNATURE = "RCX\r\nTAMRI KORVA KorvaNet Form\r\n";

void RecordingApplication::PostCommand(int nCommand, RN_LONG nParameter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nCommand == RN_FW_COMMAND_PROGRESS)
        m_progress.push_back(static_cast<int>(nParameter));
}

void RecordingApplication::Log(const char* szFormat, ...)
{
    // vsnprintf cuts a longer line to 8191 characters and the terminator. Formatting is done
    // before the mutex is taken, which then covers only the append.
    char szLine[8192];
    va_list args;
    va_start(args, szFormat);
    vsnprintf(szLine, sizeof(szLine), szFormat, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(szLine);
}

// Grants the lock at once whatever bWait says. Two locks and one plain unlock leave HoldCount at 1
// and LockCalls at 2.
bool RecordingApplication::LockInstaller(bool bWait)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nLockCalls;
    ++m_nHold;
    return true;
}

void RecordingApplication::UnlockInstaller(bool bForce)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // From three holds a plain unlock leaves two and a forced one none; an unlock without a hold
    // leaves the count at zero.
    if (m_nHold > 0)
        m_nHold = bForce ? 0 : m_nHold - 1;
}

std::string MakeProgramFolder(const std::string& strFolder)
{
    WriteFile(RNPathCombine(strFolder.c_str(), RNFWRegexLibraryName()).GetBuffer(), "");
    WriteFile(RNPathCombine(strFolder.c_str(), "Kelvrex0.dat").GetBuffer(), "");
    return strFolder;
}

bool WaitUntil(const std::function<bool()>& condition, int nMilliseconds)
{
    return RNTestWaitUntil(condition, nMilliseconds);
}

int ThreadBaseline()
{
    std::thread([] {}).join();
    int nCount = ThreadCount();
    // Settled means five equal readings in a row, 10 ms apart; a differing one starts the row
    // again. After 100 tries, about a second, the last reading is taken as it is.
    for (int nSame = 0, nTry = 0; nSame < 5 && nTry < 100; ++nTry)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int nNow = ThreadCount();
        nSame = nNow == nCount ? nSame + 1 : 0;
        nCount = nNow;
    }
    return nCount;
}

int WaitThreadCount(int nCount)
{
    int nNow = ThreadCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RNTestEventTimeout());
    // A time-out shows in the answer, which is then still above nCount.
    while (nNow > nCount && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        nNow = ThreadCount();
    }
    return nNow;
}

RN_FW_APPLICATION_OPTIONS QuietOptions(const std::string& strProgramFolder, const std::string& strRootFolder)
{
    RN_FW_APPLICATION_OPTIONS options;
    // MakeProgramFolder writes its two files as a side effect, so the folder must be writable when
    // the options are made.
    options.strProgramFolder.AssignText(MakeProgramFolder(strProgramFolder).c_str());
    options.mapECMProperties[CRNString("Initialize.RootDir")] = CRNString(strRootFolder.c_str());
    options.mapECMProperties[CRNString("Initialize.BinDefineFile")] = CRNString("absent.dat");
    options.mapECMProperties[CRNString("Initialize.XMLDefineFileConfFile")] = CRNString("");
    return options;
}

std::basic_string<RN_WCHAR> WidePath(const std::string& strPath)
{
    CRNString strWide = CRNString(strPath.c_str()).Convert(RN_ENCODING_UTF16LE);
    return std::basic_string<RN_WCHAR>(strWide.GetBufferW());
}

int RowApplication::OnManagerEvent(int nEvent, void* pData)
{
    if (nEvent != RN_FW_EVENT_DEVICE_ROW)
        return 0;
    // The event check above has to come first: pData is taken for a device row only under that
    // event.
    CRNFWDeviceRow* pRow = static_cast<CRNFWDeviceRow*>(pData);
    std::lock_guard<std::recursive_mutex> lock(m_results);
    // The row's texts are copied into strings, so the record does not depend on how long the
    // manager keeps its row.
    m_rows.push_back({pRow->m_strModelName.GetBuffer(), pRow->m_strIPAddress.GetBuffer(),
                      pRow->m_strMacAddress.GetBuffer(), pRow->m_strColumn.GetBuffer(), pRow->m_bAccepted});
    return 0;
}

int RowApplication::GetInfo(int nType, void** ppOut)
{
    // Only the pointer is filled in here; the return code still comes from the base class, which
    // judges by nType alone. The mutex is recursive, so a thread already holding LockResults can
    // ask.
    if (nType == RN_FW_INFO_TARGET_LIST && ppOut != nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(m_results);
        *ppOut = m_pTargets;
    }
    return RecordingApplication::GetInfo(nType, ppOut);
}

std::vector<RowApplication::Row> RowApplication::Rows()
{
    std::lock_guard<std::recursive_mutex> lock(m_results);
    return m_rows;
}

void RowApplication::SetTargets(CRNFWTargetEntry* pTargets)
{
    std::lock_guard<std::recursive_mutex> lock(m_results);
    m_pTargets = pTargets;
}

std::string RowApplication::TargetText(bool bMacAddress)
{
    std::lock_guard<std::recursive_mutex> lock(m_results);
    if (m_pTargets == nullptr)
        return std::string();
    return (bMacAddress ? m_pTargets->m_strMacAddress : m_pTargets->m_strAddress).GetBuffer();
}

std::vector<std::string> RecordingApplication::Lines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::string RecordingApplication::Text()
{
    std::string strText;
    // Lines takes the mutex itself and it is not recursive, so Text must not hold it here. The
    // lines are joined with no separator.
    for (const std::string& strLine : Lines())
        strText += strLine;
    return strText;
}

std::vector<int> RecordingApplication::Progress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

int RecordingApplication::HoldCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nHold;
}

int RecordingApplication::LockCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLockCalls;
}

void RecordingApplication::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_progress.clear();
    m_nHold = 0;
    m_nLockCalls = 0;
}

std::string WriteFile(const std::string& strPath, const std::string& strBytes)
{
    RNWriteTestFile(strPath, strBytes);
    return strPath;
}

std::string RcxBytes(const std::string& strHeader, const std::string& strData)
{
    // A 4-byte header and 10 bytes of data give 32 + 4 + 3 + 10 = 49 bytes.
    return std::string(RCX_SIGNATURE) + strHeader + "\r\n\x0C" + strData;
}

std::string PatternBytes(size_t nLength, unsigned nSeed)
{
    std::string strOut(nLength, '\0');
    // The same seed gives the same bytes, and the + 1 lets seed 0 start from state 1. The first
    // state is then 1103527590, whose top byte is 65, 'A'. The top byte is used because the low
    // bits of such a generator repeat after a few steps.
    uint32_t nState = nSeed * 2654435761u + 1;
    for (size_t i = 0; i < nLength; ++i)
    {
        nState = nState * 1103515245u + 12345u;
        strOut[i] = static_cast<char>(nState >> 24);
    }
    return strOut;
}

std::vector<EndlessD4Device> EndlessD4Devices()
{
    const int nPackets = 100000, nCredits = 100;
    // The two closing braces end the inner and the outer object that each stream option below
    // opens.
    const std::string strCount = "\"count\": " + std::to_string(nPackets) + "}}";
    return {
        {"empty data packets", R"({"stream": {"on": "service:vi", "payload": 0, )" + strCount,
         "longest_stream", nPackets, false},
        {"full data packets", R"({"stream": {"on": "service:vi", )" + strCount, "longest_stream", nPackets,
         true},
        {"data for a socket without a channel",
         R"({"stream": {"on": "service:vi", "socket": 51, "payload": 0, )" + strCount, "longest_stream",
         nPackets, false},
        {"a data packet for every credit", R"({"credit_data": {"count": )" + std::to_string(nCredits) + "}}",
         "credit_data_sent", nCredits, true},
    };
}

void ExpectGivenUp(const EndlessD4Device& device, RNUSBSimAccess::Report report)
{
    // Strictly below: a counter at the cap means the device ran out before the host gave up.
    EXPECT_LT(std::stoi(report[device.szCounter]), device.nCap) << device.szName;
    EXPECT_LE(std::stoi(report["most_unread"]), 2) << device.szName;
}

// Binds a listening TCP socket to the address; false when it cannot be had.
static bool listenOn(CRNSocket& socket, const std::string& strHost, int nPort)
{
    // The caller's socket is assigned only once the candidate listens, so a failed try leaves it
    // as it was. StartOn relies on this when it checks IsValid after its loop.
    CRNSocket candidate;
    try
    {
        candidate.Create(RN_SOCKET_KIND_TCP);
        CRNSocketAddress address(RN_SOCKET_KIND_TCP, strHost.c_str(), nPort);
        candidate.Bind(&address);
        candidate.Listen(4);
        socket = candidate;
        return true;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
        candidate.Close();
        return false;
    }
}

std::string ListenOnLoopback(CRNSocket& socket, int nPort)
{
    static std::mt19937 random{std::random_device{}()};
    for (int nTry = 0; nTry < 50; ++nTry)
    {
        std::string strHost = "127." + std::to_string(1 + random() % 254) + "." + std::to_string(random() % 256) +
                              "." + std::to_string(1 + random() % 254);
        if (listenOn(socket, strHost, nPort))
            return strHost;
    }
    return std::string();
}

bool CaptureServer::Start(int nPort)
{
    RNSocketStartup();
    m_strHost = ListenOnLoopback(m_listener, nPort);
    // No thread exists yet on this path, so a later Stop has nothing to join.
    if (m_strHost.empty())
        return false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

bool CaptureServer::StartOn(const std::string& strHost, int nPort)
{
    RNSocketStartup();
    // Up to 50 tries with 100 ms after each failure, about five seconds.
    for (int nTry = 0; nTry < 50 && !listenOn(m_listener, strHost, nPort); ++nTry)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!m_listener.IsValid())
        return false;
    m_strHost = strHost;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void CaptureServer::Stop()
{
    // The order matters: the serving thread uses the listener until it sees the flag, so the
    // listener is closed only after the join. The flag stays set, so a stopped object serves no
    // further connections. A second Stop, as from the destructor, finds nothing to join.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_listener.Close();
}

void CaptureServer::SetReply(const std::string& strReply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strReply = strReply;
}

std::vector<std::string> CaptureServer::WaitRequests(size_t nCount, int nMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate also covers requests that finished before the call. On a time-out the answer
    // holds fewer than nCount entries, so callers check its size.
    m_changed.wait_for(lock, std::chrono::milliseconds(nMilliseconds), [&] { return m_requests.size() >= nCount; });
    return m_requests;
}

size_t CaptureServer::Connections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nConnections;
}

// True when data can be read within the time; false on time-out or stop.
static bool waitData(CRNSocket& socket, int nMilliseconds)
{
    try
    {
        // A failure counts as no data, and the callers go round their loops and look at m_bStop
        // again.
        return socket.WaitReadable(nMilliseconds);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
        return false;
    }
}

// One receive of at most nChunk bytes; empty when the peer closed or the socket failed.
static std::string receiveSome(CRNSocket& socket, size_t nChunk)
{
    char abBuffer[65536];
    try
    {
        // An orderly close gives 0 bytes and so an empty string, the same as a failure; readUntil
        // ends on either.
        int nReceived = socket.Recv(abBuffer, static_cast<int>(std::min(nChunk, sizeof(abBuffer))));
        return std::string(abBuffer, static_cast<size_t>(nReceived));
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
        return std::string();
    }
}

std::string CaptureServer::readHttp(CRNSocket& connection, bool& bAnswered)
{
    // npos stands for a header block that is not complete yet.
    size_t nWanted = std::string::npos;
    bAnswered = false;
    return readUntil(connection, [&](const std::string& strData) {
        // Checked between reads, so the reply may go out past the mark: with a mark of 10 and
        // 4-byte pieces it goes at 12. Setting m_bHold then leaves the rest of the request unread
        // until Hold(false) or Stop.
        if (!bAnswered && m_nEarlyReply > 0 && strData.size() >= m_nEarlyReply)
        {
            bAnswered = true;
            m_bHold = true;
            sendReply(connection, reply());
        }
        size_t nEnd = strData.find("\r\n\r\n");
        if (nWanted == std::string::npos && nEnd != std::string::npos)
        {
            size_t nLength = 0;
            // A match beyond the header block is body text and does not count. The 16 skips the
            // field name, colon and space; a block ending at 60 with length 5 makes the request
            // whole at 60 + 4 + 5 = 69 bytes.
            size_t nField = strData.find("Content-Length: ");
            if (nField != std::string::npos && nField < nEnd)
                nLength = std::stoul(strData.substr(nField + 16));
            nWanted = nEnd + 4 + nLength;
        }
        return nWanted != std::string::npos && strData.size() >= nWanted;
    });
}

std::string CaptureServer::readUntil(CRNSocket& connection, const std::function<bool(const std::string&)>& complete)
{
    std::string strData;
    // The test runs before each read, on empty data too, and again on every round of a hold, so it
    // must bear repeated calls with the same bytes.
    while (!m_bStop && !(complete && complete(strData)))
    {
        // Unread data stays in the socket while held, so a large sender in time finds its buffers
        // full. The short sleep keeps Stop effective.
        if (m_bHold)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!waitData(connection, 100))
            continue;
        std::string strPiece = receiveSome(connection, m_nChunk);
        if (strPiece.empty())
            break;
        strData += strPiece;
        if (m_nPause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nPause));
    }
    return strData;
}

std::string CaptureServer::reply()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strReply;
}

void CaptureServer::sendReply(CRNSocket& connection, const std::string& strReply)
{
    try
    {
        // A client that has already gone makes Send fail; that is dropped so that the server goes
        // on to the next connection.
        connection.Send(strReply.data(), static_cast<int>(strReply.size()));
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
}

void CaptureServer::serve()
{
    while (!m_bStop)
    {
        if (!waitData(m_listener, 50))
            continue;
        CRNSocket connection;
        try
        {
            connection = m_listener.Accept();
        }
        catch (ERNException* pException)
        {
            pException->Destroy();
            continue;
        }
        {
            // Counted before anything is read, so a held connection shows in Connections while
            // WaitRequests does not have it yet.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nConnections;
        }
        bool bAnswered = false;
        std::string strRequest =
            m_eMode == MODE_HTTP ? readHttp(connection, bAnswered) : readUntil(connection, nullptr);
        std::string strReply;
        {
            // The request is published before the normal reply goes out, so a client holding that
            // reply finds its request recorded. The reply is copied only now, so a SetReply made
            // while the request was being read still applies.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(strRequest);
            strReply = m_strReply;
        }
        m_changed.notify_all();
        if (m_eMode == MODE_HTTP && !bAnswered && !strReply.empty())
            sendReply(connection, strReply);
        else if (m_eMode == MODE_HTTP && !bAnswered)
            readUntil(connection, nullptr); // silence until the client gives up
        connection.Close();
    }
}

} // namespace rnfwtest
