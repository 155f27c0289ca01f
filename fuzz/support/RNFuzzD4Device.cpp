// CRNFuzzD4Device: the packets of an IEEE 1284.4 printer, answered one by one with credit-based flow control.
#include "RNFuzzD4Device.h"

#include "RNFuzzInput.h"

#include <cstdio>
#include <cstring>

namespace
{

// Written puts five bytes in front of this text and compares the whole write byte for byte, so the
// text must match exactly; strlen leaves out the closing NUL.
const char s_entry[] = "@ZCL 1284.4\n@ZCL\n@ZCL\n";
const char s_control[] = "KORVA-CTRL";
const char s_data[] = "KORVA-DATA";
// Version characters: no text of them reads as "NA" or "BUSY", or holds ':' or ';'.
const char s_versionCharacters[] = "0123456789ABCDEF.-";

typedef CRNFuzzD4Device::Bytes Bytes;

// The length is big-endian and counts the six header bytes too: a body of 2 bytes gives 00 08.
Bytes packet(RN_BYTE bPsid, RN_BYTE bSsid, const Bytes& body, RN_BYTE bCredit, RN_BYTE bControl)
{
    const size_t nLength = 6 + body.size();
    Bytes bytes = {bPsid, bSsid, static_cast<RN_BYTE>(nLength >> 8), static_cast<RN_BYTE>(nLength), bCredit, bControl};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Bytes textBytes(const std::string& strText)
{
    return Bytes(strText.begin(), strText.end());
}

// Big-endian, and 0 when the two bytes are not both there, so a Credit command cut short grants
// nothing.
unsigned word(const Bytes& bytes, size_t nAt)
{
    return nAt + 1 < bytes.size() ? (static_cast<unsigned>(bytes[nAt]) << 8) | bytes[nAt + 1] : 0;
}

} // namespace

// The settings are taken from the input in a fixed order; moving one read changes what a stored
// input means from there on.
CRNFuzzD4Device::CRNFuzzD4Device(CRNFuzzInput& input)
{
    m_bControl = input.Byte();
    // Socket 0 is the transaction channel, so neither service may have it, and the two must differ
    // for Written and message to tell them apart.
    if (m_bControl == 0)
        m_bControl = 2;
    m_bData = input.Byte();
    // Control 0x10 with data 0x10 moves data to 0x11; after 0xFF it goes to 1, as adding one would
    // wrap to 0.
    if (m_bData == 0 || m_bData == m_bControl)
        m_bData = m_bControl == 0xFF ? 1 : static_cast<RN_BYTE>(m_bControl + 1);
    // From 7 to 1024 bytes, header included. At least one byte of payload must remain, or the loop
    // in sendMessage would not advance.
    m_nMaxToDevice = 7 + input.Word() % 1018;
    m_nMaxFromDevice = 7 + input.Word() % 1018;
    // A channel may open with no credit at all, which makes the host ask for it; a grant is at
    // least 1, so that asking gets it further.
    m_nOpenCredit = input.Byte() % 4;
    m_nGrant = 1 + input.Byte() % 4;
    const uint8_t nFlags = input.Byte();
    m_bInitResult = (nFlags & 1) != 0 ? 2 : 0;
    m_bAnswerFirst = (nFlags & 2) != 0;
    static const char* const s_firstVersions[] = {"", "NA", "BUSY", ""};
    // Flag bits 2 and 3 choose: 4 gives "NA", 8 gives "BUSY", while 0 and 12 give the version at
    // once.
    m_strFirstVersion = s_firstVersions[(nFlags >> 2) & 3];
    for (size_t n = 1 + input.Byte() % 16; n > 0; --n)
        strVersion += s_versionCharacters[input.Byte() % (sizeof(s_versionCharacters) - 1)];
    if ((nFlags & 16) == 0)
    {
        // "@BDC ST", then the status between "ST:" and ";".
        for (size_t n = 1 + input.Byte() % 4; n > 0; --n)
            strStatus += s_versionCharacters[input.Byte() % (sizeof(s_versionCharacters) - 1)];
        m_statusReply = textBytes("@BDC ST\r\nST:" + strStatus + ";\r\n");
    }
    else
    {
        // "@BDC ST2", two bytes, then fields of a type, a length and the data; the status is
        // the first data byte of the last field of type 1. No ':' anywhere.
        m_statusReply = textBytes("@BDC ST2\r\n");
        m_statusReply.insert(m_statusReply.end(), {0x00, 0x00});
        RN_BYTE bStatus = 0;
        bool bStatusField = false;
        for (size_t nFields = input.Byte() % 4 + 1; nFields > 0; --nFields)
        {
            // If no field of type 1 has come by the last one, the last is made one, so a status
            // exists; otherwise its type is free, and a further type 1 replaces the earlier
            // status.
            RN_BYTE bType = nFields == 1 && !bStatusField ? 1 : input.Byte();
            // A field of type 1 has at least one byte, the status; other fields may be empty.
            size_t nLength = bType == 1 ? 1 + input.Byte() % 3 : input.Byte() % 4;
            m_statusReply.insert(m_statusReply.end(), {bType, static_cast<RN_BYTE>(nLength)});
            for (size_t n = 0; n < nLength; ++n)
            {
                RN_BYTE b = input.Byte();
                m_statusReply.push_back(b == ':' ? '.' : b);
                // Taken after the replacement, so that strStatus agrees with what is sent: an
                // input byte 0x3A goes out as 0x2E and is expected as "2E".
                if (bType == 1 && n == 0)
                    bStatus = m_statusReply.back();
            }
            bStatusField = bStatusField || bType == 1;
        }
        char szHex[3];
        snprintf(szHex, sizeof(szHex), "%02X", bStatus);
        strStatus = szHex;
    }
    dataAnswer = input.Bytes(1 + input.Word() % RN_D4_MESSAGE_LIMIT);
    // sendMessage queues no packet for empty data, so the host's message would get no answer.
    if (dataAnswer.empty())
        dataAnswer.push_back(0x55);
    // Takes all that is left for choice(), so it has to stay the last read.
    m_choices = input.Rest();
}

uint8_t CRNFuzzD4Device::choice()
{
    // Once the choices are used up, 0 means no Credit and no pause, and replies go out plain.
    return m_nChoice < m_choices.size() ? m_choices[m_nChoice++] : 0;
}

bool CRNFuzzD4Device::AllAnswered() const
{
    return m_deviceCredits.empty();
}

void CRNFuzzD4Device::reply(const Bytes& body)
{
    // No liberties are taken outside the entered state, and no choice is used up there. With two
    // open channels, 0x1D puts a Credit of 4 for the second channel ahead of the reply: bit 0 asks
    // for it, bits 2 and 3 hold 3, the high bits hold 1, and bit 1 is clear, so there is no pause.
    const uint8_t nChoice = m_bEntered ? choice() : 0;
    if ((nChoice & 1) != 0 && !m_channels.empty())
    {
        // A Credit of the device for one of the open channels.
        auto it = m_channels.begin();
        std::advance(it, (nChoice >> 4) % m_channels.size());
        const RN_BYTE bCredit = static_cast<RN_BYTE>(1 + ((nChoice >> 2) & 3));
        m_output.push_back(packet(0, 0, {0x03, it->first, it->first, 0x00, bCredit}, 1, 0));
        // The credit counts for the host only when its 0x83 answer arrives, so it is kept here
        // until then.
        m_deviceCredits.push_back({it->first, bCredit});
    }
    // A moment with nothing to send.
    if ((nChoice & 2) != 0)
        m_output.push_back(Bytes());
    m_output.push_back(packet(0, 0, body, 1, 0));
}

// Queued output goes first, then waiting data in the order of the sockets, one packet for each
// credit of the host.
bool CRNFuzzD4Device::Next(Bytes& piece)
{
    if (!m_output.empty())
    {
        piece = m_output.front();
        m_output.pop_front();
        // A pause is taken off the queue but reported as false, so false does not mean that the
        // queue is empty.
        return !piece.empty();
    }
    for (auto& entry : m_channels)
    {
        Channel& channel = entry.second;
        if (!channel.pending.empty() && channel.nHostGranted > 0)
        {
            --channel.nHostGranted;
            piece = channel.pending.front();
            channel.pending.pop_front();
            return true;
        }
    }
    return false;
}

void CRNFuzzD4Device::Written(const Bytes& bytes)
{
    Bytes entry = {0x00, 0x00, 0x00, 0x1B, 0x01};
    entry.insert(entry.end(), s_entry, s_entry + strlen(s_entry));
    // Must come before the packet checks: the entry is 27 bytes long and its bytes 2 and 3 read 00
    // 1B, also 27, so it would pass as a transaction packet with an unknown command.
    if (bytes == entry)
    {
        m_bEntered = true;
        reply({0xC5, 0x00});
        return;
    }
    if (bytes.size() < 6 || word(bytes, 2) != bytes.size())
    {
        violations.push_back("a packet whose length field is not its length");
        return;
    }
    if (bytes[0] == 0 && bytes[1] == 0 && bytes.size() >= 7)
        transaction(bytes);
    else if (bytes[0] == bytes[1] && m_channels.count(bytes[0]) != 0)
        dataPacket(bytes[0], m_channels[bytes[0]], bytes);
    else
        violations.push_back("a packet for no channel");
}

// The command is byte 6 and a reply carries it with the top bit set, followed by a result. 0x83 is
// itself an answer from the host and gets no reply.
void CRNFuzzD4Device::transaction(const Bytes& bytes)
{
    const RN_BYTE bCommand = bytes[6];
    const RN_BYTE bSocket = bytes.size() > 7 ? bytes[7] : 0;
    switch (bCommand)
    {
    case 0x00:
        reply({0x80, m_bInitResult, 0x10});
        break;
    case 0x08:
        m_channels.clear();
        // Cleared before the reply, so that the answer to Exit goes out with nothing ahead of it.
        m_bEntered = false;
        reply({0x88, 0x00});
        break;
    case 0x09:
    {
        const std::string strName(bytes.begin() + 7, bytes.end());
        // The name must match in full; any other gives socket 0 and result 0x0A.
        const RN_BYTE bFound = strName == s_control ? m_bControl : strName == s_data ? m_bData : 0;
        Bytes body = {0x89, static_cast<RN_BYTE>(bFound != 0 ? 0x00 : 0x0A), bFound};
        body.insert(body.end(), bytes.begin() + 7, bytes.end());
        reply(body);
        break;
    }
    case 0x01:
        if (bSocket != m_bControl && bSocket != m_bData)
            violations.push_back("an OpenChannel for a socket the device did not name");
        // Opening starts from a fresh state: data waiting on an earlier opening and its credits
        // are gone.
        m_channels[bSocket] = Channel();
        // The same number is announced in the last two bytes of the reply, and the two must agree
        // or the credit check would blame the host wrongly.
        m_channels[bSocket].nDeviceGranted = m_nOpenCredit;
        reply({0x81, 0x00, bSocket, bSocket, static_cast<RN_BYTE>(m_nMaxToDevice >> 8),
               static_cast<RN_BYTE>(m_nMaxToDevice), static_cast<RN_BYTE>(m_nMaxFromDevice >> 8),
               static_cast<RN_BYTE>(m_nMaxFromDevice), static_cast<RN_BYTE>(m_nOpenCredit >> 8),
               static_cast<RN_BYTE>(m_nOpenCredit)});
        break;
    case 0x02:
        m_channels.erase(bSocket);
        reply({0x82, 0x00, bSocket, bSocket});
        break;
    case 0x03:
        // Six header bytes, the command, two sockets and two bytes of credit make 11.
        if (bytes.size() != 11)
            violations.push_back("a Credit command of another length than 11");
        if (m_channels.count(bSocket) != 0)
        {
            m_channels[bSocket].nHostGranted += word(bytes, 9);
            // Data queued here leaves before the 0x83 reply; without it, Next sends the data only
            // after the reply.
            if (m_bAnswerFirst)
                dataAhead(m_channels[bSocket]);
        }
        reply({0x83, 0x00, bSocket, bSocket});
        break;
    case 0x04:
        if (m_channels.count(bSocket) != 0)
            m_channels[bSocket].nDeviceGranted += m_nGrant;
        reply({0x84, 0x00, bSocket, bSocket, static_cast<RN_BYTE>(m_nGrant >> 8), static_cast<RN_BYTE>(m_nGrant)});
        break;
    case 0x83:
    {
        // The host's answer to the device's oldest Credit: result 0 grants it.
        if (m_deviceCredits.empty() || bytes.size() != 10 || bytes[8] != m_deviceCredits.front().first ||
            bytes[9] != m_deviceCredits.front().first)
        {
            violations.push_back("an answer to no Credit of the device");
            break;
        }
        auto it = m_channels.find(m_deviceCredits.front().first);
        // A refused Credit, or one for a channel closed meanwhile, is dropped without granting
        // anything.
        if (bytes[7] == 0 && it != m_channels.end())
            it->second.nDeviceGranted += m_deviceCredits.front().second;
        m_deviceCredits.pop_front();
        break;
    }
    default:
        violations.push_back("an unknown command");
        break;
    }
}

void CRNFuzzD4Device::dataPacket(RN_BYTE bSocket, Channel& channel, const Bytes& bytes)
{
    if (channel.nDeviceGranted <= 0)
        violations.push_back("a data packet without credit");
    // May go below zero, so each further packet is a violation until grants have made up for it.
    --channel.nDeviceGranted;
    if (bytes.size() > m_nMaxToDevice)
        violations.push_back("a data packet longer than the channel takes");
    channel.incoming.insert(channel.incoming.end(), bytes.begin() + 6, bytes.end());
    // A nonzero control byte ends the message; until then the pieces gather in incoming.
    if (bytes[5] != 0)
    {
        Bytes text;
        // Leaves incoming empty for the next message.
        text.swap(channel.incoming);
        message(bSocket, channel, text);
    }
}

void CRNFuzzD4Device::message(RN_BYTE bSocket, Channel& channel, const Bytes& text)
{
    messages[bSocket].push_back(text);
    if (bSocket == m_bData)
    {
        sendMessage(channel, bSocket, dataAnswer);
        return;
    }
    if (bSocket != m_bControl || text.size() < 4)
        return;
    const std::string strName(text.begin(), text.begin() + 2);
    if (strName == "vi")
    {
        // The interim answer is given once per device, even if the channel is opened again.
        const bool bFirst = !m_bVersionAsked && !m_strFirstVersion.empty();
        m_bVersionAsked = true;
        sendMessage(channel, bSocket, textBytes("@BDC PS\r\nvi:" + (bFirst ? m_strFirstVersion : strVersion) + ";\r\n"));
    }
    else if (strName == "st")
        sendMessage(channel, bSocket, m_statusReply);
    else if (strName == "fl")
        sendMessage(channel, bSocket, textBytes("@BDC PS\r\nfl:OK;\r\n"));
}

void CRNFuzzD4Device::sendMessage(Channel& channel, RN_BYTE bSocket, const Bytes& data)
{
    // With a limit of 10 the payload is 4, so 9 bytes go as 4, 4 and 1, and only the last packet
    // has control 0x02.
    const size_t nPayload = m_nMaxFromDevice - 6;
    for (size_t nAt = 0; nAt < data.size(); nAt += nPayload)
    {
        const size_t nEnd = nAt + nPayload < data.size() ? nAt + nPayload : data.size();
        channel.pending.push_back(packet(bSocket, bSocket, Bytes(data.begin() + static_cast<long>(nAt),
                                                                 data.begin() + static_cast<long>(nEnd)),
                                         0, nEnd == data.size() ? 0x02 : 0x00));
    }
}

void CRNFuzzD4Device::dataAhead(Channel& channel)
{
    while (!channel.pending.empty() && channel.nHostGranted > 0)
    {
        // The credit is spent here, as Next sends from m_output without counting.
        --channel.nHostGranted;
        m_output.push_back(channel.pending.front());
        channel.pending.pop_front();
    }
}
