// CRNModuleController: life cycle, function execution, module registry, mapping, constants, callbacks, factories.
#include "RNModuleController.h"

#include "RNCMApi.h"
#include "RNCMScriptExtend.h"
#include "RNCatch.h"
#include "RNCustomCallbackIF.h"
#include "RNFilePath.h"
#include "RNLog.h"
#include "RNModule.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNPropertyCollection.h"
#include "RNScript.h"
#include "RNScriptCollection.h"
#include "RNScriptParams.h"
#include "RNTarget.h"
#include "RNTargetList.h"
#include "RNThreadLock.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <memory>

// Runs plug-in module functions for an api object: it loads definition data, registers module
// libraries, builds the tree of function definitions, creates and runs instances, and queues their
// callbacks for a dispatching thread. Initialize comes first, because function lookups work on the
// tree it builds from the mapping; Terminate undoes it. Instances post records into one list under
// m_syncObject, and DispatchCallback takes them out and delivers them without that lock. Constants
// and the options property have their own lock, m_syncSettings, and the switches for modules and
// functions have m_syncSwitches. Targets, lists and properties are made and deleted through
// replaceable function pointers.
#define RN_THIS_FILE "RNModuleController"

namespace
{
// Builds the UTF-8 string used as key for the module, definition and switch maps, so that a name
// stored through one method and looked up through another is compared in the same encoding.
CRNString textOf(const char* szText)
{
    CRNString str(RN_ENCODING_UTF8);
    str.AssignText(szText);
    return str;
}

// The null test has to come first: the second test reads the first character.
bool isEmptyText(const char* szText)
{
    return szText == nullptr || *szText == '\0';
}

// Each signature text is logged on entry and again on exit of its method, so both trace entries
// carry the same words. Keeping them as shared constants stops the two from drifting apart.
const char* const kSigInitialize = "void CRNModuleController::Initialize(CRNCMApi* pApi, CRNCMApiConfig* pConfig, "
                                   "IRNCustomCallbackIF* pCustomCallbackIF)";
const char* const kSigTerminate = "void CRNModuleController::Terminate()";
const char* const kSigLockOptions = "void CRNModuleController::LockOptions()";
const char* const kSigUnlockOptions = "void CRNModuleController::UnlockOptions()";
const char* const kSigGetOptions = "CRNProperty* CRNModuleController::GetOptions()";
const char* const kSigExecFunction =
    "CRNModuleInstance* CRNModuleController::ExecFunction( CRNTarget* pTarget, RN_CONST_STR szFunctionName, "
    "RN_CONST_STR szPacketListName, IRNFunctionListener* pListener, IRNProgressListener* pProgressListener, "
    "CRNTargetList* pTargetList, CRNModuleParamCollection* pInitParams, CRNStreamCollection* pStreamCollection, "
    "RN_CONST_STR szTemplateName )";
const char* const kSigCreateModuleInstance = "CRNModuleInstance* CRNModuleController::CreateModuleInstance( "
                                             "CRNTarget* pTarget, RN_CONST_STR szFunctionName, "
                                             "CRNModuleParamCollection* pInitParam )";
const char* const kSigDeleteModuleInstance =
    "void CRNModuleController::DeleteModuleInstance(CRNModuleInstance* pInstance)";
const char* const kSigAddModule =
    "void CRNModuleController::AddModuleStaticLibrary(RN_CONST_STR szModuleName, CRNModule* pModule)";
const char* const kSigRemoveModules = "void CRNModuleController::RemoveAllModuleStaticLibraries()";
const char* const kSigSetConst = "void CRNModuleController::SetConst( RN_CONST_STR szConstName, RN_CONST_STR "
                                 "szValue, RN_CONST_STR szModuleName, RN_CONST_STR szInstanceName)";
const char* const kSigCreateTarget = "CRNTarget* CRNModuleController::CreateTarget()";
const char* const kSigDeleteTarget = "void CRNModuleController::DeleteTarget( CRNTarget* pTarget, bool "
                                     "bRequestTargetList)";
const char* const kSigCreateTargetList = "CRNTargetList* CRNModuleController::CreateTargetList()";
const char* const kSigDeleteTargetList = "void CRNModuleController::DeleteTargetList(CRNTargetList* pTargetList)";
const char* const kSigPostProbe = "void CRNModuleController::PostCallbackProbe( CRNModuleInstance* pInstance, "
                                  "CRNModuleParamCollection* pParams, CRNTarget* pTarget, bool bMarge)";
const char* const kSigPostDone = "void CRNModuleController::PostCallbackDone( CRNModuleInstance* pInstance, "
                                 "CRNModuleParamCollection* pParams, CRNTarget* pTarget)";
const char* const kSigPostStop = "void CRNModuleController::PostCallbackStop( CRNModuleInstance* pInstance, "
                                 "CRNModuleParamCollection* pParams, CRNTarget* pTarget)";
const char* const kSigPostTimeout = "void CRNModuleController::PostCallbackTimeout( CRNModuleInstance* pInstance, "
                                    "CRNModuleParamCollection* pParams, CRNTarget* pTarget)";
const char* const kSigPostProgress =
    "void CRNModuleController::PostCallbackProgress( CRNModuleInstance* pInstance, CRNModuleParamCollection* "
    "pParams, CRNTarget* pTarget, RN_CONST_STR szEventCode, RN_SIZE_T nProgressValue )";
const char* const kSigPostException =
    "void CRNModuleController::PostCallbackException( CRNModuleInstance* pInstance, CRNModuleParamCollection* "
    "pParams, CRNTarget* pTarget, ERNException* pException )";
const char* const kSigPostUser =
    "void CRNModuleController::PostCallbackUser( CRNModuleInstance* pInstance, CRNTarget* pTarget, "
    "RNCM_USER_CALLBACK pCallback, long lCallbackId, void* pCallbackParam, ERNException* pException )";
const char* const kSigPostUserRecord =
    "void CRNModuleController::PostCallbackUser( CRNCallbackInfo* pUserCallbackInfo )";
const char* const kSigRemoveCallbackInfo = "void CRNModuleController::RemoveCallbackInfo( CRNModuleInstance* "
                                           "pInstance, CRNTarget* pTarget, void* pCallbackParam )";
const char* const kSigUnlockCallbackInfo = "void CRNModuleController::UnlockCallbackInfo( CRNModuleInstance* "
                                           "pInstance, CRNTarget* pTarget, void* pCallbackParam )";
} // namespace

// Construction and destruction

CRNModuleController::CRNModuleController(CRNCMApi* pOwnerApi)
    : CRNLockableObject(), CRNApiObject(nullptr), m_bInitialized(false), m_pPropertyRootDocument(nullptr),
      m_pCustomCallbackIF(nullptr), m_pOptions(nullptr), m_pfnCreateTarget(RNCMCreateTargetDefault),
      m_pfnCreateTargetList(RNCMCreateTargetListDefault), m_pfnCreateProperty(RNCMCreatePropertyDefault),
      m_pfnCreatePropertyCollection(RNCMCreatePropertyCollectionDefault), m_pfnDeleteTarget(RNCMDeleteObjectDefault),
      m_pfnDeleteTargetList(RNCMDeleteObjectDefault), m_pfnDeleteProperty(RNCMDeleteObjectDefault),
      m_pfnDeletePropertyCollection(RNCMDeleteObjectDefault), m_pOwnerApi(pOwnerApi), m_nDefineGeneration(1)
{
    // The semaphore counts posted records: PostCallback releases it after queueing one, and
    // DispatchCallback waits on it when it is given a timeout.
    m_semCallback.Create(2147483647, 0);
}

// Deletes the options property that GetOptions may have created. The registered libraries are not
// ended here but in Terminate, which therefore has to run before the controller goes away.
CRNModuleController::~CRNModuleController()
{
    // The member is cleared before the deletion starts, so nothing reached from DeleteProperty
    // finds a half-deleted options object through it.
    CRNProperty* pOptions = m_pOptions;
    m_pOptions = nullptr;
    if (pOptions == nullptr)
        return;
    try
    {
        DeleteProperty(pOptions);
    }
    catch (ERNException* e)
    {
        // An exception must not leave a destructor, so it is destroyed here. Exceptions are thrown
        // as pointers in this code, and a handler that swallows one has to call Destroy itself.
        e->Destroy();
    }
}

// The api handed to the factory functions. Before Initialize has called SetApi there is no bound
// api, and the owner given to the constructor stands in, so targets and properties can already be
// created and the options deleted in that state.
CRNCMApi* CRNModuleController::factoryApi() const
{
    CRNCMApi* pApi = GetApi();
    return pApi != nullptr ? pApi : m_pOwnerApi;
}

// The acquire load pairs with the increment in unloadDefineData: a reader that sees the new number
// also sees the writes made before it. The count starts at 1, so a holder that noted 1 reads 2
// after one unload and knows its elements are stale.
unsigned CRNModuleController::GetDefineGeneration() const
{
    return m_nDefineGeneration.load(std::memory_order_acquire);
}

// Life cycle

CRNString CRNModuleController::binDefineFilePath()
{
    // Empty and rooted paths come back unchanged; an empty one makes Initialize skip the binary
    // file. A relative one such as "conf/define.bin" is joined to the module directory.
    const CRNString& strConfigured = *m_config.GetBinDefineFile();
    if (strConfigured.GetLength() == 0 || RNGetPathRootLength(strConfigured) > 0)
        return strConfigured;
    // Define data carries scripts: it is never taken from whatever the current folder is.
    return RNPathCombine(RNGetModuleDirectory().GetBuffer(), strConfigured.GetBuffer());
}

// Drops all that came from the definition data, for Terminate and for a failed Initialize.
// Constants set through SetConst are kept, since they live in m_mapRuntimeConst; only Terminate
// clears those. Both callers hold m_syncObject.
void CRNModuleController::unloadDefineData()
{
    m_rootInstanceInfo.RemoveAll();
    // This map only borrows the definitions that the root tree handed out, so it has to be emptied
    // together with the tree or FindModInstanceInfo would return dead pointers.
    m_mapInstanceInfo.clear();
    {
        // The controller lock is already held when this one is taken. Code that holds the settings
        // lock must therefore not wait for the controller lock, or two threads could block each
        // other.
        CRNThreadLock settings(&m_syncSettings);
        settings.Lock();
        m_mapDefineConst.clear();
    }
    m_defineLoader.Clear();
    // The pointer leads into a document of the loader that was just cleared. With null here,
    // CreateRootProperty returns a root without a definition.
    m_pPropertyRootDocument = nullptr;
    // Properties still built from the documents just freed stop reading their elements.
    m_nDefineGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Binds the api and configuration, registers the libraries, loads the definition data and builds
// the function tree, in that order, under the controller lock. A second call on an initialised
// controller changes nothing, not even the configuration. When a step from the library
// registration onwards fails, the inner handler undoes the work and passes the exception on, and a
// later call can try again.
void CRNModuleController::Initialize(CRNCMApi* pApi, CRNCMApiConfig* pConfig, IRNCustomCallbackIF* pCustomCallbackIF)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigInitialize);
    try
    {
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        if (m_bInitialized)
        {
            RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigInitialize);
            return;
        }
        if (pApi == nullptr)
            throw new ERNInvalidParamException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        // From here on factoryApi returns this api instead of the owner, and posted records are
        // given it too.
        SetApi(pApi);
        m_pCustomCallbackIF = pCustomCallbackIF;
        if (pConfig != nullptr)
            m_config = *pConfig;
        // A configured function replaces its default only when it is set, so a client can override
        // one kind of object and leave the others alone. Creating and deleting are replaced
        // separately: a custom create function that does not allocate as the default does needs
        // its matching delete function as well.
        if (m_config.GetTargetCreateFunction() != nullptr)
            m_pfnCreateTarget = m_config.GetTargetCreateFunction();
        if (m_config.GetTargetListCreateFunction() != nullptr)
            m_pfnCreateTargetList = m_config.GetTargetListCreateFunction();
        if (m_config.GetPropertyCreateFunction() != nullptr)
            m_pfnCreateProperty = m_config.GetPropertyCreateFunction();
        if (m_config.GetPropertyCollectionCreateFunction() != nullptr)
            m_pfnCreatePropertyCollection = m_config.GetPropertyCollectionCreateFunction();
        if (m_config.GetTargetDeleteFunction() != nullptr)
            m_pfnDeleteTarget = m_config.GetTargetDeleteFunction();
        if (m_config.GetTargetListDeleteFunction() != nullptr)
            m_pfnDeleteTargetList = m_config.GetTargetListDeleteFunction();
        if (m_config.GetPropertyDeleteFunction() != nullptr)
            m_pfnDeleteProperty = m_config.GetPropertyDeleteFunction();
        if (m_config.GetPropertyCollectionDeleteFunction() != nullptr)
            m_pfnDeletePropertyCollection = m_config.GetPropertyCollectionDeleteFunction();
        try
        {
            // Libraries have to be registered before the mapping is read: LoadModuleMapping looks
            // each one up by name and skips the elements whose library it cannot find.
            CRNCMApi::InitializeModuleLibraries(*pApi);
            // Sources are tried in a fixed order and the first usable one wins: bytes in memory,
            // then the binary file if it exists, then the XML configuration file. A configured
            // binary file that is not there is no error, the XML file is tried instead. With no
            // source at all nothing is loaded and the mapping step is skipped.
            if (m_config.GetBinDefineData() != nullptr && m_config.GetBinDefineSize() > 0)
            {
                m_defineLoader.Load(m_config.GetBinDefineData(), m_config.GetBinDefineSize());
                // The loader keeps its own copy; the client may free its bytes now, so the
                // copy of the configuration must not point at them any longer.
                m_config.SetBinDefineData(nullptr, 0);
            }
            else
            {
                const CRNString strBinFile = binDefineFilePath();
                if (strBinFile.GetLength() > 0 && RNFileExists(strBinFile.GetBuffer(), RN_FILE_KIND_ANY))
                    m_defineLoader.Load(strBinFile.GetBuffer());
                else if (m_config.GetXmlDefineConfFile()->GetLength() > 0)
                    m_defineLoader.LoadFiles(*m_config.GetLocalizeUtility(),
                                             m_config.GetXmlDefineConfFile()->GetBuffer());
            }
            // Asked for without creating it, so the pointer is null when the data has no such
            // document; CreateRootProperty checks for that.
            m_pPropertyRootDocument = m_defineLoader.GetDocument("PropertyRoot", false);
            // The hook for derived classes runs once the libraries and documents are there but
            // before the mapping is read. Constants or libraries it adds are therefore visible to
            // the mapping.
            onInitialize();
            CRNXmlDocument* pMapping = m_defineLoader.GetDocument("ModuleMapping", false);
            if (pMapping != nullptr && pMapping->GetDocumentElement() != nullptr)
                LoadModuleMapping(nullptr, &m_rootInstanceInfo, pMapping->GetDocumentElement(), nullptr);
        }
        catch (...)
        {
            // A failed Initialize leaves nothing registered or loaded behind: the next one
            // starts from nothing, and no definition points at a library that is gone.
            unloadDefineData();
            // A second failure during the clean-up is swallowed, so that the throw below still
            // passes on the first one, which tells why Initialize failed.
            try
            {
                RemoveAllModuleStaticLibraries();
            }
            catch (ERNException* e)
            {
                e->Destroy();
            }
            throw;
        }
        // Set last, so the flag is true only after every step has succeeded.
        m_bInitialized = true;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigInitialize);
}

// Ends the libraries and forgets callbacks, definitions and both kinds of constants, after which
// Initialize can run again. There is no test of m_bInitialized, so it also works on a controller
// that was never initialised. The disabled modules and functions, the factory functions and the
// options property are not reset here.
void CRNModuleController::Terminate()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigTerminate);
    try
    {
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        // Queued records go first: they refer to instances and targets, and none should be
        // delivered once the libraries behind them have ended.
        m_listCallback.RemoveAll();
        // The libraries end while the definitions still exist, so a library that looks at its
        // definitions in onTerminate still finds them. Unloading comes after.
        RemoveAllModuleStaticLibraries();
        unloadDefineData();
        {
            CRNThreadLock settings(&m_syncSettings);
            settings.Lock();
            m_mapRuntimeConst.clear();
        }
        m_bInitialized = false;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigTerminate);
}

// The lock is still held when this returns. Each successful call needs an UnlockOptions, or other
// threads that want the lock wait for good.
void CRNModuleController::LockOptions()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigLockOptions);
    try
    {
        Lock();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigLockOptions);
}

void CRNModuleController::UnlockOptions()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigUnlockOptions);
    try
    {
        Unlock();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigUnlockOptions);
}

CRNMargeConditionList* CRNModuleController::GetMargeConditionList()
{
    return &m_listMargeCondition;
}

CRNSubnetInfoList* CRNModuleController::GetSubnetInfoList()
{
    return &m_listSubnet;
}

// Creates the options on first use and returns the same object on each later call; it lives until
// the destructor. The settings lock covers only the creation, not what the caller does with the
// object, for which LockOptions and UnlockOptions are there.
CRNProperty* CRNModuleController::GetOptions()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigGetOptions);
    try
    {
        CRNThreadLock settings(&m_syncSettings);
        settings.Lock();
        if (m_pOptions == nullptr)
            m_pOptions = CreateProperty(nullptr);
        return m_pOptions;
    }
    // No return follows the handler, so it has to leave the method by throwing.
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

CRNXmlDocument* CRNModuleController::GetDocument(RN_CONST_STR szName, bool bCreate)
{
    return m_defineLoader.GetDocument(szName, bCreate);
}

// Does nothing here; a derived controller overrides it to step in before the mapping is loaded.
void CRNModuleController::onInitialize() {}

// Function execution

CRNModuleInstance* CRNModuleController::ExecFunction(CRNTarget* pTarget, RN_CONST_STR szFunctionName,
                                                     RN_CONST_STR szPacketListName, IRNFunctionListener* pListener,
                                                     IRNProgressListener* pProgressListener,
                                                     CRNTargetList* pTargetList, CRNModuleParamCollection* pInitParams,
                                                     CRNStreamCollection* pStreamCollection,
                                                     RN_CONST_STR szTemplateName)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigExecFunction);
    CRNModuleInstance* pResult = nullptr;
    try
    {
        // A switched-off function yields no instance: nothing runs and no result is written.
        CRNModuleInstance* pInstance = CreateModuleInstance(pTarget, szFunctionName, pInitParams);
        if (pInstance != nullptr)
        {
            try
            {
                // These are the instance's own parameters, already filled from pInitParams by
                // CreateModuleInstance. What is set here comes after that copy and so replaces
                // what the copy brought.
                CRNModuleParamCollection* pParams = pInstance->GetParams();
                pParams->SetTargetList(pTargetList);
                pParams->SetStreamCollection(pStreamCollection);
                pParams->SetListener(pListener);
                pParams->SetProgressListener(pProgressListener);
                pParams->SetTemplateName(szTemplateName);
                pParams->SetPacketListName(szPacketListName);
                // The names are stored twice, as fields of the collection and as named parameters,
                // so code that reads parameters by name finds them too. The packet list name is
                // always written; the template name only when there is one, so a "templateName"
                // the caller put into pInitParams survives a null argument.
                pParams->GetParam("packetListName", true)->SetText(szPacketListName, RN_ENCODING_UTF8);
                if (szTemplateName != nullptr)
                    pParams->GetParam("templateName", true)->SetText(szTemplateName, RN_ENCODING_UTF8);
                pInstance->Run();
                // Copied before the instance is released below, as the result belongs to its
                // parameters. After a failed run this is not reached and the caller's result stays
                // as it was. With a listener the copy shows the result as it stood when Run
                // returned.
                if (pInitParams != nullptr)
                    pInitParams->GetResult()->Assign(*pParams->GetResult());
            }
            catch (...)
            {
                try
                {
                    // On failure no one else gets the pointer, so the instance is released here
                    // even when a listener was given. An exception from Release is destroyed, and
                    // the throw below passes on the one that came first.
                    pInstance->Release();
                }
                catch (ERNException* e)
                {
                    e->Destroy();
                }
                throw;
            }
            if (pListener == nullptr)
                pInstance->Release();
            else
                pResult = pInstance;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigExecFunction);
    return pResult;
}

// Looks up the definition by its full name, lets it create the instance, then ties the instance to
// the target and to its parameters. An unknown name throws ERNNotExistException, while a null from
// the definition is handed back without an error, so callers have to test for null.
CRNModuleInstance* CRNModuleController::CreateModuleInstance(CRNTarget* pTarget, RN_CONST_STR szFunctionName,
                                                             CRNModuleParamCollection* pInitParam)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigCreateModuleInstance);
    CRNModuleInstance* pInstance = nullptr;
    try
    {
        CRNModInstanceInfo* pInfo = m_rootInstanceInfo.Find(szFunctionName);
        if (pInfo == nullptr)
            throw new ERNNotExistException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, szFunctionName);
        // A working copy for the creation step. Controller and target are set on it rather than on
        // the caller's collection.
        CRNModuleParamCollection temporary;
        if (pInitParam != nullptr)
            temporary = *pInitParam;
        temporary.SetController(this);
        temporary.SetTarget(pTarget);
        pInstance = pInfo->CreateInstance(&temporary, nullptr);
        if (pInstance != nullptr)
        {
            try
            {
                // Both directions are linked: the instance knows its target and the target lists
                // the instance. DeleteModuleInstance undoes both.
                pInstance->SetTarget(pTarget);
                if (pTarget != nullptr)
                    pTarget->AddInstance(pInstance);
                CRNModuleParamCollection* pParams = pInstance->GetParams();
                if (pInitParam != nullptr)
                    *pParams = *pInitParam;
                // Set after the copy of the caller's parameters, so that a collection used for an
                // earlier call cannot bring along another controller, instance, target or function
                // name.
                pParams->SetController(this);
                pParams->SetInstance(pInstance);
                pParams->SetTarget(pTarget);
                pParams->SetFunctionName(szFunctionName);
                pParams->SetMethodName(pInfo->GetMethod()->GetBuffer());
            }
            catch (...)
            {
                try
                {
                    // The instance may already be listed in the target, so a full deletion is
                    // needed, which takes it out again. A failure of the deletion is swallowed in
                    // favour of the first exception.
                    DeleteModuleInstance(pInstance);
                }
                catch (ERNException* e)
                {
                    e->Destroy();
                }
                throw;
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigCreateModuleInstance);
    return pInstance;
}

// A disabled module switches off all its functions. Otherwise a function is off when either its
// short or its full name is disabled: for a definition with short name "Get" and full name
// "Disk.Get", disabling "Get" hits each function called that, while disabling "Disk.Get" hits just
// this one.
bool CRNModuleController::IsAllowed(CRNModInstanceInfo* pInfo)
{
    CRNThreadLock switches(&m_syncSwitches);
    switches.Lock();
    if (m_mapDisabledModule.count(*pInfo->GetModuleName()) > 0)
        return false;
    return m_mapDisabledFunction.count(*pInfo->GetShortName()) == 0 &&
           m_mapDisabledFunction.count(*pInfo->GetName()) == 0;
}

// The map holds the disabled names, so a name never mentioned counts as enabled, and names can be
// switched before the module is registered. Repeated calls do not add up: one enabling call
// cancels any number of disabling ones.
void CRNModuleController::EnableModule(RN_CONST_STR szModuleName, bool bEnable)
{
    CRNThreadLock switches(&m_syncSwitches);
    switches.Lock();
    const CRNString strName = textOf(szModuleName);
    if (bEnable)
        m_mapDisabledModule.erase(strName);
    else
        m_mapDisabledModule[strName] = strName;
}

// Accepts a short or a full function name; IsAllowed tests both. Enabling the full name does not
// lift a switch that was set through the short name, because the two are separate entries.
void CRNModuleController::EnableFunction(RN_CONST_STR szFunctionName, bool bEnable)
{
    CRNThreadLock switches(&m_syncSwitches);
    switches.Lock();
    const CRNString strName = textOf(szFunctionName);
    if (bEnable)
        m_mapDisabledFunction.erase(strName);
    else
        m_mapDisabledFunction[strName] = strName;
}

// Lists the instance and then its descendants, depth first. With children B and C under A, and D
// under B, the order is A, B, D, C.
void CRNModuleController::collectTree(CRNModuleInstance* pInstance, std::vector<CRNModuleInstance*>& tree)
{
    tree.push_back(pInstance);
    for (CRNModuleInstanceIterator it = pInstance->GetIterator(); !it.IsEnd(); it.Next())
        collectTree(it.Get(), tree);
}

// Purges and blocks the callbacks of each member. LockCallbackInfo takes no lock of its own, so
// the caller has to hold m_syncObject.
void CRNModuleController::blockTree(const std::vector<CRNModuleInstance*>& tree)
{
    for (CRNModuleInstance* pMember : tree)
        LockCallbackInfo(pMember, nullptr, nullptr);
}

void CRNModuleController::unblockTree(const std::vector<CRNModuleInstance*>& tree)
{
    for (CRNModuleInstance* pMember : tree)
        UnlockCallbackInfo(pMember, nullptr, nullptr);
}

// Ends an instance with all its children so that no callback naming one of them is delivered from
// the queue afterwards: block and purge, detach from the target, stop, purge again, unblock, and
// only then drop the pin. Null throws ERNInvalidParamException.
void CRNModuleController::DeleteModuleInstance(CRNModuleInstance* pInstance)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDeleteModuleInstance);
    try
    {
        if (pInstance == nullptr)
            throw new ERNInvalidParamException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        // The children post callbacks of their own: the whole tree is blocked and purged.
        std::vector<CRNModuleInstance*> tree;
        collectTree(pInstance, tree);
        {
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            blockTree(tree);
            CRNTarget* pTarget = pInstance->GetTarget();
            if (pTarget != nullptr)
            {
                // Detached under the controller lock because DeleteTarget takes the same lock once
                // before it deletes the target. While this block runs, the target cannot vanish
                // between GetTarget and RemoveInstance.
                pTarget->RemoveInstance(pInstance);
                pInstance->SetTarget(nullptr);
            }
        }
        // Stop and Cleanup run without the controller lock. Threads that post callbacks need it,
        // and would otherwise be held up until both calls have returned. What they post for a
        // member of the tree in the meantime is dropped by the block.
        pInstance->Stop();
        pInstance->Cleanup();
        {
            // Records posted meanwhile under another instance pointer but naming a member
            // through their parameters are purged as well, before the block is lifted.
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            blockTree(tree);
            // The block sets hold bare addresses. One left behind would silence whichever object
            // later gets the same address. UnlockCallbackInfo takes m_syncObject again while it is
            // held here, so the lock has to be re-entrant.
            unblockTree(tree);
        }
        pInstance->Unpin();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDeleteModuleInstance);
}

// An unknown function counts as 0 packets instead of throwing as CreateModuleInstance does.
int CRNModuleController::GetPacketCount(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName)
{
    CRNModInstanceInfo* pInfo = m_rootInstanceInfo.Find(szFunctionName);
    return pInfo == nullptr ? 0 : pInfo->GetPacketCount(szPacketListName);
}

// Finds a definition by its full dotted name, such as "Disk.Get", in the flat index that
// LoadModuleMapping fills; null when there is none. The definition stays owned by the tree and is
// valid until the data is unloaded.
CRNModInstanceInfo* CRNModuleController::FindModInstanceInfo(RN_CONST_STR szFullName)
{
    try
    {
        std::map<CRNString, CRNModInstanceInfo*, TRNKeyLess<CRNString>>::const_iterator found =
            m_mapInstanceInfo.find(textOf(szFullName));
        return found == m_mapInstanceInfo.end() ? nullptr : found->second;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Module library registry

void CRNModuleController::AddModuleStaticLibrary(RN_CONST_STR szModuleName, CRNModule* pModule)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigAddModule);
    try
    {
        if (szModuleName == nullptr || pModule == nullptr)
            return;
        // A new name gets a null entry here, so pOld is null for a first registration. The entry
        // is replaced before retireModule runs, because that method scans the registry to see
        // whether the old library is still in use.
        CRNModule*& pEntry = m_mapModule[textOf(szModuleName)];
        CRNModule* pOld = pEntry;
        pEntry = pModule;
        // The library carries one name only. Registered under two, it keeps the one given last,
        // and that name is the one used in the keys of its constants.
        pModule->SetModuleName(szModuleName);
        if (pOld != nullptr && pOld != pModule)
            retireModule(pOld);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigAddModule);
}

// Decides what becomes of a library that lost a name: kept if another name still leads to it, set
// aside if definitions refer to it, otherwise terminated and deleted at once.
void CRNModuleController::retireModule(CRNModule* pModule)
{
    for (const auto& entry : m_mapModule)
    {
        // Still registered under another name: the registry keeps owning it.
        if (entry.second == pModule)
            return;
    }
    for (const auto& entry : m_mapInstanceInfo)
    {
        if (entry.second->GetModule() == pModule)
        {
            // Definitions still refer to it: it ends with the others in Terminate.
            m_retiredModules.push_back(pModule);
            return;
        }
    }
    // The owner is set up before Terminate is called, so the library is deleted even when its
    // termination throws.
    std::unique_ptr<CRNModule> retired(pModule);
    CRNModuleParamCollection params;
    params.SetController(this);
    retired->Terminate(&params);
}

void CRNModuleController::RemoveAllModuleStaticLibraries()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigRemoveModules);
    try
    {
        CRNModuleParamCollection params;
        params.SetController(this);
        // Each library leaves the registry before it is terminated, so that a failing
        // termination never leaves a deleted library registered; one library registered
        // under several names is ended once.
        while (!m_mapModule.empty() || !m_retiredModules.empty())
        {
            CRNModule* pModule = nullptr;
            if (!m_mapModule.empty())
            {
                pModule = m_mapModule.begin()->second;
                // One library can stand under several names. All its entries leave in one pass, or
                // a later round would meet a pointer that has already been deleted. The erase call
                // returns the next entry, which keeps the loop going.
                for (auto it = m_mapModule.begin(); it != m_mapModule.end();)
                    it = it->second == pModule ? m_mapModule.erase(it) : std::next(it);
            }
            else
            {
                // The retired libraries come after the registry is empty; they were already out of
                // it but had to outlive the definitions that point at them.
                pModule = m_retiredModules.back();
                m_retiredModules.pop_back();
            }
            std::unique_ptr<CRNModule> removed(pModule);
            removed->Terminate(&params);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigRemoveModules);
}

// Returns null for an unknown name, otherwise the library in initialised state. Libraries are thus
// initialised on their first lookup and not when they are registered; those the mapping never
// names stay untouched until someone asks for them.
CRNModule* CRNModuleController::FindModule(RN_CONST_STR szModuleName)
{
    try
    {
        std::map<CRNString, CRNModule*, TRNKeyLess<CRNString>>::const_iterator found =
            m_mapModule.find(textOf(szModuleName));
        if (found == m_mapModule.end())
            return nullptr;
        InitializeModule(found->second);
        return found->second;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Does nothing for a library that is already initialised. After a failed onInitialize the library
// still counts as uninitialised, so the next lookup tries again.
void CRNModuleController::InitializeModule(CRNModule* pModule)
{
    try
    {
        if (pModule->IsInit())
            return;
        CRNModuleParamCollection params;
        params.SetController(this);
        pModule->Initialize(&params);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Module mapping and constants

CRNString CRNModuleController::constKey(const char* szScope, const char* szOwner, const char* szName)
{
    CRNString strKey(RN_ENCODING_UTF8);
    strKey.AssignText(szScope);
    strKey.AppendText(szOwner);
    strKey.AppendChar('.');
    strKey.AppendText(szName);
    return strKey;
}

// Walks the children of one mapping element and calls itself for nested ones. szElementName is the
// tag of pElement itself and decides the scope of the constants found in it; the first call passes
// null, which leads to the common scope. pParent is the definition that new instances are added
// under.
void CRNModuleController::LoadModuleMapping(CRNModule* pModule, CRNModInstanceInfo* pParent, IRNXmlNode* pElement,
                                            RN_CONST_STR szElementName)
{
    try
    {
        if (pElement == nullptr)
            return;
        const CRNString strTag = textOf(szElementName);
        CRNXmlNodeList* pChildren = pElement->GetChildNodes();
        if (pChildren == nullptr)
            return;
        for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
        {
            if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT)
                continue;
            CRNXmlElement* pChild = static_cast<CRNXmlElement*>(it.Get());
            const CRNString strName = pChild->GetAttribute("name");
            const CRNString strChildTag = pChild->GetNodeName();
            if (strChildTag == "Module")
            {
                CRNModule* pFound = FindModule(strName.GetBuffer());
                // With no parent passed on, Instance elements placed directly inside a Module are
                // skipped, while its constants get module scope. If the library is unknown, the
                // whole element is left out, constants included.
                if (pFound != nullptr)
                    LoadModuleMapping(pFound, nullptr, pChild, "Module");
            }
            else if (strChildTag == "Instance" && pParent != nullptr)
            {
                CRNModule* pFound = FindModule(pChild->GetAttribute("module").GetBuffer());
                // An instance without its library is left out together with everything nested in
                // it; the rest of the mapping is still loaded.
                if (pFound == nullptr)
                    continue;
                CRNString strFullName(*pParent->GetName());
                // Full names are dotted paths. Under "Disk" the child "Get" becomes "Disk.Get"; a
                // parent with an empty name adds no dot, so the child is plain "Get".
                if (strFullName.GetLength() > 0)
                    strFullName.AppendChar('.');
                strFullName.Append(strName);
                CRNModInstanceInfo* pInfo = pParent->AddNew(strFullName.GetBuffer());
                pInfo->SetShortName(strName.GetBuffer());
                // A second element with the same full name replaces the first in this index.
                m_mapInstanceInfo[strFullName] = pInfo;
                pInfo->Load(pChild);
                pInfo->SetModule(pFound);
                LoadModuleMapping(pFound, pInfo, pChild, "Instance");
            }
            else if (strChildTag == "Const" && strName.GetLength() > 0)
            {
                CRNString strKey(RN_ENCODING_UTF8);
                if (strTag == "Module")
                    strKey = constKey("_mod_.", pModule != nullptr ? pModule->GetModuleName().GetBuffer() : "",
                                      strName.GetBuffer());
                else if (strTag == "Instance")
                    strKey = constKey("_ins_.", pParent != nullptr ? pParent->GetName()->GetBuffer() : "",
                                      strName.GetBuffer());
                else
                    strKey = constKey("_com_.", ".", strName.GetBuffer());
                CRNString strValue = pChild->GetAttribute("value");
                const RN_LONG nLength = strValue.GetLength();
                // Only a value that is wholly one reference is replaced: "%Path%" has 6
                // characters, and Mid(1, 4) yields "Path". The length test leaves "%%" as plain
                // text, because there is no name between the signs.
                if (nLength > 2 && strValue.GetAt(0) == '%' && strValue.GetAt(nLength - 1) == '%')
                {
                    // A reference to a common constant defined before this point.
                    const CRNString strInner = strValue.Mid(1, nLength - 2);
                    // When the name is unknown, GetConst leaves strValue alone and the text stays
                    // "%Path%". A value from SetConst wins over a defined one here too. The
                    // reference is resolved once, at load time, so changing the common constant
                    // later does not change this copy.
                    GetConst(strInner.GetBuffer(), &strValue, nullptr, nullptr);
                }
                CRNThreadLock settings(&m_syncSettings);
                settings.Lock();
                m_mapDefineConst[strKey] = strValue;
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Sets a constant that lies over the one from the definition data with the same key. With both an
// instance and a module name given, the instance decides and the module name is ignored. An empty
// constant name throws.
void CRNModuleController::SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                                   RN_CONST_STR szInstanceName)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigSetConst);
    try
    {
        CRNThreadLock settings(&m_syncSettings);
        settings.Lock();
        if (isEmptyText(szConstName))
            throw new ERNInvalidParamException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        CRNString strKey(RN_ENCODING_UTF8);
        if (!isEmptyText(szInstanceName))
            strKey = constKey("_ins_.", szInstanceName, szConstName);
        else if (!isEmptyText(szModuleName))
            strKey = constKey("_mod_.", szModuleName, szConstName);
        else
            strKey = constKey("_com_.", ".", szConstName);
        // Null removes the runtime value, and the one from the definition data shows through
        // again. An empty text is a value of its own and keeps hiding the defined one.
        if (szValue == nullptr)
            m_mapRuntimeConst.erase(strKey);
        else
            m_mapRuntimeConst[strKey] = textOf(szValue);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigSetConst);
}

// Searches from narrow to wide: the instance, then its module, then the common constants. For each
// of these the runtime value is tried before the defined one, so a defined instance constant still
// beats a runtime common one. Returns false, with pValue untouched, when nothing is found or the
// lock is not obtained.
bool CRNModuleController::GetConst(RN_CONST_STR szConstName, CRNString* pValue, RN_CONST_STR szModuleName,
                                   RN_CONST_STR szInstanceName)
{
    CRNThreadLock settings(&m_syncSettings);
    if (!settings.Lock())
        return false;
    if (isEmptyText(szConstName))
        throw new ERNInvalidParamException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    CRNString strScratch(RN_ENCODING_UTF8);
    // A null pValue merely asks whether the constant exists; the found text goes to a scratch
    // string.
    CRNString* pOut = pValue != nullptr ? pValue : &strScratch;
    CRNString strModule = textOf(szModuleName);
    if (!isEmptyText(szInstanceName))
    {
        if (LookupConst(constKey("_ins_.", szInstanceName, szConstName), pOut))
            return true;
        // The module is derived from the instance only when the caller named none. A module name
        // that was given is used even if the instance belongs to another library.
        if (strModule.GetLength() == 0)
        {
            CRNModInstanceInfo* pInfo = FindModInstanceInfo(szInstanceName);
            if (pInfo != nullptr && pInfo->GetModule() != nullptr)
                strModule = pInfo->GetModule()->GetModuleName();
        }
    }
    if (strModule.GetLength() > 0 && LookupConst(constKey("_mod_.", strModule.GetBuffer(), szConstName), pOut))
        return true;
    return LookupConst(constKey("_com_.", ".", szConstName), pOut);
}

// Looks one key up, runtime map first. Takes no lock, so the caller has to hold m_syncSettings,
// and writes to pValue only on success.
bool CRNModuleController::LookupConst(const CRNString& strKey, CRNString* pValue)
{
    TTextMap::const_iterator found = m_mapRuntimeConst.find(strKey);
    if (found == m_mapRuntimeConst.end())
    {
        found = m_mapDefineConst.find(strKey);
        if (found == m_mapDefineConst.end())
            return false;
    }
    *pValue = found->second;
    return true;
}

// Callback queue

CRNCallbackInfo* CRNModuleController::PostCallback(RNCM_CALLBACK_TYPE eType, CRNModuleInstance* pInstance,
                                                   CRNModuleParamCollection* pParams, CRNTarget* pTarget,
                                                   ERNException* pException, bool bMarge, RN_CONST_STR szEventCode,
                                                   RN_SIZE_T nProgressValue, RNCM_USER_CALLBACK pCallback,
                                                   long lCallbackId, void* pCallbackParam,
                                                   CRNCallbackInfo* pUserCallbackInfo)
{
    try
    {
        const bool bBlocked = (pInstance != nullptr && m_setBlockedInstance.count(pInstance) > 0) ||
                              (pTarget != nullptr && m_setBlockedTarget.count(pTarget) > 0);
        if (bBlocked)
        {
            // A ready-made record is deleted as a whole; an exception alone has no record yet that
            // could own it.
            if (pUserCallbackInfo != nullptr)
                delete pUserCallbackInfo;
            else if (pException != nullptr)
                pException->Destroy();
            return nullptr;
        }
        CRNCallbackInfo* pInfo = nullptr;
        if (pUserCallbackInfo != nullptr)
        {
            m_listCallback.PushBack(pUserCallbackInfo);
        }
        else
        {
            try
            {
                pInfo = m_listCallback.AddNew();
            }
            catch (...)
            {
                // The exception handed over with the post is owned by no record.
                if (pException != nullptr)
                    pException->Destroy();
                throw;
            }
            // The new record is already in the list while it is being filled. The controller lock
            // held by the caller keeps DispatchCallback from taking it half filled.
            pInfo->SetType(eType);
            pInfo->SetInstance(pInstance);
            pInfo->SetApi(GetApi());
            pInfo->SetTarget(pTarget);
            pInfo->SetException(pException);
            pInfo->SetParams(pParams);
            pInfo->SetMarge(bMarge);
            pInfo->SetEventCode(szEventCode);
            pInfo->SetProgressValue(nProgressValue);
            pInfo->SetUserCallback(pCallback, lCallbackId, pCallbackParam);
        }
        // Signalled after the record is complete and in the list, so a woken thread finds
        // something to take.
        m_semCallback.Release();
        return pInfo;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Shared body of the typed post methods: traces the call under the given signature and posts with
// the controller lock held, as PostCallback requires. User callbacks do not come through here, as
// they need a check on their parameter first.
void CRNModuleController::postTraced(const char* szSignature, RNCM_CALLBACK_TYPE eType, CRNModuleInstance* pInstance,
                                     CRNModuleParamCollection* pParams, CRNTarget* pTarget, ERNException* pException,
                                     bool bMarge, RN_CONST_STR szEventCode, RN_SIZE_T nProgressValue)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, szSignature);
    try
    {
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        PostCallback(eType, pInstance, pParams, pTarget, pException, bMarge, szEventCode, nProgressValue, nullptr, 0,
                     nullptr, nullptr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, szSignature);
}

// The only typed post that can set the merge flag; the other ones pass false.
void CRNModuleController::PostCallbackProbe(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                            CRNTarget* pTarget, bool bMarge)
{
    postTraced(kSigPostProbe, RNCM_CALLBACK_PROBE, pInstance, pParams, pTarget, nullptr, bMarge, nullptr, 0);
}

void CRNModuleController::PostCallbackDone(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                           CRNTarget* pTarget)
{
    postTraced(kSigPostDone, RNCM_CALLBACK_DONE, pInstance, pParams, pTarget, nullptr, false, nullptr, 0);
}

void CRNModuleController::PostCallbackStop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                           CRNTarget* pTarget)
{
    postTraced(kSigPostStop, RNCM_CALLBACK_STOP, pInstance, pParams, pTarget, nullptr, false, nullptr, 0);
}

void CRNModuleController::PostCallbackTimeout(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                              CRNTarget* pTarget)
{
    postTraced(kSigPostTimeout, RNCM_CALLBACK_TIMEOUT, pInstance, pParams, pTarget, nullptr, false, nullptr, 0);
}

// The event code and progress value travel in the record; the other typed posts leave them null
// and 0.
void CRNModuleController::PostCallbackProgress(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                               CRNTarget* pTarget, RN_CONST_STR szEventCode, RN_SIZE_T nProgressValue)
{
    postTraced(kSigPostProgress, RNCM_CALLBACK_PROGRESS, pInstance, pParams, pTarget, nullptr, false, szEventCode,
               nProgressValue);
}

// The exception belongs to the queue after this call: a queued record takes it over, and a blocked
// instance or target gets it destroyed. The caller must not use it again.
void CRNModuleController::PostCallbackException(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                                CRNTarget* pTarget, ERNException* pException)
{
    postTraced(kSigPostException, RNCM_CALLBACK_EXCEPTION, pInstance, pParams, pTarget, pException, false, nullptr, 0);
}

void CRNModuleController::PostCallbackUser(CRNModuleInstance* pInstance, CRNTarget* pTarget,
                                           RNCM_USER_CALLBACK pCallback, long lCallbackId, void* pCallbackParam,
                                           ERNException* pException)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigPostUser);
    try
    {
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        // The parameter is tested here because PostCallback looks only at the instance and target.
        // A dropped post has no record to own the exception, so it is destroyed on the spot.
        if (pCallbackParam != nullptr && m_setBlockedParam.count(pCallbackParam) > 0)
        {
            if (pException != nullptr)
                pException->Destroy();
        }
        else
        {
            PostCallback(RNCM_CALLBACK_USER, pInstance, nullptr, pTarget, pException, false, nullptr, 0, pCallback,
                         lCallbackId, pCallbackParam, nullptr);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigPostUser);
}

// Posts a record the caller has built and takes ownership of it, so it may be deleted before this
// returns if it is blocked. Null throws ERNInvalidParamException.
void CRNModuleController::PostCallbackUser(CRNCallbackInfo* pUserCallbackInfo)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigPostUserRecord);
    try
    {
        if (pUserCallbackInfo == nullptr)
            throw new ERNInvalidParamException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        void* pParam = pUserCallbackInfo->GetCallbackParam();
        if (pParam != nullptr && m_setBlockedParam.count(pParam) > 0)
            delete pUserCallbackInfo;
        else
            PostCallback(pUserCallbackInfo->GetType(), pUserCallbackInfo->GetInstance(), nullptr,
                         pUserCallbackInfo->GetTarget(), nullptr, false, nullptr, 0, nullptr, 0, nullptr,
                         pUserCallbackInfo);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigPostUserRecord);
}

// Takes at most one record from the queue and delivers it on the calling thread. A timeout of 0
// polls without touching the semaphore; other values wait for a post first. An empty queue simply
// returns, so callers loop to drain it.
void CRNModuleController::DispatchCallback(RN_LONG nTimeout)
{
    try
    {
        if (nTimeout != 0)
            m_semCallback.Wait(nTimeout);
        CRNCallbackInfo* pInfo = nullptr;
        IRNCustomCallbackIF* pCustom = nullptr;
        {
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            pInfo = m_listCallback.PopFront();
            // Passes the wake-up on when records remain but the count is used up. Say two threads
            // have each taken a count for two records: the first pops one, sees one left and a
            // count of 0, and releases again. At worst a later wait ends early and finds the list
            // empty.
            if (nTimeout != 0 && m_listCallback.GetCount() > 0 && m_semCallback.GetCount() <= 0)
                m_semCallback.Release();
            pCustom = m_pCustomCallbackIF;
        }
        if (pInfo == nullptr)
            return;
        if (pCustom != nullptr)
        {
            // Delivery happens outside the controller lock, so a handler can take its time without
            // holding up threads that post. The custom interface has the record from here on; it
            // is not deleted in this method.
            pCustom->DispatchCallback(pInfo);
            return;
        }
        // Deleted also when its listener throws: it is never delivered twice.
        std::unique_ptr<CRNCallbackInfo> record(pInfo);
        record->Invoke();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Removes matching records from the queue, tells the custom interface to do likewise for those it
// has already been given, and blocks each pointer that is not null. The caller holds m_syncObject,
// so no post can slip in between the purge and the block.
void CRNModuleController::LockCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam)
{
    try
    {
        m_listCallback.RemoveMatching(pInstance, pTarget, pCallbackParam);
        if (m_pCustomCallbackIF != nullptr)
            m_pCustomCallbackIF->LockCallbackInfo(pInstance, pTarget, pCallbackParam);
        if (pInstance != nullptr)
            m_setBlockedInstance.insert(pInstance);
        if (pTarget != nullptr)
            m_setBlockedTarget.insert(pTarget);
        if (pCallbackParam != nullptr)
            m_setBlockedParam.insert(pCallbackParam);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// The locking entry point to LockCallbackInfo. The pointers stay blocked after it returns: later
// posts for them are dropped until UnlockCallbackInfo is called with the same pointers.
void CRNModuleController::RemoveCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigRemoveCallbackInfo);
    try
    {
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        LockCallbackInfo(pInstance, pTarget, pCallbackParam);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigRemoveCallbackInfo);
}

// Lifts the block for each pointer that is not null. Blocks are not counted, so one call undoes
// any number of earlier ones; this is how DeleteModuleInstance can block a tree twice and unblock
// it once. Records purged or dropped before do not come back.
void CRNModuleController::UnlockCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigUnlockCallbackInfo);
    try
    {
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        if (pInstance != nullptr)
            m_setBlockedInstance.erase(pInstance);
        if (pTarget != nullptr)
            m_setBlockedTarget.erase(pTarget);
        if (pCallbackParam != nullptr)
            m_setBlockedParam.erase(pCallbackParam);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigUnlockCallbackInfo);
}

// Script bridge

bool CRNModuleController::ExecScript(RN_CONST_STR szScriptName, CRNModuleInstance* pInstance,
                                     CRNModuleParamCollection* pParams, CRNScriptParams* pArguments)
{
    if (isEmptyText(szScriptName))
        return true;
    CRNScriptCollection* pScripts = m_defineLoader.GetScripts();
    CRNScript* pScript = pScripts->Find(szScriptName);
    if (pScript == nullptr)
        return false;
    CRNCMScriptExtend extend(this, pInstance, pParams, pParams != nullptr ? pParams->GetTarget() : nullptr);
    // The script works on this local set of arguments, and its return value is read back from
    // here.
    CRNScriptParams arguments;
    if (pArguments != nullptr)
        arguments = *pArguments;
    try
    {
        pScript->Run(&arguments, pScripts, &extend, nullptr);
        return arguments.GetReturnValue()->AsBool(false);
    }
    catch (ERNException* e)
    {
        // The failure ends here as a plain false; nothing is passed on to the caller.
        e->Destroy();
        return false;
    }
}

// Object factories

CRNTarget* CRNModuleController::CreateTarget()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigCreateTarget);
    CRNTarget* pTarget = nullptr;
    try
    {
        pTarget = m_pfnCreateTarget(factoryApi());
        if (pTarget == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        pTarget->SetApi(factoryApi());
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigCreateTarget);
    return pTarget;
}

// Deletes a target in a fixed order: purge and block its callbacks, take it out of its list, stop
// it, wait for instance deletions still using it, then delete and unblock. With bRequestTargetList
// set, the target is not removed from its list here, so that is left to the caller.
void CRNModuleController::DeleteTarget(CRNTarget* pTarget, bool bRequestTargetList)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDeleteTarget);
    try
    {
        {
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            LockCallbackInfo(nullptr, pTarget, nullptr);
        }
        try
        {
            // Out of its list after the block and outside the controller lock: a probe
            // thread merges an answer into a listed target and posts it under the list's
            // lock, so a post that comes before the block is purged by it and one after it
            // is dropped, and once the target is out of the list no answer finds it.
            CRNTargetList* pList = pTarget->GetTargetList();
            if (!bRequestTargetList && pList != nullptr)
                pList->RemoveAt(pTarget, false);
            pTarget->Stop();
            {
                // A deletion of one of its instances that found this target before Stop
                // detached the instance finishes with the target under this lock: the
                // target stays alive until it has.
                CRNThreadLock barrier(&m_syncObject);
                // The lock is taken and given back at once; waiting for it is the whole purpose,
                // so this empty-looking block must stay.
                barrier.Lock();
            }
            // Runs while the target is still whole, before the configured delete function ends its
            // life.
            pTarget->onDelete();
            m_pfnDeleteTarget(factoryApi(), pTarget);
        }
        catch (...)
        {
            // The address is unblocked on every way out.
            UnlockCallbackInfo(nullptr, pTarget, nullptr);
            throw;
        }
        UnlockCallbackInfo(nullptr, pTarget, nullptr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDeleteTarget);
}

CRNTargetList* CRNModuleController::CreateTargetList()
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigCreateTargetList);
    CRNTargetList* pList = nullptr;
    try
    {
        pList = m_pfnCreateTargetList(factoryApi());
        if (pList == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
        // Bound like a target: a list merges and ends through the controller of its api.
        pList->SetApi(factoryApi());
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigCreateTargetList);
    return pList;
}

// Empties the list while it is still intact, then gives it its onDelete call, and frees it last.
// The pointer must not be null.
void CRNModuleController::DeleteTargetList(CRNTargetList* pTargetList)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDeleteTargetList);
    try
    {
        pTargetList->RemoveAll();
        pTargetList->onDelete();
        m_pfnDeleteTargetList(factoryApi(), pTargetList);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSigDeleteTargetList);
}

// The factory gets the api and the parent directly. Unlike with targets, no SetApi follows here,
// so a custom create function has to bind the property to the api itself.
CRNProperty* CRNModuleController::CreateProperty(CRNProperty* pParent)
{
    CRNProperty* pProperty = m_pfnCreateProperty(factoryApi(), pParent);
    if (pProperty == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    return pProperty;
}

// Gives the property its onDelete call while it is still whole, then frees it through the function
// that matches the one that created it. Null is not accepted.
void CRNModuleController::DeleteProperty(CRNProperty* pProperty)
{
    pProperty->onDelete();
    m_pfnDeleteProperty(factoryApi(), pProperty);
}

// Works like CreateProperty: the factory receives the api and the owner, and a null result becomes
// an exception.
CRNPropertyCollection* CRNModuleController::CreatePropertyCollection(CRNProperty* pOwner)
{
    CRNPropertyCollection* pCollection = m_pfnCreatePropertyCollection(factoryApi(), pOwner);
    if (pCollection == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    return pCollection;
}

// The contained properties are removed before onDelete, so the collection is already empty when
// that call comes.
void CRNModuleController::DeletePropertyCollection(CRNPropertyCollection* pCollection)
{
    pCollection->RemoveAll();
    pCollection->onDelete();
    m_pfnDeletePropertyCollection(factoryApi(), pCollection);
}

// Creates a property without a parent and gives it the root element of the "PropertyRoot" document
// as definition. Before Initialize, after Terminate, or when the data has no such document, the
// root comes back without a definition, which is not an error. The caller owns the result.
CRNProperty* CRNModuleController::CreateRootProperty()
{
    CRNProperty* pRoot = CreateProperty(nullptr);
    if (m_pPropertyRootDocument == nullptr)
        return pRoot;
    try
    {
        pRoot->SetDefinition(m_pPropertyRootDocument->GetDocumentElement());
    }
    catch (...)
    {
        // The caller never gets the pointer when this fails, so the new root has to be released
        // here before the exception goes on.
        pRoot->Release();
        throw;
    }
    return pRoot;
}
