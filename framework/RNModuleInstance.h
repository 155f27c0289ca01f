// CRNModuleInstance, one running step of a function: definition, module interface, parameters, children.
#pragma once

#include "RNApiObject.h"
#include "RNCMTypes.h"
#include "RNLockableObject.h"
#include "RNModuleParamCollection.h"
#include "RNThreadSync.h"
#include "TRNStringKeyCollection.h"

#include <atomic>

class CRNModInstanceInfo;
class CRNModule;
class CRNModuleInstance;
class CRNTarget;
class IRNModInstanceIF;
class IRNStream;

typedef TRNObjectListIterator<CRNModuleInstance> CRNModuleInstanceIterator;
typedef TRNObjectListConstIterator<CRNModuleInstance> CRNModuleInstanceConstIterator;

// Instances form a tree that mirrors the definitions below the function's definition; the
// children are keyed by their definitions' full names, in creation order, and owned. Only
// top-level instances carry the api; children reach the controller through their
// parameters. The instance's lock guards the interface pointer, the target and the stopped
// flag, and is held only for a moment. Stop and Cleanup run whole under a stop lock of
// their own, parent first, then child, so that the module's Stop may post callbacks while
// the controller holds its lock and reads the instance. Run holds no lock, so Stop can
// abort a running call from another thread.
class CRNModuleInstance
    : public CRNApiObject,
      public CRNLockableObject,
      public TRNStringKeyCollection<CRNModuleInstance, CRNModuleInstanceIterator, CRNModuleInstanceConstIterator>
{
public:
    // A top-level instance with its api; a child (api null) without.
    explicit CRNModuleInstance(CRNCMApi* pApi = nullptr);
    // Deletes the children, then the parameters; neither stops nor cleans up.
    ~CRNModuleInstance() override;

    // Asks the controller to delete this top-level instance; it is gone on return.
    virtual void Release();
    // The definition's full name and module name; need an initialised instance.
    virtual CRNString* GetName();
    virtual CRNString* GetModuleName();
    // The interface's streams: ERNNullObjectException without one, ERNStopFunctionException once stopped.
    virtual IRNStream* GetSendStream();
    virtual IRNStream* GetRecvStream();
    // Start script, the module's CallMethod, end script; answers the end script's answer.
    virtual bool Run();
    // Once: the children first, then the stopped flag, then the interface's Stop.
    virtual void Stop();
    // Status of the last datagram of a protocol step, passed on to the instance's interface.
    virtual void SetLastPacketStatus(int nStatus);
    virtual void SetModInstanceIF(IRNModInstanceIF* pInstanceIF);
    virtual IRNModInstanceIF* GetModInstanceIF();
    virtual CRNModInstanceInfo* GetInfo();
    virtual bool IsStopped();
    virtual void SetStopped(bool bStopped);
    // The own parameters, whose owner is this instance; never null.
    virtual CRNModuleParamCollection* GetParams();
    virtual CRNModuleInstance* GetFirstChild();
    // Copies the api, module, stopped flag, definition and parameters. The target and the
    // children stay, and so does the interface: two instances never share one interface,
    // which each would give back at its clean-up.
    virtual CRNModuleInstance& operator=(const CRNModuleInstance& other);
    // Keeps the interface and the definition, takes a copy of the parameters and lets
    // the interface prepare the call (by default: build the nested instances).
    virtual void Initialize(IRNModInstanceIF* pInstanceIF, CRNModInstanceInfo* pInfo,
                            CRNModuleParamCollection* pParams);
    // Children first, then the interface goes back to its module library.
    virtual void Cleanup();

    void SetTarget(CRNTarget* pTarget);
    CRNTarget* GetTarget();

    // A child for the collection's AddNew; the collection keeps the key.
    CRNModuleInstance* CreateObject(RN_CONST_STR szName) override;
    void DestroyObject(CRNModuleInstance* pInstance) override;

    // Keeps a top-level instance alive while another thread still works on it (a target
    // stopping it); Unpin deletes it when its owner has let it go as well. Its owner (the
    // controller's deletion) lets it go with Unpin too.
    void Pin();
    void Unpin();

    CRNModuleInstance(const CRNModuleInstance&) = delete;

private:
    CRNModule* m_pModule;
    CRNTarget* m_pTarget;
    IRNModInstanceIF* m_pModInstanceIF;
    bool m_bStopped;
    CRNModInstanceInfo* m_pInfo;
    CRNModuleParamCollection m_params;
    // Serialises Stop and Cleanup, which call into the module interface.
    CRNThreadSync m_syncStop;
    // The owner's hold and the pins of threads that still use the instance.
    std::atomic<int> m_nHolds;
};
