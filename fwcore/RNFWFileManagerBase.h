// CRNFWFileManagerBase, the package model over the RCX reader: queries, rows, checks and version comparison.
#pragma once

#include "RNFWFileManagerIF.h"
#include "RNNewRcxIF.h"


class CRNFWFileManagerBase : public IRNFWFileManagerIF
{
public:
    CRNFWFileManagerBase();
    ~CRNFWFileManagerBase() override;

    void Clear() override;
    CRNString GetAltText() override;
    CRNString GetText() override;
    bool BuildRows(CRNFWVersionRow** ppRows) override;
    void FormatVersion(CRNFWVersionRow* pFirstRow) override;
    void FreeRows(CRNFWVersionRow** ppRows) override;
    CRNFWVersionRow* GetRowList1(int* pnCount) override;
    CRNFWVersionRow* GetRowList2(int* pnCount) override;
    CRNFWVersionRow* GetRowList3(int* pnCount) override;
    CRNFWVersionRow* GetRowList4(int* pnCount) override;
    CRNFWVersionRow* GetRowList5(int* pnCount) override;
    int GetPackageKind() override;
    bool MatchModel(const CRNString& strModel) override;
    bool CheckDeviceVersion(const CRNString& strVersion, bool bAttributeFound) override;
    bool CheckCustomVersion(const CRNString& strVersion) override;
    bool CheckHardwareType(int nType) override;
    bool CheckSoftwareType(int nType) override;
    bool CheckWebAssistType(int nType) override;
    bool IsWaitEnabled() override;
    bool IsWaitOnlyFlag() override;
    int GetWaitTime1() override;
    int GetWaitTime2() override;
    bool IsFlagB5() override;
    bool IsDowngradeAllowed() override;
    bool IsSwitchC1Off() override;
    bool IsSwitchC2Off() override;
    bool MakeHeader(RN_BYTE* pBuffer, unsigned nSize, int* pnLength) override;
    int GetPartCount() override;
    bool GetPartType(int nPart, CRNString* pOut) override;
    bool GetPartText7(int nPart, CRNString* pOut) override;
    unsigned GetPartSize(int nPart) override;
    bool ReadPart(int nPart, RN_BYTE* pBuffer, unsigned nSize) override;
    int CompareVersion(const CRNString& strPackage, const CRNString& strDevice, int nPart) override;
    bool UsesZCLStatus() override;
    bool IsKind2() override;
    bool UsesRawPortCheck() override;
    bool UsesUpperCaseVersions() override;
    bool IsIPLPackage() override;
    bool UsesNICVersion() override;
    int CheckInterface(int nMask, int* pnOut) override;

    // The package check after a load: fills in defaults, normalises flags, removes the
    // keys the kind does not use; 0 when the package can be used, else its code.
    int CheckPackage(int nKind);
    void CheckKey(const char* szSection, const char* szKey, bool* pbPresent, bool* pbNumeric);
    static bool ValidateTemplate(const CRNString& strTemplate, bool bStrict);
    static bool ValidateVersionRule(const CRNString& strRule);
    static void ApplyTemplate(CRNString* pOut, const CRNString& strValue, const CRNString& strTemplate, bool bStrict);
    static int CompareByRule(const CRNString& strPackage, const CRNString& strDevice, const CRNString& strRule);
    int CompareByFormat(const CRNString& strPackage, const CRNString& strDevice);
    static CRNString WildcardToRegex(const CRNString& strList);

    IRNNewRcxIF* GetReader() { return m_pReader; }

    CRNFWFileManagerBase(const CRNFWFileManagerBase&) = delete;
    CRNFWFileManagerBase& operator=(const CRNFWFileManagerBase&) = delete;

protected:
    bool m_bInitialized;

private:
    CRNFWVersionRow* rowList(int nIndex, int* pnCount);
    bool isFlag(const char* szSection, const char* szKey, const char* szValue);
    bool isKind(int nKind) { return GetPackageKind() == nKind; }
    bool strictTemplates();
    bool getPartKey(int nPart, const char* szKey, CRNString* pOut);
    bool checkType(const char* szKey, int nType);
    int waitTime(const char* szKey);
    // Both display texts of a row through one template.
    void formatRow(CRNFWVersionRow* pRow, const CRNString& strTemplate, bool bStrict);
    // True when one item of the converted pattern list matches the text.
    static bool matchPatternList(const CRNString& strList, const CRNString& strText);
    // Sets a flag to bDefault unless it is exactly the other value.
    void normaliseFlag(const char* szSection, const char* szKey, bool bDefault);
    int checkKindKeys(int nKind);
    int checkNumbers();
    int checkWaits(int nKind);
    int checkPackageSection(int nKind);
    int checkParts(int nKind);

    CRNString m_strText1;
    CRNString m_strAltText;
    CRNString m_strText;
    IRNNewRcxIF* m_pReader;
    CRNFWVersionRow* m_apRowLists[5];
};
