// IRNModInstanceIF, the per-call object that a module library makes for one module instance.
#pragma once

class CRNModuleInstance;
class CRNModuleParamCollection;
class IRNStream;

// Lives exactly as long as the module instance that keeps it: made by the library's
// onNew, given back through CRNModule::DestroyInstance. Stop may come from another
// thread while CallMethod runs; it must not wait for the framework's locks.
class IRNModInstanceIF
{
public:
    virtual ~IRNModInstanceIF() {}
    // Prepares the call; this default creates one child instance for each nested
    // definition of the instance's definition, in their order, skipping those the
    // controller does not allow.
    virtual void CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);
    virtual void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) = 0;
    // The streams through which a parent writes and reads through this instance; these
    // defaults raise ERNUnsupportedException.
    virtual IRNStream* GetSendStream();
    virtual IRNStream* GetRecvStream();
    // Runs the method that the parameters name (CRNModuleParamCollection::GetMethodName).
    virtual void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) = 0;
    virtual void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) = 0;
    // What the parent made of the datagram it read last through this instance (0 taken as
    // its reply); this default ignores it.
    virtual void SetLastPacketStatus(int nStatus);
};
