// CRNSLP: the calls of the SLP module instance, its settings and its packets.
#include "RNSLP.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDSLP.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNSLPPacketList.h"

#include <cstdint>

// Carries out the method calls of one SLP instance: a call finds its packet list in the module,
// refreshes the settings, and then sends requests, receives a reply, or does both. The sending and
// receiving objects are given this instance, through which they can reach the packets, settings,
// XIDs and definitions. CreateInstance has to come first, since it allocates the two packets.
// Packets and settings are plain members without a lock, so method calls on one instance must not
// overlap.
#define RN_THIS_FILE "RNSLP"

namespace
{
const int kDefaultRetry = 1;
const int kDefaultTimeout = 10000;
const double kDefaultVersion = 1.0;

unsigned instanceId(CRNModuleInstance* pInstance)
{
    // Serves only to tell instances apart in the trace; with 64-bit pointers the cast keeps the
    // low 32 bits.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pInstance->GetModInstanceIF()));
}
} // namespace

// The module pointer is borrowed: the destructor leaves it alone, and the module must outlive its
// instances because lookups, XIDs and the packet size go through it.
CRNSLP::CRNSLP(CRNMDSLP* pModule)
    : m_nRetry(kDefaultRetry), m_nTimeout(kDefaultTimeout), m_bUseSubnet(false), m_dVersion(kDefaultVersion),
      m_pModule(pModule)
{
}

CRNSLP::~CRNSLP() {}

void CRNSLP::CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    static const char* const kSignature =
        "void CRNSLP::CreateInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        IRNModInstanceIF::CreateInstance(pInstance, pParams);
        m_sendPacket.Alloc(GetPacketSize());
        m_sendPacket.Clear();
        m_recvPacket.Alloc(GetPacketSize());
        m_recvPacket.Clear();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNSLP::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    static const char* const kSignature =
        "void CRNSLP::DestroyInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNSLP::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    static const char* const kSignature =
        "void CRNSLP::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        if (pInstance == nullptr || pParams == nullptr)
            throw new ERNNullObjectException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__);
        const CRNString strMethod(*pParams->GetMethodName());
        RNLogParam(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature, "Instance=%08x, MethodName=%s",
                   instanceId(pInstance), strMethod.GetBuffer());
        CRNString strListName(RN_ENCODING_UTF8);
        CRNModuleParam* pListName = pParams->Find("packetListName");
        if (pListName != nullptr)
            strListName = pListName->AsString();
        // Without a list name the method's name serves: a call of "Request" with no packetListName
        // looks up a list named "Request".
        if (strListName.GetLength() == 0)
            strListName = strMethod;
        // The lookup comes before the method check, so an unsupported method is reported only when
        // its list exists; otherwise the call ends quietly.
        CRNSLPPacketList* pList = m_pModule->FindPacketList(strListName);
        if (pList != nullptr)
        {
            // Has to precede the branches, because CRNSLPAttrRqst asks this instance for useSubnet
            // and version while it sends.
            getConsts(pInstance, pParams);
            if (strMethod.CompareText("AttrRqst") == 0)
            {
                pList->requestAll(pInstance, pParams, this);
            }
            else if (strMethod.CompareText("AttrRply") == 0)
            {
                // The list only had to exist for this call; its requests are not used here.
                m_replyData.Recv(pInstance, pParams, this);
            }
            else if (strMethod.CompareText("Request") == 0)
            {
                // Sending comes first because it fills the send packet whose request the reply has
                // to answer.
                pList->requestAll(pInstance, pParams, this);
                m_replyData.Recv(pInstance, pParams, this);
            }
            else
            {
                throw new ERNUnsupportedException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, strMethod.GetBuffer());
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNSLP::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    static const char* const kSignature =
        "void CRNSLP::Stop( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        if (pInstance == nullptr || pParams == nullptr)
            throw new ERNNullObjectException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__);
        RNLogParam(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature, "Instance=%08x, MethodName=%s",
                   instanceId(pInstance), RNTraceMethodName(pParams));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

CRNSLPAttrRqst* CRNSLP::findAttrRqst(const CRNString& strName)
{
    return m_pModule->FindAttrRqst(strName);
}

CRNSLPAttr* CRNSLP::findAttr(const CRNString& strTag)
{
    return m_pModule->FindAttr(strTag);
}

// The counter belongs to the module, so its instances draw from one sequence and do not repeat
// each other's ids until it wraps.
uint16_t CRNSLP::nextXID()
{
    return m_pModule->NextXID();
}

CRNSLPPacket* CRNSLP::GetSendPacket()
{
    return &m_sendPacket;
}

CRNSLPPacket* CRNSLP::GetRecvPacket()
{
    return &m_recvPacket;
}

int CRNSLP::GetPacketSize()
{
    return m_pModule->GetPacketSize();
}

int CRNSLP::GetRetry()
{
    return m_nRetry;
}

int CRNSLP::GetTimeout()
{
    return m_nTimeout;
}

bool CRNSLP::IsUseSubnet()
{
    return m_bUseSubnet;
}

double CRNSLP::GetVersion()
{
    return m_dVersion;
}

void CRNSLP::getConsts(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    try
    {
        // Starting from the defaults keeps a value given to an earlier call from lasting into this
        // one. Later sources override earlier ones: a timeout constant of 5000 with a parameter of
        // 2000 gives 2000, and with neither it is 10000.
        m_nRetry = kDefaultRetry;
        m_nTimeout = kDefaultTimeout;
        m_bUseSubnet = false;
        m_dVersion = kDefaultVersion;
        CRNModuleController* pController = pParams->GetController();
        CRNModInstanceInfo* pInfo = pInstance->GetInfo();
        if (pController != nullptr && pInfo != nullptr)
        {
            const char* szModule = pInfo->GetModuleName()->GetBuffer();
            const char* szInstance = pInfo->GetName()->GetBuffer();
            // One buffer serves the four lookups; it is read only after GetConst returns true, so
            // a missing constant leaves the default in place.
            CRNString strValue(RN_ENCODING_UTF8);
            if (pController->GetConst("retry", &strValue, szModule, szInstance))
                m_nRetry = strValue.ToInt(kDefaultRetry);
            if (pController->GetConst("timeout", &strValue, szModule, szInstance))
                m_nTimeout = strValue.ToInt(kDefaultTimeout);
            if (pController->GetConst("useSubnet", &strValue, szModule, szInstance))
                m_bUseSubnet = strValue.ToBool(false);
            if (pController->GetConst("version", &strValue, szModule, szInstance))
                m_dVersion = strValue.ToDouble(kDefaultVersion);
        }
        // Only retry and timeout can be set per call; useSubnet and version have no parameter.
        // This step also runs when the controller or the instance info was null.
        CRNModuleParam* pParam = pParams->Find("retry");
        if (pParam != nullptr)
            m_nRetry = pParam->AsLong(0);
        pParam = pParams->Find("timeout");
        if (pParam != nullptr)
            m_nTimeout = pParam->AsLong(0);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
}
