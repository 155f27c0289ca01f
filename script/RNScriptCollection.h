// CRNScriptCollection, the compiled scripts of one define data set by function name.
#pragma once

#include "RNScript.h"
#include "TRNStringKeyCollection.h"

typedef TRNObjectListIterator<CRNScript> CRNScriptIterator;
typedef TRNObjectListConstIterator<CRNScript> CRNScriptConstIterator;

// Copying a script element holds the other's image (CRNScript::Copy).
template <> struct TRNObjectCopy<CRNScript>
{
    static void Copy(CRNScript& target, const CRNScript& source) { target.Copy(source); }
};

class CRNScriptCollection
    : public TRNStringKeyCollection<CRNScript, CRNScriptIterator, CRNScriptConstIterator>
{
public:
    CRNScriptCollection();
    CRNScriptCollection(const CRNScriptCollection&) = delete;
    // Deletes every script, in list order, then the name.
    ~CRNScriptCollection() override;

    // A new empty script; ERNMemoryAllocException when it cannot be made.
    CRNScript* CreateObject(const char* szName) override;
    void DestroyObject(CRNScript* pScript) override;
    virtual const CRNString& GetName() const;
    // A null name empties it.
    virtual void SetName(const char* szName);

private:
    CRNString m_strName;
};
