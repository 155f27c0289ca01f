// CRNFWNetworkManager: the steps that reach the device's web server through the HTTP sender.
#include "RNFWNetworkManager.h"

#include "RNFWResultRow.h"
#include "RNHTTP.h"
#include "RNSleep.h"

namespace
{

// Runs the web-server steps of a firmware update, each step being one or more requests through the
// one sender m_pHTTP. The sender's type carries the state from step to step: the connect steps set
// it, and Send_Http_PS picks its pages by it. Steps answer the status of the last request made, or
// 0 without a row or sender, which counts as a failure here.
bool isSuccess(int nStatus)
{
    return nStatus >= 200 && nStatus <= 299;
}

// Leaves the sender's type as it is.
const int s_nKeepType = -2;

} // namespace

void CRNFWNetworkManager::SetWebServerPauses(unsigned nRetryPause, unsigned nConnectPause)
{
    // The device web server needs time to take a part that failed its check, and to settle
    // after a connect.
    m_nRetryPause = nRetryPause;
    m_nConnectPause = nConnectPause;
}

// The type set here stays in the sender after the request, so s_nKeepType lets a follow-up request
// go out under the type an earlier one chose.
int CRNFWNetworkManager::httpGet(CRNFWResultRow* pRow, int nType, const char* szPath, double dWeight, int nOffset)
{
    m_pHTTP->SetTimeout(static_cast<int>(m_nTimeout));
    if (nType != s_nKeepType)
        m_pHTTP->SetType(nType);
    CRNString strPath(szPath);
    return m_pHTTP->Get(&pRow->m_strIPAddress, &strPath, &pRow->m_strPassword, dWeight, nOffset);
}

int CRNFWNetworkManager::httpPost(CRNFWResultRow* pRow, int nType, const char* szPath, int nPart, double dWeight,
                                  int nOffset)
{
    m_pHTTP->SetTimeout(static_cast<int>(m_nTimeout));
    if (nType != s_nKeepType)
        m_pHTTP->SetType(nType);
    CRNString strPath(szPath);
    return m_pHTTP->Post(&pRow->m_strIPAddress, &strPath, &pRow->m_strPassword, nPart, dWeight, nOffset);
}

int CRNFWNetworkManager::Connect_Http_PS(CRNFWResultRow* pRow)
{
    if (pRow == nullptr || m_pHTTP == nullptr)
        return 0;
    // Type 0 is tried first. Whatever its failure, type 1 follows, and the type tried last is the
    // one left for Send_Http_PS.
    int nStatus = httpGet(pRow, 0, "/dnver.htm", 0.5, 0);
    if (!isSuccess(nStatus))
        nStatus = httpGet(pRow, 1, "/firmwareupdate/", 0.5, 50);
    if (isSuccess(nStatus))
        RNSleep(static_cast<RN_LONG>(m_nConnectPause));
    return nStatus;
}

int CRNFWNetworkManager::Connect_Http_IJP(CRNFWResultRow* pRow)
{
    if (pRow == nullptr || m_pHTTP == nullptr)
        return 0;
    return httpGet(pRow, 2, "/FIRMWAREUPDATE", 1.0, 0);
}

// The check page must accept the part before the write page gets it, so a refused check returns
// its own status and nothing is written.
int CRNFWNetworkManager::Send_Http_PS(CRNFWResultRow* pRow, int nPart)
{
    if (pRow == nullptr || m_pHTTP == nullptr)
        return 0;
    int nType = m_pHTTP->GetType();
    if (nType == 0 || nType == 1)
    {
        const char* szCheck = nType == 0 ? "/data_check.cgi" : "/firmwareupdate/checknew";
        const char* szWrite = nType == 0 ? "/update.cgi" : "/firmwareupdate/writenew";
        int nStatus = httpPost(pRow, s_nKeepType, szCheck, nPart, 0.33, 0);
        // With a known type the same check is repeated once, after the pause; a second refusal
        // ends the step.
        if (!isSuccess(nStatus))
        {
            RNSleep(static_cast<RN_LONG>(m_nRetryPause));
            nStatus = httpPost(pRow, s_nKeepType, szCheck, nPart, 0.33, 33);
        }
        if (isSuccess(nStatus))
            nStatus = httpPost(pRow, s_nKeepType, szWrite, nPart, 0.33, 66);
        return nStatus;
    }
    // The server's kind is not known yet: the first form that takes the check decides it.
    int nStatus = httpPost(pRow, 0, "/data_check.cgi", nPart, 0.33, 0);
    // A 401 is about the password, which the other form would send just the same, so it is not
    // tried. Type -1 makes the next call start undecided again.
    if (nStatus == 401)
    {
        m_pHTTP->SetType(-1);
        return nStatus;
    }
    if (!isSuccess(nStatus))
    {
        nStatus = httpPost(pRow, 1, "/firmwareupdate/checknew", nPart, 0.33, 33);
        if (!isSuccess(nStatus))
        {
            m_pHTTP->SetType(-1);
            return nStatus;
        }
    }
    // The check that passed left its type set. For example, 404 from the first form and 200 from
    // the second leave type 1, so the part goes to /firmwareupdate/writenew.
    const char* szWrite = m_pHTTP->GetType() == 0 ? "/update.cgi" : "/firmwareupdate/writenew";
    return httpPost(pRow, s_nKeepType, szWrite, nPart, 0.33, 66);
}

int CRNFWNetworkManager::sendTyped(CRNFWResultRow* pRow, const char* szPath, int nPart)
{
    if (pRow == nullptr || m_pHTTP == nullptr)
        return 0;
    return httpPost(pRow, 2, szPath, nPart, 1.0, 0);
}

int CRNFWNetworkManager::Send_Http_Web(CRNFWResultRow* pRow, int nPart)
{
    if (pRow == nullptr || m_pHTTP == nullptr)
        return 0;
    // Sets type 1, which a later Send_Http_PS finds as the known type.
    return httpPost(pRow, 1, "/cgi_page_down", nPart, 1.0, 0);
}

int CRNFWNetworkManager::Send_Http_Net(CRNFWResultRow* pRow, int nPart)
{
    return sendTyped(pRow, "/DOWN/FIRMWAREUPDATE/NET", nPart);
}

int CRNFWNetworkManager::Send_Http_Main(CRNFWResultRow* pRow, int nPart)
{
    return sendTyped(pRow, "/DOWN/FIRMWAREUPDATE/MAIN", nPart);
}

int CRNFWNetworkManager::Send_Http_Rom1(CRNFWResultRow* pRow, int nPart)
{
    return sendTyped(pRow, "/DOWN/FIRMWAREUPDATE/ROM1", nPart);
}

int CRNFWNetworkManager::Send_Http_Rom2(CRNFWResultRow* pRow, int nPart)
{
    return sendTyped(pRow, "/DOWN/FIRMWAREUPDATE/ROM2", nPart);
}
