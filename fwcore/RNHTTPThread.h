// CRNHTTPThread, the worker thread of the device web-server sender.
#pragma once

#include "RNThread.h"

class CRNHTTP;

class CRNHTTPThread : public CRNThread
{
public:
    // Runs the sender's commands until the end command; pData is the sender.
    void OnThread(void* pData) override;
};
