// CRNScriptCall, the arguments and the result of one call of an extension function.
#pragma once

#include "RNEncoding.h"
#include "RNScriptParams.h"
#include "RNScriptValue.h"
#include "RNString.h"

#include <deque>
#include <memory>
#include <vector>

class IRNScriptExtendIF;

// What a function handler of the call form (RN_SCRIPT_CALL_HANDLER) reads and writes. Its
// arguments are what a handler of the list form finds in its list: values in order, a
// variable passed by name as a reference to it. A call on a CRNScriptParams reads that
// list and writes its return value. The script machine's calls read its own values and
// write its result in place, so that a text argument is read without a copy and a text
// result takes the string storage of an earlier one.
class CRNScriptCall
{
public:
    // A call on the list's arguments whose result is the list's return value.
    explicit CRNScriptCall(CRNScriptParams& arguments);
    CRNScriptCall(const CRNScriptCall&) = delete;
    CRNScriptCall& operator=(const CRNScriptCall&) = delete;
    virtual ~CRNScriptCall();

    int GetCount() const { return m_nCount; }
    // The argument at the index; ERNInvalidParamException for an index outside the arguments.
    const CRNVariant& GetAt(int nIndex) const;
    // What AsString (nullptr) of the argument answers: the string that the argument, or the
    // variable it refers to, holds where a copy of it would be the same, else a converted
    // copy that the call keeps. Valid until the handler returns.
    const CRNString& GetText(int nIndex);
    // The result: empty and not modified when a handler starts.
    CRNVariant& Result();
    // Result ().SetText (szText, nEncoding) and Result ().SetString (strText), in string
    // storage that the call keeps from an earlier result where it has some.
    void SetResultText(const char* szText, RNEncodingId nEncoding);
    void SetResultString(const CRNString& strText);
    // The extension that passed the call on to this one's (the list's context), or null.
    IRNScriptExtendIF* GetCaller() const { return m_pCaller; }

    // For the dispatch of IRNScriptExtendIF: empties the result (the list's ClearReturnValue),
    // and records the caller (the list's SetContext) before a handler runs.
    void ClearResult()
    {
        if (m_pParams != nullptr)
            m_pParams->ClearReturnValue();
        else if (!m_result.IsEmpty() || m_result.IsModified())
            m_result.Reset();
    }
    void SetCaller(IRNScriptExtendIF* pCaller)
    {
        m_pCaller = pCaller;
        if (m_pParams != nullptr)
            m_pParams->SetContext(pCaller);
    }
    // The arguments as a list for a handler of the list form, with an empty return value
    // and the caller as its context; TakeParamsResult then makes its return value the result.
    virtual CRNScriptParams& GetParams();
    virtual void TakeParamsResult();

protected:
    // A call on values that the caller keeps, with the storage of a text result: a string
    // the call may take (null for none) and the converted copies of GetText.
    CRNScriptCall(const CRNScriptValue* pValues, int nCount, CRNScriptValue& result, CRNString*& pSpare,
                  std::deque<CRNString>& texts);

private:
    // Makes an empty result a string of a new string's state in the spare one, when there
    // is one; false when it does not.
    bool prepareTextResult();

    // Either the list's argument variants or the caller's values.
    std::vector<CRNVariant*> m_arguments;
    const CRNScriptValue* m_pValues;
    int m_nCount;
    CRNScriptValue& m_result;
    CRNString* m_pNoSpare;
    CRNString*& m_pSpare;
    // The converted texts: the caller's, else made when first needed.
    std::deque<CRNString>* m_pTexts;
    std::unique_ptr<std::deque<CRNString>> m_ownTexts;
    CRNScriptParams* m_pParams;
    IRNScriptExtendIF* m_pCaller;
};
