// CRNTarget, one device that module functions run against: property tree, running instances, credentials.
#pragma once

#include "RNApiObject.h"
#include "RNCMTypes.h"
#include "RNLockableObject.h"
#include "RNString.h"

#include <list>

class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNProperty;
class CRNStreamCollection;
class CRNTargetList;
class IRNFunctionListener;
class IRNProgressListener;

// Made through the controller's target factory and ended through Release. The target's
// lock guards the list of running instances and is what CRNTargetLock takes: code that
// reads or writes the property tree while other threads may use the target holds it for
// the whole access. The credentials are set by the client before a device command; they
// are never copied, never dumped, and wiped when replaced or released.
class CRNTarget : public CRNLockableObject, public CRNApiObject
{
public:
    CRNTarget();
    explicit CRNTarget(CRNCMApi* pApi);
    // Releases the property tree and wipes the credentials; neither stops the instances
    // nor leaves the list (the controller's DeleteTarget, reached through Release, does).
    ~CRNTarget() override;

    using CRNApiObject::CopyFrom;

    // Hands the target to the controller's DeleteTarget; bRequestTargetList is true when
    // the owning list itself asks (it has already taken the target out).
    virtual void Release(bool bRequestTargetList);
    // Clear and ResetModified of the property tree, when there is one.
    virtual void Clear();
    virtual void ResetModify();
    // Runs the function against this target on the calling thread; a null packet-list
    // name becomes the function name.
    virtual CRNModuleInstance* ExecFunction(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName,
                                            IRNFunctionListener* pListener, IRNProgressListener* pProgressListener,
                                            CRNTargetList* pTargetList, CRNModuleParamCollection* pInitParams,
                                            CRNStreamCollection* pStreamCollection, RN_CONST_STR szTemplateName);
    // The root of the property tree, built from the define data on first use; never null.
    virtual CRNProperty* GetProperties();
    // Whether the property tree was made (GetProperties makes it on first use).
    bool HasProperties() const { return m_pPropertyRoot != nullptr; }
    // Lets the property tree go: the next GetProperties builds a new one from the define data.
    void ReleaseProperties();
    virtual CRNTargetList* GetTargetList();
    // The source's property tree merged into this one; nothing when the source has none.
    virtual void Marge(CRNTarget* pSource);
    virtual CRNTarget* Assign(CRNTarget* pSource);
    // Property tree and user data become the source's, then onCopy(source). The
    // credentials, the running instances, the owning list and the api stay.
    virtual void CopyFrom(CRNTarget* pSource);
    virtual CRNTarget* GetThis();
    virtual void SetUserData(void* pUserData);
    virtual void* GetUserData();
    // Detaches every running instance, then stops each one outside the target's lock: a
    // module's Stop may post callbacks or wait for its threads.
    virtual void Stop();
    virtual void SetUserName(RN_CONST_STR szText);
    virtual CRNString& GetUserName();
    virtual void SetPassword(RN_CONST_STR szText);
    virtual CRNString& GetPassword();
    virtual void SetNewPassword(RN_CONST_STR szText);
    virtual CRNString& GetNewPassword();
    // The header and a line feed (when the header is not empty), then the tree's dump
    // with the root labelled "Properties".
    virtual CRNString DumpProperties(RN_CONST_STR szHeader);
    virtual void onDelete();
    virtual void onCopy(CRNTarget* pSource);
    virtual void AddInstance(CRNModuleInstance* pInstance);
    // Removes every entry of the instance.
    virtual void RemoveInstance(CRNModuleInstance* pInstance);

    CRNTarget(const CRNTarget&) = delete;
    CRNTarget& operator=(const CRNTarget&) = delete;

private:
    friend class CRNTargetList;

    // Overwrites a credential's bytes before it lets the buffer go.
    static void wipe(CRNString& strSecret);
    void setSecret(CRNString& strSecret, RN_CONST_STR szText);
    CRNModuleController* controller();

    std::list<CRNModuleInstance*> m_listInstances;
    CRNProperty* m_pPropertyRoot;
    // Written by the list that adds or removes the target.
    CRNTargetList* m_pTargetList;
    void* m_pUserData;
    CRNString m_strUserName;
    CRNString m_strPassword;
    CRNString m_strNewPassword;
};
