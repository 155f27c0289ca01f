// CRNFuzzNetDevices, the network interfaces of up to three devices for the fuzz targets: their answers to an RNPC identify request or an SLP attribute request, right or spoilt, in the order an input chooses.
#pragma once

#include "RNFuzzSock.h"

#include <cstdint>
#include <string>
#include <vector>

class CRNFuzzInput;
class CRNTarget;

// Each device has an address it answers from, a MAC address and what its answers name: for
// RNPC the 20 bytes of the identify reply (MAC and IP address, subnet mask, RNPC version,
// protection settings, device support), for SLP the attributes of the shipped define data
// (MAC address, IP address, model, RNPC version, password). The input plans what each wait
// of the reading instance gets: nothing (its wait runs out), a device's right answer to the
// request written last, or that answer spoilt in a way that no check may pass (another
// magic, packet type, device type or function, too short, an error result; another XID,
// function, version, error code, length or language).
class CRNFuzzNetDevices
{
public:
    enum PROTOCOL
    {
        PROTOCOL_RNPC,
        PROTOCOL_SLP,
    };
    struct Device
    {
        RN_BYTE abHost[4];
        RN_BYTE abMac[6];
        RN_BYTE abAddress[4];
        RN_BYTE abMask[4];
        RN_BYTE bVersion;
        RN_BYTE bSupport;
        std::string strModel;
        bool bPassword;
    };

    // bUnicast: the answers of the first device come from the destination, those of the
    // others from elsewhere (and do not reach the instance), and error results are left out
    // of the spoilt ones, since a unicast request takes them as the device's refusal. pMac:
    // the first device's MAC address, when it must be that one.
    CRNFuzzNetDevices(CRNFuzzInput& input, PROTOCOL eProtocol, bool bUnicast, const RN_BYTE* pMac);

    // The feed's device: the next datagram of the plan.
    bool Next(const CRNFuzzSockFeed& feed, CRNFuzzSockFeed::Item& item);
    // Whether every step of the plan was taken: a reader that listens until it is stopped
    // takes them all.
    bool IsSpent() const { return m_nStep >= m_plan.size(); }

    // The record that a device's right answer makes in a target, and the one a target
    // holds (RNFuzzNetRecord): the sender, the MAC address and what the protocol names.
    std::string Record(const Device& device) const;
    std::string Record(CRNTarget* pTarget) const;

    std::vector<Device> devices;
    // The devices whose right answers the plan gave out, in order.
    std::vector<size_t> answered;

private:
    struct Step
    {
        bool bQuiet;
        size_t nDevice;
        // Below 0: the right answer; else how it is spoilt.
        int nSpoilt;
    };

    std::vector<RN_BYTE> rnpc(const Device& device, int nSpoilt) const;
    std::vector<RN_BYTE> slp(const Device& device, int nSpoilt, const std::vector<RN_BYTE>& request) const;

    PROTOCOL m_eProtocol;
    bool m_bUnicast;
    std::vector<Step> m_plan;
    size_t m_nStep = 0;
};
