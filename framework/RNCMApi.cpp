// CRNCMApi: the framework's entry object, forwarding to its module controller.
#include "RNCMApi.h"

#include "RNCatch.h"
#include "RNLog.h"

// Puts a thin public face on the module controller that each api object holds by value: calls are
// passed on with little work of their own, so state, locking and lookups are the controller's.
// Initialize, Terminate, the module registration and Probe also write trace lines and send
// exceptions through RN_CATCH_TRANSLATE; the other forwards let the controller's exceptions out as
// they are. A client has to call Terminate before destruction, since the destructor only logs.
// Errors raised here are thrown as pointers to heap objects, so a handler has to catch a pointer.
#define RN_THIS_FILE "RNCMApi"

namespace
{
const char* const kSigConstructor = "CRNCMApi::CRNCMApi()";
const char* const kSigDestructor = "CRNCMApi::~CRNCMApi()";
const char* const kSigAddModule =
    "void CRNCMApi::AddModuleStaticLibrary(RN_CONST_STR szModuleName, CRNModule* pModule)";
const char* const kSigInitialize =
    "void CRNCMApi::Initialize(CRNCMApiConfig* pConfig, IRNCustomCallbackIF* pCustomCallbackIF)";
const char* const kSigTerminate = "void CRNCMApi::Terminate()";
const char* const kSigProbe = "CRNModuleInstance* CRNCMApi::Probe( IRNFunctionListener* pListener, CRNTargetList* "
                              "pTargetList, RN_CONST_STR szPacketListName, RN_CONST_STR szFunctionName, "
                              "CRNModuleParamCollection* pInitParams )";
} // namespace

// The controller receives this while the api is still being built: the body has not run and a
// derived class's overrides are not in place, so the controller's constructor can keep the pointer
// but must not rely on virtual calls through it.
CRNCMApi::CRNCMApi() : m_controller(this)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigConstructor);
}

// The body runs before m_controller is destroyed; the controller goes right afterwards, and
// pointers obtained from GetModuleController dangle from then on.
CRNCMApi::~CRNCMApi()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDestructor);
}

// Each call needs a matching UnlockOptions. No guard object does this, so a caller that may throw
// in between has to unlock on that path too.
void CRNCMApi::LockOptions()
{
    m_controller.LockOptions();
}

void CRNCMApi::UnlockOptions()
{
    m_controller.UnlockOptions();
}

CRNSubnetInfoList* CRNCMApi::GetSubnetInfoList()
{
    return m_controller.GetSubnetInfoList();
}

CRNMargeConditionList* CRNCMApi::GetMargeConditionList()
{
    return m_controller.GetMargeConditionList();
}

CRNProperty* CRNCMApi::GetOptions()
{
    return m_controller.GetOptions();
}

void CRNCMApi::SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                        RN_CONST_STR szInstanceName)
{
    m_controller.SetConst(szConstName, szValue, szModuleName, szInstanceName);
}

CRNString CRNCMApi::GetConst(RN_CONST_STR szConstName, RN_CONST_STR szModuleName, RN_CONST_STR szInstanceName)
{
    // The controller fills this local through a pointer. If it writes nothing, the caller gets the
    // string as constructed here, in UTF-8.
    CRNString strValue(RN_ENCODING_UTF8);
    m_controller.GetConst(szConstName, &strValue, szModuleName, szInstanceName);
    return strValue;
}

void CRNCMApi::EnableModule(RN_CONST_STR szModuleName, bool bEnable)
{
    m_controller.EnableModule(szModuleName, bEnable);
}

void CRNCMApi::EnableFunction(RN_CONST_STR szFunctionName, bool bEnable)
{
    m_controller.EnableFunction(szFunctionName, bEnable);
}

CRNTarget* CRNCMApi::CreateTarget()
{
    // The pointer is handed on untested, here and in the three create calls below, so a null from
    // the controller reaches the caller.
    return m_controller.CreateTarget();
}

CRNTargetList* CRNCMApi::CreateTargetList()
{
    return m_controller.CreateTargetList();
}

CRNProperty* CRNCMApi::CreateProperty(CRNProperty* pParent)
{
    return m_controller.CreateProperty(pParent);
}

CRNPropertyCollection* CRNCMApi::CreatePropertyCollection(CRNProperty* pOwner)
{
    return m_controller.CreatePropertyCollection(pOwner);
}

void CRNCMApi::PostCallbackUser(CRNCallbackInfo* pUserCallbackInfo)
{
    m_controller.PostCallbackUser(pUserCallbackInfo);
}

void CRNCMApi::PostCallbackUser(CRNModuleInstance* pInstance, CRNTarget* pTarget, RNCM_USER_CALLBACK pCallback,
                                long lCallbackId, void* pCallbackParam, ERNException* pException)
{
    m_controller.PostCallbackUser(pInstance, pTarget, pCallback, lCallbackId, pCallbackParam, pException);
}

void CRNCMApi::RemoveCallbackInfo(void* pCallbackParam)
{
    // The param is the only key given; the first two arguments stay null.
    m_controller.RemoveCallbackInfo(nullptr, nullptr, pCallbackParam);
}

CRNModuleInstance* CRNCMApi::Probe(IRNFunctionListener* pListener, CRNTargetList* pTargetList,
                                   RN_CONST_STR szPacketListName, RN_CONST_STR szFunctionName,
                                   CRNModuleParamCollection* pInitParams)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigProbe);
    try
    {
        // Tested inside the try so that this exception takes the same way out as one from the
        // controller, and before ExecFunction so that nothing is started without a listener.
        if (pListener == nullptr)
            throw new ERNInvalidParamException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        // The two names change places: Probe takes the packet list first, ExecFunction the
        // function first. Each defaults on its own, so a null function name with the list "Fast"
        // runs "Probe" with "Fast".
        return m_controller.ExecFunction(nullptr, szFunctionName != nullptr ? szFunctionName : "Probe",
                                         szPacketListName != nullptr ? szPacketListName : "Probe", pListener, nullptr,
                                         pTargetList, pInitParams, nullptr, nullptr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

int CRNCMApi::GetPacketCount(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName)
{
    return m_controller.GetPacketCount(szFunctionName, szPacketListName);
}

void CRNCMApi::GetCapabilities(bool* pbFirst, bool* pbSecond)
{
    // Both pointers are tested before either is written, so a refused call leaves the caller's
    // flags untouched.
    if (pbFirst == nullptr || pbSecond == nullptr)
        throw new ERNInvalidParamException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    *pbFirst = true;
    *pbSecond = false;
}

void CRNCMApi::DispatchCallback(RN_LONG nTimeout)
{
    m_controller.DispatchCallback(nTimeout);
}

void CRNCMApi::AddModuleStaticLibrary(RN_CONST_STR szModuleName, CRNModule* pModule)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigAddModule);
    try
    {
        m_controller.AddModuleStaticLibrary(szModuleName, pModule);
    }
    // The exit line comes after the catch, so a call left by an exception shows an entry line
    // without an exit line.
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigAddModule);
}

CRNModuleController* CRNCMApi::GetModuleController()
{
    // The address of a member: it is not null and must not be deleted.
    // CRNApiObject::GetModuleController ends here once it has an api.
    return &m_controller;
}

void CRNCMApi::Initialize(CRNCMApiConfig* pConfig, IRNCustomCallbackIF* pCustomCallbackIF)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigInitialize);
    try
    {
        // The config and the callback interface are passed on untested; what a null means is
        // decided by the controller.
        m_controller.Initialize(this, pConfig, pCustomCallbackIF);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigInitialize);
}

void CRNCMApi::Terminate()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigTerminate);
    try
    {
        m_controller.Terminate();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigTerminate);
}
