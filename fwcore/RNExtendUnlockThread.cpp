// CRNExtendUnlockThread: runs the application's keep-alive loop.
#include "RNExtendUnlockThread.h"

#include "RNFWApplication.h"

void CRNExtendUnlockThread::OnThread(void* pData)
{
    if (pData != nullptr)
        static_cast<CRNFWApplication*>(pData)->keepUnlocked();
}
