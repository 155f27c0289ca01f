// CRNFuzzUSBAccess: scripted interfaces, device IDs and reads, with every handle checked.
#include "RNFuzzUSBAccess.h"

#include <cstring>

// Plays the system side of a USB printer host from scripted data. Enumeration walks the interfaces
// vector, OpenDevice turns a path into a handle number kept in m_open, and reads take pieces from
// m_reads, which pDevice refills when it runs dry. A call with a handle that is not open fails or
// does nothing and sets bMisuse, so the mistake can be seen after the run. m_open maps handles to
// indexes into interfaces, so that vector must not shrink or be reordered while a handle is open.
bool CRNFuzzUSBAccess::BeginEnumeration(const RN_WCHAR* szClassGuid)
{
    const char szPrinting[] = "28d78fad-5a12-11d1-ae5b-0000f803a8c2";
    // The loop takes in the terminating zero as well, so a longer text that starts with the right
    // one is misuse too. The break stops at the end of a shorter text.
    for (size_t i = 0; i <= sizeof(szPrinting) - 1; ++i)
    {
        if (szClassGuid[i] != static_cast<RN_WCHAR>(static_cast<unsigned char>(szPrinting[i])))
            bMisuse = true;
        if (szClassGuid[i] == 0)
            break;
    }
    m_bEnumerating = bEnumerates;
    return bEnumerates;
}

IRNUSBDeviceAccessIF::INTERFACE_RESULT CRNFuzzUSBAccess::GetInterfacePath(RN_ULONG nIndex, RNWideText& strPath)
{
    if (!m_bEnumerating)
        bMisuse = true;
    if (nIndex >= interfaces.size())
        return INTERFACE_END;
    // A skipped entry keeps its index: of three interfaces with no path on the second, indexes 0
    // to 3 answer found, skip, found, end.
    if (!interfaces[nIndex].bPath)
        return INTERFACE_SKIP;
    m_nLastPath = nIndex;
    strPath = interfaces[nIndex].strPath;
    return INTERFACE_FOUND;
}

bool CRNFuzzUSBAccess::ReadPortNumber(const RNWideText& strKey, RN_LONG* pnPort)
{
    // The host asks for the key of the path it was handed last.
    if (m_nLastPath >= interfaces.size() || !interfaces[m_nLastPath].bPort)
        return false;
    *pnPort = interfaces[m_nLastPath].nPort;
    return true;
}

void CRNFuzzUSBAccess::EndEnumeration()
{
    m_bEnumerating = false;
}

RN_USB_HANDLE CRNFuzzUSBAccess::OpenDevice(const RNWideText& strPath)
{
    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        // The first entry with the path decides, even if it does not open and a later one has the
        // same path.
        if (interfaces[i].strPath != strPath)
            continue;
        if (!interfaces[i].bOpens)
            return RN_USB_INVALID_HANDLE;
        // Numbers count up from 100 and are not given out again, so a handle kept past its close
        // cannot match a later device.
        RN_USB_HANDLE hDevice = m_nNextHandle++;
        m_open[hDevice] = i;
        return hDevice;
    }
    return RN_USB_INVALID_HANDLE;
}

const CRNFuzzUSBAccess::Interface* CRNFuzzUSBAccess::interfaceOf(RN_USB_HANDLE hDevice)
{
    auto it = m_open.find(hDevice);
    if (it == m_open.end())
    {
        bMisuse = true;
        return nullptr;
    }
    return &interfaces[it->second];
}

bool CRNFuzzUSBAccess::GetDeviceId(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nSize, int* pnReturned)
{
    const Interface* pInterface = interfaceOf(hDevice);
    if (pInterface == nullptr || !pInterface->bId)
        return false;
    size_t nLength = pInterface->id.size() < static_cast<size_t>(nSize) ? pInterface->id.size() : static_cast<size_t>(nSize);
    if (nLength > 0)
        memcpy(pBuffer, pInterface->id.data(), nLength);
    *pnReturned = static_cast<int>(nLength);
    return true;
}

bool CRNFuzzUSBAccess::SetTimeouts(RN_USB_HANDLE hDevice, RN_ULONG, RN_ULONG, RN_ULONG)
{
    return interfaceOf(hDevice) != nullptr;
}

void CRNFuzzUSBAccess::AddRead(const std::vector<RN_BYTE>& bytes, bool bFail)
{
    m_reads.push_back(Piece{bFail, bytes});
}

int CRNFuzzUSBAccess::ReadDevice(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nLength)
{
    if (interfaceOf(hDevice) == nullptr || nLength < 0)
        return -1;
    if (m_reads.empty() && pDevice != nullptr)
    {
        std::vector<RN_BYTE> piece;
        // With kIdleReads at 3, the first two reads in a row that find nothing answer 0 and the
        // third answers -1. Further ones fail too until a piece arrives and the count restarts.
        if (!pDevice->Next(piece))
            return ++m_nIdle < kIdleReads ? 0 : -1;
        AddRead(piece);
    }
    m_nIdle = 0;
    if (m_reads.empty())
        return -1;
    Piece& piece = m_reads.front();
    if (piece.bFail)
    {
        m_reads.pop_front();
        return -1;
    }
    // A piece longer than the read stays for the next read, as a device's bytes would.
    size_t nTaken = piece.bytes.size() < static_cast<size_t>(nLength) ? piece.bytes.size() : static_cast<size_t>(nLength);
    if (nTaken > 0)
        memcpy(pBuffer, piece.bytes.data(), nTaken);
    delivered.emplace_back(piece.bytes.begin(), piece.bytes.begin() + static_cast<std::ptrdiff_t>(nTaken));
    piece.bytes.erase(piece.bytes.begin(), piece.bytes.begin() + static_cast<std::ptrdiff_t>(nTaken));
    // A 10-byte piece read 4 bytes at a time gives 4, 4 and 2 and is then removed. An empty piece
    // answers one read with 0 and is removed as well.
    if (piece.bytes.empty())
        m_reads.pop_front();
    return static_cast<int>(nTaken);
}

int CRNFuzzUSBAccess::WriteDevice(RN_USB_HANDLE hDevice, const RN_BYTE* pData, int nLength)
{
    if (interfaceOf(hDevice) == nullptr || nLength < 0)
        return -1;
    writes.emplace_back(pData, pData + nLength);
    if (pDevice != nullptr)
        pDevice->Written(writes.back());
    return nLength;
}

void CRNFuzzUSBAccess::CloseDevice(RN_USB_HANDLE hDevice)
{
    if (m_open.erase(hDevice) == 0)
        bMisuse = true;
}
