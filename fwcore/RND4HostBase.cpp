// CRND4HostBase: the service commands "vi", "st" and "fl", the status-sheet job and the firmware transfer.
#include "RND4HostBase.h"

#include "RNFWApplicationIF.h"
#include "RNFWFileManagerIF.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace
{

// Five-byte commands and their replies travel over this channel, the status sheet and the firmware
// over the data channel below. GetVersion, GetStatus and PrintStatusSheet open and close a channel
// within one call, while OpenControl and OpenData keep one open in a member socket until the
// matching close. SendFl1 and SendFl3 use the kept control channel when there is one;
// SendFirmwarePart needs the kept data channel.
const char s_control[] = "KORVA-CTRL";
const char s_data[] = "KORVA-DATA";
// Counts whole packets with their headers, so the data handed to one Write stays below this unless
// a single packet is larger.
const unsigned RN_D4_CHUNK_LIMIT = 16384;
// Included in the packet size of a channel: a packet of 512 bytes carries 506 bytes of data.
const unsigned RN_D4_PACKET_HEADER = 6;

// GetVersion sends this query first and the next one when no usable version comes back; the two
// differ in their last byte. Commands here must be five bytes long, because serviceExchange sends
// exactly five.
const RN_BYTE s_versionFirst[] = {0x76, 0x69, 0x01, 0x00, 0x04};
const RN_BYTE s_versionSecond[] = {0x76, 0x69, 0x01, 0x00, 0x00};
const RN_BYTE s_status[] = {0x73, 0x74, 0x01, 0x00, 0x01};

// The status-sheet print job: reset, remote mode with job start, the sheet, job end.
const RN_BYTE s_statusSheet[] = {
    0x1B, 0x40, 0x1B, 0x40,                                                                  //
    0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1',                   //
    'J',  'S',  0x04, 0x00, 0x00, 0x00, 0x00, 0x00,                                          //
    'N',  'C',  0x02, 0x00, 0x00, 0x00,                                                      //
    0x1B, 0x00, 0x00, 0x00,                                                                  //
    0x0D, 0x0A, 0x0D, 0x0A,                                                                  //
    0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1',                   //
    'V',  'I',  0x02, 0x00, 0x00, 0x00,                                                      //
    'L',  'D',  0x00, 0x00,                                                                  //
    0x1B, 0x00, 0x00, 0x00,                                                                  //
    0x0C,                                                                                    //
    0x1B, 0x40, 0x1B, 0x40,                                                                  //
    0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1',                   //
    'J',  'E',  0x01, 0x00, 0x00,                                                            //
    0x1B, 0x00, 0x00, 0x00,                                                                  //
};
// PrintStatusSheet passes this size to Write as the message length, so a byte lost or added while
// editing the table stops the build instead of changing the job.
static_assert(sizeof(s_statusSheet) == 93, "the status-sheet job is 93 bytes");

// The reply as zero-terminated text.
std::string text(const std::string& strReply)
{
    // Without a zero byte, find gives npos and the whole reply is kept.
    return strReply.substr(0, strReply.find('\0'));
}

bool startsWith(const std::string& strText, const char* szPrefix)
{
    // A text shorter than the prefix compares as unequal, so callers need no length check.
    return strText.compare(0, strlen(szPrefix), szPrefix) == 0;
}

// The text between the last ":" and the first ";" after it; false without both.
bool afterLastColon(const std::string& strText, std::string& strValue)
{
    size_t nColon = strText.rfind(':');
    if (nColon == std::string::npos)
        return false;
    // The search starts at the colon, so semicolons of earlier fields are passed over:
    // "a:b;c:d;e;" gives "d". On failure strValue keeps what the caller had in it, which
    // StatusValue relies on.
    size_t nSemicolon = strText.find(';', nColon);
    if (nSemicolon == std::string::npos)
        return false;
    strValue = strText.substr(nColon + 1, nSemicolon - nColon - 1);
    return true;
}

bool isEmptyVersion(const std::string& strValue)
{
    // These count as no answer: GetVersion asks again after the first query and returns an empty
    // string after the second.
    return strValue.empty() || strValue == "NA" || strValue == "BUSY";
}

} // namespace

CRND4HostBase::CRND4HostBase(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager)
    : m_pApplication(pApplication), m_pFileManager(pFileManager), m_bDataSocket(0), m_bControlSocket(0)
{
}

std::string CRND4HostBase::VersionValue(const std::string& strReply)
{
    std::string strText = text(strReply);
    size_t nColon = strText.rfind(':');
    size_t nSemicolon = strText.rfind(';');
    // Takes the last colon and the last semicolon, unlike afterLastColon: "a:b;c;" gives "b;c"
    // here and "b" there. A semicolon before the colon, or a colon at the very start, gives an
    // empty value.
    if (nColon == std::string::npos || nSemicolon == std::string::npos || nColon == 0 || nSemicolon == 0 ||
        nSemicolon < nColon)
        return std::string();
    return strText.substr(nColon + 1, nSemicolon - nColon - 1);
}

std::string CRND4HostBase::FlValue(const std::string& strReply)
{
    std::string strValue;
    // The result can be ignored because a failed search leaves strValue empty, which sendFl treats
    // like any other answer that is not "OK".
    afterLastColon(text(strReply), strValue);
    return strValue;
}

std::string CRND4HostBase::StatusValue(const std::string& strReply)
{
    std::string strText = text(strReply);
    std::string strValue;
    if (startsWith(strText, "@BDC ST\r\n"))
    {
        // Takes the first "ST:" field, not the last one: "@BDC ST\r\nST:04;ER:00;" has the marker
        // at 9 and the semicolon at 14, which gives "04". Returning from this branch keeps the
        // search for the last colon from replacing that with "00".
        size_t nStart = strText.find("ST:");
        size_t nEnd = nStart == std::string::npos ? std::string::npos : strText.find(';', nStart + 3);
        if (nEnd != std::string::npos)
            strValue = strText.substr(nStart + 3, nEnd - nStart - 3);
        return strValue;
    }
    // Uses the full reply instead of strText, since the binary fields may hold zero bytes and the
    // text ends at the first of them.
    if (startsWith(strReply, "@BDC ST2\r\n"))
    {
        // Fields of a type byte, a length byte and the data, from offset 12.
        for (size_t i = 12; i + 1 < strReply.size(); i += 2 + static_cast<unsigned char>(strReply[i + 1]))
        {
            // Looks for type 1 with at least one data byte inside the reply. The bytes 01 01 04 at
            // offset 12 give "04", and the next field starts at 15. The loop goes on after a
            // match, so the last such field wins; a length that points past the end simply ends
            // it.
            if (strReply[i] == 1 && strReply[i + 1] != 0 && i + 2 < strReply.size())
            {
                char szHex[3];
                // The buffer holds two digits and the terminator. The cast keeps a byte such as
                // 0x84 from being sign-extended, so it prints as "84".
                snprintf(szHex, sizeof(szHex), "%02X", static_cast<unsigned char>(strReply[i + 2]));
                strValue = szHex;
            }
        }
    }
    // Also reached after the binary form: a colon followed by a semicolon in the text part
    // replaces the hex value, otherwise that value stays. Replies with neither prefix get their
    // value from here alone.
    afterLastColon(strText, strValue);
    return strValue;
}

bool CRND4HostBase::serviceExchange(RN_BYTE bSocket, const RN_BYTE* pCommand, std::string& strReply)
{
    // Cleared first, so that after a failed exchange the callers log an empty reply and not the
    // one from an earlier command.
    strReply.clear();
    if (!Write(bSocket, pCommand, 5, true))
        return false;
    RN_BYTE abReply[RN_D4_MESSAGE_LIMIT];
    unsigned nLength = 0;
    if (!Read(bSocket, abReply, sizeof(abReply), &nLength))
        return false;
    // The explicit length keeps zero bytes inside the reply, which StatusValue needs to walk
    // binary fields.
    strReply.assign(reinterpret_cast<const char*>(abReply), nLength);
    return true;
}

CRNString CRND4HostBase::GetVersion()
{
    m_pApplication->LockInstaller(true);
    std::string strValue;
    RN_BYTE bSocket = 0;
    if (OpenChannelByName(s_control, &bSocket))
    {
        std::string strReply;
        m_pApplication->Log("LO : send : vi\\x1\\x0\\x4\n");
        if (serviceExchange(bSocket, s_versionFirst, strReply))
            strValue = VersionValue(strReply);
        m_pApplication->Log("LO : recv : %s\n", text(strReply).c_str());
        // A failed exchange also ends up here, as strValue is then still empty, so the second
        // query is tried in that case too.
        if (isEmptyVersion(strValue))
        {
            strValue.clear();
            m_pApplication->Log("LO : send : vi\\x1\\x0\\x0\n");
            if (serviceExchange(bSocket, s_versionSecond, strReply))
                strValue = VersionValue(strReply);
            m_pApplication->Log("LO : recv : %s\n", text(strReply).c_str());
        }
        CloseChannel(bSocket);
    }
    m_pApplication->UnlockInstaller(false);
    // Tested once more because the second query can answer "NA" or "BUSY" as well. A channel that
    // did not open gives an empty string too.
    return CRNString(isEmptyVersion(strValue) ? "" : strValue.c_str());
}

bool CRND4HostBase::GetStatus(CRNString* pStatus)
{
    m_pApplication->LockInstaller(true);
    bool bResult = false;
    RN_BYTE bSocket = 0;
    if (OpenChannelByName(s_control, &bSocket))
    {
        std::string strReply;
        m_pApplication->Log("LO : send : st\\x1\\x0\\x1\n");
        if (serviceExchange(bSocket, s_status, strReply))
        {
            std::string strValue = StatusValue(strReply);
            // The caller may pass null to learn just whether the device answers. When no exchange
            // succeeds, the caller's string is left untouched.
            if (pStatus != nullptr)
                pStatus->AssignText(strValue.c_str());
            m_pApplication->Log("LO : result : %s\n", strValue.c_str());
            // Success means that a reply arrived, even if StatusValue found nothing in it and the
            // status text is empty.
            bResult = true;
        }
        m_pApplication->Log("LO : recv : %s\n", text(strReply).c_str());
        CloseChannel(bSocket);
    }
    m_pApplication->UnlockInstaller(false);
    return bResult;
}

int CRND4HostBase::PrintStatusSheet()
{
    // Checked before the installer lock is taken, so this early return has nothing to release.
    if (m_pFileManager->GetPackageKind() != 9)
        return 0;
    m_pApplication->LockInstaller(true);
    // Stays at -2 when the channel cannot be opened.
    int nResult = -2;
    RN_BYTE bSocket = 0;
    if (!OpenChannelByName(s_data, &bSocket))
        m_pApplication->Log("LO : open KORVA-DATA for StatusSheet failed.\n");
    else
    {
        m_pApplication->Log("LO : open KORVA-DATA for StatusSheet succeed.\n");
        bool bWritten = Write(bSocket, s_statusSheet, sizeof(s_statusSheet), true);
        m_pApplication->Log(bWritten ? "LO : write STATUSSHEET succeed.\n" : "LO : write STATUSSHEET failed.\n");
        bool bClosed = CloseChannel(bSocket);
        m_pApplication->Log(bClosed ? "LO : close KORVA-DATA suceed.\n" : "LO : close KORVA-DATA failed, but ignored.\n");
        nResult = (bWritten && bClosed) ? 1 : -2;
    }
    m_pApplication->UnlockInstaller(false);
    return nResult;
}

bool CRND4HostBase::openKept(const char* szService, RN_BYTE* pbSocket)
{
    // On success the lock is still held on return and closeKept releases it, so each successful
    // open needs its close. The failure path below releases it at once.
    m_pApplication->LockInstaller(true);
    if (OpenChannelByName(szService, pbSocket))
    {
        m_pApplication->Log("LO : open %s succeed.\n", szService);
        return true;
    }
    m_pApplication->Log("LO : open %s failed.\n", szService);
    m_pApplication->UnlockInstaller(true);
    return false;
}

bool CRND4HostBase::closeKept(const char* szService, RN_BYTE* pbSocket)
{
    // A failed close is logged and then treated like a good one: the lock is released and the
    // socket set to 0 either way. That 0 tells sendFl and SendFirmwarePart that no channel is
    // kept.
    if (CloseChannel(*pbSocket))
        m_pApplication->Log("LO : close %s succeed.\n", szService);
    else
        m_pApplication->Log("LO : close %s failed, but ignored.\n", szService);
    m_pApplication->UnlockInstaller(false);
    *pbSocket = 0;
    return true;
}

bool CRND4HostBase::OpenControl()
{
    return openKept(s_control, &m_bControlSocket);
}

bool CRND4HostBase::CloseControl()
{
    return closeKept(s_control, &m_bControlSocket);
}

bool CRND4HostBase::OpenData()
{
    return openKept(s_data, &m_bDataSocket);
}

bool CRND4HostBase::CloseData()
{
    return closeKept(s_data, &m_bDataSocket);
}

bool CRND4HostBase::sendFl(RN_BYTE bParameter)
{
    // Socket 0 means OpenControl has not been called or its channel was closed again. The command
    // then gets a channel and an installer lock of its own, both given up before returning; a kept
    // channel stays open for the next command.
    RN_BYTE bSocket = m_bControlSocket;
    bool bOwnChannel = bSocket == 0;
    if (bOwnChannel)
    {
        m_pApplication->LockInstaller(true);
        if (!OpenChannelByName(s_control, &bSocket))
        {
            m_pApplication->UnlockInstaller(true);
            return false;
        }
    }
    // SendFl1 and SendFl3 differ in this last byte alone, and the log line below has text for just
    // those two values.
    const RN_BYTE abCommand[5] = {0x66, 0x6C, 0x01, 0x00, bParameter};
    m_pApplication->Log(bParameter == 1 ? "LO : send : FL\\x1\\x0\\x1\n" : "LO : send : FL\\x1\\x0\\x3\n");
    std::string strReply, strValue;
    if (serviceExchange(bSocket, abCommand, strReply))
        strValue = FlValue(strReply);
    m_pApplication->Log("LO : recv : %s\n", text(strReply).c_str());
    if (bOwnChannel)
    {
        CloseChannel(bSocket);
        m_pApplication->UnlockInstaller(false);
    }
    // A failed exchange leaves the value empty and so counts as a refusal.
    return strValue == "OK";
}

bool CRND4HostBase::SendFl1()
{
    return sendFl(1);
}

bool CRND4HostBase::SendFl3()
{
    return sendFl(3);
}

bool CRND4HostBase::SendFirmwarePart(bool bIPL, int nPart)
{
    m_pApplication->Log("LO : send Data(Z_%d) start.\n", nPart);
    bool bResult = false;
    unsigned nPacket = 0;
    // The answer is not tested because GetPacketSizes returns false in every case. A size it does
    // not fill in stays 0 and fails the check below.
    if (m_bDataSocket != 0)
        GetPacketSizes(m_bDataSocket, &nPacket, nullptr);
    int nHeader = 0;
    unsigned nSize = 0;
    std::vector<RN_BYTE> buffer;
    // A packet must have room for at least one data byte. This also keeps the division and the
    // chunk size further down from meeting zero.
    bool bReady = m_bDataSocket != 0 && nPacket > RN_D4_PACKET_HEADER;
    // This first call has no buffer and just asks for the header length, so that header and part
    // can share one allocation. An IPL part is sent without a header, and nHeader stays 0.
    if (bReady && !bIPL)
        bReady = m_pFileManager->MakeHeader(nullptr, 0, &nHeader);
    if (bReady)
    {
        // An empty part is refused, so the total is above zero when the progress is worked out.
        nSize = m_pFileManager->GetPartSize(nPart);
        bReady = nSize != 0;
    }
    if (bReady)
    {
        try
        {
            buffer.assign(static_cast<size_t>(nHeader) + nSize, 0);
        }
        catch (std::bad_alloc&)
        {
            bReady = false;
        }
    }
    if (bReady && nHeader > 0)
        bReady = m_pFileManager->MakeHeader(buffer.data(), static_cast<unsigned>(nHeader), &nHeader);
    // The part is placed directly behind the header, and both go out as one continuous message.
    if (bReady)
        bReady = m_pFileManager->ReadPart(nPart, buffer.data() + nHeader, nSize);
    if (bReady)
    {
        // As many whole packets as fit in 16384 bytes, or one packet's payload when larger.
        unsigned nChunk = nPacket >= RN_D4_CHUNK_LIMIT ? nPacket - RN_D4_PACKET_HEADER
                                                        : (RN_D4_CHUNK_LIMIT / nPacket) * (nPacket - RN_D4_PACKET_HEADER);
        size_t nTotal = buffer.size();
        size_t nSent = 0;
        while (nSent < nTotal)
        {
            // With packets of 512 bytes a chunk is 32 * 506 = 16192 bytes, so 40000 bytes go out
            // as 16192, 16192 and 7616. The end mark is set for the piece that reaches the total,
            // as an earlier one would end the message too soon.
            unsigned nPiece = static_cast<unsigned>(nTotal - nSent < nChunk ? nTotal - nSent : nChunk);
            if (!Write(m_bDataSocket, buffer.data() + nSent, nPiece, nSent + nPiece == nTotal))
            {
                m_pApplication->Log("LO : send Data D4Write Failed..\n");
                break;
            }
            nSent += nPiece;
            // The product is formed in 64 bits, since nSent * 100 would overflow 32 bits from
            // about 43 million bytes on. The last piece gives exactly 100.
            m_pApplication->PostCommand(RN_FW_COMMAND_PROGRESS, static_cast<RN_LONG>(static_cast<uint64_t>(nSent) * 100 / nTotal));
        }
        // A failed Write leaves the loop with nSent below the total, so the result stays false.
        if (nSent == nTotal)
        {
            m_pApplication->Log("LO : send Data complete.\n");
            bResult = true;
        }
    }
    m_pApplication->Log("LO : send Data function exit.\n");
    return bResult;
}
