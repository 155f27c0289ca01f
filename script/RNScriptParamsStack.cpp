// CRNScriptParamsStack: push, top and pop of owned argument lists.
#include "RNScriptParamsStack.h"

#include "RNCatch.h"
#include "RNScriptException.h"

#include <new>

// Keeps argument lists on a deque of raw pointers that the stack owns: Push makes a list, Pop
// deletes it, and the destructor pops until none is left.
CRNScriptParamsStack::CRNScriptParamsStack() {}

CRNScriptParamsStack::~CRNScriptParamsStack()
{
    while (!m_stack.empty())
        Pop();
}

CRNScriptParams* CRNScriptParamsStack::Push()
{
    try
    {
        CRNScriptParams* pParams = nullptr;
        try
        {
            pParams = new CRNScriptParams();
        }
        catch (std::bad_alloc&)
        {
            pParams = nullptr;
        }
        if (pParams == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_SCRIPT, "RNScriptParams", __LINE__);
        // Until push_back succeeds only the local pointer knows the list, so it is deleted here
        // before the exception goes on.
        try
        {
            m_stack.push_back(pParams);
        }
        catch (...)
        {
            delete pParams;
            throw;
        }
        return pParams;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SCRIPT)
}

CRNScriptParams* CRNScriptParamsStack::Top() const
{
    // back() is undefined on an empty deque, hence the test.
    return m_stack.empty() ? nullptr : m_stack.back();
}

void CRNScriptParamsStack::Pop()
{
    if (m_stack.empty())
        return;
    CRNScriptParams* pParams = m_stack.back();
    m_stack.pop_back();
    delete pParams;
}
