// CRNPC: the module call, its parameters, the key properties of the target, and building and sending requests.
#include "RNPC.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDRNPC.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNPCFunction.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCPacketFormat.h"
#include "RNPCPacketList.h"
#include "RNPCProtectionSettings.h"
#include "RNPCTypes.h"
#include "RNProperty.h"
#include "RNStream.h"
#include "RNSubnetInfoList.h"
#include "RNTarget.h"
#include "RNTargetLock.h"

#include <cstdint>

#define RN_THIS_FILE "RNPC"

namespace
{
const char* const kSigCreateInstance =
    "void CRNPC::CreateInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigDestroyInstance =
    "void CRNPC::DestroyInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigStop = "void CRNPC::Stop( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigCallMethod =
    "void CRNPC::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigRequest = "void CRNPC::Request( CRNModuleInstance* pInstance, CRNModuleParamCollection* "
                                "pParams, CRNPCPacketList* pPacketList, bool bRecv)";

bool isTimeout(ERNException* e)
{
    return dynamic_cast<ERNTimeoutException*>(e) != nullptr;
}

void postProgress(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, const char* szEvent, int nValue)
{
    if (pParams->GetProgressListener() == nullptr || pParams->GetController() == nullptr)
        return;
    pParams->GetController()->PostCallbackProgress(pInstance, pParams, pParams->GetTarget(), szEvent,
                                                   static_cast<RN_SIZE_T>(nValue));
}
} // namespace

CRNPC::CRNPC()
    : m_nVersion(0), m_nEncryptionMode(0), m_nEncryptionType(0), m_nDeviceNumber(0), m_bUseSubnet(false),
      m_nRetry(1), m_nTimeout(10000), m_bUnicast(true), m_strPacketListSuffix(RN_ENCODING_UTF8),
      m_pLastFormat(nullptr), m_pLastSendDataFormat(nullptr), m_pLastFunction(nullptr), m_pModule(nullptr)
{
}

CRNPC::~CRNPC()
{
}

void CRNPC::SetModule(CRNMDRNPC* pModule)
{
    m_pModule = pModule;
}

const CRNPCProtectionSettings* CRNPC::GetProtectionSettings()
{
    static const CRNPCProtectionSettings s_factory;
    return m_pModule != nullptr ? m_pModule->GetProtectionSettings() : &s_factory;
}

void CRNPC::CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigCreateInstance);
    try
    {
        IRNModInstanceIF::CreateInstance(pInstance, pParams);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigCreateInstance);
}

void CRNPC::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigDestroyInstance);
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigDestroyInstance);
}

void CRNPC::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigStop);
    try
    {
        RNLogParam(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigStop, "Instance=%08x, MethodName=%s",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), RNTraceMethodName(pParams));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigStop);
}

void CRNPC::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigCallMethod);
    try
    {
        const CRNString strMethod(*pParams->GetMethodName());
        RNLogParam(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigCallMethod, "Instance=%08x, MethodName=%s",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), strMethod.GetBuffer());
        // The settings come first: the packet list suffix belongs to the name of this
        // call's list already.
        readDefineParams(pInstance, pParams);
        CRNString strListName(RN_ENCODING_UTF8);
        CRNModuleParam* pListName = pParams->Find("packetListName");
        if (pListName != nullptr)
            strListName = pListName->AsString();
        if (strListName.GetLength() == 0)
            strListName = strMethod;
        strListName.Append(m_strPacketListSuffix);
        CRNPCPacketList* pList = m_pModule != nullptr ? m_pModule->FindPacketList(strListName) : nullptr;
        if (pList != nullptr)
        {
            readTargetProperties(pParams);
            if (strMethod == "Send")
                Request(pInstance, pParams, pList, false);
            else if (strMethod == "Recv")
                Recv(pInstance, pParams);
            else if (strMethod == "Request")
                Request(pInstance, pParams, pList, true);
            else
                throw new ERNUnsupportedException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, strMethod.GetBuffer());
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigCallMethod);
}

void CRNPC::readDefineParams(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    m_nRetry = 1;
    m_nTimeout = 10000;
    m_bUseSubnet = false;
    m_bUnicast = true;
    m_strPacketListSuffix.AssignText("");
    CRNModuleController* pController = pParams->GetController();
    if (pController != nullptr)
    {
        const char* szModule = pInstance != nullptr && pInstance->GetInfo() != nullptr
                                   ? pInstance->GetModuleName()->GetBuffer()
                                   : RN_MODULE_RNPC;
        const char* szInstance =
            pInstance != nullptr && pInstance->GetInfo() != nullptr ? pInstance->GetName()->GetBuffer() : nullptr;
        CRNString strValue(RN_ENCODING_UTF8);
        if (pController->GetConst("retry", &strValue, szModule, szInstance))
            m_nRetry = strValue.ToInt(m_nRetry);
        if (pController->GetConst("timeout", &strValue, szModule, szInstance))
            m_nTimeout = strValue.ToInt(m_nTimeout);
        if (pController->GetConst("useSubnet", &strValue, szModule, szInstance))
            m_bUseSubnet = strValue.ToBool(m_bUseSubnet);
        if (pController->GetConst("unicast", &strValue, szModule, szInstance))
            m_bUnicast = strValue.ToBool(m_bUnicast);
        if (pController->GetConst("packetListSuffix", &strValue, szModule, szInstance))
            m_strPacketListSuffix = strValue;
    }
    CRNModuleParam* pTimeout = pParams->Find("timeout");
    if (pTimeout != nullptr)
        m_nTimeout = pTimeout->AsLong(10000);
    CRNModuleParam* pRetry = pParams->Find("retry");
    if (pRetry != nullptr)
        m_nRetry = pRetry->AsLong(1);
}

void CRNPC::readTargetProperties(CRNModuleParamCollection* pParams)
{
    m_nEncryptionMode = 0;
    m_nEncryptionType = 0;
    m_nDeviceNumber = 0;
    m_macAddress.Clear();
    unsigned char cVersion = 0;
    CRNTarget* pTarget = pParams->GetTarget();
    if (pTarget != nullptr)
    {
        CRNTargetLock lock(pTarget);
        CRNProperty* pProperty = findTargetProperty(pTarget, "RNPCVersion", false);
        if (pProperty != nullptr)
            cVersion = pProperty->AsByte(0);
        if ((pProperty = findTargetProperty(pTarget, "DeviceNumber", false)) != nullptr)
            m_nDeviceNumber = pProperty->AsByte(0);
        if ((pProperty = findTargetProperty(pTarget, "EncryptionMode", false)) != nullptr)
            m_nEncryptionMode = pProperty->AsByte(0);
        if ((pProperty = findTargetProperty(pTarget, "EncryptionType", false)) != nullptr)
            m_nEncryptionType = pProperty->AsByte(0);
        if ((pProperty = findTargetProperty(pTarget, "MACAddress", false)) != nullptr)
        {
            if (pProperty->GetType() == RN_VARIANT_BINARY && pProperty->GetSize() == CRNMACAddress::SIZE)
                m_macAddress.SetBytes(pProperty->GetBinary());
            else
                m_macAddress.Parse(pProperty->AsString().GetBuffer());
        }
    }
    m_nVersion = m_pModule != nullptr ? m_pModule->GetVersionNumberOfChar(cVersion) : (cVersion == 0 ? 0 : -1);
}

CRNProperty* CRNPC::findTargetProperty(CRNTarget* pTarget, RN_CONST_STR szKeyName, bool bCreate)
{
    if (pTarget == nullptr || m_pModule == nullptr)
        return nullptr;
    const CRNString* pPath = m_pModule->FindKeyProperty(szKeyName);
    if (pPath == nullptr)
        return nullptr;
    return pTarget->GetProperties()->FindByPath(pPath->GetBuffer(), bCreate);
}

CRNPCPacketFormat* CRNPC::findPacketFormat(CRNString& strKey)
{
    return m_pModule != nullptr ? m_pModule->FindPacketFormat(strKey) : nullptr;
}

void CRNPC::Request(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNPCPacketList* pPacketList,
                    bool bRecv)
{
    RNLogFunctionIn(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigRequest);
    try
    {
        postProgress(pInstance, pParams, "EVENT_START_PACKETLIST", pPacketList->GetCount());
        int nNumber = 0;
        for (CRNPCPacketList::Iterator it = pPacketList->Begin(); !pPacketList->IsEnd(it); ++it)
        {
            ++nNumber;
            CRNPCFunction* pFunction = *it;
            CRNPCPacketFormat* pFormat = findPacketFormat(pFunction->GetKey());
            if (pFormat != nullptr)
            {
                try
                {
                    requestOneFunction(pInstance, pParams, pPacketList, pFunction, pFormat, bRecv);
                }
                catch (ERNException* e)
                {
                    if (!isTimeout(e) || pFunction->IsOnTimeout())
                        throw;
                    e->Destroy();
                }
            }
            postProgress(pInstance, pParams, "EVENT_DONE_ONE_PACKET", nNumber);
        }
        postProgress(pInstance, pParams, "EVENT_END_PACKETLIST", pPacketList->GetCount());
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
    RNLogFunctionOut(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, kSigRequest);
}

void CRNPC::requestOneFunction(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                               CRNPCPacketList* pPacketList, CRNPCFunction* pFunction, CRNPCPacketFormat* pFormat,
                               bool bRecv)
{
    try
    {
        CRNTarget* pTarget = pParams->GetTarget();
        setFunctionResult(pTarget, pFormat, false, 0);
        if (CompareOptionalIndex(m_nVersion, pFormat->GetVersion()) < 0)
            return;
        const char cType = pFunction->GetPacketType();
        CRNPCPacketDataFormat* pSendDataFormat = pFormat->findSendDataFormat(m_pModule, m_nVersion, cType);
        if (pSendDataFormat == nullptr && cType != 'P' && cType != 'Q')
            return;
        CRNModuleController* pController = pParams->GetController();
        const CRNString& strCondition = pFunction->GetCondition();
        if (strCondition.GetLength() > 0 &&
            (pController == nullptr || !pController->ExecScript(strCondition.GetBuffer(), pInstance, pParams, nullptr)))
            return;

        m_sendPacket.MakeHeader(this, pFunction);
        m_passwordSpans.clear();
        const bool bModified =
            pSendDataFormat != nullptr && pSendDataFormat->MakePayload(this, pFunction, &m_sendPacket, pTarget);
        m_sendPacket.SetDataLength();
        if ((cType == 'S' || cType == 'I') && !pFunction->IsForceSetup() && !bModified)
        {
            RNLogMessage(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, 1,
                         "CRNPC::requestOneFunction() : Skip send packet.(%s)", pFunction->GetKey().GetBuffer());
            return;
        }

        const int nProtection = m_sendPacket.GetProtection(this, pFormat);
        checkPasswordProtected(nProtection, pFunction, pFormat, pSendDataFormat);
        CRNPCPacket protectedCopy;
        CRNPCPacket* pToSend = &m_sendPacket;
        if (nProtection != 0)
        {
            protectedCopy.Assign(m_sendPacket);
            protectedCopy.Encrypt(this, pFormat);
            pToSend = &protectedCopy;
        }

        CRNModuleInstance* pChild = pInstance != nullptr ? pInstance->GetFirstChild() : nullptr;
        if (pChild == nullptr)
            return;
        const int nAttempts = bRecv && m_nRetry >= 1 ? m_nRetry : 1;
        for (int nAttempt = 1;; ++nAttempt)
        {
            try
            {
                if (nProtection != 0 && pFunction->IsSendUnencryption())
                    sendPacket(pParams, pChild, pFunction, pSendDataFormat, &m_sendPacket);
                sendPacket(pParams, pChild, pFunction, pSendDataFormat, pToSend);
                // Replies are matched against the plain request: its header is the one
                // sent, and its MACAddress field is the address the reply must carry.
                if (bRecv)
                    recvReply(pInstance, pParams, pFunction, pFormat, pSendDataFormat, &m_sendPacket);
                break;
            }
            catch (ERNException* e)
            {
                if (nAttempt >= nAttempts || !isTimeout(e))
                    throw;
                e->Destroy();
            }
        }
        m_pLastFormat = pFormat;
        m_pLastSendDataFormat = pSendDataFormat;
        m_pLastFunction = pFunction;
        // The send packet is built anew for every function, also for those that send nothing.
        m_lastRequest.Assign(m_sendPacket);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

void CRNPC::NotePasswordBytes(RN_LONG lOffset, RN_LONG nLength)
{
    m_passwordSpans.emplace_back(lOffset, nLength);
}

void CRNPC::checkPasswordProtected(int nProtection, CRNPCFunction* pFunction, CRNPCPacketFormat* pFormat,
                                   CRNPCPacketDataFormat* pSendDataFormat)
{
    // A password never leaves the computer in the clear: not without protection, and not in
    // the bytes that the protection leaves plain (ARC4 keeps a payload's last 14), whatever
    // the define data lays out. (A plain copy sent first is refused when the data loads.)
    const bool bCarriesPassword =
        !m_passwordSpans.empty() || (pSendDataFormat != nullptr && pSendDataFormat->HasPassword());
    if (!bCarriesPassword)
        return;
    const char* szReason = nullptr;
    if (nProtection == 0)
    {
        szReason = ": a request that carries a password is not sent without protection";
    }
    else
    {
        const RN_LONG lCoveredEnd = RNPC_HEADER_SIZE + m_sendPacket.GetProtectedLength(this, pFormat);
        for (const std::pair<RN_LONG, RN_LONG>& span : m_passwordSpans)
        {
            if (span.first < RNPC_HEADER_SIZE || span.first + span.second > lCoveredEnd)
                szReason = ": a request whose password lies outside its protection is not sent";
        }
    }
    if (szReason == nullptr)
        return;
    CRNString strText(RN_ENCODING_UTF8);
    makeFunctionName(strText, static_cast<char>(pFunction->GetPacketType() + 0x20), pFormat);
    strText.AppendText(szReason);
    throw new ERNUnexpectedException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__, strText.GetBuffer());
}

void CRNPC::sendPacket(CRNModuleParamCollection* pParams, CRNModuleInstance* pChild, CRNPCFunction* pFunction,
                       CRNPCPacketDataFormat* pSendDataFormat, CRNPCPacket* pPacket)
{
    try
    {
        CRNModuleParamCollection* pChildParams = pChild->GetParams();
        *pChildParams = *pParams;
        IRNStream* pStream = pChild->GetSendStream();
        if (!pStream->IsOpen())
            pStream->Open(RN_OPEN_MODE_WRITE);
        CRNModuleParam* pToAddress = pChildParams->Find("toAddress");
        if (pToAddress != nullptr && pToAddress->AsString().GetLength() == 0)
            pChildParams->Remove(pToAddress->GetName()->GetBuffer());
        CRNModuleController* pController = pParams->GetController();
        CRNSubnetInfoList* pSubnets = pController != nullptr ? pController->GetSubnetInfoList() : nullptr;
        const RN_SIZE_T nLength = pPacket->GetLength();
        if (m_bUseSubnet && pSubnets != nullptr && pSubnets->GetCount() > 0)
        {
            for (CRNSubnetInfoIterator it = pSubnets->GetIterator(); !it.IsEnd(); it.Next())
            {
                pChildParams->GetParam("toAddress", true)->SetString(it.Get()->GetBroadcastAddress());
                pStream->Write(pPacket->GetPtr(0, nLength), nLength);
                pStream->Flush();
            }
        }
        else
        {
            pStream->Write(pPacket->GetPtr(0, nLength), nLength);
            pStream->Flush();
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

void CRNPC::setFunctionResult(CRNTarget* pTarget, CRNPCPacketFormat* pFormat, bool bHasResult, unsigned short nResult)
{
    try
    {
        if (pTarget == nullptr || pFormat == nullptr || pFormat->GetPropertyPath().GetLength() == 0)
            return;
        CRNTargetLock lock(pTarget);
        CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(pFormat->GetPropertyPath().GetBuffer(), true);
        if (pProperty == nullptr)
            return;
        if (bHasResult)
            pProperty->SetUShort(nResult);
        else
            pProperty->SetType(RN_VARIANT_EMPTY);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

bool CRNPC::IsUseSubnet()
{
    return m_bUseSubnet;
}

int CRNPC::GetRetry()
{
    return m_nRetry;
}

int CRNPC::GetTimeout()
{
    return m_nTimeout;
}

CRNPCPacket* CRNPC::GetSendPacket()
{
    return &m_sendPacket;
}

CRNPCPacket* CRNPC::GetRecvPacket()
{
    return &m_recvPacket;
}

int CRNPC::GetVersion()
{
    return m_nVersion;
}

bool CRNPC::IsUnicast()
{
    return m_bUnicast;
}

RN_BYTE CRNPC::GetEncryptionMode()
{
    return m_nEncryptionMode;
}

RN_BYTE CRNPC::GetEncryptionType()
{
    return m_nEncryptionType;
}

RN_BYTE CRNPC::GetDeviceNumber()
{
    return m_nDeviceNumber;
}

CRNMACAddress& CRNPC::GetMACAddress()
{
    return m_macAddress;
}
