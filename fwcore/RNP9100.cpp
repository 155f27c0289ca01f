// CRNP9100: the raw transfer of header and part to port 9100, and the worker's commands.
#include "RNP9100.h"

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

// Sends one firmware part, with the package header in front, as raw bytes over TCP from a worker
// thread while the caller blocks. Send and the destructor go through postCommand, which fills the
// shared command fields between BeginCommand and PostCommand. On the worker, runCommands picks
// them up, and runSend gathers header and part in one buffer before it opens a connection. The
// outcome comes back in m_bSuccess, which Send reads after the wait.
const size_t RN_P9100_PIECE = 40960;
const int RN_P9100_PORT = 9100;
const int RN_P9100_DEFAULT_TIMEOUT = 60000;

} // namespace

void CRNP9100Thread::OnThread(void* pData)
{
    static_cast<CRNP9100*>(pData)->runCommands();
}

CRNP9100::CRNP9100(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager)
    : m_bInitialized(false), m_pApplication(pApplication), m_pFileManager(pFileManager), m_nCommand(0), m_nPart(-1),
      m_nTimeout(RN_P9100_DEFAULT_TIMEOUT), m_bSuccess(false)
{
    m_bInitialized = m_signals.StartWorker(m_thread, this);
}

CRNP9100::~CRNP9100()
{
    // Without a started worker nobody would take the end command, so both the post and the stop
    // are skipped.
    if (!m_bInitialized)
        return;
    postCommand(COMMAND_END, true, nullptr, -1);
    m_signals.StopWorker(m_thread);
}

bool CRNP9100::IsInitialized()
{
    return m_bInitialized;
}

void CRNP9100::SetTimeout(int nMilliseconds)
{
    m_nTimeout = nMilliseconds;
}

bool CRNP9100::Send(CRNString* pAddress, int nPart)
{
    if (!m_bInitialized)
        return false;
    postCommand(COMMAND_SEND, true, pAddress, nPart);
    return m_bSuccess;
}

void CRNP9100::postCommand(int nCommand, bool bWait, CRNString* pAddress, int nPart)
{
    m_signals.BeginCommand();
    m_nCommand = nCommand;
    m_strAddress = pAddress != nullptr ? *pAddress : CRNString();
    // A part of -1 keeps the part of the last send.
    if (nPart != -1)
        m_nPart = nPart;
    m_signals.PostCommand(bWait);
}

void CRNP9100::runCommands()
{
    while (true)
    {
        m_signals.WaitForCommand();
        // Kept in a local because it is tested again after FinishCommand, when m_nCommand may
        // already belong to a later post.
        int nCommand = m_nCommand;
        m_strAddress = m_strAddress.Convert(RN_ENCODING_UTF8);
        if (nCommand == COMMAND_SEND)
            runSend();
        m_signals.FinishCommand();
        if (nCommand == COMMAND_END)
        {
            m_signals.SignalExit();
            return;
        }
    }
}

void CRNP9100::runSend()
{
    // Cleared first, so that an early return below reports failure and not the result of an
    // earlier send.
    m_bSuccess = false;
    int nHeader = 0;
    // With a null buffer this call only asks for the header's length; the second call below fills
    // the buffer.
    if (!m_pFileManager->MakeHeader(nullptr, 0, &nHeader))
        return;
    unsigned nSize = m_pFileManager->GetPartSize(m_nPart);
    if (nSize == 0)
        return;
    std::vector<RN_BYTE> buffer;
    try
    {
        buffer.assign(static_cast<size_t>(nHeader) + nSize, 0);
    }
    catch (std::bad_alloc&)
    {
        return;
    }
    if (nHeader > 0 && !m_pFileManager->MakeHeader(buffer.data(), static_cast<unsigned>(nHeader), &nHeader))
        return;
    if (!m_pFileManager->ReadPart(m_nPart, buffer.data() + nHeader, nSize))
        return;
    CRNSocket socket;
    try
    {
        socket.Create(RN_SOCKET_KIND_TCP);
        // A device that takes the connection and stops reading must not hold the sender.
        socket.SetSendTimeout(m_nTimeout);
        socket.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, m_strAddress.GetBuffer(), RN_P9100_PORT));
        size_t nTotal = buffer.size();
        RNFWSendInPieces(socket, reinterpret_cast<const char*>(buffer.data()), nTotal, RN_P9100_PIECE, nullptr,
                         [&](size_t nSent) {
                             // Widened to 64 bits before the multiplication, which a 32-bit size_t
                             // would overflow from about 43 MB on; 40960 of 100000 bytes gives 40.
                             m_pApplication->PostCommand(RN_FW_COMMAND_PROGRESS,
                                                         static_cast<RN_LONG>(static_cast<uint64_t>(nSent) * 100 / nTotal));
                         });
        m_bSuccess = true;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    // Reached after success and after a caught exception alike.
    socket.Close();
}
