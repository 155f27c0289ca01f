// CRNScriptParamsStack, a stack of owned argument lists under construction.
#pragma once

#include "RNScriptParams.h"

#include <deque>

class CRNScriptParamsStack
{
public:
    CRNScriptParamsStack();
    CRNScriptParamsStack(const CRNScriptParamsStack&) = delete;
    CRNScriptParamsStack& operator=(const CRNScriptParamsStack&) = delete;
    // Deletes every list still on the stack.
    virtual ~CRNScriptParamsStack();

    // A new empty list on top, answered.
    virtual CRNScriptParams* Push();
    // The top list; null when the stack is empty.
    virtual CRNScriptParams* Top() const;
    // Deletes the top list; nothing when the stack is empty.
    virtual void Pop();

private:
    std::deque<CRNScriptParams*> m_stack;
};
