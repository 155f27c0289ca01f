// CRNModule, the base class of every module library.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"

class CRNModInstanceInfo;
class CRNModuleInstance;
class CRNModuleParamCollection;
class IRNModInstanceIF;

// One long-lived object per kind of module, registered with the module controller under a
// name, which creates and destroys the per-call instance interfaces. A library supplies
// onNew and onDelete, and may replace onInitialize, onTerminate and GetPacketCount. The
// controller owns the registered libraries and deletes them through this destructor.
// Writing one:
//   class CRNMDSock : public CRNModule {
//       IRNModInstanceIF* onNew() override { return new (std::nothrow) CRNSock(); }
//       void onDelete(IRNModInstanceIF* p) override { delete p; }
//   };
// and registering it under its name in the program's registration source.
class CRNModule
{
public:
    CRNModule();
    virtual ~CRNModule();

    virtual void SetModuleName(RN_CONST_STR szModuleName);
    virtual CRNString GetModuleName() const;
    // Runs onInitialize once, then marks the library initialised; a throwing onInitialize
    // leaves it uninitialised.
    virtual void Initialize(CRNModuleParamCollection* pParams);
    // Runs onTerminate every time, then marks the library not initialised.
    virtual void Terminate(CRNModuleParamCollection* pParams);
    // onNew's object; ERNMemoryAllocException when it gives none.
    virtual IRNModInstanceIF* CreateInstance(CRNModInstanceInfo* pInstanceInfo, CRNModuleParamCollection* pParams);
    // The interface's DestroyInstance, then onDelete; ERNNullObjectException for a null
    // interface or instance.
    virtual void DestroyInstance(IRNModInstanceIF* pInstanceIF, CRNModuleInstance* pInstance,
                                 CRNModuleParamCollection* pParams);
    // Packets in the library's packet list of that name; 0 here.
    virtual int GetPacketCount(RN_CONST_STR szPacketListName);
    virtual bool IsInit();
    virtual void onInitialize(CRNModuleParamCollection* pParams);
    virtual void onTerminate(CRNModuleParamCollection* pParams);
    // Creates the library's instance interface object; null when it cannot.
    virtual IRNModInstanceIF* onNew() = 0;
    // Deletes an object that onNew made.
    virtual void onDelete(IRNModInstanceIF* pInstanceIF) = 0;

    CRNModule(const CRNModule&) = delete;
    CRNModule& operator=(const CRNModule&) = delete;

private:
    bool m_bInit;
    CRNString m_strModuleName;
};
