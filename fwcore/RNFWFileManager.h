// CRNFWFileManager, the core's file manager: the package model of one application, loaded from an RCX header.
#pragma once

#include "RNFWFileManagerBase.h"

class IRNFWApplicationIF;

class CRNFWFileManager : public CRNFWFileManagerBase
{
public:
    explicit CRNFWFileManager(IRNFWApplicationIF* pApplication);
    ~CRNFWFileManager() override;

    bool IsInitialized() override;
    // Always -1.
    int Reserved(RN_LONG nFirst, RN_LONG nSecond) override;
    void OnReset() override;

    // Loads the header (header-only mode) and runs the package check: 0 when the package
    // can be used, else the reader's or the check's code.
    int LoadHeader(const CRNString& strPath);
    // The owner the manager was created with (its log sink).
    IRNFWApplicationIF* GetApplication() const { return m_pApplication; }

private:
    IRNFWApplicationIF* m_pApplication;
};
