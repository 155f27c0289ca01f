// CRNFuzzApplication, the application side of the core's hosts for the fuzz targets: a log that formats and drops, a counted installer lock.
#pragma once

#include "RNFWApplicationIF.h"

#include <cstdarg>
#include <cstdio>

class CRNFuzzApplication : public IRNFWApplicationIF
{
public:
    bool Init() override { return true; }
    int WaitExit() override { return 0; }
    int OnManagerEvent(int, void*) override { return 0; }
    void PostCommand(int nCommand, RN_LONG nParameter) override
    {
        // Progress is a percentage of what was to be sent.
        if (nCommand == RN_FW_COMMAND_PROGRESS && (nParameter < 0 || nParameter > 100))
            bBadProgress = true;
    }
    int GetInfo(int, void**) override { return -1; }
    void WaitCommandQueueEmpty() override {}
    // Formatted like the core's own log, so that what a device sent reaches the formatting.
    void Log(const char* szFormat, ...) override
    {
        char szLine[1024];
        va_list args;
        va_start(args, szFormat);
        vsnprintf(szLine, sizeof(szLine), szFormat, args);
        va_end(args);
    }
    bool LockInstaller(bool) override
    {
        ++nHold;
        return true;
    }
    void UnlockInstaller(bool bForce) override
    {
        if (nHold == 0)
            bBadUnlock = true;
        nHold = bForce ? 0 : (nHold > 0 ? nHold - 1 : 0);
    }

    int nHold = 0;
    bool bBadUnlock = false;
    bool bBadProgress = false;
};
