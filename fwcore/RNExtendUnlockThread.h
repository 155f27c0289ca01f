// CRNExtendUnlockThread, the keep-alive thread that sends the unlock again while an update holds a device.
#pragma once

#include "RNThread.h"

// Its thread data is the application; it runs only while the application's password cache
// is armed, and ends when the application releases its keep-alive stop semaphore.
class CRNExtendUnlockThread : public CRNThread
{
public:
    void OnThread(void* pData) override;
};
