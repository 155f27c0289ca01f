// IRNNewRcxIF, the reader of RCX firmware packages: an ordered list of (section, key, value) entries.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

class IRNFWApplicationIF;

// Module id and source name carried by the reader's exceptions and trace records.
#define RN_MODULE_FWFILE "RNFWFile"
#define RN_FWFILE_RCX_SOURCE "RNNewRcxFile"

// Lookups compare section and key exactly and take the first entry in list order. Not
// thread-safe: its one owner uses it from one thread at a time.
class IRNNewRcxIF
{
public:
    virtual ~IRNNewRcxIF() {}
    // 0, or a failure code: -1 open or read, 1 truncated or bad syntax, 2 memory,
    // 20002 kind conflict, N*100+10505 / N*100+20505 block N's size missing / invalid.
    virtual int Load(const CRNString& strPath, bool bHeaderOnly) = 0;
    // Presents a plain file as a package of kind 9 with one block; 0, or -1.
    virtual int LoadRawBinary(const CRNString& strPath) = 0;
    virtual bool IsLoaded() = 0;
    virtual void Clear() = 0;
    // A null key asks for any entry of the section.
    virtual bool HasKey(const char* szSection, const char* szKey) = 0;
    virtual CRNString GetString(const char* szSection, const char* szKey) = 0;
    // -1 for a missing or non-numeric value; an empty value reads as 0.
    virtual int GetInt(const char* szSection, const char* szKey) = 0;
    // A repeated key is replaced only with bOverwrite; [B] 3 and 4 keep the larger number.
    virtual void SetString(const char* szSection, const char* szKey, const char* szValue, bool bOverwrite) = 0;
    virtual void SetInt(const char* szSection, const char* szKey, int nValue, bool bOverwrite) = 0;
    // A null key removes every entry of the section.
    virtual void Remove(const char* szSection, const char* szKey) = 0;
    virtual void RenameSection(const char* szFrom, const char* szTo) = 0;
    virtual int GetBlockCount() = 0;
    virtual bool HasWebBlock() = 0;
    virtual unsigned GetBlockSize(int nBlock) = 0;
    // Zeroes the buffer and reads the block's data into its start.
    virtual bool ReadBlock(int nBlock, RN_BYTE* pBuffer, unsigned nBufferSize) = 0;
    virtual void Dump(IRNFWApplicationIF* pApplication) = 0;
};
