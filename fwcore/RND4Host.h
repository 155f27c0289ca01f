// CRND4Host, the IEEE 1284.4 transport over the USB printer host: packets, channels, credits and replies.
#pragma once

#include "RND4HostBase.h"

#include <vector>

class IRNUSBHostIF;

#define RN_D4_CHANNELS 5
#define RN_D4_FREE_SOCKET 0xFFFF

struct RN_D4_CHANNEL
{
    RN_ULONG nSocket; // 16 bits used; RN_D4_FREE_SOCKET for a free slot
    RN_LONG nSendCredit;
    RN_LONG nReceiveCredit;
    RN_LONG nMaxToDevice;
    RN_LONG nMaxFromDevice;
    // Set once the host reads the channel: only such a channel keeps what arrives (up to
    // RN_D4_MESSAGE_LIMIT); what a device sends on any other, such as the data channel
    // during a long send, is dropped.
    bool bRead;
    std::vector<RN_BYTE> received;
    // Set once a packet with the end mark has come behind received bytes: the message is whole.
    bool bEnded;
};

class CRND4Host : public CRND4HostBase
{
public:
    CRND4Host(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager, IRNUSBHostIF* pUSBHost);
    ~CRND4Host() override;

    bool IsInitialized() override;
    bool SelectPort(int nPort) override;
    void SetTimeout(int nMilliseconds) override;
    bool IsConnected() override;
    bool Start() override;
    bool Exit() override;
    bool OpenChannelByName(const char* szService, RN_BYTE* pbSocket) override;
    bool CloseChannel(RN_BYTE bSocket) override;
    bool Write(RN_BYTE bSocket, const RN_BYTE* pData, unsigned nLength, bool bLast) override;
    bool Read(RN_BYTE bSocket, RN_BYTE* pBuffer, unsigned nSize, unsigned* pnLength) override;
    bool GetPacketSizes(RN_BYTE bSocket, unsigned* pnToDevice, unsigned* pnFromDevice) override;

    // The outcome text of the last transport command.
    const std::string& GetLastResultText() const { return m_strLastResult; }
    bool IsStarted() const { return m_bStarted; }
    // The most bytes one channel has held at once, never above RN_D4_MESSAGE_LIMIT.
    size_t GetPeakReceived() const { return m_nPeakReceived; }
    // The data bytes dropped because they came on a channel the host does not read.
    size_t GetDiscardedReceived() const { return m_nDiscardedReceived; }

    CRND4Host(const CRND4Host&) = delete;
    CRND4Host& operator=(const CRND4Host&) = delete;

private:
    enum RECEIVE_MODE
    {
        RECEIVE_REPLY = 1,
        RECEIVE_MESSAGE = 2,
        RECEIVE_FLUSH = 3,
    };
    struct CommandTexts
    {
        const char* szConnection;
        const char* szRefused;
        const char* szAccepted;
    };

    // Open, one write of the whole packet, close; false when nothing went out.
    bool sendPacket(const std::vector<RN_BYTE>& packet);
    // Sends a transaction command and waits for its reply; answers the reply code.
    bool transact(const std::vector<RN_BYTE>& command, size_t nReplySize, RN_ULONG nSuccess,
                  const CommandTexts& texts, std::vector<RN_BYTE>& reply, RN_ULONG* pnCode = nullptr);
    RN_ULONG receivePacket(std::vector<RN_BYTE>* pReply, size_t nReplySize, RECEIVE_MODE eMode);
    // The device's Credit command; false when it was not answered.
    bool answerDeviceCredit(const RN_BYTE* pPacket, int nLength);
    static std::vector<RN_BYTE> creditCommand(RN_BYTE bSocket, RN_ULONG nCredit);
    bool giveCredit(RN_BYTE bSocket, RN_ULONG nCredit);
    bool requestCredit(RN_BYTE bSocket, RN_ULONG* pnGranted);
    bool openChannel(RN_BYTE bSocket);
    // Drops what the channel holds.
    static void clearReceived(RN_D4_CHANNEL& channel);
    RN_D4_CHANNEL* slot(RN_ULONG nSocket);
    RN_D4_CHANNEL* freeSlot();

    IRNUSBHostIF* m_pUSBHost;
    bool m_bInitialized;
    bool m_bStarted;
    bool m_bConnected;
    // Set when the last transaction's wait met the device's error packet.
    bool m_bErrorPacket;
    RN_LONG m_nPort;
    RN_LONG m_nTimeout;
    std::string m_strLastResult;
    size_t m_nPeakReceived;
    size_t m_nDiscardedReceived;
    RN_D4_CHANNEL m_channels[RN_D4_CHANNELS];
};
