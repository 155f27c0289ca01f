// CRNModuleController, the heart of the module framework: define data, functions, constants, libraries, callbacks.
#pragma once

#include "RNApiObject.h"
#include "RNCMApiConfig.h"
#include "RNCMFactory.h"
#include "RNCMTypes.h"
#include "RNCallbackInfoList.h"
#include "RNDefineLoader.h"
#include "RNLockableObject.h"
#include "RNMargeConditionList.h"
#include "RNModInstanceInfo.h"
#include "RNSemaphore.h"
#include "RNString.h"
#include "RNSubnetInfoList.h"
#include "RNThreadSync.h"
#include "TRNStringKeyCollection.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

class CRNCMApi;
class CRNModule;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNProperty;
class CRNPropertyCollection;
class CRNScriptParams;
class CRNStreamCollection;
class CRNTarget;
class CRNTargetList;
class CRNXmlDocument;
class ERNException;
class IRNCustomCallbackIF;
class IRNFunctionListener;
class IRNProgressListener;
class IRNXmlNode;

// One lives inside each CRNCMApi. Locks: the controller lock (of the lockable base) is
// taken by Initialize, Terminate, every callback-queue operation, DeleteTarget and
// DeleteModuleInstance, and held by a client between LockOptions and UnlockOptions; the
// settings lock by SetConst, GetConst and the creation of the options tree. The
// controller lock comes before the settings lock and before a target's lock, and after a
// target list's lock (DeleteTarget takes the target out of its list without it). Running a
// function takes no framework-wide lock, and no module's Stop runs under a framework lock.
class CRNModuleController : public CRNLockableObject, public CRNApiObject
{
public:
    // pOwnerApi is the API object that holds the controller: it serves the factories and
    // the options tree before Initialize sets the api.
    explicit CRNModuleController(CRNCMApi* pOwnerApi = nullptr);
    // Deletes the options tree; the lists delete what they still hold. Registered module
    // libraries are deleted only by Terminate.
    ~CRNModuleController() override;

    // Life cycle and options.
    virtual void Initialize(CRNCMApi* pApi, CRNCMApiConfig* pConfig, IRNCustomCallbackIF* pCustomCallbackIF);
    virtual void Terminate();
    virtual void LockOptions();
    virtual void UnlockOptions();
    virtual CRNMargeConditionList* GetMargeConditionList();
    // Made on first use; never null.
    virtual CRNProperty* GetOptions();

    // Function execution.
    virtual CRNModuleInstance* ExecFunction(CRNTarget* pTarget, RN_CONST_STR szFunctionName,
                                            RN_CONST_STR szPacketListName, IRNFunctionListener* pListener,
                                            IRNProgressListener* pProgressListener, CRNTargetList* pTargetList,
                                            CRNModuleParamCollection* pInitParams,
                                            CRNStreamCollection* pStreamCollection, RN_CONST_STR szTemplateName);
    virtual CRNModuleInstance* CreateModuleInstance(CRNTarget* pTarget, RN_CONST_STR szFunctionName,
                                                    CRNModuleParamCollection* pInitParam);
    virtual bool IsAllowed(CRNModInstanceInfo* pInfo);
    virtual void EnableModule(RN_CONST_STR szModuleName, bool bEnable);
    virtual void EnableFunction(RN_CONST_STR szFunctionName, bool bEnable);
    virtual void DeleteModuleInstance(CRNModuleInstance* pInstance);
    virtual int GetPacketCount(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName);

    // Object factories.
    virtual CRNTarget* CreateTarget();
    virtual void DeleteTarget(CRNTarget* pTarget, bool bRequestTargetList);
    virtual CRNTargetList* CreateTargetList();
    virtual void DeleteTargetList(CRNTargetList* pTargetList);
    virtual CRNProperty* CreateProperty(CRNProperty* pParent);
    virtual void DeleteProperty(CRNProperty* pProperty);
    virtual CRNPropertyCollection* CreatePropertyCollection(CRNProperty* pOwner);
    virtual void DeletePropertyCollection(CRNPropertyCollection* pCollection);

    // Constants and define documents.
    virtual void SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                          RN_CONST_STR szInstanceName);
    virtual bool GetConst(RN_CONST_STR szConstName, CRNString* pValue, RN_CONST_STR szModuleName,
                          RN_CONST_STR szInstanceName);
    virtual CRNXmlDocument* GetDocument(RN_CONST_STR szName, bool bCreate);

    // Module library registry.
    virtual void AddModuleStaticLibrary(RN_CONST_STR szModuleName, CRNModule* pModule);
    virtual void RemoveAllModuleStaticLibraries();

    // Callback queue.
    virtual void DispatchCallback(RN_LONG nTimeout);
    virtual void PostCallbackUser(CRNCallbackInfo* pUserCallbackInfo);
    virtual void PostCallbackUser(CRNModuleInstance* pInstance, CRNTarget* pTarget, RNCM_USER_CALLBACK pCallback,
                                  long lCallbackId, void* pCallbackParam, ERNException* pException);
    virtual void PostCallbackProbe(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                   CRNTarget* pTarget, bool bMarge);
    virtual void PostCallbackDone(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                  CRNTarget* pTarget);
    virtual void PostCallbackStop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                  CRNTarget* pTarget);
    virtual void PostCallbackTimeout(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                     CRNTarget* pTarget);
    virtual void PostCallbackProgress(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                      CRNTarget* pTarget, RN_CONST_STR szEventCode, RN_SIZE_T nProgressValue);
    virtual void PostCallbackException(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                       CRNTarget* pTarget, ERNException* pException);
    virtual void RemoveCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam);
    virtual void UnlockCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam);

    // Script bridge: true for no name, false for a name that no script bears or a failing
    // script, else the script's return value as bool.
    virtual bool ExecScript(RN_CONST_STR szScriptName, CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                            CRNScriptParams* pArguments);

    // Module mapping.
    virtual bool LookupConst(const CRNString& strKey, CRNString* pValue);
    virtual void LoadModuleMapping(CRNModule* pModule, CRNModInstanceInfo* pParent, IRNXmlNode* pElement,
                                   RN_CONST_STR szElementName);
    virtual void onInitialize();
    virtual CRNModInstanceInfo* FindModInstanceInfo(RN_CONST_STR szFullName);
    virtual CRNModule* FindModule(RN_CONST_STR szModuleName);
    virtual void InitializeModule(CRNModule* pModule);
    // The common body of every post; the caller holds the controller lock.
    virtual CRNCallbackInfo* PostCallback(RNCM_CALLBACK_TYPE eType, CRNModuleInstance* pInstance,
                                          CRNModuleParamCollection* pParams, CRNTarget* pTarget,
                                          ERNException* pException, bool bMarge, RN_CONST_STR szEventCode,
                                          RN_SIZE_T nProgressValue, RNCM_USER_CALLBACK pCallback, long lCallbackId,
                                          void* pCallbackParam, CRNCallbackInfo* pUserCallbackInfo);
    // Purges the queued records of the keys and blocks them; the caller holds the controller lock.
    virtual void LockCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam);

    CRNSubnetInfoList* GetSubnetInfoList();
    // The root of a target's property tree, built from the "PropertyRoot" document.
    CRNProperty* CreateRootProperty();
    // Changes whenever the define data is cleared, so that properties built from a define
    // element can tell that the element is gone.
    unsigned GetDefineGeneration() const;

    CRNModuleController(const CRNModuleController&) = delete;
    CRNModuleController& operator=(const CRNModuleController&) = delete;

private:
    typedef std::map<CRNString, CRNString, TRNKeyLess<CRNString>> TTextMap;

    // The api the factories are called with: the one Initialize set, else the owner.
    CRNCMApi* factoryApi() const;
    // The binary define file to load: a relative configured path is taken from the
    // program's folder, never from the current folder; empty when none is configured.
    CRNString binDefineFilePath();
    // Unloads the define data: definitions, index, definition constants, documents.
    void unloadDefineData();
    // An instance and every instance below it.
    static void collectTree(CRNModuleInstance* pInstance, std::vector<CRNModuleInstance*>& tree);
    void blockTree(const std::vector<CRNModuleInstance*>& tree);
    void unblockTree(const std::vector<CRNModuleInstance*>& tree);
    static CRNString constKey(const char* szScope, const char* szOwner, const char* szName);
    // Ends a library that a new registration replaced, unless the registry or a
    // definition still holds it; a held one is kept for RemoveAllModuleStaticLibraries.
    void retireModule(CRNModule* pModule);
    // A kind 0 to 5 post under the controller lock, between its trace records.
    void postTraced(const char* szSignature, RNCM_CALLBACK_TYPE eType, CRNModuleInstance* pInstance,
                    CRNModuleParamCollection* pParams, CRNTarget* pTarget, ERNException* pException, bool bMarge,
                    RN_CONST_STR szEventCode, RN_SIZE_T nProgressValue);

    CRNCMApiConfig m_config;
    bool m_bInitialized;
    TTextMap m_mapDefineConst;
    TTextMap m_mapRuntimeConst;
    std::map<CRNString, CRNModInstanceInfo*, TRNKeyLess<CRNString>> m_mapInstanceInfo;
    CRNDefineLoader m_defineLoader;
    CRNXmlDocument* m_pPropertyRootDocument;
    CRNModInstanceInfo m_rootInstanceInfo;
    std::map<CRNString, CRNModule*, TRNKeyLess<CRNString>> m_mapModule;
    CRNCallbackInfoList m_listCallback;
    std::set<CRNTarget*> m_setBlockedTarget;
    std::set<CRNModuleInstance*> m_setBlockedInstance;
    std::set<void*> m_setBlockedParam;
    IRNCustomCallbackIF* m_pCustomCallbackIF;
    CRNSemaphore m_semCallback;
    CRNProperty* m_pOptions;
    CRNSubnetInfoList m_listSubnet;
    CRNMargeConditionList m_listMargeCondition;
    TTextMap m_mapDisabledModule;
    TTextMap m_mapDisabledFunction;
    CRNThreadSync m_syncSettings;
    RNCM_CREATE_TARGET_FUNC m_pfnCreateTarget;
    RNCM_CREATE_TARGETLIST_FUNC m_pfnCreateTargetList;
    RNCM_CREATE_PROPERTY_FUNC m_pfnCreateProperty;
    RNCM_CREATE_PROPERTYCOLLECTION_FUNC m_pfnCreatePropertyCollection;
    RNCM_DELETE_TARGET_FUNC m_pfnDeleteTarget;
    RNCM_DELETE_TARGETLIST_FUNC m_pfnDeleteTargetList;
    RNCM_DELETE_PROPERTY_FUNC m_pfnDeleteProperty;
    RNCM_DELETE_PROPERTYCOLLECTION_FUNC m_pfnDeletePropertyCollection;
    CRNCMApi* m_pOwnerApi;
    // Guards the two disabled sets: instances are created on many threads at once.
    CRNThreadSync m_syncSwitches;
    std::atomic<unsigned> m_nDefineGeneration;
    // Replaced libraries that definitions still referred to.
    std::vector<CRNModule*> m_retiredModules;
};
