// A scripted stand-in of the firmware-update core's seven flat functions for the checker's
// tests: it keeps the functions' contract (initialisation, buffer protocol, out flags) and
// records every call.
#pragma once

#include <string>
#include <vector>

struct FakeCoreCall
{
    std::string strFunction;
    int nKind = 0;
    std::string strTarget;
    bool bRange = false;
    std::string strPassword;
    std::wstring strRcxPath;
    bool bBuffer = false;
    int nBufferSize = 0;
    bool bLengthPointer = false;
    int nParamType = 0;
    int nParamValue = 0;
    int nResult = 0;
};

struct FakeCoreScript
{
    int nInitializeResult = 0;
    int nSetParamResult = 0;
    // The device's model name, one per GetModelName call; the last one stays.
    std::vector<std::string> arrModelNames = {"M1"};
    // Non-zero: what every GetModelName call answers instead.
    int nModelNameResult = 0;
    // Non-zero: what the first GetModelName call answers instead (a device that only the
    // second search finds).
    int nFirstModelNameResult = 0;
    int nCheckPasswordResult = 0;
    bool bPasswordSet = false;
    int nVerifyResult = 0;
    std::string strDevicePassword = "right";
    int nCompareResult = 0;
    int nComparison = 1;
    std::string strVersion = "1.02";
};

// Back to a fresh script, no calls and no core.
void FakeCoreReset();
FakeCoreScript& FakeCore();
const std::vector<FakeCoreCall>& FakeCoreCalls();
// The names of the functions called, in order, joined by blanks.
std::string FakeCoreCallNames();
// Whether a core exists (FWApp_Initialize without FWApp_Terminate).
bool FakeCoreInitialized();
