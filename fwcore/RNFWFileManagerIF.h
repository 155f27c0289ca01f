// IRNFWFileManagerIF, the core's view of one firmware package: kind, flags, device checks, rows and part data.
#pragma once

#include "RNFWVersionRow.h"
#include "RNString.h"
#include "RNTypes.h"

// Queries on an empty package answer as for missing keys. No operation throws.
class IRNFWFileManagerIF
{
public:
    virtual ~IRNFWFileManagerIF() {}
    virtual bool IsInitialized() = 0;
    virtual int Reserved(RN_LONG nFirst, RN_LONG nSecond) = 0;
    virtual void Clear() = 0;
    virtual CRNString GetAltText() = 0;
    virtual CRNString GetText() = 0;
    // Builds the version rows of the package and formats them; false for an empty list.
    virtual bool BuildRows(CRNFWVersionRow** ppRows) = 0;
    // Fills the display texts of the row and every row after it.
    virtual void FormatVersion(CRNFWVersionRow* pFirstRow) = 0;
    virtual void FreeRows(CRNFWVersionRow** ppRows) = 0;
    virtual CRNFWVersionRow* GetRowList1(int* pnCount) = 0;
    virtual CRNFWVersionRow* GetRowList2(int* pnCount) = 0;
    virtual CRNFWVersionRow* GetRowList3(int* pnCount) = 0;
    virtual CRNFWVersionRow* GetRowList4(int* pnCount) = 0;
    virtual CRNFWVersionRow* GetRowList5(int* pnCount) = 0;
    virtual int GetPackageKind() = 0;
    virtual bool MatchModel(const CRNString& strModel) = 0;
    virtual bool CheckDeviceVersion(const CRNString& strVersion, bool bAttributeFound) = 0;
    virtual bool CheckCustomVersion(const CRNString& strVersion) = 0;
    virtual bool CheckHardwareType(int nType) = 0;
    virtual bool CheckSoftwareType(int nType) = 0;
    virtual bool CheckWebAssistType(int nType) = 0;
    virtual bool IsWaitEnabled() = 0;
    virtual bool IsWaitOnlyFlag() = 0;
    virtual int GetWaitTime1() = 0;
    virtual int GetWaitTime2() = 0;
    virtual bool IsFlagB5() = 0;
    virtual bool IsDowngradeAllowed() = 0;
    virtual bool IsSwitchC1Off() = 0;
    virtual bool IsSwitchC2Off() = 0;
    // The IPL header of a kind-9 package (10 bytes), empty for other kinds; a null buffer
    // or size 0 asks only for the length.
    virtual bool MakeHeader(RN_BYTE* pBuffer, unsigned nSize, int* pnLength) = 0;
    virtual int GetPartCount() = 0;
    virtual bool GetPartType(int nPart, CRNString* pOut) = 0;
    virtual bool GetPartText7(int nPart, CRNString* pOut) = 0;
    // Part -1 gives the sum of all parts.
    virtual unsigned GetPartSize(int nPart) = 0;
    // Part -1 reads every part, one behind the other.
    virtual bool ReadPart(int nPart, RN_BYTE* pBuffer, unsigned nSize) = 0;
    // Positive when the package version is higher than the device's, 0 same, negative lower.
    virtual int CompareVersion(const CRNString& strPackage, const CRNString& strDevice, int nPart) = 0;
    virtual bool UsesZCLStatus() = 0;
    virtual bool IsKind2() = 0;
    virtual bool UsesRawPortCheck() = 0;
    virtual bool UsesUpperCaseVersions() = 0;
    virtual bool IsIPLPackage() = 0;
    virtual bool UsesNICVersion() = 0;
    // 0 with the usable interfaces in *pnOut, or 20013 / 20002 with *pnOut 0.
    virtual int CheckInterface(int nMask, int* pnOut) = 0;
    virtual void OnReset() = 0;
};
