// CRNFakeScriptExtend, a small script extension for the engine's tests (not product code).
#pragma once

#include "RNScriptExtendIF.h"
#include "RNVariant.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CRNScriptCollection;

// A value kept outside the script, as a target property is: SetValue stores (value and
// modified flag), GetValue copies it out.
class CRNFakeProperty : public IRNVariantObjectIF
{
public:
    RNVariantType GetType() const override { return m_value.GetType(); }
    void SetValue(const CRNVariant& value) override { m_value.Assign(value); }
    void GetValue(CRNVariant& out) const override { out.Assign(m_value); }
    CRNVariant m_value;
};

// Registers the variable object "Fake" (members are the properties added with
// AddProperty; "Fake.Throw" raises a script exception) and the functions:
//   "Record" (any arguments): appends their texts to the record, answers their count;
//   "Echo" (value): answers the value;
//   "Fail" (): raises ERNScriptException PARAMS_COUNT_ERROR without a trace record;
//   "RunScript" (name, ...): runs that script of the collection given to the constructor.
//   "TryScript" (name, ...): the same, answering whether the script ran without failing.
// An object part before the function name is recorded as "object:" in front.
class CRNFakeScriptExtend : public IRNScriptExtendIF
{
public:
    explicit CRNFakeScriptExtend(CRNScriptCollection* pScripts = nullptr, IRNScriptExtendIF* pNext = nullptr);

    CRNString GetDescription() const override;
    CRNFakeProperty& AddProperty(const char* szPath);

    std::vector<std::string> m_record;
    CRNScriptCollection* m_pScripts;
    std::map<std::string, std::unique_ptr<CRNFakeProperty>> m_properties;
    std::vector<void*> m_contexts;
};
