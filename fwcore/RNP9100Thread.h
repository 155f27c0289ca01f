// CRNP9100Thread, the worker thread of the port-9100 sender.
#pragma once

#include "RNThread.h"

class CRNP9100Thread : public CRNThread
{
public:
    // Runs the sender's commands until the end command; pData is the sender.
    void OnThread(void* pData) override;
};
