// CRNModuleParamCollection, the named parameters of one module call and the call's context.
#pragma once

#include "RNCMTypes.h"
#include "RNModuleParam.h"
#include "RNThreadSync.h"
#include "TRNStringKeyCollection.h"

class CRNModuleController;
class CRNModuleInstance;
class CRNStreamCollection;
class CRNTarget;
class CRNTargetList;
class IRNFunctionListener;
class IRNProgressListener;

typedef TRNObjectListIterator<CRNModuleParam> CRNModuleParamIterator;
typedef TRNObjectListConstIterator<CRNModuleParam> CRNModuleParamConstIterator;

// Parameters are keyed by their names. A collection owned by a module instance finds a
// name N as N, then as "<instance full name>.N", then as "<module name>.N", so a client
// aims a value at one step or at every step of one module library by such a prefix. The
// context pointers are plain (not owned) and null at construction, the names empty UTF-8.
// A collection belongs to one call; only its method name has a lock, for the trace of a
// stop that comes from another thread.
class CRNModuleParamCollection
    : public TRNStringKeyCollection<CRNModuleParam, CRNModuleParamIterator, CRNModuleParamConstIterator>
{
public:
    CRNModuleParamCollection();
    CRNModuleParamCollection(const CRNModuleParamCollection&) = delete;
    ~CRNModuleParamCollection() override;

    // The scoped lookup above; the other collection operations work on exact keys.
    CRNModuleParam* Find(RN_CONST_STR szName) const override;
    void DestroyObject(CRNModuleParam* pParam) override;
    // A new empty parameter with that name; null when memory is exhausted.
    CRNModuleParam* CreateObject(RN_CONST_STR szName) override;

    virtual void SetOwner(CRNModuleInstance* pOwner);
    virtual void SetController(CRNModuleController* pController);
    virtual CRNModuleController* GetController() const;
    virtual void SetTarget(CRNTarget* pTarget);
    virtual CRNTarget* GetTarget() const;
    virtual void SetTargetList(CRNTargetList* pTargetList);
    virtual CRNTargetList* GetTargetList() const;
    virtual void SetInstance(CRNModuleInstance* pInstance);
    // The module instance the call belongs to.
    virtual CRNModuleInstance* GetInstance() const;
    virtual void SetFunctionName(RN_CONST_STR szName);
    virtual CRNString* GetFunctionName();
    virtual void SetPacketListName(RN_CONST_STR szName);
    virtual CRNString* GetPacketListName();
    virtual void SetMethodName(RN_CONST_STR szName);
    virtual CRNString* GetMethodName();
    // The method name, taken under the lock that its changes hold: for a thread other than
    // the one the call runs on.
    virtual void CopyMethodName(CRNString& strName) const;
    virtual void SetTemplateName(RN_CONST_STR szName);
    virtual CRNString* GetTemplateName();
    virtual void SetListener(IRNFunctionListener* pListener);
    virtual IRNFunctionListener* GetListener() const;
    virtual void SetProgressListener(IRNProgressListener* pListener);
    virtual IRNProgressListener* GetProgressListener() const;
    virtual void SetStreamCollection(CRNStreamCollection* pStreams);
    virtual CRNStreamCollection* GetStreamCollection() const;
    // The parameters become copies of the other's and the context is copied; the owner
    // and the result value stay this collection's own.
    virtual CRNModuleParamCollection& operator=(const CRNModuleParamCollection& other);
    // Find(name); when nothing is found and bCreate is set, a new parameter under the plain name.
    virtual CRNModuleParam* GetParam(RN_CONST_STR szName, bool bCreate);
    // The call's result value; never null.
    virtual CRNVariant* GetResult();

private:
    CRNModuleController* m_pController;
    CRNModuleInstance* m_pInstance;
    CRNModuleInstance* m_pOwner;
    CRNTarget* m_pTarget;
    CRNTargetList* m_pTargetList;
    CRNStreamCollection* m_pStreamCollection;
    IRNFunctionListener* m_pListener;
    IRNProgressListener* m_pProgressListener;
    CRNString m_strTemplateName;
    CRNString m_strFunctionName;
    CRNString m_strPacketListName;
    CRNString m_strMethodName;
    // Held while the method name changes (SetMethodName and the copy) and while another
    // thread copies it.
    mutable CRNThreadSync m_syncMethodName;
    CRNVariant m_result;
};

// The call's method name for a trace record, "" while tracing is off. A stop traces it from
// the stopping thread while the instance's own thread may be refilling the collection (a
// parent copies its parameters into its child's for every send and read), so the answer is
// a copy of the calling thread's own, valid until that thread's next call.
RN_CONST_STR RNTraceMethodName(CRNModuleParamCollection* pParams);
