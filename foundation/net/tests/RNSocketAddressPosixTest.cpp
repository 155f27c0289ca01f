// RNGetLocalAddresses on POSIX against the address list of `ip -4 -o addr`.
#include "RNSocketAddress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The IPv4 addresses that `ip -4 -o addr` lists, in its order; false when it cannot run.
bool ipAddresses(std::vector<std::string>& addresses)
{
    FILE* pPipe = popen("ip -4 -o addr show 2>/dev/null", "r");
    if (pPipe == nullptr)
        return false;
    char szLine[1024];
    while (fgets(szLine, sizeof(szLine), pPipe) != nullptr)
    {
        // "2: eth0    inet 192.0.2.2/24 brd 192.0.2.255 scope global eth0 ..."
        std::istringstream line(szLine);
        std::string word;
        while (line >> word && word != "inet")
        {
        }
        if (line >> word)
            addresses.push_back(word.substr(0, word.find('/')));
    }
    return pclose(pPipe) == 0 && !addresses.empty();
}
} // namespace

TEST(RNSocketAddressPosixTest, LocalAddressesFollowTheSystemList)
{
    std::vector<std::string> listed;
    if (!ipAddresses(listed))
        GTEST_SKIP() << "`ip -4 -o addr` is not available (package iproute2)";
    std::vector<std::string> expected;
    for (const std::string& address : listed)
    {
        bool bRepeat = false;
        for (const std::string& kept : expected)
            bRepeat = bRepeat || kept == address;
        if (address != "127.0.0.1" && address != "0.0.0.0" && !bRepeat)
            expected.push_back(address);
    }

    RN_SOCKET_ADDRESS_LIST list;
    RNGetLocalAddresses(list);
    std::vector<std::string> got;
    for (const CRNSocketAddress& address : list)
        got.push_back(address.GetHost().GetBuffer());
    EXPECT_EQ(expected, got);
}
