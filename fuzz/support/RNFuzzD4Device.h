// CRNFuzzD4Device, an IEEE 1284.4 printer for the fuzz targets: it answers every packet the host writes as the packet rules say, with the values and the harmless liberties an input chooses.
#pragma once

#include "RND4HostIF.h"
#include "RNFuzzUSBAccess.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CRNFuzzInput;

// The device answers the entry string, Init, Exit, GetSocketID, OpenChannel, CloseChannel,
// Credit and CreditRequest, and the service commands on its control channel ("vi", "st",
// "fl"); a message on its data channel is answered with the message the input chose. It
// sends data only as far as the host's credit allows, and takes data only as far as its
// own. Within what a right device may do it takes liberties of the input's choosing: an
// answer ahead of the reply to the Credit that let it out, Credit commands of its own ahead
// of a reply, moments with nothing to send. Whatever the host does against the rules is
// kept in violations.
class CRNFuzzD4Device : public IRNFuzzUSBDevice
{
public:
    typedef std::vector<RN_BYTE> Bytes;

    // The device's settings and values, from the input.
    explicit CRNFuzzD4Device(CRNFuzzInput& input);

    void Written(const Bytes& bytes) override;
    bool Next(Bytes& piece) override;
    // Whether the host has answered every Credit command of the device.
    bool AllAnswered() const;

    // What the host must find: the version, the status value, and the message it reads on
    // the data channel after it wrote one.
    std::string strVersion;
    std::string strStatus;
    Bytes dataAnswer;
    // The messages the host wrote, per socket, whole.
    std::map<RN_BYTE, std::vector<Bytes>> messages;
    std::vector<std::string> violations;

private:
    struct Channel
    {
        // Packets the host may still send, as the device granted them.
        long nDeviceGranted = 0;
        // Packets the device may still send, as the host granted them.
        long nHostGranted = 0;
        Bytes incoming;
        std::deque<Bytes> pending;
    };

    void transaction(const Bytes& packet);
    void dataPacket(RN_BYTE bSocket, Channel& channel, const Bytes& packet);
    void message(RN_BYTE bSocket, Channel& channel, const Bytes& text);
    // Queues a reply on the transaction channel, with what the input puts ahead of it.
    void reply(const Bytes& body);
    void sendMessage(Channel& channel, RN_BYTE bSocket, const Bytes& data);
    void dataAhead(Channel& channel);
    uint8_t choice();

    RN_BYTE m_bControl;
    RN_BYTE m_bData;
    unsigned m_nMaxToDevice;
    unsigned m_nMaxFromDevice;
    unsigned m_nOpenCredit;
    unsigned m_nGrant;
    RN_BYTE m_bInitResult;
    bool m_bAnswerFirst;
    // "NA" or "BUSY" before the version, or nothing.
    std::string m_strFirstVersion;
    bool m_bVersionAsked = false;
    Bytes m_statusReply;
    bool m_bEntered = false;
    std::map<RN_BYTE, Channel> m_channels;
    // Packets to send, oldest first; an empty one is a moment with nothing to send.
    std::deque<Bytes> m_output;
    // The device's Credit commands that the host has not answered: socket and credit.
    std::deque<std::pair<RN_BYTE, RN_BYTE>> m_deviceCredits;
    std::vector<uint8_t> m_choices;
    size_t m_nChoice = 0;
};
