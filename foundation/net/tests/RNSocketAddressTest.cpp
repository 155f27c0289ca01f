// CRNSocketAddress: socket address layout, cache, masks, ordering, resolution, and the IPv4 text and
// local-address helpers.
#include "RNSocketAddress.h"
#include "RNSocketTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
::testing::Environment* const g_pSocketEnvironment =
    ::testing::AddGlobalTestEnvironment(new rntest::SocketEnvironment);

// Copies the bytes out, so that a snapshot stays valid when the address is changed later. For IPv4
// the offsets used below are 0-1 family, 2-3 port, 4-7 address and 8-15 zero. GetSockAddr resolves
// the host if needed, so this throws for a name that does not resolve.
std::vector<unsigned char> sockAddrBytes(const CRNSocketAddress& address)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(address.GetSockAddr());
    return std::vector<unsigned char>(p, p + RN_SOCKADDR_LENGTH);
}

// The family is the one field in host byte order, so it is read as a native integer; memcpy avoids
// any alignment demand on the vector's data.
uint16_t family(const std::vector<unsigned char>& bytes)
{
    uint16_t n;
    std::memcpy(&n, bytes.data(), 2);
    return n;
}

// A std::string makes EXPECT_EQ compare the text instead of two pointers.
std::string host(const CRNSocketAddress& address)
{
    return address.GetHost().GetBuffer();
}

// A received socket address: family in host order, then 14 bytes as given.
std::vector<unsigned char> received(uint16_t nFamily, std::vector<unsigned char> rest)
{
    // Bytes that rest does not supply stay zero. It may hold at most 14, because the copy below
    // does not check the room left.
    std::vector<unsigned char> bytes(RN_SOCKADDR_LENGTH, 0);
    std::memcpy(bytes.data(), &nFamily, 2);
    std::copy(rest.begin(), rest.end(), bytes.begin() + 2);
    return bytes;
}

// The pointer reaches into the vector, so the tests keep the vector in a named variable for as
// long as the address is in use.
const sockaddr* asSockAddr(const std::vector<unsigned char>& bytes)
{
    return reinterpret_cast<const sockaddr*>(bytes.data());
}
} // namespace

TEST(RNSocketAddressTest, DefaultBuildsTheAnyAddress)
{
    CRNSocketAddress address;
    // Kind 1 is what the IPv4 cases answer and 3 the IPX case; this is a different number from the
    // socket kind, where 0 is UDP.
    EXPECT_EQ(1, address.GetKind());
    EXPECT_EQ("0.0.0.0", host(address));
    EXPECT_EQ(0, address.GetPort());
    EXPECT_EQ(0, address.GetSocketKind());
    EXPECT_EQ(16, address.GetSockAddrLength());
    std::vector<unsigned char> bytes = sockAddrBytes(address);
    EXPECT_EQ(2, family(bytes));
    EXPECT_EQ(std::vector<unsigned char>(14, 0), std::vector<unsigned char>(bytes.begin() + 2, bytes.end()));
}

TEST(RNSocketAddressTest, BuildsTheIPv4LayoutInNetworkOrder)
{
    // Port 0x12345 keeps its low 16 bits; 192.168.1.77 is C0 A8 01 4D.
    CRNSocketAddress address(RN_SOCKET_KIND_TCP, "192.168.1.77", 0x12345);
    std::vector<unsigned char> bytes = sockAddrBytes(address);
    EXPECT_EQ(2, family(bytes));
    // 0x12345 cut to 16 bits is 0x2345, stored high byte first as 23 45. The four address bytes
    // follow, then eight zero bytes of padding.
    std::vector<unsigned char> expected = {0x23, 0x45, 0xC0, 0xA8, 0x01, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, std::vector<unsigned char>(bytes.begin() + 2, bytes.end()));
    EXPECT_EQ(4, address.GetAddressLength());
    EXPECT_EQ(0, std::memcmp(address.GetAddressBytes(), "\xC0\xA8\x01\x4D", 4));
}

TEST(RNSocketAddressTest, KindsHostDefaultsAndOtherSocketKinds)
{
    CRNSocketAddress address;
    // A first argument of 0 lets the socket kind decide the address kind: 3 for IPX, 1 for UDP and
    // TCP. A non-zero one is taken as it stands, as the 5 further down shows.
    address.Set(0, RN_SOCKET_KIND_IPX, "", 7);
    EXPECT_EQ(3, address.GetKind());
    EXPECT_EQ("", host(address)); // an IPX-kind host stays empty
    std::vector<unsigned char> bytes = sockAddrBytes(address);
    EXPECT_EQ(6, family(bytes));
    // The port 7 does not appear: an IPX address built from host and port has nothing but its
    // family filled in.
    EXPECT_EQ(std::vector<unsigned char>(14, 0), std::vector<unsigned char>(bytes.begin() + 2, bytes.end()));
    EXPECT_EQ(0, address.GetAddressLength());
    EXPECT_EQ(nullptr, address.GetAddressBytes());

    // For UDP and TCP a null host and an empty one both become the any address.
    address.Set(0, RN_SOCKET_KIND_UDP, nullptr, 7);
    EXPECT_EQ(1, address.GetKind());
    EXPECT_EQ("0.0.0.0", host(address));
    address.Set(0, RN_SOCKET_KIND_TCP, "", 7);
    EXPECT_EQ(1, address.GetKind());
    EXPECT_EQ("0.0.0.0", host(address));
    address.Set(5, RN_SOCKET_KIND_TCP, "1.2.3.4", 7);
    EXPECT_EQ(5, address.GetKind());

    address.SetAddress(9, "1.2.3.4", 7); // a socket kind without a layout
    // Even the family stays zero here, unlike the IPX case.
    EXPECT_EQ(std::vector<unsigned char>(16, 0), sockAddrBytes(address));
    EXPECT_EQ(nullptr, address.GetAddressPtr());
}

TEST(RNSocketAddressTest, SettersDropTheCacheAndCopiesKeepIt)
{
    CRNSocketAddress address(RN_SOCKET_KIND_UDP, "10.0.0.1", 80);
    // Fills the cache first; without this call the checks below would pass even if the setters
    // left old bytes in place.
    sockAddrBytes(address);
    address.SetHost("10.0.0.2");
    // Byte 7 is the last address byte, and byte 3 below is the low byte of the port.
    EXPECT_EQ(2, sockAddrBytes(address)[7]);
    address.SetPort(81);
    EXPECT_EQ(81, sockAddrBytes(address)[3]);
    CRNSocketAddress copy(address);
    EXPECT_EQ(sockAddrBytes(address), sockAddrBytes(copy));
    // The copy has its own cache: changing its socket kind must rebuild its bytes with the IPX
    // family.
    copy.SetSocketKind(RN_SOCKET_KIND_IPX);
    EXPECT_EQ(6, family(sockAddrBytes(copy)));
    CRNSocketAddress assigned;
    assigned = copy;
    EXPECT_EQ(sockAddrBytes(copy), sockAddrBytes(assigned));
    EXPECT_EQ(81, assigned.GetPort());
}

TEST(RNSocketAddressTest, BroadcastAndNetworkAddresses)
{
    struct Case
    {
        const char* szHost;
        const char* szMask;
        const char* szBroadcast;
        const char* szNetwork;
    };
    const Case cases[] = {
        {"192.168.1.77", "255.255.255.0", "192.168.1.255", "192.168.1.0"},
        {"10.1.2.3", "255.0.0.0", "10.255.255.255", "10.0.0.0"},
        {"172.16.5.4", "255.255.240.0", "172.16.15.255", "172.16.0.0"},
        {"192.168.1.77", "255.255.255.255", "192.168.1.77", "192.168.1.77"},
        {"192.168.1.77", "0.0.0.0", "255.255.255.255", "0.0.0.0"},
        {"192.168.1.77", "localhost", "192.255.255.255", "64.0.0.1"}, // a mask may be a host name
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.szHost) + " / " + c.szMask);
        CRNSocketAddress broadcast(RN_SOCKET_KIND_UDP, c.szHost, 4000);
        // Works in place and takes the mask as text; the network half below passes the mask as an
        // address object, so both forms are exercised.
        broadcast.ToBroadcastAddressText(c.szMask);
        EXPECT_EQ(c.szBroadcast, host(broadcast));
        EXPECT_EQ(4000, broadcast.GetPort());
        CRNSocketAddress expected(RN_SOCKET_KIND_UDP, c.szBroadcast, 4000);
        EXPECT_EQ(sockAddrBytes(expected), sockAddrBytes(broadcast)); // the cache holds the new bytes

        CRNSocketAddress network(RN_SOCKET_KIND_UDP, c.szHost, 4000);
        CRNSocketAddress mask;
        mask.SetHost(c.szMask);
        network.ToNetworkAddress(mask);
        EXPECT_EQ(c.szNetwork, host(network));
        EXPECT_EQ(4000, network.GetPort());
    }
}

TEST(RNSocketAddressTest, CompareOrdersByAddressAndIsEqualAddsKindAndPort)
{
    CRNSocketAddress a(RN_SOCKET_KIND_UDP, "10.0.0.1", 80);
    CRNSocketAddress b(RN_SOCKET_KIND_UDP, "10.0.0.1", 81);
    // Compare looks at the address alone, so a result of 0 does not mean equal: a different port
    // or socket kind still makes IsEqual false.
    EXPECT_EQ(0, a.Compare(b));
    EXPECT_FALSE(a.IsEqual(b));
    b.SetPort(80);
    EXPECT_TRUE(a.IsEqual(b));
    CRNSocketAddress tcp(RN_SOCKET_KIND_TCP, "10.0.0.1", 80);
    EXPECT_FALSE(a.IsEqual(tcp));
    EXPECT_EQ(0, a.Compare(tcp));
    // Equality is decided on resolved bytes, so a name equals its numeric text.
    EXPECT_TRUE(CRNSocketAddress(RN_SOCKET_KIND_UDP, "127.0.0.1", 5)
                    .IsEqual(CRNSocketAddress(RN_SOCKET_KIND_UDP, "localhost", 5)));

    struct Case
    {
        const char* szLeft;
        const char* szRight;
        int nSign;
    };
    const Case cases[] = {
        {"10.0.0.2", "10.0.0.1", 1},
        {"9.255.255.255", "10.0.0.0", -1}, // numeric order, not text order
        {"192.168.1.10", "192.168.1.9", 1},
        {"255.255.255.255", "0.0.0.0", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.szLeft) + " vs " + c.szRight);
        // The two sides differ in socket kind and port on purpose, to show that neither affects
        // the order.
        CRNSocketAddress left(RN_SOCKET_KIND_UDP, c.szLeft, 1);
        CRNSocketAddress right(RN_SOCKET_KIND_TCP, c.szRight, 2);
        int n = left.Compare(right);
        // Reduces the result to -1, 0 or 1, as only the sign matters here. Swapping the sides must
        // flip it, and >= must agree with it.
        EXPECT_EQ(c.nSign, (n > 0) - (n < 0));
        EXPECT_EQ(-c.nSign, (right.Compare(left) > 0) - (right.Compare(left) < 0));
        EXPECT_EQ(c.nSign >= 0, left >= right);
    }

    CRNSocketAddress ipx(RN_SOCKET_KIND_IPX, "", 0);
    // An IPv4 address has 4 address bytes and an IPX one has 0; the result matches the difference
    // of the lengths. Two IPX addresses therefore compare equal whatever their host and port.
    EXPECT_EQ(4, a.Compare(ipx));
    EXPECT_EQ(-4, ipx.Compare(a));
    EXPECT_EQ(0, ipx.Compare(CRNSocketAddress(RN_SOCKET_KIND_IPX, "x", 9)));
}

TEST(RNSocketAddressTest, TakesReceivedSocketAddresses)
{
    CRNSocketAddress address(RN_SOCKET_KIND_UDP, "1.1.1.1", 9);
    // A null pointer leaves the address as it was.
    address.SetSockAddr(nullptr);
    EXPECT_EQ("1.1.1.1", host(address));
    EXPECT_EQ(9, address.GetPort());

    // 10.1.2.3 port 5000 (0x1388).
    std::vector<unsigned char> inet = received(2, {0x13, 0x88, 10, 1, 2, 3});
    address.SetSockAddr(asSockAddr(inet));
    EXPECT_EQ("10.1.2.3", host(address));
    EXPECT_EQ(5000, address.GetPort());
    EXPECT_EQ(1, address.GetKind());
    EXPECT_EQ(inet, sockAddrBytes(address));

    // An IPX address keeps its bytes; bytes 12-13 hold the socket number.
    CRNSocketAddress ipx(RN_SOCKET_KIND_IPX, "", 0);
    // The 13 values fill bytes 2 to 14 and byte 15 stays zero, which puts 0x45 and 0x67 at bytes
    // 12 and 13. Read high byte first, they give port 0x4567.
    std::vector<unsigned char> ipxBytes = received(6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x45, 0x67, 0});
    ipx.SetSockAddr(asSockAddr(ipxBytes));
    EXPECT_EQ(0x4567, ipx.GetPort());
    // The empty host is replaced by the any text, although a received IPX address has no IPv4
    // host.
    EXPECT_EQ("0.0.0.0", host(ipx));
    EXPECT_EQ(ipxBytes, sockAddrBytes(ipx));

    // Another family leaves host and port, and the next use rebuilds from them.
    std::vector<unsigned char> other = received(23, {0x13, 0x88, 10, 1, 2, 3});
    address.SetSockAddr(asSockAddr(other));
    EXPECT_EQ("10.1.2.3", host(address));
    // The rebuilt bytes carry family 2 again, not the 23 that was passed in.
    EXPECT_EQ(inet, sockAddrBytes(address));
}

TEST(RNSocketAddressTest, SetAddressBytes)
{
    const unsigned char abBytes[] = {10, 0, 0, 255};
    CRNSocketAddress address(RN_SOCKET_KIND_IPX, "", 0);
    // Sets the host text and turns the address kind to 1, while the socket kind is still IPX. The
    // layout follows the socket kind, hence the switch to UDP before the bytes are read back.
    address.SetAddressBytes(abBytes);
    EXPECT_EQ("10.0.0.255", host(address));
    EXPECT_EQ(1, address.GetKind());
    address.SetSocketKind(RN_SOCKET_KIND_UDP);
    EXPECT_EQ(0, std::memcmp(address.GetAddressBytes(), abBytes, 4));
    // Null stands for the any address here, whereas SetSockAddr ignores a null.
    address.SetAddressBytesNoReset(nullptr);
    EXPECT_EQ("0.0.0.0", host(address));
}

TEST(RNSocketAddressTest, ResolvesNamesAndTheAllOnesText)
{
    CRNSocketAddress local(RN_SOCKET_KIND_UDP, "localhost", 1);
    EXPECT_EQ(0, std::memcmp(local.GetAddressBytes(), "\x7F\x00\x00\x01", 4));
    CRNSocketAddress broadcast(RN_SOCKET_KIND_UDP, "255.255.255.255", 1);
    // RNSysParseIPv4 answers false for this text, as inet_addr uses the same value to signal
    // failure, so the all-ones address must still come out right despite that answer.
    EXPECT_EQ(0, std::memcmp(broadcast.GetAddressBytes(), "\xFF\xFF\xFF\xFF", 4));
}

TEST(RNSocketAddressTest, AHostThatDoesNotResolveFailsNamingIt)
{
    // Names that the resolver refuses without asking a name server.
    for (const char* szHost : {"no such host", "bad..host"})
    {
        SCOPED_TRACE(szHost);
        // Building the address does not resolve the host; the failure comes with the first call
        // that needs the bytes, which is why this line stands outside RNCatchOf.
        CRNSocketAddress address(RN_SOCKET_KIND_UDP, szHost, 1);
        RNCaught t = RNCatchOf([&] { address.GetSockAddr(); });
        EXPECT_EQ("ERNCommunicationException", t.strClass);
        EXPECT_EQ(szHost, t.strPath);
        // Any non-zero code will do, because the resolver's answer can differ between systems.
        EXPECT_NE(0, t.nCode);
        EXPECT_EQ("RNStd", t.strModule);
        EXPECT_EQ("RNSocketAddress", t.strFile);
        EXPECT_EQ("ERNCommunicationException", RNCatchOf([&] { address.GetAddressBytes(); }).strClass);
        CRNSocketAddress other(RN_SOCKET_KIND_UDP, "10.0.0.1", 1);
        // Here the mask fails to resolve, and the host must stay unchanged. In the next call the
        // mask is good and the address's own host is what fails.
        EXPECT_EQ("ERNCommunicationException",
                  RNCatchOf([&] { other.ToBroadcastAddressText(szHost); }).strClass);
        EXPECT_EQ("10.0.0.1", host(other));
        EXPECT_EQ("ERNCommunicationException",
                  RNCatchOf([&] { address.ToNetworkAddressText("255.0.0.0"); }).strClass);
        // Comparing sends nothing and does not fail: the host counts as all ones.
        EXPECT_FALSE(other.IsEqual(address));
        EXPECT_LT(other.Compare(address), 0);
        EXPECT_EQ(0, address.Compare(CRNSocketAddress(RN_SOCKET_KIND_TCP, "255.255.255.255", 3)));
        address.SetHost("10.9.8.7"); // a failure leaves nothing stale behind
        EXPECT_EQ(7, sockAddrBytes(address)[7]);
    }
}

TEST(RNSocketAddressTest, IPv4TextTestAndNormaliser)
{
    struct Case
    {
        const char* szText;
        bool bIPv4;
        const char* szNormal;
    };
    // A valid text has four decimal parts of one to three digits, each at most 255, with nothing
    // around them. Leading zeros do not mean octal: 010 becomes 10, not 8. 0255 is refused for its
    // fourth digit although its value would fit.
    const Case cases[] = {
        {"1.2.3.4", true, "1.2.3.4"},
        {"010.001.000.255", true, "10.1.0.255"},
        {"000.000.000.000", true, "0.0.0.0"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"192.168.010.200", true, "192.168.10.200"},
        {"1.2.3", false, "0.0.0.0"},
        {"1.2.3.4.5", false, "0.0.0.0"},
        {"256.1.1.1", false, "0.0.0.0"},
        {"1.2.3.0255", false, "0.0.0.0"},
        {" 1.2.3.4", false, "0.0.0.0"},
        {"1.2.3.4 ", false, "0.0.0.0"},
        {"1.2.3.-4", false, "0.0.0.0"},
        {"1,2,3,4", false, "0.0.0.0"},
        {"abc", false, "0.0.0.0"},
        {"", false, "0.0.0.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szText);
        EXPECT_EQ(c.bIPv4, RNIsIPv4Text(c.szText));
        EXPECT_EQ(c.szNormal, std::string(RNNormalizeIPv4Text(c.szText).GetBuffer()));
    }
    EXPECT_FALSE(RNIsIPv4Text(nullptr));
    EXPECT_EQ("0.0.0.0", std::string(RNNormalizeIPv4Text(nullptr).GetBuffer()));
    EXPECT_EQ("192.168.10.0",
              std::string(RNGetNetworkAddressText("192.168.010.200", "255.255.255.000").GetBuffer()));
    EXPECT_EQ("0.0.0.0", std::string(RNGetNetworkAddressText("abc", "255.255.255.0").GetBuffer()));
}

TEST(RNSocketAddressTest, LocalAddressesSkipLoopbackAnyAndRepeats)
{
    // The addresses depend on the machine and there may be none, so the loop checks rules that
    // hold for every entry instead of fixed values.
    RN_SOCKET_ADDRESS_LIST list;
    RNGetLocalAddresses(list);
    std::vector<std::string> hosts;
    for (const CRNSocketAddress& address : list)
    {
        std::string text = host(address);
        SCOPED_TRACE(text);
        EXPECT_TRUE(RNIsIPv4Text(text.c_str()));
        EXPECT_NE("127.0.0.1", text);
        EXPECT_NE("0.0.0.0", text);
        EXPECT_EQ(0, address.GetPort());
        EXPECT_EQ(0, address.GetSocketKind());
        EXPECT_EQ(1, address.GetKind());
        for (const std::string& seen : hosts)
            EXPECT_NE(seen, text);
        hosts.push_back(text);
    }

    // Addresses already in the list count as repeats too.
    RN_SOCKET_ADDRESS_LIST again;
    // An address from a range reserved for documentation, which a real machine should not have, so
    // it adds exactly one entry.
    again.push_back(CRNSocketAddress(RN_SOCKET_KIND_TCP, "203.0.113.9", 5));
    if (!hosts.empty())
        again.push_back(CRNSocketAddress(RN_SOCKET_KIND_TCP, hosts[0].c_str(), 5));
    RNGetLocalAddresses(again);
    // With three local addresses the list starts with two entries and gains the two not yet in it:
    // 4 = 3 + 1. With none it keeps its single entry. The ASSERT also guards the iterator below,
    // which is advanced without an end check.
    ASSERT_EQ(list.size() + 1, again.size());
    auto it = again.begin();
    EXPECT_EQ("203.0.113.9", host(*it++));
    // The first host was put in by hand and the others are appended behind it, so the order
    // matches the first list.
    for (const std::string& text : hosts)
        EXPECT_EQ(text, host(*it++));
}
