// Lookup of script error names and the common tail of the script exception messages.
#include "RNScriptErrorName.h"

const char* RNFindScriptErrorName(const RNScriptErrorName* pTable, int nCount, RN_LONG nCode)
{
    for (int i = 0; i < nCount; ++i)
    {
        if (pTable[i].nCode == nCode)
            return pTable[i].szName;
    }
    return "";
}

void RNAppendScriptError(CRNString& strMessage, const char* szName, RN_LONG nCode)
{
    CRNString strNumber;
    strNumber.FormatInt(nCode);
    strMessage.AppendText(": Error=");
    strMessage.AppendText(szName);
    strMessage.AppendText("(");
    strMessage.Append(strNumber);
    strMessage.AppendText(")");
}
