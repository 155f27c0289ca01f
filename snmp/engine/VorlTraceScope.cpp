// VorlTraceScope: trace and log records through the manager's callback slots.
#include "VorlTraceScope.h"

// Reports the start and end of an operation through the manager's callbacks, each only if its
// callback is registered at that moment. The strings are kept as pointers, so they must outlive
// the object.
VorlTraceScope::VorlTraceScope(CVorlSnmpManager* pContext, const char* szFile, const char* szLabel, int32_t nLine)
    : m_pContext(pContext), m_szFile(szFile), m_szLabel(szLabel), m_nLine(nLine)
{
    if (m_pContext != nullptr && m_pContext->hasCallback(VORL_CB_TRACE_ENTER))
        CVorlSnmpManager::callLogCallback(VORL_CB_TRACE_ENTER, m_pContext, 4, m_szFile, m_nLine, m_szLabel, "");
}

VorlTraceScope::~VorlTraceScope()
{
    // Repeats the line given at construction, not the line of the return.
    if (m_pContext != nullptr && m_pContext->hasCallback(VORL_CB_TRACE_LEAVE))
        CVorlSnmpManager::callLogCallback(VORL_CB_TRACE_LEAVE, m_pContext, 4, m_szFile, m_nLine, m_szLabel, "");
}

void VorlTraceScope::Log(int32_t nLevel, int32_t nLine, const char* szMessage) const
{
    if (m_pContext != nullptr && m_pContext->hasCallback(VORL_CB_LOG))
        CVorlSnmpManager::callLogCallback(VORL_CB_LOG, m_pContext, nLevel, m_szFile, nLine, m_szLabel, szMessage);
}
