// CRND4Host: IEEE 1284.4 packets over the USB printer host: entry string, Init, channels, credits and receiving.
#include "RND4Host.h"

#include "RNStopWatch.h"
#include "RNUSBHostIF.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{

// Carries IEEE 1284.4 channels over a USB printer host. After SelectPort, Start switches the
// device into the mode, OpenChannelByName turns a service name into an open socket, Write and Read
// move data against credits, and Exit ends it all. Commands go through transact, which sends a
// packet and has receivePacket collect the reply; that same loop files data packets into
// m_channels and answers credits from the device. m_bConnected turns false when the link is given
// up, which stops the data loops, and m_strLastResult keeps the text of the latest outcome.
const size_t RN_D4_HEADER = 6;
const int RN_D4_PACKET_BUFFER = 4096;
// Stands for a wait that brought no reply. It equals none of the success codes, so transact treats
// it as a refusal.
const RN_ULONG RN_D4_NO_CODE = 0xFFFF;
const RN_BYTE RN_D4_LAST = 0x02;

// The entry string: the header 00 00 00 1B 01, then the ZCL lines that switch the mode.
const char s_entryText[] = "@ZCL 1284.4\n@ZCL\n@ZCL\n";

std::vector<RN_BYTE> transaction(std::initializer_list<RN_BYTE> bytes)
{
    return std::vector<RN_BYTE>(bytes);
}

// High byte first: 02 00 gives 512. Both bytes must exist, which transact ensures by stretching
// the reply to the size its caller asked for.
RN_ULONG word(const std::vector<RN_BYTE>& bytes, size_t nAt)
{
    return (static_cast<RN_ULONG>(bytes[nAt]) << 8) | bytes[nAt + 1];
}

} // namespace

CRND4Host::CRND4Host(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager, IRNUSBHostIF* pUSBHost)
    : CRND4HostBase(pApplication, pFileManager), m_pUSBHost(pUSBHost), m_bInitialized(true), m_bStarted(false),
      m_bConnected(false), m_bErrorPacket(false), m_nPort(0), m_nTimeout(16000), m_nPeakReceived(0),
      m_nDiscardedReceived(0)
{
    // Marks each slot free, since slot and freeSlot go by nSocket alone.
    for (RN_D4_CHANNEL& channel : m_channels)
    {
        channel.nSocket = RN_D4_FREE_SOCKET;
        channel.nSendCredit = channel.nReceiveCredit = 0;
        channel.nMaxToDevice = channel.nMaxFromDevice = 0;
        channel.bRead = false;
        channel.bEnded = false;
    }
}

CRND4Host::~CRND4Host()
{
    if (m_bStarted)
        Exit();
}

bool CRND4Host::IsInitialized()
{
    return m_bInitialized;
}

// Only records the port and forgets an earlier loss of the link; the USB host is first opened when
// a packet is sent or read.
bool CRND4Host::SelectPort(int nPort)
{
    m_nPort = nPort;
    m_bConnected = nPort != -1;
    return m_bConnected;
}

void CRND4Host::SetTimeout(int nMilliseconds)
{
    // Ten seconds are added to what the caller asks: 6000 gives 16000, the value the constructor
    // sets.
    m_nTimeout = nMilliseconds + 10000;
}

bool CRND4Host::IsConnected()
{
    return m_bConnected;
}

void CRND4Host::clearReceived(RN_D4_CHANNEL& channel)
{
    channel.received.clear();
    channel.bEnded = false;
}

RN_D4_CHANNEL* CRND4Host::slot(RN_ULONG nSocket)
{
    for (RN_D4_CHANNEL& channel : m_channels)
    {
        if (channel.nSocket == nSocket)
            return &channel;
    }
    return nullptr;
}

RN_D4_CHANNEL* CRND4Host::freeSlot()
{
    return slot(RN_D4_FREE_SOCKET);
}

// Holds the port open for this one packet only. A failed open marks the link lost, while a failed
// write just answers false and leaves that decision to the caller.
bool CRND4Host::sendPacket(const std::vector<RN_BYTE>& packet)
{
    if (!m_pUSBHost->Open(m_nPort))
    {
        m_bConnected = false;
        return false;
    }
    int nWritten = m_pUSBHost->Write(m_nPort, packet.data(), static_cast<int>(packet.size()));
    m_pUSBHost->Close(m_nPort);
    return nWritten > 0;
}

// Sends one command and compares the reply's command and result bytes, taken as one number, with
// nSuccess. nReplySize is also an upper limit: receivePacket gives the link up over a longer
// reply. A null text in texts leaves m_strLastResult as it is.
bool CRND4Host::transact(const std::vector<RN_BYTE>& command, size_t nReplySize, RN_ULONG nSuccess,
                         const CommandTexts& texts, std::vector<RN_BYTE>& reply, RN_ULONG* pnCode)
{
    reply.clear();
    // Cleared for each command, or the error packet of an earlier one would keep this one's
    // refusal text from being stored.
    m_bErrorPacket = false;
    if (!sendPacket(command))
    {
        m_strLastResult = texts.szConnection;
        return false;
    }
    RN_ULONG nCode = receivePacket(&reply, nReplySize, RECEIVE_REPLY);
    // Fields behind a short reply read as zero.
    reply.resize(nReplySize, 0);
    // Handed out on a refusal too: Start accepts 0x8002 by it, and OpenChannelByName picks its
    // text by 0x890A.
    if (pnCode != nullptr)
        *pnCode = nCode;
    if (nCode != nSuccess)
    {
        // The device's error packet keeps its own text.
        if (texts.szRefused != nullptr && !m_bErrorPacket)
            m_strLastResult = texts.szRefused;
        return false;
    }
    if (texts.szAccepted != nullptr)
        m_strLastResult = texts.szAccepted;
    return true;
}

// Reads packets until the mode's goal is met: a flush ends when a read brings nothing, a reply
// wait with the first reply, a message wait with a data packet whose control byte is set. Data
// packets are filed into their channels in all three modes, so a message can become whole while a
// command waits for its reply.
RN_ULONG CRND4Host::receivePacket(std::vector<RN_BYTE>* pReply, size_t nReplySize, RECEIVE_MODE eMode)
{
    RN_ULONG nCode = RN_D4_NO_CODE;
    CRNStopWatch watch(0);
    watch.Start();
    int64_t nSpent = 0;
    RN_BYTE abPacket[RN_D4_PACKET_BUFFER];
    // A Credit given here is answered in this same loop, not in a wait of its own: a device
    // that answers every Credit with more data would nest one wait in the other without end.
    // Devices answer in order, so while a reply is awaited the first reply is that one and
    // the Credit's follows it; the receive ends only once the Credit is answered.
    bool bCreditPending = false;
    RN_BYTE bCreditSocket = 0;
    bool bDone = false;
    while (true)
    {
        // Cleared for each read, so the fields behind a short packet are zero and not left over
        // from the packet before.
        memset(abPacket, 0, sizeof(abPacket));
        if (!m_pUSBHost->Open(m_nPort))
            break;
        int nRead = m_pUSBHost->Read(m_nPort, abPacket, RN_D4_PACKET_BUFFER);
        m_pUSBHost->Close(m_nPort);
        if (nRead < 0)
            break;
        if (nRead == 0)
        {
            // A flush is over; any other wait goes on, paced by the USB read time-outs.
            if (eMode == RECEIVE_FLUSH)
                bDone = true;
        }
        else if (abPacket[0] == 0 && abPacket[1] == 0)
        {
            RN_BYTE bCommand = abPacket[6];
            // Command and result in one number: 83 00 becomes 0x8300, the accepted reply to a
            // Credit.
            RN_ULONG nReplyCode = (static_cast<RN_ULONG>(abPacket[6]) << 8) | abPacket[7];
            if (bCommand == 0x03)
            {
                // The device may grant credit in the middle of any wait. Once that is answered,
                // the loop goes on with what it was waiting for.
                if (!answerDeviceCredit(abPacket, nRead))
                    return nCode;
            }
            else if (bCommand == 0x7F)
            {
                m_bConnected = false;
                m_bErrorPacket = true;
                m_strLastResult = "recv Errror Command";
                return nCode;
            }
            else if (bCreditPending && bCommand == 0x83 && (bDone || eMode != RECEIVE_REPLY))
            {
                // Before the awaited reply is in, a 0x83 is not taken here but as that reply,
                // which is how giveCredit gets its own answer.
                bCreditPending = false;
                RN_D4_CHANNEL* pChannel = slot(bCreditSocket);
                bool bAccepted = nReplyCode == 0x8300;
                if (bAccepted && pChannel != nullptr)
                    ++pChannel->nReceiveCredit;
                m_strLastResult = bAccepted ? "Credit OK" : "Credit NG";
            }
            else if (!bDone && (pReply == nullptr || static_cast<size_t>(nRead) > nReplySize))
                break;
            else if (!bDone && eMode == RECEIVE_REPLY)
            {
                // Fits nReplySize, as a longer reply has left the loop above. With a Credit still
                // pending the loop runs on, and bDone keeps a later reply from replacing this one.
                nCode = nReplyCode;
                pReply->assign(abPacket, abPacket + nRead);
                bDone = true;
            }
            // Any other reply, as one while waiting for data, is dropped.
        }
        else
        {
            RN_D4_CHANNEL* pChannel = slot(abPacket[0]);
            // The link stays up here; the wait merely ends without data, and Read limits by its
            // own time how often it tries again.
            if (pChannel == nullptr)
                return nCode;
            // Counted from the bytes read, not from the packet's length field: 20 bytes read carry
            // 14 of payload, and 6 or fewer carry none.
            size_t nPayload = nRead > static_cast<int>(RN_D4_HEADER) ? static_cast<size_t>(nRead) - RN_D4_HEADER : 0;
            // Until the first Read on a channel its data is counted and dropped, so a channel used
            // only for writing does not pile up bytes.
            if (!pChannel->bRead)
                m_nDiscardedReceived += nPayload;
            else if (nPayload > 0)
            {
                // More than a reply can use is never read whole: the device is given up.
                if (pChannel->received.size() + nPayload > RN_D4_MESSAGE_LIMIT)
                {
                    clearReceived(*pChannel);
                    break;
                }
                pChannel->received.insert(pChannel->received.end(), abPacket + RN_D4_HEADER, abPacket + nRead);
                if (pChannel->received.size() > m_nPeakReceived)
                    m_nPeakReceived = pChannel->received.size();
            }
            // Each data packet costs one credit whatever its size. The count falls below zero when
            // the device sends more than it was granted.
            --pChannel->nReceiveCredit;
            if (abPacket[5] != 0)
            {
                // An end mark without any collected bytes does not complete a message, so Read
                // goes on waiting for one with content.
                if (pChannel->bRead && !pChannel->received.empty())
                    pChannel->bEnded = true;
                if (eMode == RECEIVE_MESSAGE)
                    bDone = true;
            }
            else if (pChannel->nReceiveCredit <= 0 && !bCreditPending)
            {
                // The message is unfinished and its credit used up, so the device needs a new
                // grant to send the rest.
                if (sendPacket(creditCommand(abPacket[0], 1)))
                {
                    bCreditPending = true;
                    bCreditSocket = abPacket[0];
                }
                else
                    m_strLastResult = "I/F conection error (Credit)";
            }
        }
        if (bDone && !bCreditPending)
            return nCode;
        // The budget holds for the whole wait, however busy the device keeps it.
        watch.Lap();
        nSpent += watch.GetElapsed();
        if (nSpent > m_nTimeout)
            break;
    }
    // Each break ends here and gives the link up: a failed open or read, a reply that is too long,
    // a message past the limit, or a spent budget. The returns inside the loop leave m_bConnected
    // as their branch set it.
    m_bConnected = false;
    return nCode;
}

bool CRND4Host::answerDeviceCredit(const RN_BYTE* pPacket, int nLength)
{
    // A Credit is exactly 11 bytes: the 6-byte header, the command, two socket bytes and a 16-bit
    // credit.
    if (nLength != 11)
    {
        m_bConnected = false;
        return false;
    }
    RN_ULONG nCredit = (static_cast<RN_ULONG>(pPacket[9]) << 8) | pPacket[10];
    RN_D4_CHANNEL* pChannel = slot(pPacket[8]);
    RN_BYTE bResult = 0;
    // Result 8 answers a socket without a channel, and 7 a sum beyond 16 bits: 0xFFF0 held plus
    // 0x20 granted would be 0x10010. In both cases no credit is added.
    if (pChannel == nullptr)
        bResult = 8;
    else if (static_cast<RN_ULONG>(pChannel->nSendCredit) + nCredit > 0xFFFF)
        bResult = 7;
    else
        pChannel->nSendCredit += static_cast<RN_LONG>(nCredit);
    // A refusal that was sent still answers true, so the wait goes on; false means a malformed
    // Credit or a reply that could not be sent.
    return sendPacket(transaction({0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, bResult, pPacket[7], pPacket[8]}));
}

// Only builds the packet, so that receivePacket can send it without waiting while giveCredit waits
// for the reply. A credit of 1 is written as 00 01.
std::vector<RN_BYTE> CRND4Host::creditCommand(RN_BYTE bSocket, RN_ULONG nCredit)
{
    return transaction({0x00, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x03, bSocket, bSocket, static_cast<RN_BYTE>(nCredit >> 8),
                        static_cast<RN_BYTE>(nCredit)});
}

// Leaves nReceiveCredit alone: the caller adds the grant once this answers true.
bool CRND4Host::giveCredit(RN_BYTE bSocket, RN_ULONG nCredit)
{
    static const CommandTexts s_texts = {"I/F conection error (Credit)", "Credit NG", "Credit OK"};
    std::vector<RN_BYTE> reply;
    return transact(creditCommand(bSocket, nCredit), 10, 0x8300, s_texts, reply);
}

// Success means only that the device replied. The number granted, from bytes 10 and 11 of the
// reply, may be zero, and Write then asks again.
bool CRND4Host::requestCredit(RN_BYTE bSocket, RN_ULONG* pnGranted)
{
    static const CommandTexts s_texts = {"I/F conection error (Credit Req)", "Credit Request NG", "Credit Request OK"};
    std::vector<RN_BYTE> reply;
    if (!transact(transaction({0x00, 0x00, 0x00, 0x0D, 0x01, 0x00, 0x04, bSocket, bSocket, 0xFF, 0xFE, 0xFF, 0xFF}),
                  12, 0x8400, s_texts, reply))
        return false;
    *pnGranted = word(reply, 10);
    return true;
}

bool CRND4Host::Start()
{
    std::vector<RN_BYTE> scratch;
    // Drains what the device still had to send, so that it is not taken for the reply to the entry
    // string. The scratch reply stays empty, but it is needed: with a null one, a stray reply
    // would count as a lost link.
    receivePacket(&scratch, RN_D4_PACKET_BUFFER, RECEIVE_FLUSH);

    static const CommandTexts s_entryTexts = {"I/F conection error (Magic String Init)", "Magic string Init NG",
                                              "Magic string Init OK"};
    // The length 0x1B is 27: these five header bytes and the 22 characters of the entry text. A
    // change to the text needs a new length here.
    std::vector<RN_BYTE> entry = transaction({0x00, 0x00, 0x00, 0x1B, 0x01});
    entry.insert(entry.end(), s_entryText, s_entryText + strlen(s_entryText));
    std::vector<RN_BYTE> reply;
    if (!transact(entry, 9, 0xC500, s_entryTexts, reply))
        return false;

    static const CommandTexts s_initTexts = {"I/F conection error (Init)", "Init NG", "Init OK"};
    RN_ULONG nCode = 0;
    bool bInit = transact(transaction({0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x10}), 9, 0x8000, s_initTexts,
                          reply, &nCode);
    // Result 2 to Init is accepted as well. transact has stored the refusal text by then, so it is
    // replaced.
    if (!bInit && nCode == 0x8002)
    {
        bInit = true;
        m_strLastResult = s_initTexts.szAccepted;
    }
    // Exit and the destructor go by this flag, so after a failed start there is no mode to leave.
    m_bStarted = bInit;
    return bInit;
}

bool CRND4Host::Exit()
{
    if (!m_bStarted)
    {
        m_strLastResult = "D4Exit called, but D4 not Initialized.";
        return false;
    }
    for (RN_D4_CHANNEL& channel : m_channels)
    {
        // The answer of each close is ignored, so one channel that fails to close does not keep
        // the others or the Exit command from being sent.
        if (channel.nSocket != RN_D4_FREE_SOCKET)
            CloseChannel(static_cast<RN_BYTE>(channel.nSocket));
    }
    static const CommandTexts s_texts = {"I/F conection error (Exit)", "Exit NG", "Exit OK"};
    std::vector<RN_BYTE> reply;
    bool bExit = transact(transaction({0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x08}), 8, 0x8800, s_texts, reply);
    // Replaces the more specific text that transact or an error packet has just stored.
    if (!bExit)
        m_strLastResult = "D4 Exit Error";
    m_bStarted = false;
    // Leaving the mode ends every channel, also one whose close the device did not answer.
    for (RN_D4_CHANNEL& channel : m_channels)
    {
        channel.nSocket = RN_D4_FREE_SOCKET;
        clearReceived(channel);
    }
    return bExit;
}

bool CRND4Host::OpenChannelByName(const char* szService, RN_BYTE* pbSocket)
{
    if (pbSocket == nullptr || szService == nullptr)
        return false;
    size_t nName = strlen(szService);
    if (nName > 255)
        return false;
    static const CommandTexts s_texts = {"I/F conection error (GetSocketID)", "GetSocketID NG2", "GetSocketID OK"};
    // The length field counts seven bytes plus the name, high byte first: a name of 5 characters
    // gives 00 0C, and the longest, 255, gives 01 06.
    std::vector<RN_BYTE> command =
        transaction({0x00, 0x00, static_cast<RN_BYTE>((7 + nName) >> 8), static_cast<RN_BYTE>(7 + nName), 0x01, 0x00, 0x09});
    command.insert(command.end(), szService, szService + nName);
    std::vector<RN_BYTE> reply;
    RN_ULONG nCode = 0;
    // The reply may hold nine bytes and as many more as the name has. The socket number is byte 8.
    if (!transact(command, nName + 9, 0x8900, s_texts, reply, &nCode))
    {
        if (nCode == 0x890A)
            m_strLastResult = "GetSocketID Faild Mapping NG1";
        return false;
    }
    RN_BYTE bSocket = reply[8];
    // Socket 0 is the transaction channel, never a service's; 0 also stands for "no channel".
    if (bSocket == 0)
    {
        m_strLastResult = s_texts.szRefused;
        return false;
    }
    // *pbSocket is written only once the channel is open; after a refusal the caller's value is
    // unchanged.
    if (!openChannel(bSocket))
        return false;
    *pbSocket = bSocket;
    return true;
}

bool CRND4Host::openChannel(RN_BYTE bSocket)
{
    // Looked up before the command goes out, so the device is not asked to open a channel that has
    // no slot here.
    RN_D4_CHANNEL* pChannel = freeSlot();
    if (pChannel == nullptr)
        return false;
    char szRefused[64], szAccepted[64];
    snprintf(szRefused, sizeof(szRefused), "Open Channel 0x%d NG", bSocket);
    snprintf(szAccepted, sizeof(szAccepted), "Open Channel 0x%d OK", bSocket);
    const CommandTexts texts = {"I/F conection error (Open)", szRefused, szAccepted};
    std::vector<RN_BYTE> reply;
    if (!transact(transaction({0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x01, bSocket, bSocket, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF}),
                  16, 0x8100, texts, reply))
        return false;
    // The slot is taken only now, so a refused open leaves it free. The number kept is the one the
    // reply names, followed by the two packet sizes and the credit the device grants at once.
    pChannel->nSocket = reply[9];
    pChannel->nMaxToDevice = static_cast<RN_LONG>(word(reply, 10));
    pChannel->nMaxFromDevice = static_cast<RN_LONG>(word(reply, 12));
    pChannel->nSendCredit = static_cast<RN_LONG>(word(reply, 14));
    // With no credit given yet, the device has to wait for the first Read, which starts with a
    // grant.
    pChannel->nReceiveCredit = 0;
    pChannel->bRead = false;
    clearReceived(*pChannel);
    return true;
}

bool CRND4Host::CloseChannel(RN_BYTE bSocket)
{
    // There is no text for success, so closing a channel leaves the previous result text in place.
    static const CommandTexts s_texts = {"I/F conection error (Close)", "Close Channel NG", nullptr};
    std::vector<RN_BYTE> reply;
    if (!transact(transaction({0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x02, bSocket, bSocket, 0x00}), 10, 0x8200,
                  s_texts, reply))
        return false;
    // The slot is found by the socket the reply confirms, not by the one asked for.
    RN_D4_CHANNEL* pChannel = slot(reply[9]);
    if (pChannel == nullptr)
    {
        m_strLastResult = "recv CloseRep to Closed Channel.";
        return false;
    }
    pChannel->nSocket = RN_D4_FREE_SOCKET;
    clearReceived(*pChannel);
    return true;
}

bool CRND4Host::Write(RN_BYTE bSocket, const RN_BYTE* pData, unsigned nLength, bool bLast)
{
    RN_D4_CHANNEL* pChannel = slot(bSocket);
    if (pChannel == nullptr)
        return false;
    // Nothing is sent for an empty write, even with bLast set: the end mark travels only with
    // data.
    if (nLength == 0)
        return true;
    // A channel whose packets have no room for payload cannot carry data.
    if (pChannel->nMaxToDevice <= static_cast<RN_LONG>(RN_D4_HEADER))
        return false;
    unsigned nSent = 0;
    while (m_bConnected && nSent < nLength)
    {
        // A device that keeps granting no credit is given up after the time-out.
        CRNStopWatch watch(0);
        // Started anew for each packet, so the limit applies to one wait for credit and not to the
        // whole transfer.
        watch.Start();
        int64_t nWaited = 0;
        while (m_bConnected && pChannel->nSendCredit == 0)
        {
            RN_ULONG nGranted = 0;
            if (!requestCredit(bSocket, &nGranted))
                m_bConnected = false;
            pChannel->nSendCredit = static_cast<RN_LONG>(nGranted);
            watch.Lap();
            nWaited += watch.GetElapsed();
            if (pChannel->nSendCredit == 0 && nWaited > m_nTimeout)
                m_bConnected = false;
        }
        if (!m_bConnected)
            break;
        unsigned nLeft = nLength - nSent;
        // nMaxToDevice includes the header. With 512, a write of 1000 bytes goes out as a packet
        // of 512 with 506 bytes of payload and one of 500 with the remaining 494.
        unsigned nPacket = static_cast<unsigned>(pChannel->nMaxToDevice);
        if (nLeft + RN_D4_HEADER < nPacket)
            nPacket = nLeft + static_cast<unsigned>(RN_D4_HEADER);
        unsigned nPayload = nPacket - static_cast<unsigned>(RN_D4_HEADER);
        // Only the packet that finishes the data carries the end mark, and only with bLast, so one
        // message can be built from several calls.
        RN_BYTE bControl = (bLast && nSent + nPayload == nLength) ? RN_D4_LAST : 0x00;
        std::vector<RN_BYTE> packet = transaction({bSocket, bSocket, static_cast<RN_BYTE>(nPacket >> 8),
                                                   static_cast<RN_BYTE>(nPacket), 0x00, bControl});
        packet.insert(packet.end(), pData + nSent, pData + nSent + nPayload);
        if (!sendPacket(packet))
        {
            m_bConnected = false;
            break;
        }
        nSent += nPayload;
        // One credit is spent per packet, however small it is.
        --pChannel->nSendCredit;
    }
    // False can also mean that a part went out before the link was lost.
    return nSent == nLength;
}

// Collects one whole message in the channel before it hands anything out. A message that became
// whole during an earlier wait is returned without another packet.
bool CRND4Host::Read(RN_BYTE bSocket, RN_BYTE* pBuffer, unsigned nSize, unsigned* pnLength)
{
    RN_D4_CHANNEL* pChannel = slot(bSocket);
    if (pChannel == nullptr || pnLength == nullptr)
        return false;
    // From here on receivePacket keeps this channel's data instead of dropping it.
    pChannel->bRead = true;
    std::vector<RN_BYTE> scratch;
    // A device whose packets keep ending the wait without data for this channel (data for a
    // socket without a channel, say) is given up after the time-out, as a silent one is.
    CRNStopWatch watch(0);
    watch.Start();
    int64_t nSpent = 0;
    while (!pChannel->bEnded)
    {
        if (pChannel->nReceiveCredit <= 0)
        {
            // Packets the device sent beyond its credit are not held against the new grant.
            pChannel->nReceiveCredit = 0;
            if (!giveCredit(bSocket, 1))
                return false;
            // The answer and the Credit's reply travel on different channels: what the grant
            // let out may have come first and been counted, used the grant up, or even made
            // the message whole; the loop looks again before it waits.
            ++pChannel->nReceiveCredit;
        }
        else
            receivePacket(&scratch, RN_D4_PACKET_BUFFER, RECEIVE_MESSAGE);
        if (!m_bConnected)
            return false;
        watch.Lap();
        nSpent += watch.GetElapsed();
        // A message completed in the last round still counts, even if the time has run out
        // meanwhile.
        if (!pChannel->bEnded && nSpent > m_nTimeout)
        {
            m_bConnected = false;
            return false;
        }
    }
    *pnLength = static_cast<unsigned>(pChannel->received.size());
    // Asks for the length only. The message stays in the channel with its end mark, so the next
    // Read returns it at once. A buffer that is too small keeps it too, with the needed size in
    // *pnLength.
    if (pBuffer == nullptr || nSize == 0)
        return true;
    if (pChannel->received.size() > nSize)
        return false;
    memcpy(pBuffer, pChannel->received.data(), pChannel->received.size());
    clearReceived(*pChannel);
    return true;
}

bool CRND4Host::GetPacketSizes(RN_BYTE bSocket, unsigned* pnToDevice, unsigned* pnFromDevice)
{
    RN_D4_CHANNEL* pChannel = slot(bSocket);
    if (pChannel == nullptr)
        return false;
    // The size is that of a whole packet: the payload that fits is six bytes less.
    if (pnToDevice != nullptr)
        *pnToDevice = static_cast<unsigned>(pChannel->nMaxToDevice);
    if (pnFromDevice != nullptr)
        *pnFromDevice = static_cast<unsigned>(pChannel->nMaxFromDevice);
    return false;
}
