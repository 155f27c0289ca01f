// CRNCallbackInfo, one queued notification of a module to the client.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"

class CRNCMApi;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNTarget;
class ERNException;
class IRNFunctionListener;
class IRNProgressListener;

// Owned by whoever holds it: the queue, the dispatching call, or a custom dispatcher. It
// owns its exception and deletes it with itself. A new record has kind RNCM_CALLBACK_USER,
// null pointers, zero numbers and empty UTF-8 texts. No lock: the queue's users hold the
// controller lock.
class CRNCallbackInfo
{
public:
    CRNCallbackInfo();
    // A copy takes every field but the exception, which stays with its one owner.
    CRNCallbackInfo(const CRNCallbackInfo& other);
    virtual ~CRNCallbackInfo();

    virtual RNCM_CALLBACK_TYPE GetType() const;
    virtual void SetType(RNCM_CALLBACK_TYPE eType);
    virtual IRNFunctionListener* GetListener() const;
    virtual void SetListener(IRNFunctionListener* pListener);
    virtual IRNProgressListener* GetProgressListener() const;
    virtual void SetProgressListener(IRNProgressListener* pListener);
    virtual CRNCMApi* GetApi() const;
    virtual void SetApi(CRNCMApi* pApi);
    virtual CRNTarget* GetTarget() const;
    virtual void SetTarget(CRNTarget* pTarget);
    virtual CRNModuleInstance* GetInstance() const;
    // Keeps the pointer; a non-null instance also gives its module name and full name.
    virtual void SetInstance(CRNModuleInstance* pInstance);
    // Takes function and packet-list name, both listeners, the api of the collection's
    // controller and its instance pointer; nothing for null.
    virtual void SetParams(CRNModuleParamCollection* pParams);
    virtual const CRNString& GetFunctionName() const;
    virtual void SetFunctionName(RN_CONST_STR szName);
    virtual const CRNString& GetPacketListName() const;
    virtual void SetPacketListName(RN_CONST_STR szName);
    virtual const CRNString& GetModuleName() const;
    virtual void SetModuleName(RN_CONST_STR szName);
    virtual const CRNString& GetInstanceName() const;
    virtual void SetInstanceName(RN_CONST_STR szName);
    virtual const CRNString& GetExtraText() const;
    virtual void SetExtraText(RN_CONST_STR szText);
    virtual bool IsMarge() const;
    virtual void SetMarge(bool bMarge);
    virtual ERNException* GetException() const;
    // The record owns the exception from now on; a former one is deleted.
    virtual void SetException(ERNException* pException);
    virtual const CRNString& GetEventCode() const;
    virtual void SetEventCode(RN_CONST_STR szEventCode);
    virtual RN_SIZE_T GetProgressValue() const;
    virtual void SetProgressValue(RN_SIZE_T nValue);
    virtual void SetUserCallback(RNCM_USER_CALLBACK pCallback, long lCallbackId, void* pCallbackParam);
    virtual RNCM_USER_CALLBACK GetUserCallback() const;
    virtual long GetCallbackId() const;
    virtual void* GetCallbackParam() const;
    // Delivers the record: the user callback (its answer, 0 without one), or the listener
    // operation of its kind (0 after it). Exceptions of the callee pass through.
    virtual int Invoke();
    // Copies every field but the exception; this record's own exception is deleted.
    virtual CRNCallbackInfo& operator=(const CRNCallbackInfo& other);

private:
    RNCM_CALLBACK_TYPE m_eType;
    IRNFunctionListener* m_pListener;
    IRNProgressListener* m_pProgressListener;
    CRNCMApi* m_pApi;
    CRNModuleInstance* m_pInstance;
    CRNTarget* m_pTarget;
    CRNString m_strFunctionName;
    CRNString m_strPacketListName;
    CRNString m_strModuleName;
    CRNString m_strInstanceName;
    CRNString m_strExtraText;
    bool m_bMarge;
    ERNException* m_pException;
    CRNString m_strEventCode;
    RN_SIZE_T m_nProgressValue;
    RNCM_USER_CALLBACK m_pUserCallback;
    long m_lCallbackId;
    void* m_pCallbackParam;
};
