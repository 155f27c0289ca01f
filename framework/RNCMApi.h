// CRNCMApi, the entry object of the module framework, which holds one module controller.
#pragma once

#include "RNCMTypes.h"
#include "RNModuleController.h"
#include "RNString.h"

#include <new>

class CRNCMApiConfig;
class CRNCallbackInfo;
class CRNMargeConditionList;
class CRNModule;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNProperty;
class CRNPropertyCollection;
class CRNSubnetInfoList;
class CRNTarget;
class CRNTargetList;
class ERNException;
class IRNCustomCallbackIF;
class IRNFunctionListener;

// Registers one module library in InitializeModuleLibraries; a library that cannot be
// allocated is registered as null, which the registry ignores.
#define RN_ADD_MODULE_STATIC_LIBRARY(api, name, library) (api).AddModuleStaticLibrary(name, new (std::nothrow) library())

// A client constructs one (or a class derived from it), calls Initialize once, creates
// targets and target lists, runs functions (Probe, CRNTarget::ExecFunction), calls
// DispatchCallback in a loop on a thread of its own, then Terminate and destroys it.
// Nearly every operation forwards to the controller; what is guarded is the controller's.
class CRNCMApi
{
public:
    CRNCMApi();
    // Does not call Terminate: the owner calls it first.
    virtual ~CRNCMApi();

    virtual void LockOptions();
    virtual void UnlockOptions();
    virtual CRNSubnetInfoList* GetSubnetInfoList();
    virtual CRNMargeConditionList* GetMargeConditionList();
    virtual CRNProperty* GetOptions();
    virtual void SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                          RN_CONST_STR szInstanceName);
    // The constant's text; empty when it does not exist.
    virtual CRNString GetConst(RN_CONST_STR szConstName, RN_CONST_STR szModuleName, RN_CONST_STR szInstanceName);
    virtual void EnableModule(RN_CONST_STR szModuleName, bool bEnable);
    virtual void EnableFunction(RN_CONST_STR szFunctionName, bool bEnable);
    virtual CRNTarget* CreateTarget();
    virtual CRNTargetList* CreateTargetList();
    virtual CRNProperty* CreateProperty(CRNProperty* pParent);
    virtual CRNPropertyCollection* CreatePropertyCollection(CRNProperty* pOwner);
    virtual void PostCallbackUser(CRNCallbackInfo* pUserCallbackInfo);
    virtual void PostCallbackUser(CRNModuleInstance* pInstance, CRNTarget* pTarget, RNCM_USER_CALLBACK pCallback,
                                  long lCallbackId, void* pCallbackParam, ERNException* pException);
    // Purges the queued user records of the param and refuses later user posts with it.
    virtual void RemoveCallbackInfo(void* pCallbackParam);
    // Runs a function without target; null names become "Probe". The listener is required.
    virtual CRNModuleInstance* Probe(IRNFunctionListener* pListener, CRNTargetList* pTargetList,
                                     RN_CONST_STR szPacketListName, RN_CONST_STR szFunctionName,
                                     CRNModuleParamCollection* pInitParams);
    virtual int GetPacketCount(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName);
    // Writes true and false; both pointers are required.
    virtual void GetCapabilities(bool* pbFirst, bool* pbSecond);
    virtual void DispatchCallback(RN_LONG nTimeout);
    virtual void AddModuleStaticLibrary(RN_CONST_STR szModuleName, CRNModule* pModule);
    virtual CRNModuleController* GetModuleController();

    void Initialize(CRNCMApiConfig* pConfig, IRNCustomCallbackIF* pCustomCallbackIF);
    void Terminate();

    // Creates the program's module libraries and registers each through the api's
    // AddModuleStaticLibrary, in their fixed order. The framework only declares it: the
    // program's registration source (modules/RNModuleLibraries.cpp) defines it, so that
    // the framework includes no module.
    static void InitializeModuleLibraries(CRNCMApi& api);

    CRNCMApi(const CRNCMApi&) = delete;
    CRNCMApi& operator=(const CRNCMApi&) = delete;

private:
    CRNModuleController m_controller;
};
