// CRNUSBHost: enumeration of the USB printing interfaces, the device-ID decision, and handle-based transfers.
#include "RNUSBHost.h"

#include "RNStd.h"
#include "RNUSBDeviceAccess.h"

#include <cstring>
#include <new>

namespace
{

// The USB printing interface class.
const char s_printingClass[] = "28d78fad-5a12-11d1-ae5b-0000f803a8c2";
const char s_deviceClassesKey[] = "System\\CurrentControlSet\\Control\\DeviceClasses";
// Paths and key texts at or above this many UTF-16 units are not handled.
const size_t RN_USB_MAX_PATH = 260;
// These three are milliseconds: the longest gap between two bytes read, then the constant parts of
// the total read and write time-outs.
const RN_ULONG RN_USB_READ_INTERVAL = 10;
const RN_ULONG RN_USB_READ_TOTAL = 500;
const RN_ULONG RN_USB_WRITE_TOTAL = 3000;

// Each byte becomes one UTF-16 unit; the step through unsigned char keeps bytes above 127 from
// being sign-extended.
RNWideText widen(const char* szText)
{
    RNWideText strOut;
    for (const char* p = szText; *p != 0; ++p)
        strOut += static_cast<RN_WCHAR>(static_cast<unsigned char>(*p));
    return strOut;
}

// The first place of szKey in the bytes, or -1; zero bytes are ordinary bytes.
int findBytes(const RN_BYTE* pData, int nFrom, int nLength, const char* szKey)
{
    int nKey = static_cast<int>(strlen(szKey));
    // The whole key must fit into the remaining bytes: with nLength 3 and a 4-byte key the loop
    // never runs and the answer is -1.
    for (int i = nFrom; i + nKey <= nLength; ++i)
    {
        if (RNStdMemcmp(pData + i, szKey, static_cast<size_t>(nKey)) == 0)
            return i;
    }
    return -1;
}

// Changes only a to z, so the result does not depend on the locale.
std::string upper(std::string strText)
{
    for (char& c : strText)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return strText;
}

} // namespace

CRNUSBHost::CRNUSBHost(IRNUSBDeviceAccessIF* pAccess)
    : m_bInitialized(true), m_pList(nullptr), m_pWalk(nullptr), m_pAccess(pAccess), m_pOwnAccess(nullptr)
{
    // m_pOwnAccess is set only for an object made here, so the destructor never deletes one that
    // the caller passed in.
    if (m_pAccess == nullptr)
        m_pAccess = m_pOwnAccess = new CRNUSBDeviceAccess();
}

CRNUSBHost::~CRNUSBHost()
{
    // Open handles are not closed here: their callers close every transfer.
    freeList(m_pList);
    delete m_pOwnAccess;
}

bool CRNUSBHost::IsInitialized()
{
    return m_bInitialized;
}

// Takes the bytes between the key and the next ";". In "MFG:AB;CMD:D4;" the key "MFG:" is found at
// 0, the value starts at 4 and the ";" is at 6, which gives "AB". A field without a closing ";"
// counts as missing, and strValue is then left unchanged.
bool CRNUSBHost::FindDeviceIdField(const RN_BYTE* pId, int nLength, const char* szKey, std::string& strValue)
{
    int nKey = findBytes(pId, 0, nLength, szKey);
    if (nKey < 0)
        return false;
    int nStart = nKey + static_cast<int>(strlen(szKey));
    int nEnd = findBytes(pId, nStart, nLength, ";");
    if (nEnd < 0)
        return false;
    strValue.assign(reinterpret_cast<const char*>(pId) + nStart, static_cast<size_t>(nEnd - nStart));
    return true;
}

// Accepts a device by its maker and command set and tells which way it is to be driven. ZCL
// together with a QPAGEX token gives 0 even if D4 is listed too; otherwise D4 or D4L3 gives 1. A
// list with ZCL alone is rejected. The output is written only on acceptance.
bool CRNUSBHost::ClassifyDeviceId(const RN_BYTE* pId, int nLength, RN_BYTE* pbIEEE1284_4)
{
    std::string strMaker, strCommands;
    if (!FindDeviceIdField(pId, nLength, "MFG:", strMaker) || upper(strMaker) != "KORVA")
        return false;
    if (!FindDeviceIdField(pId, nLength, "CMD:", strCommands))
        return false;
    bool bD4 = false, bZCL = false, bPage = false;
    size_t nStart = 0;
    // For "ZCL,D4" the first pass takes 0 to 3, the second starts at 4, finds no comma and ends
    // the loop. The <= admits the empty token after a trailing comma, which matches nothing.
    while (nStart <= strCommands.size())
    {
        size_t nComma = strCommands.find(',', nStart);
        std::string strToken =
            upper(strCommands.substr(nStart, nComma == std::string::npos ? std::string::npos : nComma - nStart));
        bD4 = bD4 || strToken == "D4" || strToken == "D4L3";
        bZCL = bZCL || strToken == "ZCL";
        // Searched for inside the token, so a suffix such as in "QPAGEX3" still counts, while the
        // other names must match the whole token.
        bPage = bPage || strToken.find("QPAGEX") != std::string::npos;
        if (nComma == std::string::npos)
            break;
        nStart = nComma + 1;
    }
    if (bZCL && bPage)
        *pbIEEE1284_4 = 0;
    else if (bD4)
        *pbIEEE1284_4 = 1;
    else
        return false;
    return true;
}

// Returns the text between the last "#" and the separator in front of "{". In "a#b#7#{x}" the
// brace is at 6, so nEnd is 5, the last "#" before it is at 3 and the result is "7". Without such
// a "#" the result is empty.
std::string CRNUSBHost::ExtractPortText(const RNWideText& strPath)
{
    size_t nBrace = strPath.find(static_cast<RN_WCHAR>('{'));
    // The separator before the brace is left out; a brace at position 0 is handled apart because 0
    // - 1 would wrap around.
    size_t nEnd = nBrace == RNWideText::npos ? strPath.size() : (nBrace == 0 ? 0 : nBrace - 1);
    // The last "#" before the end; the path's first character is not looked at.
    size_t nHash = RNWideText::npos;
    for (size_t i = 1; i < nEnd; ++i)
    {
        if (strPath[i] == static_cast<RN_WCHAR>('#'))
            nHash = i;
    }
    std::string strText;
    if (nHash == RNWideText::npos)
        return strText;
    for (size_t i = nHash + 1; i < nEnd && strText.size() < RN_USB_PORT_TEXT_SIZE - 1; ++i)
        strText += static_cast<char>(strPath[i] & 0xFF);
    return strText;
}

RNWideText CRNUSBHost::MakeParametersKey(const RNWideText& strPath)
{
    RNWideText strKey = widen(s_deviceClassesKey);
    strKey += widen("\\{");
    strKey += widen(s_printingClass);
    strKey += widen("}\\");
    for (RN_WCHAR c : strPath)
        strKey += c == static_cast<RN_WCHAR>('\\') ? static_cast<RN_WCHAR>('#') : c;
    strKey += widen("\\#\\Device Parameters");
    return strKey;
}

// Builds a new list of the accepted devices without touching m_pList. Null means that the
// enumeration could not start or that no device was accepted.
CRNUSBHost::List* CRNUSBHost::enumerate()
{
    if (!m_pAccess->BeginEnumeration(widen(s_printingClass).c_str()))
        return nullptr;
    List* pList = nullptr;
    RNWideText strPath;
    for (RN_ULONG nIndex = 0;; ++nIndex)
    {
        IRNUSBDeviceAccessIF::INTERFACE_RESULT eResult = m_pAccess->GetInterfacePath(nIndex, strPath);
        if (eResult == IRNUSBDeviceAccessIF::INTERFACE_END)
            break;
        if (eResult != IRNUSBDeviceAccessIF::INTERFACE_FOUND || strPath.size() >= RN_USB_MAX_PATH)
            continue;
        RNWideText strKey = MakeParametersKey(strPath);
        RN_LONG nPort = 0;
        // The fixed parts of the key take 106 units, so this limit already drops paths longer than
        // 153 units.
        if (strKey.size() >= RN_USB_MAX_PATH || !m_pAccess->ReadPortNumber(strKey, &nPort))
            continue;
        RN_USB_HANDLE hDevice = m_pAccess->OpenDevice(strPath);
        if (hDevice == RN_USB_INVALID_HANDLE)
            continue;
        RN_BYTE abId[RN_USB_DEVICE_ID_SIZE] = {0};
        int nReturned = 0;
        bool bId = m_pAccess->GetDeviceId(hDevice, abId, RN_USB_DEVICE_ID_SIZE, &nReturned);
        // The device was opened only for its ID; closing it before the checks means that no way
        // out below leaks the handle.
        m_pAccess->CloseDevice(hDevice);
        RN_BYTE bIEEE1284_4 = 0;
        if (!bId || nReturned < 0 || !ClassifyDeviceId(abId, nReturned, &bIEEE1284_4))
            continue;

        // When memory runs out the loop stops, but the records gathered so far are kept and
        // EndEnumeration still runs.
        Record* pRecord = new (std::nothrow) Record();
        if (pRecord == nullptr)
            break;
        if (pList == nullptr)
        {
            pList = new (std::nothrow) List{0, nullptr, nullptr};
            if (pList == nullptr)
            {
                delete pRecord;
                break;
            }
        }
        RNStdMemset(&pRecord->device, 0, sizeof(pRecord->device));
        pRecord->device.nPortNumber = nPort;
        RNStdMemcpy(pRecord->device.abDeviceId, abId, sizeof(abId));
        std::string strPortText = ExtractPortText(strPath);
        // ExtractPortText stops at RN_USB_PORT_TEXT_SIZE - 1 characters, so the copy with its
        // terminator takes at most RN_USB_PORT_TEXT_SIZE bytes.
        RNStdMemcpy(pRecord->device.szPortText, strPortText.c_str(), strPortText.size() + 1);
        pRecord->device.bIEEE1284_4 = bIEEE1284_4;
        pRecord->hDevice = RN_USB_INVALID_HANDLE;
        pRecord->strPath = strPath;
        pRecord->pNext = nullptr;
        // Appending at the end keeps the enumeration order, which NextPort follows.
        if (pList->pLast != nullptr)
            pList->pLast->pNext = pRecord;
        else
            pList->pFirst = pRecord;
        pList->pLast = pRecord;
        ++pList->nCount;
    }
    m_pAccess->EndEnumeration();
    return pList;
}

// Frees memory only. Handles still held by the records are not closed, so Refresh moves or closes
// them first.
void CRNUSBHost::freeList(List* pList)
{
    if (pList == nullptr)
        return;
    Record* pRecord = pList->pFirst;
    while (pRecord != nullptr)
    {
        Record* pNext = pRecord->pNext;
        delete pRecord;
        pRecord = pNext;
    }
    delete pList;
}

void CRNUSBHost::Refresh()
{
    // The new list is built while the old one still exists, because open handles have to move
    // across. If it is null, each open handle is closed.
    List* pNew = enumerate();
    // An open handle passes to one new record only: first to the same interface listed again, then
    // to the first record of its port that holds none yet. Records may share a port number, and a
    // handle given to two of them would be closed twice while another one leaks.
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        for (Record* pOld = m_pList == nullptr ? nullptr : m_pList->pFirst; pOld != nullptr; pOld = pOld->pNext)
        {
            if (pOld->hDevice == RN_USB_INVALID_HANDLE)
                continue;
            Record* pHeir = pNew == nullptr ? nullptr : pNew->pFirst;
            while (pHeir != nullptr && (pHeir->device.nPortNumber != pOld->device.nPortNumber ||
                                        pHeir->hDevice != RN_USB_INVALID_HANDLE ||
                                        (nPass == 0 && pHeir->strPath != pOld->strPath)))
                pHeir = pHeir->pNext;
            // No match by path in the first pass leaves the handle for the second, which looks at
            // the port number alone; only there is a handle without an heir closed.
            if (pHeir == nullptr && nPass == 0)
                continue;
            if (pHeir != nullptr)
                pHeir->hDevice = pOld->hDevice;
            else
                m_pAccess->CloseDevice(pOld->hDevice);
            // Marks the old record as done, so the second pass does not hand on or close the same
            // handle again.
            pOld->hDevice = RN_USB_INVALID_HANDLE;
        }
    }
    freeList(m_pList);
    m_pList = pNew;
    // The walk pointed into the list just freed.
    m_pWalk = nullptr;
}

// The record the walk stands on comes before the search from the front, so that a later record
// sharing its port number can be reached.
CRNUSBHost::Record* CRNUSBHost::find(int nPort)
{
    if (m_pWalk != nullptr && m_pWalk->device.nPortNumber == nPort)
        return m_pWalk;
    for (Record* pRecord = m_pList == nullptr ? nullptr : m_pList->pFirst; pRecord != nullptr; pRecord = pRecord->pNext)
    {
        if (pRecord->device.nPortNumber == nPort)
            return pRecord;
    }
    return nullptr;
}

// A negative port starts the walk and -1 ends it. With ports 3, 3 and 5, calls with -1, 3, 3 and 5
// answer 3, 3, 5 and -1; without m_pWalk the second 3 would lead back to itself forever. An
// unknown port also answers -1.
int CRNUSBHost::NextPort(int nPort)
{
    if (nPort < 0)
        m_pWalk = m_pList != nullptr ? m_pList->pFirst : nullptr;
    else
    {
        Record* pRecord = find(nPort);
        m_pWalk = pRecord != nullptr ? pRecord->pNext : nullptr;
    }
    return m_pWalk != nullptr ? m_pWalk->device.nPortNumber : -1;
}

bool CRNUSBHost::GetDeviceRecord(int nPort, RN_USB_DEVICE_RECORD* pRecord)
{
    Record* pFound = find(nPort);
    if (pFound == nullptr)
        return false;
    // A null pRecord just asks whether the port is listed.
    if (pRecord != nullptr)
        *pRecord = pFound->device;
    return true;
}

bool CRNUSBHost::Open(int nPort)
{
    Record* pRecord = find(nPort);
    // An open port is refused, since a second handle would overwrite the first and leak it.
    if (pRecord == nullptr || pRecord->hDevice != RN_USB_INVALID_HANDLE)
        return false;
    pRecord->hDevice = m_pAccess->OpenDevice(pRecord->strPath);
    if (pRecord->hDevice == RN_USB_INVALID_HANDLE)
        return false;
    // The handle is usable even when its time-outs could not be set.
    m_pAccess->SetTimeouts(pRecord->hDevice, RN_USB_READ_INTERVAL, RN_USB_READ_TOTAL, RN_USB_WRITE_TOTAL);
    return true;
}

int CRNUSBHost::Write(int nPort, const RN_BYTE* pData, int nLength)
{
    Record* pRecord = find(nPort);
    if (pRecord == nullptr || pRecord->hDevice == RN_USB_INVALID_HANDLE)
        return -1;
    // May be fewer bytes than nLength; the caller has to send the rest.
    return m_pAccess->WriteDevice(pRecord->hDevice, pData, nLength);
}

int CRNUSBHost::Read(int nPort, RN_BYTE* pBuffer, int nLength)
{
    Record* pRecord = find(nPort);
    if (pRecord == nullptr || pRecord->hDevice == RN_USB_INVALID_HANDLE)
        return -1;
    return m_pAccess->ReadDevice(pRecord->hDevice, pBuffer, nLength);
}

void CRNUSBHost::Close(int nPort)
{
    Record* pRecord = find(nPort);
    if (pRecord == nullptr || pRecord->hDevice == RN_USB_INVALID_HANDLE)
        return;
    m_pAccess->CloseDevice(pRecord->hDevice);
    // Lets Open succeed again and keeps Refresh from passing on a closed handle.
    pRecord->hDevice = RN_USB_INVALID_HANDLE;
}
