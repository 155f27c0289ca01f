// CRNFWFileManager: header load and check, and the lifecycle of the package model.
#include "RNFWFileManager.h"

CRNFWFileManager::CRNFWFileManager(IRNFWApplicationIF* pApplication) : m_pApplication(pApplication)
{
    m_bInitialized = true;
}

CRNFWFileManager::~CRNFWFileManager()
{
    if (m_bInitialized)
        Clear();
}

bool CRNFWFileManager::IsInitialized()
{
    return m_bInitialized;
}

int CRNFWFileManager::Reserved(RN_LONG nFirst, RN_LONG nSecond)
{
    return -1;
}

void CRNFWFileManager::OnReset() {}

int CRNFWFileManager::LoadHeader(const CRNString& strPath)
{
    int nResult = GetReader()->Load(strPath.Convert(RN_ENCODING_UTF8), true);
    if (nResult != 0)
        return nResult;
    return CheckPackage(GetReader()->GetInt("A", "2"));
}
