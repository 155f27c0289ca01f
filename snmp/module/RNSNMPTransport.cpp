// CRNSNMP: the engine's transport over the socket child, with the real destination and sender of each datagram.
#include "RNSNMP.h"

#include "RNByteArray.h"
#include "RNCatch.h"
#include "RNLog.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSocketAddress.h"
#include "RNStopWatch.h"
#include "RNStream.h"
#include "RNTarget.h"
#include "RNTargetLock.h"

#include <cstdio>

#define RN_THIS_FILE "RNSNMP"

namespace
{
// The receive buffer, the same as every session's maximum message size.
const RN_SIZE_T kPacketSize = 1400;

std::string addressText(const char* szHost, RN_LONG nPort)
{
    return std::string(szHost) + ":" + std::to_string(nPort);
}

// The text of the property at the path, or empty.
CRNString propertyText(CRNTarget* pTarget, const CRNString& strPath)
{
    if (pTarget == nullptr || strPath.GetLength() == 0)
        return CRNString(RN_ENCODING_UTF8);
    CRNTargetLock lock(pTarget);
    CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(strPath.GetBuffer(), false);
    return pProperty != nullptr ? pProperty->AsString() : CRNString(RN_ENCODING_UTF8);
}
} // namespace

void CRNSNMP::prepareTransport(CRNModuleInstance* pChild)
{
    CRNModuleParamCollection* pParams = pChild->GetParams();
    CRNModuleController* pController = pParams->GetController();
    CRNTarget* pTarget = pParams->GetTarget();
    const CRNString strModule(*pChild->GetModuleName());
    const CRNString strInstance(*pChild->GetName());
    auto constant = [&](const char* szName) {
        CRNString strValue(RN_ENCODING_UTF8);
        if (pController != nullptr)
            pController->GetConst(szName, &strValue, strModule.GetBuffer(), strInstance.GetBuffer());
        return strValue;
    };
    // The socket instance writes each datagram to the destination its own settings name:
    // the call's "toAddress", else the target property at its "toAddressPath", else its
    // constant; the port likewise, where the property at "toPortPath" comes last.
    CRNString strHost(RN_ENCODING_UTF8);
    if (CRNModuleParam* p = pParams->Find("toAddress"))
        strHost = p->AsString();
    if (strHost.GetLength() == 0)
        strHost = propertyText(pTarget, constant("toAddressPath"));
    if (strHost.GetLength() == 0)
        strHost = constant("toAddress");
    RN_LONG nPort = constant("toPort").ToInt(0);
    if (CRNModuleParam* p = pParams->Find("toPort"))
        nPort = p->AsLong(nPort);
    const CRNString strPortPath = constant("toPortPath");
    if (pTarget != nullptr && strPortPath.GetLength() > 0)
    {
        CRNTargetLock lock(pTarget);
        CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(strPortPath.GetBuffer(), false);
        if (pProperty != nullptr)
            nPort = pProperty->AsLong(0);
    }
    m_strDestinationHost = strHost;
    m_nDestinationPort = nPort;
    try
    {
        CRNSocketAddress address(RN_SOCKET_KIND_UDP, strHost.GetBuffer(), nPort);
        const unsigned char* pBytes = address.GetAddressBytes();
        if (pBytes != nullptr)
        {
            char aText[16];
            std::snprintf(aText, sizeof(aText), "%u.%u.%u.%u", pBytes[0], pBytes[1], pBytes[2], pBytes[3]);
            m_strDestinationHost.AssignText(aText);
        }
    }
    catch (ERNException* e)
    {
        // A host that does not resolve fails the child's write; its text stays as given.
        e->Destroy();
    }
    m_strDestination = addressText(m_strDestinationHost.GetBuffer(), nPort);
    // Where the child stores each datagram's sender. Without these it passes on, in
    // unicast, only datagrams of its destination; a broadcast or multicast child passes
    // every sender on, so its senders must be stored for the engine to tell them apart.
    m_strFromAddressPath = constant("fromAddressPath");
    m_strFromPortPath = constant("fromPortPath");
    const CRNString strCast = constant("castType");
    if (m_strFromAddressPath.GetLength() == 0 && strCast.GetLength() > 0 && strCast.CompareNoCaseText("unicast") != 0)
        throw new ERNNotExistException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, "fromAddressPath");
}

std::string CRNSNMP::readSender(CRNModuleInstance* pChild)
{
    CRNString strHost(m_strDestinationHost);
    RN_LONG nPort = m_nDestinationPort;
    CRNTarget* pTarget = pChild->GetParams()->GetTarget();
    if (pTarget != nullptr && (m_strFromAddressPath.GetLength() > 0 || m_strFromPortPath.GetLength() > 0))
    {
        CRNTargetLock lock(pTarget);
        CRNProperty* pRoot = pTarget->GetProperties();
        CRNProperty* pHost = pRoot->FindByPath(m_strFromAddressPath.GetBuffer(), false);
        CRNProperty* pPort = pRoot->FindByPath(m_strFromPortPath.GetBuffer(), false);
        if (pHost != nullptr)
            strHost = RNNormalizeIPv4Text(pHost->AsString().GetBuffer());
        if (pPort != nullptr)
            nPort = pPort->AsLong(0);
    }
    return addressText(strHost.GetBuffer(), nPort);
}

// A stop closes the child's stream under a running exchange: what the stream then says of
// itself is the stop.
#define RN_SNMP_STREAM_STOPPED(pChild)                                                                      \
    catch (ERNOpenException * e)                                                                            \
    {                                                                                                       \
        if (!(pChild)->IsStopped() && !m_bStopped)                                                          \
            throw;                                                                                          \
        e->Destroy();                                                                                       \
        throw new ERNStopFunctionException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);                       \
    }

int CRNSNMP::sendToStream(VorlSendPacket* pRecord)
{
    if (pRecord == nullptr || pRecord->hHost == nullptr)
        return -1;
    CRNModuleInstance* pChild = static_cast<CRNModuleInstance*>(pRecord->hHost);
    // The engine sends only to the address this exchange's child writes to.
    if (pRecord->strDestination != m_strDestination)
        return -1;
    try
    {
        IRNStream* pStream = pChild->GetSendStream();
        if (!pStream->IsOpen())
            pStream->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        pStream->Write(pRecord->packet.GetData(), pRecord->packet.GetLength());
        pStream->Flush();
    }
    RN_SNMP_STREAM_STOPPED(pChild)
    return 0;
}

int CRNSNMP::recvFromStream(VorlRecvPacket* pRecord)
{
    if (pRecord == nullptr || pRecord->hHost == nullptr || pRecord->pWait == nullptr)
        return -1;
    CRNModuleInstance* pChild = static_cast<CRNModuleInstance*>(pRecord->hHost);
    const RN_LONG nWait = *pRecord->pWait > 0 ? *pRecord->pWait : 0;
    CRNByteArray packet;
    packet.Alloc(kPacketSize);
    packet.Clear();
    packet.SetLength(kPacketSize);
    CRNModuleParamCollection* pChildParams = pChild->GetParams();
    CRNStopWatch watch(nWait);
    watch.Start();
    RN_SIZE_T nRead = 0;
    try
    {
        IRNStream* pStream = pChild->GetRecvStream();
        if (!pStream->IsOpen())
            pStream->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        // A read that ends early without a datagram (several sockets) waits on for the rest.
        do
        {
            pChildParams->GetParam("retry", true)->SetLong(1);
            pChildParams->GetParam("timeout", true)->SetLong(watch.GetRemaining());
            nRead = pStream->Read(packet.GetPtr(0, kPacketSize), kPacketSize);
            watch.Lap();
        } while (nRead <= 0 && !watch.IsTimeout());
    }
    RN_SNMP_STREAM_STOPPED(pChild)
    *pRecord->pWait = watch.GetRemaining();
    // An answer that came after the wait ran out is too late, even when it was read.
    if (nRead <= 0 || watch.IsTimeout())
        throw new ERNTimeoutException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, false);
    pRecord->strSource = readSender(pChild);
    pRecord->packet.SetBytes(packet.GetPtr(0, nRead), nRead);
    return 0;
}
