// CRNScriptCall: arguments read in place, texts without copies and results in kept string storage.
#include "RNScriptCall.h"

#include "RNScriptException.h"
#include "RNScriptParams.h"
#include "RNScriptValue.h"

#include <cstring>

namespace
{
// Whether a copy of the string (what AsString and Assign make) has its bytes, length and
// id: an empty one, or one of width 1 without a zero byte, which the copy would end at.
bool copiesAsItIs(const CRNString& str)
{
    return str.DirectLength() == 0 || (str.DirectUnitWidth() == 1 && !CRNScriptValue::HasZeroByte(str));
}
} // namespace

CRNScriptCall::CRNScriptCall(CRNScriptParams& arguments)
    : m_pValues(nullptr), m_nCount(0), m_result(arguments.ReturnValue()), m_pNoSpare(nullptr),
      m_pSpare(m_pNoSpare), m_pTexts(nullptr), m_pParams(&arguments), m_pCaller(nullptr)
{
    for (CRNScriptParamIterator it = arguments.GetIterator(); !it.IsEnd(); it.Next())
        m_arguments.push_back(it.Get());
    m_nCount = static_cast<int>(m_arguments.size());
}

CRNScriptCall::CRNScriptCall(const CRNScriptValue* pValues, int nCount, CRNScriptValue& result,
                             CRNString*& pSpare, std::deque<CRNString>& texts)
    : m_pValues(pValues), m_nCount(nCount), m_result(result), m_pNoSpare(nullptr), m_pSpare(pSpare),
      m_pTexts(&texts), m_pParams(nullptr), m_pCaller(nullptr)
{
}

CRNScriptCall::~CRNScriptCall() {}

const CRNVariant& CRNScriptCall::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nCount)
        throw new ERNInvalidParamException(RN_MODULE_SCRIPT, "RNScriptCall", __LINE__);
    if (m_pValues != nullptr)
        return m_pValues[nIndex];
    return *m_arguments[static_cast<size_t>(nIndex)];
}

const CRNString& CRNScriptCall::GetText(int nIndex)
{
    const CRNVariant& argument = GetAt(nIndex);
    // A string held by the value itself, or by the variable that a reference designates.
    const CRNString* pHeld = nullptr;
    if (m_pValues != nullptr)
    {
        const CRNScriptValue& value = m_pValues[nIndex];
        const CRNVariant* pTarget = value.Target();
        if (value.Kind() == RN_VARIANT_STRING)
            pHeld = value.HeldString();
        else if (pTarget != nullptr && pTarget->GetType() == RN_VARIANT_STRING)
            pHeld = &pTarget->GetString();
    }
    else if (argument.GetType() == RN_VARIANT_STRING)
    {
        pHeld = &argument.GetString();
    }
    else if (argument.GetType() == RN_VARIANT_VARIANT_PTR)
    {
        // A null reference reads as the emptied scratch.
        CRNVariant scratch;
        const CRNVariant& target = argument.ResolveReference(scratch);
        if (&target != &scratch && target.GetType() == RN_VARIANT_STRING)
            pHeld = &target.GetString();
    }
    if (pHeld != nullptr && copiesAsItIs(*pHeld))
        return *pHeld;
    if (m_pTexts == nullptr)
    {
        m_ownTexts.reset(new std::deque<CRNString>());
        m_pTexts = m_ownTexts.get();
    }
    // A deque keeps the texts it has in place as it grows.
    while (m_pTexts->size() <= static_cast<size_t>(nIndex))
        m_pTexts->emplace_back();
    CRNString& strText = (*m_pTexts)[static_cast<size_t>(nIndex)];
    strText = argument.AsString(nullptr);
    return strText;
}

CRNVariant& CRNScriptCall::Result()
{
    return m_result;
}

bool CRNScriptCall::prepareTextResult()
{
    if (m_pSpare == nullptr || !m_result.IsEmpty())
        return false;
    // What SetType gives an empty value: a new string (UTF-8, no bytes), modified.
    CRNString* pString = m_pSpare;
    m_pSpare = nullptr;
    pString->Empty();
    pString->SetEncoding(RN_ENCODING_UTF8);
    m_result.AdoptString(pString);
    return true;
}

void CRNScriptCall::SetResultText(const char* szText, RNEncodingId nEncoding)
{
    if (m_pSpare == nullptr || !m_result.IsEmpty())
    {
        m_result.SetText(szText, nEncoding);
        return;
    }
    // SetText on a new string: nothing for an empty text, which leaves it UTF-8; else
    // SetData of all its bytes in the text's encoding, which for width 1 keeps every byte
    // of a text that ends at its only zero byte.
    const size_t nLength = szText != nullptr ? strlen(szText) : 0;
    const RNEncodingId nId = nLength != 0 && nEncoding != RN_ENCODING_NONE ? nEncoding : RN_ENCODING_UTF8;
    CRNString* pString = m_pSpare;
    m_pSpare = nullptr;
    m_result.AdoptString(pString);
    // A kept string that holds the text already, as a loop's calls often answer, stays.
    if (pString->DirectEncoding() == nId && pString->DirectUnitWidth() == 1 &&
        static_cast<size_t>(pString->DirectLength()) == nLength &&
        memcmp(pString->DirectBuffer(), szText != nullptr ? szText : "", nLength) == 0)
        return;
    pString->Empty();
    pString->SetEncoding(nId);
    if (nLength == 0)
        return;
    if (pString->DirectUnitWidth() == 1)
        pString->AppendBytes(szText, static_cast<RN_LONG>(nLength));
    else
        pString->SetData(szText, static_cast<RN_LONG>(nLength), RN_ENCODING_NONE);
}

void CRNScriptCall::SetResultString(const CRNString& strText)
{
    prepareTextResult();
    m_result.SetString(strText);
}

CRNScriptParams& CRNScriptCall::GetParams()
{
    // The list is the call's own: its return value is the result, emptied by Begin.
    return *m_pParams;
}

void CRNScriptCall::TakeParamsResult() {}
