// The seams of the flat API for tests: the system's version query and the surroundings of the next core object.
#pragma once

#include "RNTypes.h"

struct RN_FW_APPLICATION_OPTIONS;
class CRNFWApplication;

// Answers the system's major version number; false when it cannot be had.
typedef bool (*RN_FW_OS_VERSION_QUERY)(RN_ULONG* pnMajor);

// Replaces the version query of FWApp_Initialize; null puts the system's back.
void FWAppSetVersionQuery(RN_FW_OS_VERSION_QUERY pfnQuery);
// The options the next FWApp_Initialize makes its core object with (copied); null: none.
void FWAppSetApplicationOptions(const RN_FW_APPLICATION_OPTIONS* pOptions);
// The core object while one exists.
CRNFWApplication* FWAppGetApplication();
