// CRNTarget: property tree, running instances, credentials, copying and stopping.
#include "RNTarget.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNThreadLock.h"

#include <vector>

// Keeps what belongs to one device: a property tree made on demand, the instances now running
// against it, and three credentials. Functions are run and the target is ended through the module
// controller. Stop, AddInstance and RemoveInstance take m_syncObject themselves, as does
// DumpProperties; GetProperties, Marge, CopyFrom and the credential setters do not, so their
// callers must see to the locking. Stop empties the instance list under the lock and does the
// actual stopping after letting it go.
#define RN_THIS_FILE "RNTarget"

CRNTarget::CRNTarget() : CRNTarget(nullptr) {}

CRNTarget::CRNTarget(CRNCMApi* pApi)
    : CRNLockableObject(), CRNApiObject(pApi), m_pPropertyRoot(nullptr), m_pTargetList(nullptr), m_pUserData(nullptr),
      m_strUserName(RN_ENCODING_UTF8), m_strPassword(RN_ENCODING_UTF8), m_strNewPassword(RN_ENCODING_UTF8)
{
}

CRNTarget::~CRNTarget()
{
    // The member is cleared before the release, so nothing reached from Release can find a
    // half-deleted tree through this target.
    CRNProperty* pRoot = m_pPropertyRoot;
    m_pPropertyRoot = nullptr;
    if (pRoot != nullptr)
    {
        // A destructor is noexcept by default, so an exception leaving it would end the process;
        // the error is destroyed here instead, and the credentials below still get wiped.
        try
        {
            pRoot->Release();
        }
        catch (ERNException* e)
        {
            e->Destroy();
        }
    }
    wipe(m_strNewPassword);
    wipe(m_strPassword);
    wipe(m_strUserName);
}

CRNModuleController* CRNTarget::controller()
{
    // Raises an exception in place of returning null, which lets callers chain on the result
    // without a check.
    CRNModuleController* pController = GetModuleController();
    if (pController == nullptr)
        throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    return pController;
}

void CRNTarget::Release(bool bRequestTargetList)
{
    try
    {
        controller()->DeleteTarget(this, bRequestTargetList);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNTarget::Clear()
{
    static const char* const kSignature = "void CRNTarget::Clear()";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // Works on an existing tree only; going through GetProperties would build one just to
        // empty it.
        if (m_pPropertyRoot != nullptr)
            m_pPropertyRoot->Clear();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNTarget::ResetModify()
{
    static const char* const kSignature = "void CRNTarget::ResetModify()";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        if (m_pPropertyRoot != nullptr)
            m_pPropertyRoot->ResetModified();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
}

CRNModuleInstance* CRNTarget::ExecFunction(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName,
                                           IRNFunctionListener* pListener, IRNProgressListener* pProgressListener,
                                           CRNTargetList* pTargetList, CRNModuleParamCollection* pInitParams,
                                           CRNStreamCollection* pStreamCollection, RN_CONST_STR szTemplateName)
{
    static const char* const kSignature =
        "CRNModuleInstance* CRNTarget::ExecFunction( RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName, "
        "IRNFunctionListener* pListener, IRNProgressListener* pProgressListener, CRNTargetList* pTargetList, "
        "CRNModuleParamCollection* pInitParams, CRNStreamCollection* pStreamCollection, RN_CONST_STR szTemplateName )";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    CRNModuleInstance* pInstance = nullptr;
    try
    {
        // The packet-list name falls back to the function name here, so the controller gets a null
        // packet-list name only when both names are null.
        pInstance = controller()->ExecFunction(this, szFunctionName,
                                               szPacketListName != nullptr ? szPacketListName : szFunctionName,
                                               pListener, pProgressListener, pTargetList, pInitParams,
                                               pStreamCollection, szTemplateName);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    return pInstance;
}

CRNProperty* CRNTarget::GetProperties()
{
    // If the controller is missing or creation throws, the member stays null and the next call
    // tries again.
    if (m_pPropertyRoot == nullptr)
        m_pPropertyRoot = controller()->CreateRootProperty();
    return m_pPropertyRoot;
}

void CRNTarget::ReleaseProperties()
{
    CRNProperty* pRoot = m_pPropertyRoot;
    // Cleared first, so that a Release that throws leaves no pointer to a dying tree and the next
    // GetProperties can build a new one.
    m_pPropertyRoot = nullptr;
    if (pRoot != nullptr)
        pRoot->Release();
}

CRNTargetList* CRNTarget::GetTargetList()
{
    return m_pTargetList;
}

void CRNTarget::Marge(CRNTarget* pSource)
{
    // The source's member is tested directly because its GetProperties would build a tree in the
    // source as a side effect. This target's own tree, in contrast, is built when missing, so the
    // merge lands on the defined properties.
    if (pSource->m_pPropertyRoot == nullptr)
        return;
    GetProperties()->MergeFrom(pSource->m_pPropertyRoot);
}

CRNTarget* CRNTarget::Assign(CRNTarget* pSource)
{
    CopyFrom(pSource);
    return this;
}

void CRNTarget::CopyFrom(CRNTarget* pSource)
{
    // Three cases: the source has a tree and this target has one, which is overwritten; the source
    // has one and this target does not, so a node is made first; the source has none, so this
    // target's tree is dropped as well.
    if (pSource->m_pPropertyRoot != nullptr)
    {
        // A bare node without a parent is enough here, as Assign turns it into a copy of the
        // source with all its children; building the defined tree first would be wasted work.
        if (m_pPropertyRoot == nullptr)
            m_pPropertyRoot = controller()->CreateProperty(nullptr);
        m_pPropertyRoot->Assign(pSource->m_pPropertyRoot);
    }
    else
    {
        ReleaseProperties();
    }
    // Only the pointer is copied: both targets then refer to the same user data, and neither frees
    // it.
    m_pUserData = pSource->m_pUserData;
    onCopy(pSource->GetThis());
}

CRNTarget* CRNTarget::GetThis()
{
    return this;
}

void CRNTarget::SetUserData(void* pUserData)
{
    m_pUserData = pUserData;
}

void* CRNTarget::GetUserData()
{
    return m_pUserData;
}

void CRNTarget::Stop()
{
    static const char* const kSignature = "void CRNTarget::Stop()";
    RNLogFunctionIn(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // Holds the instances between the two phases: collected under the lock, stopped without
        // it. An instance that calls RemoveInstance during its Stop can therefore take the lock
        // and simply finds nothing to remove.
        std::vector<CRNModuleInstance*> taken;
        {
            CRNThreadLock lock(&m_syncObject);
            if (!lock.Lock())
                return;
            // Room is made before anything is changed. Should the allocation fail, the list is
            // still whole; a push_back that threw later would lose an instance already pinned and
            // taken off the list.
            taken.reserve(m_listInstances.size());
            // Each instance is pinned before it stops naming this target, so that a
            // deletion that no longer finds it here still leaves it alive until its Stop
            // below has returned.
            while (!m_listInstances.empty())
            {
                CRNModuleInstance* pInstance = m_listInstances.front();
                pInstance->Pin();
                pInstance->SetTarget(nullptr);
                m_listInstances.pop_front();
                taken.push_back(pInstance);
            }
        }
        // With three instances of which the first and third fail, all three are stopped, the first
        // error is thrown after the loop and the third is destroyed.
        ERNException* pFirst = nullptr;
        for (CRNModuleInstance* pInstance : taken)
        {
            try
            {
                pInstance->Stop();
            }
            catch (ERNException* e)
            {
                // Every instance is stopped; the first failure is reported.
                if (pFirst == nullptr)
                    pFirst = e;
                else
                    e->Destroy();
            }
            // Reached after a caught failure too, so each Pin above gets its Unpin. The instance
            // may not outlive this call, so it must not be touched afterwards.
            pInstance->Unpin();
        }
        // Thrown only after the loop, when the pins have been given back.
        if (pFirst != nullptr)
            throw pFirst;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNTarget::wipe(CRNString& strSecret)
{
    const RN_LONG nLength = strSecret.GetLength();
    if (nLength > 0)
    {
        // Writes through a volatile pointer must be carried out; plain writes to a buffer that is
        // about to be freed could be dropped by the optimizer. The const_cast is needed because
        // GetBuffer gives read-only access.
        volatile char* pBytes = const_cast<char*>(strSecret.GetBuffer());
        for (RN_LONG i = 0; i < nLength; ++i)
            pBytes[i] = 0;
    }
    // Must come after the overwriting, since the length and buffer are gone once the string is
    // freed.
    strSecret.Free();
}

void CRNTarget::setSecret(CRNString& strSecret, RN_CONST_STR szText)
{
    try
    {
        // The old text is wiped in its own buffer: a growing assignment would otherwise
        // free that buffer with the secret still in it.
        wipe(strSecret);
        strSecret.AssignText(szText);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNTarget::SetUserName(RN_CONST_STR szText)
{
    setSecret(m_strUserName, szText);
}

CRNString& CRNTarget::GetUserName()
{
    return m_strUserName;
}

void CRNTarget::SetPassword(RN_CONST_STR szText)
{
    setSecret(m_strPassword, szText);
}

CRNString& CRNTarget::GetPassword()
{
    return m_strPassword;
}

void CRNTarget::SetNewPassword(RN_CONST_STR szText)
{
    setSecret(m_strNewPassword, szText);
}

CRNString& CRNTarget::GetNewPassword()
{
    return m_strNewPassword;
}

CRNString CRNTarget::DumpProperties(RN_CONST_STR szHeader)
{
    CRNString strResult(RN_ENCODING_UTF8);
    try
    {
        CRNThreadLock lock(&m_syncObject);
        // Without the lock the tree is not read, and the caller gets an empty string.
        if (!lock.Lock())
            return strResult;
        if (szHeader != nullptr)
        {
            // A header "Device" gives "Device", a line feed and then the tree; a null or empty
            // header adds no blank line.
            strResult.AssignText(szHeader);
            if (strResult.GetLength() > 0)
                strResult.AppendChar('\n');
        }
        // A tree not yet made is left unmade, so a dump never changes the target; the result is
        // then the header alone.
        if (m_pPropertyRoot != nullptr)
            strResult.Append(m_pPropertyRoot->Dump(0, "Properties"));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    return strResult;
}

void CRNTarget::onDelete() {}

void CRNTarget::onCopy(CRNTarget* pSource) {}

void CRNTarget::AddInstance(CRNModuleInstance* pInstance)
{
    CRNThreadLock lock(&m_syncObject);
    if (lock.Lock())
        m_listInstances.push_back(pInstance);
}

void CRNTarget::RemoveInstance(CRNModuleInstance* pInstance)
{
    CRNThreadLock lock(&m_syncObject);
    // An instance that is not listed, for example because Stop has already taken it, is no error:
    // the list just stays as it is.
    if (lock.Lock())
        m_listInstances.remove(pInstance);
}
