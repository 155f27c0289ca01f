// CRNModule: registration name, initialisation state and the creation of instance interfaces.
#include "RNModule.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNModInstanceIF.h"

// Wraps the hooks of a module library, onInitialize, onTerminate, onNew and onDelete, in logging
// and a common exception handler. The usual course is to initialise the module, create and destroy
// instance interfaces, and then terminate it. Keeping that order is the caller's part, since
// CreateInstance does not test m_bInit. Each interface that onNew makes goes back through
// onDelete, normally by way of DestroyInstance.
#define RN_THIS_FILE "RNModule"

CRNModule::CRNModule() : m_bInit(false), m_strModuleName(RN_ENCODING_UTF8)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, "CRNModule::CRNModule()");
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, "CRNModule::CRNModule()");
}

CRNModule::~CRNModule()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, "CRNModule::~CRNModule()");
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, "CRNModule::~CRNModule()");
}

void CRNModule::SetModuleName(RN_CONST_STR szModuleName)
{
    static const char* const kSignature = "void CRNModule::SetModuleName(RN_CONST_STR szModuleName)";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        m_strModuleName.AssignText(szModuleName);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
}

CRNString CRNModule::GetModuleName() const
{
    return m_strModuleName;
}

void CRNModule::Initialize(CRNModuleParamCollection* pParams)
{
    static const char* const kSignature = "void CRNModule::Initialize(CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // A repeated call does nothing and ignores its parameters until Terminate clears the flag.
        if (!m_bInit)
        {
            onInitialize(pParams);
            // Set only after the hook returns, so an initialisation that throws can be tried
            // again.
            m_bInit = true;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNModule::Terminate(CRNModuleParamCollection* pParams)
{
    static const char* const kSignature = "void CRNModule::Terminate(CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // Runs whatever the flag says, so a library's onTerminate must cope with a module that was
        // not initialised. If it throws, the flag keeps its value.
        onTerminate(pParams);
        m_bInit = false;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
}

IRNModInstanceIF* CRNModule::CreateInstance(CRNModInstanceInfo* pInstanceInfo, CRNModuleParamCollection* pParams)
{
    static const char* const kSignature = "IRNModInstanceIF* CRNModule::CreateInstance( CRNModInstanceInfo* "
                                          "pInstanceInfo, CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    IRNModInstanceIF* pInstanceIF = nullptr;
    try
    {
        // The definition and the parameters are not handed to onNew; the new interface meets them
        // later, when CRNModInstanceInfo initialises the module instance. A null result is turned
        // into an exception, so failure has one form inside the block.
        pInstanceIF = onNew();
        if (pInstanceIF == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    return pInstanceIF;
}

void CRNModule::DestroyInstance(IRNModInstanceIF* pInstanceIF, CRNModuleInstance* pInstance,
                                CRNModuleParamCollection* pParams)
{
    static const char* const kSignature = "void CRNModule::DestroyInstance( IRNModInstanceIF* pInstanceIF, "
                                          "CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // Both are needed, because the interface's own clean-up receives the instance. An
        // interface that never got an instance is given to onDelete directly by
        // CRNModInstanceInfo::CreateInstance.
        if (pInstanceIF == nullptr || pInstance == nullptr)
            throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        try
        {
            pInstanceIF->DestroyInstance(pInstance, pParams);
        }
        catch (...)
        {
            // The object goes back to the library even when its own clean-up fails.
            onDelete(pInstanceIF);
            // Passes the failure on to the outer handler, after the interface has been given back.
            throw;
        }
        // Stands outside the inner block on purpose: if onDelete itself threw in there, the
        // handler would call it a second time for the same object.
        onDelete(pInstanceIF);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
}

// The default for a library without packet lists; CRNModInstanceInfo::GetPacketCount adds this
// value to those of its nested definitions.
int CRNModule::GetPacketCount(RN_CONST_STR szPacketListName)
{
    return 0;
}

bool CRNModule::IsInit()
{
    static const char* const kSignature = "bool CRNModule::IsInit()";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    return m_bInit;
}

// Empty defaults, so a library without set-up or clean-up work still goes through Initialize and
// Terminate and has its flag kept.
void CRNModule::onInitialize(CRNModuleParamCollection* pParams) {}

void CRNModule::onTerminate(CRNModuleParamCollection* pParams) {}
