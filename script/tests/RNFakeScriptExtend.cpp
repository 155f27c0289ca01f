// CRNFakeScriptExtend: the handlers of the engine tests' extension.
#include "RNFakeScriptExtend.h"

#include "RNScriptCollection.h"
#include "RNScriptException.h"
#include "RNScriptParams.h"

namespace
{
// Gives scripts under test functions and properties whose effects a test can inspect afterwards.
// The constructor hands two tables of plain functions to the base class, which finds handlers by
// name. Each handler that needs state casts the extension pointer it receives back to this class,
// so the tables must only be called with such an object. Calls leave their traces in the record
// and context lists, while properties are looked up in a map that the test fills beforehand.
CRNFakeScriptExtend& fake(IRNScriptExtendIF* pExtend)
{
    return *static_cast<CRNFakeScriptExtend*>(pExtend);
}

// Tested before the map, so a property added under the name Throw can't be reached. An unknown
// member gives null; a found one stays owned by the map.
IRNVariantObjectIF* fakeVariable(IRNScriptExtendIF* pExtend, const CRNString&, const CRNString& strMember)
{
    if (strMember == "Throw")
        throw new ERNScriptException("RNCMApi", "RNFakeScriptExtend", __LINE__, RN_SCRIPT_NULL_OBJECT_ERROR,
                                     nullptr, 0, false);
    auto found = fake(pExtend).m_properties.find(strMember.GetBuffer());
    return found == fake(pExtend).m_properties.end() ? nullptr : found->second.get();
}

std::string prefix(const CRNString& strObject)
{
    return strObject.GetLength() == 0 ? std::string() : std::string(strObject.GetBuffer()) + ":";
}

// Record(1, 2) called on object X stores "X:1,2" and returns 2. Text and context are pushed
// together, so equal indexes in both lists belong to one call.
void record(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptParams* pArguments,
            void* pContext)
{
    std::string strLine = prefix(strObject);
    for (int i = 0; i < pArguments->GetCount(); ++i)
        strLine += std::string(i > 0 ? "," : "") + pArguments->GetAt(i)->AsString(nullptr).GetBuffer();
    fake(pExtend).m_record.push_back(strLine);
    fake(pExtend).m_contexts.push_back(pContext);
    CRNVariant count;
    count.SetInt(pArguments->GetCount());
    pArguments->SetReturnValue(count);
}

void echo(IRNScriptExtendIF*, const CRNString&, CRNScriptParams* pArguments, void*)
{
    if (pArguments->GetCount() != 1)
        throw new ERNScriptException("RNCMApi", "RNFakeScriptExtend", __LINE__, RN_SCRIPT_PARAMS_COUNT_ERROR,
                                     nullptr, 0, false);
    pArguments->GetReturnValue()->SetValue(*pArguments->GetAt(0));
}

void fail(IRNScriptExtendIF*, const CRNString&, CRNScriptParams*, void*)
{
    throw new ERNScriptException("RNCMApi", "RNFakeScriptExtend", __LINE__, RN_SCRIPT_PARAMS_COUNT_ERROR,
                                 nullptr, 0, false);
}

// The first argument names the script and the rest move down one place: RunScript("g", 5, 6) runs
// g with 5 and 6. A collection must have been given to the constructor.
void runScript(IRNScriptExtendIF* pExtend, const CRNString&, CRNScriptParams* pArguments, void* pContext)
{
    CRNScriptCollection* pScripts = fake(pExtend).m_pScripts;
    CRNScript* pScript = pScripts->Find(pArguments->GetAt(0)->AsString(nullptr).GetBuffer());
    if (pScript == nullptr)
        throw new ERNScriptException("RNCMApi", "RNFakeScriptExtend", __LINE__, RN_SCRIPT_NULL_OBJECT_ERROR,
                                     nullptr, 0, false);
    CRNScriptParams inner;
    for (int i = 1; i < pArguments->GetCount(); ++i)
        inner.AddNew()->Assign(*pArguments->GetAt(i));
    pScript->Run(&inner, pScripts, pExtend, pContext);
    pArguments->SetReturnValue(*inner.GetReturnValue());
}

// Runs a script like RunScript, but answers false instead of passing its failure on.
void tryScript(IRNScriptExtendIF* pExtend, const CRNString& strName, CRNScriptParams* pArguments,
               void* pContext)
{
    try
    {
        runScript(pExtend, strName, pArguments, pContext);
        // Replaces the result that runScript has just stored, so the caller sees only success or
        // failure.
        pArguments->GetReturnValue()->SetBool(true);
    }
    catch (ERNException* p)
    {
        // Exceptions are thrown as pointers made with new, so the handler that swallows one has to
        // release it.
        p->Destroy();
        pArguments->GetReturnValue()->SetBool(false);
    }
}

IRNScriptExtendIF::TVariableMap variables()
{
    IRNScriptExtendIF::TVariableMap map;
    map[CRNString("Fake")] = fakeVariable;
    return map;
}

IRNScriptExtendIF::TFunctionMap functions()
{
    IRNScriptExtendIF::TFunctionMap map;
    map[CRNString("Record")] = record;
    map[CRNString("Echo")] = echo;
    map[CRNString("Fail")] = fail;
    map[CRNString("RunScript")] = runScript;
    map[CRNString("TryScript")] = tryScript;
    return map;
}
} // namespace

CRNFakeScriptExtend::CRNFakeScriptExtend(CRNScriptCollection* pScripts, IRNScriptExtendIF* pNext)
    : IRNScriptExtendIF(variables(), functions(), nullptr, pNext), m_pScripts(pScripts)
{
}

CRNString CRNFakeScriptExtend::GetDescription() const
{
    return CRNString("fake extension");
}

CRNFakeProperty& CRNFakeScriptExtend::AddProperty(const char* szPath)
{
    // Indexing inserts an empty pointer for a new path; a known path gives back its existing
    // property with its value. The object lives on the heap, so the returned reference survives
    // later additions.
    std::unique_ptr<CRNFakeProperty>& p = m_properties[szPath];
    if (!p)
        p.reset(new CRNFakeProperty());
    return *p;
}
