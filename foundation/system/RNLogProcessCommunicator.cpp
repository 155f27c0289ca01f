// CRNLogProcessCommunicator: builds the trace channel's name from its naming mode.
#include "RNLogProcessCommunicator.h"

#include "RNString.h"

bool CRNLogProcessCommunicator::Open(const char* szName, bool bServer)
{
    return false;
}

bool CRNLogProcessCommunicator::OpenLog(RN_ULONG nNamingMode, const char* szBaseName, const char* szSuffix,
                                        bool bServer)
{
    CRNString strName(szBaseName == nullptr ? "" : szBaseName);
    // Base "trace" and suffix "7" give "trace_7"; a null suffix still leaves the underscore,
    // "trace_".
    if (nNamingMode == RN_LOG_NAMING_BASE_SUFFIX)
    {
        strName.AppendChar('_');
        strName.AppendText(szSuffix == nullptr ? "" : szSuffix);
    }
    // The call names the base class because a plain Open would reach the override above, which
    // answers false.
    return CRNProcessCommunicator::Open(strName.GetBuffer() == nullptr ? "" : strName.GetBuffer(), bServer);
}
