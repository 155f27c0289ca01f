// CRNZCLHost: "@ZCL INQUIRE" commands and their answers, the status sheet and the plain firmware transfer.
#include "RNZCLHost.h"

#include "RNFWApplicationIF.h"
#include "RNFWFileManagerIF.h"
#include "RNSleep.h"
#include "RNStopWatch.h"
#include "RNUSBHostIF.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace
{

// These two bytes, ESC and SOH, stand before and after each command this host sends. Both lie
// outside the range IsSafeKey accepts, so a key can never close the command it is put into.
const char s_frame[] = "\x1B\x01";
const char s_answer[] = "@ZCL ANSWER ";
// The most one poll takes in. Each read is parsed by itself and nothing is carried over to the
// next one.
const int RN_ZCL_READ_SIZE = 512;
const int RN_ZCL_POLL_PAUSE = 100;
// Firmware goes out in pieces of at most this size, with progress posted after each: a part of
// 10000 bytes is offered as 4096, 4096 and 1808 when every write is whole.
const int RN_ZCL_PIECE = 4096;

} // namespace

// The three pointers are stored and used without a null test and are not deleted here, so they
// must outlive the host. The inquiry time-out of 16000 holds until SetTimeout replaces it.
CRNZCLHost::CRNZCLHost(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager, IRNUSBHostIF* pUSBHost)
    : m_pApplication(pApplication), m_pFileManager(pFileManager), m_pUSBHost(pUSBHost), m_bInitialized(true),
      m_bConnected(false), m_nPort(0), m_nTimeout(16000)
{
}

bool CRNZCLHost::IsInitialized()
{
    return m_bInitialized;
}

// Only notes the port; nothing is opened here. This is the one place that can set the connected
// flag. A failed transfer clears it, and later successes do not bring it back, so the port must be
// selected again.
bool CRNZCLHost::SelectPort(int nPort)
{
    m_nPort = nPort;
    m_bConnected = nPort != -1;
    return m_bConnected;
}

// SetTimeout(6000) gives the constructor's 16000, and -9600 gives 400. With -10000 or less the
// stored value is not positive, and an inquiry then sends its command but reads no answer.
void CRNZCLHost::SetTimeout(int nMilliseconds)
{
    m_nTimeout = nMilliseconds + 10000;
}

bool CRNZCLHost::IsConnected()
{
    return m_bConnected;
}

bool CRNZCLHost::Open(int nPort)
{
    bool bOpen = m_pUSBHost->Open(nPort);
    if (!bOpen)
        m_bConnected = false;
    return bOpen;
}

int CRNZCLHost::Write(int nPort, const RN_BYTE* pData, int nLength)
{
    int nWritten = m_pUSBHost->Write(nPort, pData, nLength);
    if (nWritten == -1)
        m_bConnected = false;
    return nWritten;
}

// A read of 0 bytes is no failure and leaves the connected flag as it was; only -1 clears it.
int CRNZCLHost::Read(int nPort, RN_BYTE* pBuffer, int nLength)
{
    int nRead = m_pUSBHost->Read(nPort, pBuffer, nLength);
    if (nRead == -1)
        m_bConnected = false;
    return nRead;
}

void CRNZCLHost::Close(int nPort)
{
    m_pUSBHost->Close(nPort);
}

// An empty key passes. Bytes above 0x7E are refused whether char is signed or not: as negative
// values they fail the first test, as large ones the second.
bool CRNZCLHost::IsSafeKey(const std::string& strKey)
{
    for (char c : strKey)
    {
        if (c < ' ' || c > '~')
            return false;
    }
    return true;
}

// Takes the text between "KEY=" and the line end, looking for the key only behind the answer
// marker. With key "FW", a reply of "@ZCL ANSWER FW=0104" and CR LF gives "0104". strValue is left
// alone when false is returned.
bool CRNZCLHost::AnswerValue(const std::string& strReply, const std::string& strKey, std::string& strValue)
{
    // Text behind a NUL byte is ignored; without one, find gives npos and the whole reply is kept.
    std::string strText = strReply.substr(0, strReply.find('\0'));
    size_t nAnswer = strText.find(s_answer);
    if (nAnswer == std::string::npos)
        return false;
    size_t nKey = strText.find(strKey + "=", nAnswer + strlen(s_answer));
    if (nKey == std::string::npos || nKey == 0)
        return false;
    size_t nStart = nKey + strKey.size() + 1;
    size_t nEnd = strText.find('\r', nStart);
    if (nEnd == std::string::npos)
        nEnd = strText.find('\n', nStart);
    // The marker has been found by now, so the text is not empty and size() - 1 cannot wrap.
    if (nEnd == std::string::npos)
        nEnd = strText.size() - 1; // the read text less its last character
    // When the text stops right behind "=", nEnd lies one before nStart. The value is then empty
    // but the key still counts as found; inquire treats that as no answer yet.
    strValue = nEnd > nStart ? strText.substr(nStart, nEnd - nStart) : std::string();
    return true;
}

// One full exchange: open the port, write the command, poll for the value, close. Once Open has
// succeeded, every way out closes the port again. strValue is written only on success.
bool CRNZCLHost::inquire(const std::string& strKey, std::string& strValue)
{
    if (!IsSafeKey(strKey))
    {
        m_pApplication->Log("LO : inquiry key refused.\n");
        return false;
    }
    if (!Open(m_nPort))
        return false;
    std::string strCommand = std::string(s_frame) + "@ZCL INQUIRE " + strKey + "\r\n" + s_frame;
    int nWritten = Write(m_nPort, reinterpret_cast<const RN_BYTE*>(strCommand.data()), static_cast<int>(strCommand.size()));
    m_pApplication->Log("LO : send : %s\n", strCommand.c_str());
    // Covers both a failed write (-1) and a short one: a command cut off in the middle is not
    // worth waiting on.
    if (nWritten < static_cast<int>(strCommand.size()))
    {
        Close(m_nPort);
        return false;
    }
    bool bFound = false;
    CRNStopWatch watch(0);
    watch.Start();
    int64_t nSpent = 0;
    // The condition does not change inside the loop; it only keeps a zero or negative time-out
    // from polling. The limit is tested after the read, so a positive time-out gives at least one
    // read.
    while (m_nTimeout > 0)
    {
        pause(RN_ZCL_POLL_PAUSE);
        RN_BYTE abReply[RN_ZCL_READ_SIZE];
        int nRead = Read(m_nPort, abReply, RN_ZCL_READ_SIZE);
        if (nRead > 0)
        {
            std::string strReply(reinterpret_cast<const char*>(abReply), static_cast<size_t>(nRead));
            m_pApplication->Log("LO : recv : %s\n", strReply.c_str());
            std::string strAnswer;
            // An empty value or "?" does not end the inquiry; polling goes on until a real value
            // or the time-out comes.
            if (AnswerValue(strReply, strKey, strAnswer) && !strAnswer.empty() && strAnswer != "?")
            {
                strValue = strAnswer;
                bFound = true;
                break;
            }
        }
        watch.Lap();
        nSpent += watch.GetElapsed();
        if (nSpent >= m_nTimeout)
            break;
    }
    Close(m_nPort);
    return bFound;
}

void CRNZCLHost::pause(RN_LONG nMilliseconds)
{
    RNSleep(nMilliseconds);
}

// The success flag is dropped on purpose of the return type: a refused key, a failed transfer and
// a time-out all leave strValue empty, and the caller gets an empty string.
CRNString CRNZCLHost::Inquire(const CRNString& strKey)
{
    std::string strValue;
    inquire(std::string(strKey.GetBuffer(), static_cast<size_t>(strKey.GetLength())), strValue);
    return CRNString(strValue.c_str());
}

// pStatus may be null when only the fact of an answer matters. On failure the caller's string
// keeps its old text.
bool CRNZCLHost::GetStatus(CRNString* pStatus)
{
    std::string strValue;
    if (!inquire("STATUS", strValue))
        return false;
    if (pStatus != nullptr)
        pStatus->AssignText(strValue.c_str());
    return true;
}

// No answer is read, so 1 means the command was handed over whole, not that a sheet was printed.
int CRNZCLHost::PrintStatusSheet()
{
    if (!Open(m_nPort))
        return -2;
    std::string strCommand = std::string(s_frame) + "@ZCL PRINT STATUSSHEET\r\n" + s_frame;
    int nWritten = Write(m_nPort, reinterpret_cast<const RN_BYTE*>(strCommand.data()), static_cast<int>(strCommand.size()));
    bool bWhole = nWritten == static_cast<int>(strCommand.size());
    m_pApplication->Log("LO : send : %s\n", strCommand.c_str());
    m_pApplication->Log(bWhole ? "LO : Write STATUSSHEET succeed.\n" : "LO : Write STATUSSHEET failed.\n");
    Close(m_nPort);
    return bWhole ? 1 : -2;
}

// Sends the part's bytes as they are, without frame or command. The result is true only when all
// bytes were written; an empty part, a failed allocation and a failed ReadPart give false, and the
// port is closed in each case.
bool CRNZCLHost::SendFirmwarePart(int nPart)
{
    m_pApplication->Log("LO : send Data(Z_%d) start.\n", nPart);
    bool bResult = false;
    if (Open(m_nPort))
    {
        unsigned nSize = m_pFileManager->GetPartSize(nPart);
        std::vector<RN_BYTE> buffer;
        bool bReady = nSize != 0;
        if (bReady)
        {
            // A part too large for memory must not throw past the open port; it becomes a plain
            // failure so that Close below still runs.
            try
            {
                buffer.assign(nSize, 0);
            }
            catch (std::bad_alloc&)
            {
                bReady = false;
            }
        }
        if (bReady && m_pFileManager->ReadPart(nPart, buffer.data(), nSize))
        {
            size_t nSent = 0;
            while (nSent < nSize)
            {
                int nPiece = static_cast<int>(nSize - nSent < RN_ZCL_PIECE ? nSize - nSent : RN_ZCL_PIECE);
                int nWritten = Write(m_nPort, buffer.data() + nSent, nPiece);
                // A write of 0 ends the transfer too, since the loop would otherwise repeat it
                // forever. A short write is fine: the next piece starts where it stopped.
                if (nWritten < 1)
                {
                    m_pApplication->Log("LO : send Data Write Failed..\n");
                    break;
                }
                nSent += static_cast<size_t>(nWritten);
                // The product is formed in 64 bits, so it cannot overflow where size_t has 32.
                // After 4096 of 10000 bytes this posts 40, after the last piece 100.
                m_pApplication->PostCommand(RN_FW_COMMAND_PROGRESS,
                                            static_cast<RN_LONG>(static_cast<uint64_t>(nSent) * 100 / nSize));
            }
            if (nSent == nSize)
            {
                m_pApplication->Log("LO : send Data complete.\n");
                bResult = true;
            }
        }
        Close(m_nPort);
    }
    m_pApplication->Log("LO : send Data function exit.\n");
    return bResult;
}
