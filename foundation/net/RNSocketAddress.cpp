// CRNSocketAddress and the IPv4 text and local-address helpers: the portable logic.
#include "RNSocketAddress.h"

#include "RNBoostWrapper.h"
#include "RNCatch.h"
#include "RNException.h"
#include "RNSocketSystem.h"
#include "RNStd.h"

#include <cstdint>
#include <vector>

namespace
{
// Family numbers of the cached socket address, as Winsock defines them.
const uint16_t kFamilyInet = 2;
const uint16_t kFamilyIpx = 6;

const char kIPv4Pattern[] =
    "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])\\.){3}"
    "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])";

bool isIPv4Kind(int nSocketKind)
{
    return nSocketKind == RN_SOCKET_KIND_UDP || nSocketKind == RN_SOCKET_KIND_TCP;
}

// The family is in the machine's own byte order, unlike the port and the address, so it is copied
// as a whole; a copy also asks no alignment of the pointer.
uint16_t readFamily(const unsigned char* pBytes)
{
    uint16_t nFamily;
    RNStdMemcpy(&nFamily, pBytes, sizeof(nFamily));
    return nFamily;
}

void writeFamily(unsigned char* pBytes, uint16_t nFamily)
{
    RNStdMemcpy(pBytes, &nFamily, sizeof(nFamily));
}

// Network order, high byte first: the bytes 0x1F and 0x90 give 31 * 256 + 144 = 8080 on any
// machine.
int readPort(const unsigned char* pBytes)
{
    return (pBytes[0] << 8) | pBytes[1];
}
} // namespace

CRNSocketAddress::CRNSocketAddress()
    : m_nKind(RN_ADDRESS_KIND_IPV4), m_strHost("0.0.0.0"), m_nPort(0), m_nSocketKind(RN_SOCKET_KIND_UDP),
      m_bCacheValid(false), m_abSockAddr()
{
}

CRNSocketAddress::CRNSocketAddress(const CRNSocketAddress& other) : CRNSocketAddress()
{
    Assign(other);
}

CRNSocketAddress::CRNSocketAddress(int nSocketKind, const char* szHost, int nPort) : CRNSocketAddress()
{
    SetAddress(nSocketKind, szHost, nPort);
}

CRNSocketAddress& CRNSocketAddress::operator=(const CRNSocketAddress& other)
{
    return Assign(other);
}

CRNSocketAddress::~CRNSocketAddress() = default;

CRNSocketAddress& CRNSocketAddress::Assign(const CRNSocketAddress& other)
{
    try
    {
        if (&other == this)
            return *this;
        m_nKind = other.m_nKind;
        m_nSocketKind = other.m_nSocketKind;
        m_nPort = other.m_nPort;
        m_strHost = other.m_strHost;
        m_bCacheValid = other.m_bCacheValid;
        // The bytes travel with their flag, so a copy of a resolved address does not look its host
        // up again.
        RNStdMemcpy(m_abSockAddr, other.m_abSockAddr, sizeof(m_abSockAddr));
        return *this;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::Set(int nKind, int nSocketKind, const char* szHost, int nPort)
{
    try
    {
        if (nKind == 0)
            nKind = nSocketKind == RN_SOCKET_KIND_IPX ? RN_ADDRESS_KIND_IPX : RN_ADDRESS_KIND_IPV4;
        SetKind(nKind);
        SetSocketKind(nSocketKind);
        SetPort(nPort);
        SetHost(szHost);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::SetAddress(int nSocketKind, const char* szHost, int nPort)
{
    Set(0, nSocketKind, szHost, nPort);
}

int CRNSocketAddress::GetKind() const
{
    return m_nKind;
}

void CRNSocketAddress::SetKind(int nKind)
{
    m_nKind = nKind;
    m_bCacheValid = false;
}

int CRNSocketAddress::GetSocketKind() const
{
    return m_nSocketKind;
}

void CRNSocketAddress::SetSocketKind(int nSocketKind)
{
    m_nSocketKind = nSocketKind;
    m_bCacheValid = false;
}

const CRNString& CRNSocketAddress::GetHost() const
{
    return m_strHost;
}

void CRNSocketAddress::SetHost(const char* szHost)
{
    m_strHost.AssignText(szHost != nullptr ? szHost : "");
    if (m_strHost.GetLength() == 0 && m_nKind == RN_ADDRESS_KIND_IPV4)
        m_strHost.AssignText("0.0.0.0");
    m_bCacheValid = false;
}

int CRNSocketAddress::GetPort() const
{
    return m_nPort;
}

void CRNSocketAddress::SetPort(int nPort)
{
    m_nPort = nPort;
    m_bCacheValid = false;
}

const sockaddr* CRNSocketAddress::GetSockAddr() const
{
    try
    {
        if (!m_bCacheValid)
        {
            // This throws when the host does not resolve. The flag is then still false, so the
            // next call tries again instead of handing out a half-built address.
            RNBuildSockAddr(reinterpret_cast<sockaddr*>(m_abSockAddr), sizeof(m_abSockAddr), *this);
            m_bCacheValid = true;
        }
        return reinterpret_cast<const sockaddr*>(m_abSockAddr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

// The port and the host text are read back from the copied bytes, so fields and cache agree and
// the flag can be set without another build. Any family but these two leaves the flag false and
// the port and host as they were, and the next GetSockAddr builds over the copied bytes.
void CRNSocketAddress::SetSockAddr(const sockaddr* pAddress)
{
    try
    {
        m_bCacheValid = false;
        if (pAddress == nullptr)
            return;
        RNStdMemcpy(m_abSockAddr, pAddress, sizeof(m_abSockAddr));
        uint16_t nFamily = readFamily(m_abSockAddr);
        // The port follows the two family bytes in an IPv4 address but fills the last two of the
        // 16 bytes in an IPX one. It is taken only when the family suits the socket kind.
        if (nFamily == kFamilyInet && isIPv4Kind(m_nSocketKind))
            m_nPort = readPort(m_abSockAddr + 2);
        else if (nFamily == kFamilyIpx && m_nSocketKind == RN_SOCKET_KIND_IPX)
            m_nPort = readPort(m_abSockAddr + 12);
        if (nFamily == kFamilyInet || nFamily == kFamilyIpx)
        {
            SetAddressBytesNoReset(GetAddressPtr());
            m_bCacheValid = true;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

int CRNSocketAddress::GetSockAddrLength() const
{
    return RN_SOCKADDR_LENGTH;
}

const unsigned char* CRNSocketAddress::GetAddressBytes() const
{
    try
    {
        GetSockAddr();
        return GetAddressPtr();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

int CRNSocketAddress::GetAddressLength() const
{
    try
    {
        // The length itself depends only on the socket kind, but this build means the call can
        // throw for a host that does not resolve.
        GetSockAddr();
        return isIPv4Kind(m_nSocketKind) ? 4 : 0;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::SetAddressBytes(const unsigned char* pBytes)
{
    try
    {
        SetAddressBytesNoReset(pBytes);
        m_bCacheValid = false;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::applyMask(const CRNSocketAddress& mask, bool bBroadcast)
{
    int nMaskLength = mask.GetAddressLength();
    int nLength = GetAddressLength();
    // If either side is not of an IPv4 kind the shorter length is 0, so the loop never touches the
    // null pointer of that side.
    int n = nMaskLength < nLength ? nMaskLength : nLength;
    const unsigned char* pMask = mask.GetAddressBytes();
    GetSockAddr();
    unsigned char* pAddress = addressPtr();
    for (int i = 0; i < n; ++i)
        pAddress[i] =
            bBroadcast ? static_cast<unsigned char>(pAddress[i] | ~pMask[i]) : (pAddress[i] & pMask[i]);
    SetAddressBytesNoReset(pAddress);
}

void CRNSocketAddress::ToBroadcastAddress(const CRNSocketAddress& mask)
{
    try
    {
        applyMask(mask, true);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::ToBroadcastAddressText(const char* szMask)
{
    try
    {
        CRNSocketAddress mask;
        mask.SetHost(szMask);
        ToBroadcastAddress(mask);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::ToNetworkAddress(const CRNSocketAddress& mask)
{
    try
    {
        applyMask(mask, false);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::ToNetworkAddressText(const char* szMask)
{
    try
    {
        CRNSocketAddress mask;
        mask.SetHost(szMask);
        ToNetworkAddress(mask);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

bool CRNSocketAddress::IsEqual(const CRNSocketAddress& other) const
{
    try
    {
        if (m_nSocketKind != other.m_nSocketKind || m_nPort != other.m_nPort)
            return false;
        alignas(8) unsigned char abMine[RN_SOCKADDR_LENGTH];
        alignas(8) unsigned char abOther[RN_SOCKADDR_LENGTH];
        // Both sides are built afresh because a cache filled by SetSockAddr holds the received
        // bytes as they came, while the builder zeroes what it does not fill, so all 16 bytes can
        // be compared. Host text and address kind take no part: a name equals the dotted address
        // it resolves to.
        buildForComparison(abMine, *this);
        buildForComparison(abOther, other);
        return RNStdMemcmp(abMine, abOther, sizeof(abMine)) == 0;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

int CRNSocketAddress::Compare(const CRNSocketAddress& other) const
{
    try
    {
        // The lengths are worked out from the socket kinds, since GetAddressLength would resolve
        // the host and could throw.
        int nMine = isIPv4Kind(m_nSocketKind) ? 4 : 0;
        int nTheirs = isIPv4Kind(other.m_nSocketKind) ? 4 : 0;
        if (nMine != nTheirs)
            return nMine - nTheirs;
        if (nMine == 0)
            return 0;
        // A valid cache is used as it is; the caches of the two addresses stay as they were.
        alignas(8) unsigned char abMine[RN_SOCKADDR_LENGTH];
        alignas(8) unsigned char abTheirs[RN_SOCKADDR_LENGTH];
        if (m_bCacheValid)
            RNStdMemcpy(abMine, m_abSockAddr, sizeof(abMine));
        else
            buildForComparison(abMine, *this);
        if (other.m_bCacheValid)
            RNStdMemcpy(abTheirs, other.m_abSockAddr, sizeof(abTheirs));
        else
            buildForComparison(abTheirs, other);
        return RNStdMemcmp(abMine + 4, abTheirs + 4, static_cast<size_t>(nMine));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNSocketAddress::buildForComparison(unsigned char* pOut, const CRNSocketAddress& address)
{
    try
    {
        RNBuildSockAddr(reinterpret_cast<sockaddr*>(pOut), RN_SOCKADDR_LENGTH, address);
    }
    catch (ERNCommunicationException* pException)
    {
        // Comparing sends nothing, so a host that does not resolve compares as the
        // all-ones address, and storing or comparing such an address never fails.
        pException->Destroy();
        // The builder wrote the family and the port before it failed, so only the four address
        // bytes are left to fill.
        RNStdMemset(pOut + 4, 0xFF, 4);
    }
}

const unsigned char* CRNSocketAddress::GetAddressPtr() const
{
    return addressPtr();
}

unsigned char* CRNSocketAddress::addressPtr() const
{
    return isIPv4Kind(m_nSocketKind) ? m_abSockAddr + 4 : nullptr;
}

// The caller answers for the cache flag: applyMask and SetSockAddr pass the cache's own bytes,
// which then match the new text, while SetAddressBytes clears the flag. The text is formatted
// before a field changes, so a pointer into the cache is fine.
void CRNSocketAddress::SetAddressBytesNoReset(const unsigned char* pBytes)
{
    try
    {
        if (pBytes == nullptr)
        {
            m_strHost.AssignText("0.0.0.0");
            return;
        }
        char szText[16];
        RNStdSprintf(szText, "%d.%d.%d.%d", pBytes[0], pBytes[1], pBytes[2], pBytes[3]);
        m_nKind = RN_ADDRESS_KIND_IPV4;
        m_strHost.AssignText(szText);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

bool operator>=(const CRNSocketAddress& left, const CRNSocketAddress& right)
{
    return left.Compare(right) >= 0;
}

// Works from the address's fields through its getters and never asks for its cache, so GetSockAddr
// can pass its own object here without calling itself in a circle.
void RNBuildSockAddr(sockaddr* pOut, int nSize, const CRNSocketAddress& address)
{
    try
    {
        if (pOut == nullptr || nSize < RN_SOCKADDR_LENGTH)
            throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
        unsigned char* pBytes = reinterpret_cast<unsigned char*>(pOut);
        // IsEqual relies on the unused bytes being zero, and an empty host relies on it for its
        // address 0.0.0.0.
        RNStdMemset(pBytes, 0, static_cast<size_t>(nSize));
        int nSocketKind = address.GetSocketKind();
        if (isIPv4Kind(nSocketKind))
        {
            writeFamily(pBytes, kFamilyInet);
            // Only the low 16 bits reach the address: 8080 is 0x1F90 and gives 0x1F and 0x90,
            // while 65616 would be written as 80.
            RN_ULONG nPort = static_cast<RN_ULONG>(address.GetPort());
            pBytes[2] = static_cast<unsigned char>((nPort >> 8) & 0xFF);
            pBytes[3] = static_cast<unsigned char>(nPort & 0xFF);
            const CRNString& host = address.GetHost();
            if (host.GetLength() == 0)
                return; // INADDR_ANY
            // A host that neither parses nor resolves must not silently become the
            // all-ones address: packets would go to the whole segment. Nothing is
            // written to the address bytes before the failure (buildForComparison
            // relies on that).
            RN_LONG nError = 0;
            if (!RNSysParseIPv4(host.GetBuffer(), pBytes + 4) &&
                !RNSysLookupIPv4(host.GetBuffer(), pBytes + 4, &nError))
                throw new ERNCommunicationException(RN_MODULE_STD, __FILE__, __LINE__, nError,
                                                    host.GetBuffer(), false);
        }
        else if (nSocketKind == RN_SOCKET_KIND_IPX)
        {
            writeFamily(pBytes, kFamilyIpx);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

bool RNIsIPv4Text(const char* szText)
{
    if (szText == nullptr)
        return false;
    return RNRegexMatch(kIPv4Pattern, szText);
}

CRNString RNNormalizeIPv4Text(const char* szText)
{
    CRNString result("0.0.0.0");
    if (!RNIsIPv4Text(szText))
        return result;
    result.Empty();
    const char* p = szText;
    for (int nRound = 0; nRound < 4; ++nRound)
    {
        char szPart[16];
        RNStdSprintf(szPart, "%d", RNStdAtoi(p));
        result.AppendText(szPart);
        if (nRound < 3)
        {
            result.AppendText(".");
            // The text matched the dotted-quad pattern, so every round finds its dot.
            const char* pDot = p + 1;
            // The search can start one character after p because each part has at least one digit.
            while (*pDot != '\0' && *pDot != '.')
                ++pDot;
            if (*pDot == '\0')
                break;
            p = pDot + 1;
        }
    }
    return result;
}

CRNString RNGetNetworkAddressText(const char* szAddress, const char* szMask)
{
    CRNString address = RNNormalizeIPv4Text(szAddress);
    CRNString mask = RNNormalizeIPv4Text(szMask);
    CRNSocketAddress network;
    network.SetHost(address.GetBuffer());
    CRNSocketAddress maskAddress;
    maskAddress.SetHost(mask.GetBuffer());
    network.ToNetworkAddress(maskAddress);
    return network.GetHost();
}

void RNGetLocalAddresses(RN_SOCKET_ADDRESS_LIST& list)
{
    try
    {
        std::vector<RN_ULONG> rows;
        RNAddressTableResult eResult = RNSysReadIPv4AddressTable(rows);
        if (eResult == RN_ADDRESS_TABLE_NO_MEMORY)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
        // A table that cannot be read leaves the list as it was and raises nothing; only a lack of
        // memory is reported.
        if (eResult != RN_ADDRESS_TABLE_OK)
            return;
        for (RN_ULONG nRow : rows)
        {
            CRNSocketAddress work;
            // A row holds the address bytes in network order as they lie in memory, so they are
            // read in place without swapping.
            work.SetAddressBytes(reinterpret_cast<const unsigned char*>(&nRow));
            const CRNString& host = work.GetHost();
            if (host == "127.0.0.1" || host == "0.0.0.0")
                continue;
            bool bKnown = false;
            // Comparing texts is enough for entries made here, since SetAddressBytes writes one
            // fixed form. An entry the caller added under a host name does not match, even if it
            // resolves to the same address.
            for (const CRNSocketAddress& known : list)
            {
                if (known.GetHost() == host)
                {
                    bKnown = true;
                    break;
                }
            }
            if (!bKnown)
                list.push_back(work);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}
