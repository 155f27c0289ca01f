// CRNCMScriptExtend, the script extension through which define-data scripts reach the framework.
#pragma once

#include "RNScriptExtendIF.h"

class CRNModuleController;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNTarget;

// One per script run, on the stack of the thread that runs the script; it owns nothing.
// Scripts see the variable object "Prooerties" (the target's property tree, members are
// property paths) and the functions "SetConst", "GetConst", "SetParameter",
// "GetParameter" and "CallMethod"; the last three act on the calling instance, or on its
// direct child whose definition's short name is the part before the last ".".
class CRNCMScriptExtend : public IRNScriptExtendIF
{
public:
    CRNCMScriptExtend(CRNModuleController* pController, CRNModuleInstance* pInstance,
                      CRNModuleParamCollection* pParams, CRNTarget* pTarget);
    ~CRNCMScriptExtend() override;

    // The target's property dump, empty without a target.
    CRNString GetDescription() const override;
    // The calling instance for an empty name, else its first direct child of that short name.
    virtual CRNModuleInstance* FindModuleInstance(const CRNString& strObject);
    // The parameter collection of the run.
    CRNModuleParamCollection* GetParams() const { return m_pParams; }

    // How deeply "CallMethod" runs may nest on one thread; a script that calls its own
    // instance again would otherwise recurse without end.
    static const int kMaxCallMethodDepth = 8;

private:
    static IRNVariantObjectIF* GetProperty(IRNScriptExtendIF* pExtend, const CRNString& strObject,
                                           const CRNString& strMember);
    static void SetConst(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                         void* pContext);
    static void GetConst(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                         void* pContext);
    static void SetParameter(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                         void* pContext);
    static void GetParameter(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                         void* pContext);
    static void CallMethod(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                         void* pContext);
    static TVariableMap variables();
    static TFunctionMap functions();

    CRNModuleController* m_pController;
    CRNModuleInstance* m_pInstance;
    CRNModuleParamCollection* m_pParams;
    CRNTarget* m_pTarget;
};
