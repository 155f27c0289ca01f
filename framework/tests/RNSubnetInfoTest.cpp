// CRNSubnetInfo: address and mask texts, their copy and the broadcast address.
#include "RNSubnetInfo.h"
#include "RNSubnetInfoList.h"

#include <gtest/gtest.h>

TEST(RNSubnetInfoTest, TheBroadcastAddressSetsTheHostBits)
{
    struct Case
    {
        const char* szAddress;
        const char* szMask;
        const char* szBroadcast;
    };
    const Case cases[] = {
        {"192.168.1.20", "255.255.255.0", "192.168.1.255"},
        {"10.1.2.3", "255.0.0.0", "10.255.255.255"},
        {"172.16.5.9", "255.255.255.255", "172.16.5.9"},
    };
    CRNSubnetInfoList list;
    for (const Case& c : cases)
    {
        CRNSubnetInfo* pInfo = list.AddNew();
        pInfo->SetSubnetAddress(c.szAddress);
        pInfo->SetSubnetMask(c.szMask);
        EXPECT_EQ(c.szBroadcast, std::string(pInfo->GetBroadcastAddress().GetBuffer()));
    }
    CRNSubnetInfoList copy;
    copy = list;
    ASSERT_EQ(3, copy.GetCount());
    // Index 1 is the second entry, as positions count from zero.
    EXPECT_EQ("10.1.2.3", std::string(copy.GetAt(1)->GetSubnetAddress().GetBuffer()));
    EXPECT_EQ("255.0.0.0", std::string(copy.GetAt(1)->GetSubnetMask().GetBuffer()));
}
