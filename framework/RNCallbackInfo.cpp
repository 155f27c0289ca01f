// CRNCallbackInfo: the fields of a record, its copy and its delivery.
#include "RNCallbackInfo.h"

#include "RNException.h"
#include "RNFunctionListener.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProgressListener.h"

// Carries one notification from the module that raises it to the client code that receives it.
// SetParams and SetInstance gather the context, the other setters add what the kind needs, and
// Invoke uses the kind to choose between the user callback, the progress listener and the function
// listener. Listeners, api, instance and target are plain pointers that are not deleted here, so
// they must still be alive when Invoke passes them on. The exception is the one owned pointer, and
// SetException, the destructor and the assignment together keep it with a single record.
CRNCallbackInfo::CRNCallbackInfo()
    : m_eType(RNCM_CALLBACK_USER), m_pListener(nullptr), m_pProgressListener(nullptr), m_pApi(nullptr),
      m_pInstance(nullptr), m_pTarget(nullptr), m_strFunctionName(RN_ENCODING_UTF8),
      m_strPacketListName(RN_ENCODING_UTF8), m_strModuleName(RN_ENCODING_UTF8), m_strInstanceName(RN_ENCODING_UTF8),
      m_strExtraText(RN_ENCODING_UTF8), m_bMarge(false), m_pException(nullptr), m_strEventCode(RN_ENCODING_UTF8),
      m_nProgressValue(0), m_pUserCallback(nullptr), m_lCallbackId(0), m_pCallbackParam(nullptr)
{
}

// Delegates first because the assignment calls SetException, which reads m_pException and so needs
// it already set to null.
CRNCallbackInfo::CRNCallbackInfo(const CRNCallbackInfo& other) : CRNCallbackInfo()
{
    *this = other;
}

CRNCallbackInfo::~CRNCallbackInfo()
{
    // Releases the exception the same way as a replacement does, through Destroy.
    SetException(nullptr);
}

RNCM_CALLBACK_TYPE CRNCallbackInfo::GetType() const
{
    return m_eType;
}

void CRNCallbackInfo::SetType(RNCM_CALLBACK_TYPE eType)
{
    m_eType = eType;
}

IRNFunctionListener* CRNCallbackInfo::GetListener() const
{
    return m_pListener;
}

void CRNCallbackInfo::SetListener(IRNFunctionListener* pListener)
{
    m_pListener = pListener;
}

IRNProgressListener* CRNCallbackInfo::GetProgressListener() const
{
    return m_pProgressListener;
}

void CRNCallbackInfo::SetProgressListener(IRNProgressListener* pListener)
{
    m_pProgressListener = pListener;
}

CRNCMApi* CRNCallbackInfo::GetApi() const
{
    return m_pApi;
}

void CRNCallbackInfo::SetApi(CRNCMApi* pApi)
{
    m_pApi = pApi;
}

CRNTarget* CRNCallbackInfo::GetTarget() const
{
    return m_pTarget;
}

void CRNCallbackInfo::SetTarget(CRNTarget* pTarget)
{
    m_pTarget = pTarget;
}

CRNModuleInstance* CRNCallbackInfo::GetInstance() const
{
    return m_pInstance;
}

// With null, or an instance that has no info, the pointer is still stored but the names keep their
// former texts.
void CRNCallbackInfo::SetInstance(CRNModuleInstance* pInstance)
{
    m_pInstance = pInstance;
    if (pInstance == nullptr || pInstance->GetInfo() == nullptr)
        return;
    m_strModuleName.Assign(*pInstance->GetModuleName());
    m_strInstanceName.Assign(*pInstance->GetName());
}

// Both listeners are overwritten even when the collection holds null ones, so a listener that
// differs from the collection's has to be set after this call.
void CRNCallbackInfo::SetParams(CRNModuleParamCollection* pParams)
{
    if (pParams == nullptr)
        return;
    m_strFunctionName.Assign(*pParams->GetFunctionName());
    m_strPacketListName.Assign(*pParams->GetPacketListName());
    m_pListener = pParams->GetListener();
    m_pProgressListener = pParams->GetProgressListener();
    // Without a controller the api set earlier stays in place.
    if (pParams->GetController() != nullptr)
        m_pApi = pParams->GetController()->GetApi();
    // Assigned directly, not through SetInstance, so the module and instance names are left as
    // they were; a record that needs them also needs a SetInstance call.
    m_pInstance = pParams->GetInstance();
}

const CRNString& CRNCallbackInfo::GetFunctionName() const
{
    return m_strFunctionName;
}

void CRNCallbackInfo::SetFunctionName(RN_CONST_STR szName)
{
    m_strFunctionName.AssignText(szName);
}

const CRNString& CRNCallbackInfo::GetPacketListName() const
{
    return m_strPacketListName;
}

void CRNCallbackInfo::SetPacketListName(RN_CONST_STR szName)
{
    m_strPacketListName.AssignText(szName);
}

const CRNString& CRNCallbackInfo::GetModuleName() const
{
    return m_strModuleName;
}

void CRNCallbackInfo::SetModuleName(RN_CONST_STR szName)
{
    m_strModuleName.AssignText(szName);
}

const CRNString& CRNCallbackInfo::GetInstanceName() const
{
    return m_strInstanceName;
}

void CRNCallbackInfo::SetInstanceName(RN_CONST_STR szName)
{
    m_strInstanceName.AssignText(szName);
}

const CRNString& CRNCallbackInfo::GetExtraText() const
{
    return m_strExtraText;
}

void CRNCallbackInfo::SetExtraText(RN_CONST_STR szText)
{
    m_strExtraText.AssignText(szText);
}

bool CRNCallbackInfo::IsMarge() const
{
    return m_bMarge;
}

void CRNCallbackInfo::SetMarge(bool bMarge)
{
    m_bMarge = bMarge;
}

// The record keeps ownership: the pointer is valid until SetException replaces it, the record is
// assigned to, or the record is deleted.
ERNException* CRNCallbackInfo::GetException() const
{
    return m_pException;
}

void CRNCallbackInfo::SetException(ERNException* pException)
{
    // Setting the pointer already held must not destroy it, or the record would go on holding a
    // dead exception. Passing null just releases the current one.
    if (m_pException != nullptr && m_pException != pException)
        m_pException->Destroy();
    m_pException = pException;
}

const CRNString& CRNCallbackInfo::GetEventCode() const
{
    return m_strEventCode;
}

void CRNCallbackInfo::SetEventCode(RN_CONST_STR szEventCode)
{
    m_strEventCode.AssignText(szEventCode);
}

RN_SIZE_T CRNCallbackInfo::GetProgressValue() const
{
    return m_nProgressValue;
}

void CRNCallbackInfo::SetProgressValue(RN_SIZE_T nValue)
{
    m_nProgressValue = nValue;
}

// The param is handed back to the callback and is also a key by which
// CRNCallbackInfoList::RemoveMatching finds the record.
void CRNCallbackInfo::SetUserCallback(RNCM_USER_CALLBACK pCallback, long lCallbackId, void* pCallbackParam)
{
    m_pUserCallback = pCallback;
    m_lCallbackId = lCallbackId;
    m_pCallbackParam = pCallbackParam;
}

RNCM_USER_CALLBACK CRNCallbackInfo::GetUserCallback() const
{
    return m_pUserCallback;
}

long CRNCallbackInfo::GetCallbackId() const
{
    return m_lCallbackId;
}

void* CRNCallbackInfo::GetCallbackParam() const
{
    return m_pCallbackParam;
}

int CRNCallbackInfo::Invoke()
{
    // These two kinds return before m_pListener is tested because they do not use it: a progress
    // record with a null m_pListener still reaches its progress listener.
    switch (m_eType)
    {
        case RNCM_CALLBACK_USER:
            return m_pUserCallback != nullptr ? m_pUserCallback(m_lCallbackId, m_pCallbackParam, this) : 0;
        case RNCM_CALLBACK_PROGRESS:
            if (m_pProgressListener != nullptr)
                m_pProgressListener->OnProgress(m_pApi, m_pInstance, m_pTarget, this);
            return 0;
        default:
            break;
    }
    // The kinds left all go to the function listener; without one the record is dropped silently
    // with the answer 0.
    if (m_pListener == nullptr)
        return 0;
    switch (m_eType)
    {
        case RNCM_CALLBACK_PROBE:
            m_pListener->OnProbe(m_pApi, m_pInstance, m_pTarget, this);
            break;
        case RNCM_CALLBACK_DONE:
            m_pListener->OnDone(m_pApi, m_pInstance, m_pTarget, this);
            break;
        case RNCM_CALLBACK_STOP:
            m_pListener->OnStop(m_pApi, m_pInstance, m_pTarget, this);
            break;
        case RNCM_CALLBACK_TIMEOUT:
            m_pListener->OnTimeout(m_pApi, m_pInstance, m_pTarget, this);
            break;
        case RNCM_CALLBACK_EXCEPTION:
            m_pListener->OnException(m_pApi, m_pInstance, m_pTarget, this);
            break;
        default:
            break;
    }
    return 0;
}

CRNCallbackInfo& CRNCallbackInfo::operator=(const CRNCallbackInfo& other)
{
    // Without this test, assigning a record to itself would destroy its own exception further
    // down.
    if (&other == this)
        return *this;
    m_eType = other.m_eType;
    m_pListener = other.m_pListener;
    m_pProgressListener = other.m_pProgressListener;
    m_pApi = other.m_pApi;
    m_pInstance = other.m_pInstance;
    m_pTarget = other.m_pTarget;
    m_strFunctionName.Assign(other.m_strFunctionName);
    m_strPacketListName.Assign(other.m_strPacketListName);
    m_strModuleName.Assign(other.m_strModuleName);
    m_strInstanceName.Assign(other.m_strInstanceName);
    m_strExtraText.Assign(other.m_strExtraText);
    m_bMarge = other.m_bMarge;
    // The source's exception is not taken over, since two records holding it would both destroy
    // it.
    SetException(nullptr);
    m_strEventCode.Assign(other.m_strEventCode);
    m_nProgressValue = other.m_nProgressValue;
    m_pUserCallback = other.m_pUserCallback;
    m_lCallbackId = other.m_lCallbackId;
    m_pCallbackParam = other.m_pCallbackParam;
    return *this;
}
