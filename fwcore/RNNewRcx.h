// CRNNewRcx, the RCX package reader: signature, INI-like header and the data blocks' places.
#pragma once

#include "RNNewRcxIF.h"

#include <cstdint>
#include <list>
#include <string>

class CRNFileStream;

class CRNNewRcx : public IRNNewRcxIF
{
public:
    CRNNewRcx();
    ~CRNNewRcx() override;

    int Load(const CRNString& strPath, bool bHeaderOnly) override;
    int LoadRawBinary(const CRNString& strPath) override;
    bool IsLoaded() override;
    void Clear() override;
    bool HasKey(const char* szSection, const char* szKey) override;
    CRNString GetString(const char* szSection, const char* szKey) override;
    int GetInt(const char* szSection, const char* szKey) override;
    void SetString(const char* szSection, const char* szKey, const char* szValue, bool bOverwrite) override;
    void SetInt(const char* szSection, const char* szKey, int nValue, bool bOverwrite) override;
    void Remove(const char* szSection, const char* szKey) override;
    void RenameSection(const char* szFrom, const char* szTo) override;
    int GetBlockCount() override;
    bool HasWebBlock() override;
    unsigned GetBlockSize(int nBlock) override;
    bool ReadBlock(int nBlock, RN_BYTE* pBuffer, unsigned nBufferSize) override;
    void Dump(IRNFWApplicationIF* pApplication) override;

    // The number in the section name from its third character on; -1 without an entry.
    int GetSectionNumber(const char* szSection);
    // The data start offset of the last file loaded.
    RN_LONG GetDataStart() const { return m_nDataStart; }

    CRNNewRcx(const CRNNewRcx&) = delete;
    CRNNewRcx& operator=(const CRNNewRcx&) = delete;

private:
    struct Entry
    {
        CRNString strSection;
        CRNString strKey;
        CRNString strValue;
    };
    typedef std::list<Entry> EntryList;

    EntryList::iterator find(const char* szSection, const char* szKey);
    // Reads up to the header's end; the header text is left in strHeader (FF excluded).
    void readHeader(CRNFileStream& stream, std::string& strHeader, int& nResult);
    // Parses the header text and stores its entries; answers 0 or the failure code.
    int parseHeader(const std::string& strHeader, bool& bKind4File);
    int storeEntry(const std::string& strSection, std::string strKey, const std::string& strValue,
                   bool& bKind4File);
    int storeKind(const std::string& strValue, bool& bKind4File);
    // Places the blocks of the file just parsed; answers 0 or the failure code.
    int placeBlocks(CRNFileStream& stream, const CRNString& strPath, bool bHeaderOnly, bool bKind4File);
    // The offset of the first data marker at or after nFrom, or -1 at the end of the file.
    int64_t findMarker(CRNFileStream& stream, int64_t nFrom, int64_t nFileSize);
    void renumberBlocks();
    [[noreturn]] void raise(int nLine);

    char m_szSignature[33];
    RN_LONG m_nDataStart;
    EntryList m_entries;
    bool m_bLoaded;
    RN_LONG m_nBlockCount;
    bool m_bWebBlock;
};
