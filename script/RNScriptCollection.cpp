// CRNScriptCollection: creation and deletion of its scripts, and its name.
#include "RNScriptCollection.h"

#include "RNScriptException.h"

#include <new>

// Makes scripts with new, frees them with delete and keeps the collection's name, while the list
// and its name keys stay in the base class.
CRNScriptCollection::CRNScriptCollection() {}

CRNScriptCollection::~CRNScriptCollection()
{
    // Emptied here because virtual calls from the base destructor could no longer reach this
    // class's DestroyObject.
    RemoveAll();
}

CRNScript* CRNScriptCollection::CreateObject(const char*)
{
    CRNScript* pScript = nullptr;
    try
    {
        pScript = new CRNScript();
    }
    catch (std::bad_alloc&)
    {
        // A failed allocation becomes the script module's own exception below.
        pScript = nullptr;
    }
    if (pScript == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_SCRIPT, "RNScriptCollection", __LINE__);
    return pScript;
}

void CRNScriptCollection::DestroyObject(CRNScript* pScript)
{
    delete pScript;
}

const CRNString& CRNScriptCollection::GetName() const
{
    return m_strName;
}

void CRNScriptCollection::SetName(const char* szName)
{
    m_strName.AssignText(szName);
}
