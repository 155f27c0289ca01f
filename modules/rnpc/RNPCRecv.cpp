// CRNPC: receiving and checking replies.
#include "RNPC.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDRNPC.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNPCFunction.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCPacketFormat.h"
#include "RNPCTypes.h"
#include "RNProperty.h"
#include "RNStopWatch.h"
#include "RNStream.h"
#include "RNTarget.h"
#include "RNTargetLock.h"

#include <cstring>

// Waits for the reply to the last request, sorts out datagrams that do not belong to it and
// decodes the right one into the target. Recv repeats the wait after a timeout; recvReply reads
// datagrams against one countdown and hands each to checkReply. That method checks the header and
// result, removes the protection, compares the MAC address and only then expands the payload. Its
// return code decides whether the loop ends or reads on.
#define RN_THIS_FILE "RNPC"

namespace
{
const char* const kSigRecv = "void CRNPC::Recv( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";

// What the receive loop tells the socket child about a datagram.
int packetStatus(int nCheck)
{
    // Codes 2 and 3 both become 2, although 3 ends the wait and 2 does not.
    return nCheck == 0 ? 0 : nCheck == 1 ? 1 : 2;
}
} // namespace

void CRNPC::Recv(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigRecv);
    try
    {
        // Without a last function there is no reply to wait for, which the caller sees as a
        // timeout.
        if (m_pLastFunction == nullptr)
            throw new ERNTimeoutException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, false);
        // A retry value of 0 or less still gives one wait; 3 gives up to three. A further attempt
        // only listens again and sends nothing.
        const int nAttempts = m_nRetry >= 1 ? m_nRetry : 1;
        for (int nAttempt = 1;; ++nAttempt)
        {
            try
            {
                recvReply(pInstance, pParams, m_pLastFunction, m_pLastFormat, m_pLastSendDataFormat, &m_lastRequest);
                break;
            }
            catch (ERNException* e)
            {
                // Only a timeout is worth another wait. Other exceptions, and the timeout of the
                // last attempt, pass on to the caller; one that is swallowed has to be destroyed
                // here.
                if (nAttempt >= nAttempts || dynamic_cast<ERNTimeoutException*>(e) == nullptr)
                    throw;
                e->Destroy();
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigRecv);
}

void CRNPC::recvReply(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNPCFunction* pFunction,
                      CRNPCPacketFormat* pFormat, CRNPCPacketDataFormat* pSendDataFormat, CRNPCPacket* pRequest)
{
    try
    {
        CRNModuleInstance* pChild = pInstance != nullptr ? pInstance->GetFirstChild() : nullptr;
        if (pChild == nullptr)
            return;
        m_recvPacket.SetLength(0);
        CRNModuleParamCollection* pChildParams = pChild->GetParams();
        *pChildParams = *pParams;
        IRNStream* pStream = pChild->GetRecvStream();
        if (!pStream->IsOpen())
            pStream->Open(RN_OPEN_MODE_WRITE);
        // One countdown spans all reads of this wait. With a timeout of 3000, a stray datagram
        // after 1000 leaves 2000 for the next read.
        CRNStopWatch countdown(m_nTimeout);
        countdown.Start();
        // Set after the parameters were copied, so that the copy cannot overwrite it. The child
        // tries once per read, as repeating is left to Recv.
        pChildParams->GetParam("retry", true)->SetInt(1);
        CRNTarget* pTarget = pParams->GetTarget();
        for (;;)
        {
            // Each read gets only the time left, so datagrams that are not the reply
            // cannot stretch the wait.
            pChildParams->GetParam("timeout", true)->SetInt(countdown.GetRemaining());
            m_recvPacket.SetLength(0);
            const RN_SIZE_T nRead = pStream->Read(m_recvPacket.GetData(), m_recvPacket.GetCapacity());
            // A failed or empty read becomes a packet of length 0, which checkReply turns away for
            // want of a header, and the loop goes on until the time is up.
            m_recvPacket.SetLength(nRead > 0 ? nRead : 0);
            const int nCheck = checkReply(pTarget, &m_recvPacket, pRequest, pFunction, pFormat, pSendDataFormat);
            pChild->SetLastPacketStatus(packetStatus(nCheck));
            // Only the awaited device's reply leaves its result code: a datagram that is
            // no reply, or another device's, must not overwrite it.
            if (nCheck == 0 || nCheck == 3)
            {
                setFunctionResult(pTarget, pFormat, true, m_recvPacket.GetResultCode());
                return;
            }
            countdown.Lap();
            if (countdown.IsTimeout())
                throw new ERNTimeoutException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, false);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

// Returns 0 for an accepted reply, 1 for a datagram that does not answer this request, 2 for one
// passed over because of its result or MAC address, and 3 for an error reply that the function
// tolerates. With 3 the payload is not expanded. An error the function wants reported is thrown
// instead, so the caller gets no code at all.
int CRNPC::checkReply(CRNTarget* pTarget, CRNPCPacket* pReply, CRNPCPacket* pRequest, CRNPCFunction* pFunction,
                      CRNPCPacketFormat* pFormat, CRNPCPacketDataFormat* pSendDataFormat)
{
    try
    {
        // Comes first because the later checks read header fields, which a shorter datagram does
        // not have.
        if (!pReply->HasHeader() || !pReply->CheckMagic() || pReply->GetPacketType() == 0)
            return 1;
        if (!pReply->IsReplyTo(pRequest->GetPacketType()) || pReply->GetDeviceType() != pRequest->GetDeviceType() ||
            !pReply->IsSameFunction(pRequest->GetFunctionCode()))
            return 1;
        const unsigned short nResult = pReply->GetResultCode();
        // The line is passed in so that the exception names the place of the decision and not this
        // lambda. The name is built only when an error is raised.
        auto raise = [&](int nLine) {
            CRNString strName(RN_ENCODING_UTF8);
            makeFunctionName(strName, pReply->GetPacketType(), pFormat);
            throw new ERNErrorResultException(RN_MODULE_RNPC, RN_THIS_FILE, nLine, strName.GetBuffer(), nResult);
        };
        // Results from 0xE000 to 0xEFFF lie outside this range and below 0xF000, so they go on to
        // decoding just as those below 0x1000 do.
        const bool bErrorWithData = nResult >= 0x1000 && nResult <= 0xDFFF;
        if (m_bUnicast)
        {
            // The higher range is tested first, since 0xFF01 would also pass the 0xF000 test:
            // 0xFF01 follows IsOnUnsupported, 0xF101 follows IsOnError. These replies are settled
            // before Decrypt, so their payload stays as received.
            if (nResult >= 0xFF00)
            {
                if (pFunction->IsOnUnsupported())
                    raise(__LINE__);
                return 3;
            }
            if (nResult >= 0xF000)
            {
                if (pFunction->IsOnError())
                    raise(__LINE__);
                return 3;
            }
            if (bErrorWithData && !pFunction->IsErrorWithDataOK())
            {
                if (pFunction->IsOnErrorWithData())
                    raise(__LINE__);
                return 3;
            }
        }
        else if (nResult >= 0xF000)
        {
            // One device's failure must not end a broadcast, as the awaited device may still
            // answer; 2 keeps the loop reading.
            return 2;
        }
        // The MAC check and the expansion below both need the plain payload. The result and packet
        // type that select the layout are in the header, which the protection leaves alone.
        pReply->Decrypt(this, pFormat);
        CRNPCPacketDataFormat* pRecvDataFormat =
            pFormat != nullptr
                ? pFormat->findRecvDataFormat(m_pModule, m_nVersion, pReply->GetResultBytes(), pReply->GetPacketType())
                : nullptr;
        if (!checkMACAddress(pReply, pRequest, pFormat, pSendDataFormat, pRecvDataFormat))
            return 2;
        // A broadcast first sets the other devices' replies apart, then judges the result.
        if (!m_bUnicast && bErrorWithData && !pFunction->IsErrorWithDataOK())
        {
            if (pFunction->IsOnErrorWithData())
                raise(__LINE__);
            return 3;
        }
        if (pTarget != nullptr)
        {
            // Any host may answer a broadcast: a reply too short for its format is not
            // this request's, and the loop goes on with the target as it was.
            if (pRecvDataFormat != nullptr && !m_bUnicast && !payloadFits(pTarget, pReply, pFunction, pRecvDataFormat))
                return 1;
            if (pRecvDataFormat != nullptr)
                pRecvDataFormat->ExpandPayload(this, pFunction, pReply, pTarget);
            if (pFunction->IsSaveDeviceNumber())
            {
                // ExpandPayload has given up its own lock by now, so the property is looked up and
                // written under a new one.
                CRNTargetLock lock(pTarget);
                CRNProperty* pProperty = findTargetProperty(pTarget, "DeviceNumber", true);
                if (pProperty != nullptr)
                    pProperty->SetByte(pReply->GetDeviceNumber());
            }
        }
        return 0;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

bool CRNPC::payloadFits(CRNTarget* pTarget, CRNPCPacket* pReply, CRNPCFunction* pFunction,
                        CRNPCPacketDataFormat* pRecvDataFormat)
{
    // A trial on a copy of the tree, since the payload is read field by field into it.
    CRNTarget trial(pTarget->GetApi());
    {
        // The lock covers only the copying. The trial tree is local to this call, so expanding
        // into it does not hold up users of the real target.
        CRNTargetLock lock(pTarget);
        trial.CopyFrom(pTarget);
    }
    try
    {
        // Only ERNInvalidParamException counts as a payload that is too short; any other exception
        // passes on to the caller.
        pRecvDataFormat->ExpandPayload(this, pFunction, pReply, &trial);
        return true;
    }
    catch (ERNInvalidParamException* e)
    {
        RNLogMessage(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, 1, "Reply of %ld bytes too short for its format",
                     static_cast<long>(pReply->GetLength()));
        e->Destroy();
        return false;
    }
}

// The expected address comes from the request when its layout has a MAC field and the packet
// reaches that far, otherwise from the instance. With neither, or with no MAC field in the receive
// layout, there is nothing to compare and the reply is accepted.
bool CRNPC::checkMACAddress(CRNPCPacket* pReply, CRNPCPacket* pRequest, CRNPCPacketFormat* pFormat,
                            CRNPCPacketDataFormat* pSendDataFormat, CRNPCPacketDataFormat* pRecvDataFormat)
{
    try
    {
        if (pRecvDataFormat == nullptr)
            return true;
        const RN_BYTE* pExpected = nullptr;
        const int nSendOffset = pSendDataFormat != nullptr ? pSendDataFormat->GetMACOffset() : -1;
        if (nSendOffset >= 0 && pRequest->GetLength() >= RNPC_HEADER_SIZE + nSendOffset + CRNMACAddress::SIZE)
            pExpected = pRequest->GetPayload(nSendOffset, CRNMACAddress::SIZE);
        else if (!m_macAddress.IsEmpty())
            pExpected = m_macAddress.GetBytes();
        else
            return true;
        const int nRecvOffset = pRecvDataFormat->GetMACOffset();
        if (nRecvOffset < 0)
            return true;
        // A MAC offset of 4 needs 14 + 4 bytes plus the address. A shorter reply counts as another
        // device's, and the test keeps GetPayload within the packet.
        if (pReply->GetLength() < RNPC_HEADER_SIZE + nRecvOffset + CRNMACAddress::SIZE)
            return false;
        return memcmp(pReply->GetPayload(nRecvOffset, CRNMACAddress::SIZE), pExpected, CRNMACAddress::SIZE) == 0;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

// Gives a text such as "RNPC(01-0201 a)", or plain "RNPC" without a format. The letter is the
// request's: a reply type of 0x81 less 0x20 is 0x61, "a".
void CRNPC::makeFunctionName(CRNString& strName, char cReplyType, CRNPCPacketFormat* pFormat)
{
    strName.AssignText("RNPC");
    if (pFormat == nullptr)
        return;
    strName.AppendText("(");
    strName.Append(pFormat->GetDeviceType());
    strName.AppendText("-");
    strName.Append(pFormat->GetFunction());
    strName.AppendText(" ");
    strName.AppendChar(static_cast<char>(static_cast<unsigned char>(cReplyType) - 0x20));
    strName.AppendText(")");
}
