// Tests of CMibObj_CollectionT and its set: per-variable ids, runs of a request, copies.
#include <gtest/gtest.h>

#include "MibObjCollectionSetT.h"
#include "SnmpAgentCollectionT.h"

namespace
{
// Builds a list with one variable for each id given, variable and ids at the same index. The
// message id is the request id plus 100, so that a test can tell the two searches apart: request 8
// is message 108.
CVorlMibObjCollection withIds(std::initializer_list<int32_t> ids)
{
    CVorlMibObjCollection list;
    CVorlMibObj v;
    for (int32_t id : ids)
    {
        list.AddCopy(&v);
        list.AppendIds(id, id + 100, 1);
    }
    return list;
}
}

TEST(MibObj_CollectionTTest, RunsOfOneRequest)
{
    CVorlMibObjCollection list = withIds({7, 7, 8, 7});
    // Request 7 stands at 0, 1 and 3. The 8 at index 2 ends its first run, so index 3 keeps its 0,
    // here and for the split count below.
    list.SetAnsweredOfRequest(7, 1);
    EXPECT_EQ(1, list.AnsweredAt(0));
    EXPECT_EQ(1, list.AnsweredAt(1));
    EXPECT_EQ(0, list.AnsweredAt(2));
    EXPECT_EQ(0, list.AnsweredAt(3));
    list.IncrementSplitCount(7);
    EXPECT_EQ(1, list.SplitCountOfRequest(7));
    EXPECT_EQ(0, list.SplitCountAt(3));
    EXPECT_EQ(2, list.FindRequestId(8));
    EXPECT_EQ(2, list.FindMessageId(108));
    EXPECT_EQ(-1, list.FindRequestId(9));
    EXPECT_EQ(-1, list.RequestIdAt(4));
    EXPECT_EQ(-1, list.SetRequestIdAt(4, 1));
    EXPECT_EQ(0, list.AnsweredAt(40));
    EXPECT_EQ(0, list.AllAnswered());
    // An empty list is neither answered nor waiting: -1, not 0.
    EXPECT_EQ(-1, CVorlMibObjCollection().AllAnswered());
    list.RemoveVariable(0);
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ(3, list.GetIdCount());
    // An index past the end removes nothing.
    list.RemoveEntry(10);
    EXPECT_EQ(3, list.GetIdCount());
}

TEST(MibObj_CollectionTTest, CopiesAreDeepAndSessionsFollowTheirVersion)
{
    CVorlMibObjCollection list = withIds({1, 2});
    CSnmpAgentImp peer;
    std::string strAddress = "10.0.0.1:161";
    peer.SetAddress(&strAddress);
    list.SetPeer(&peer);
    CVorlSessionParam v2(VORL_VERSION_2C);
    list.SetSession(&v2);
    ASSERT_NE(nullptr, list.GetSession());
    CVorlSessionParam bad(2);
    // A session of an unaccepted version clears the one held before.
    list.SetSession(&bad);
    EXPECT_EQ(nullptr, list.GetSession());
    list.SetSession(&v2);
    CVorlMibObjCollection copy(list);
    copy.GetVariable(0)->SetStatus(9);
    EXPECT_EQ(-1, list.GetVariable(0)->GetStatus());
    EXPECT_EQ(strAddress, copy.GetPeer()->GetAddress());
    EXPECT_NE(list.GetPeer(), copy.GetPeer());
    EXPECT_EQ(2, copy.RequestIdAt(1));

    CMibObjCollectionSetT set;
    EXPECT_EQ(VORL_BAD_PARAMETER, set.AddCopy(nullptr));
    set.AddCopy(&list);
    set.AddCopy(&copy);
    // The copy moves down to index 0 and is known there by its status 9.
    set.RemoveAt(0);
    EXPECT_EQ(9, set.GetAt(0)->GetVariable(0)->GetStatus());
    CSnmpAgentCollectionT peers;
    peers.AddPeerCopy(&peer);
    EXPECT_EQ(nullptr, peers.GetPeer(1));
    EXPECT_EQ(strAddress, peers.GetPeer(0)->GetAddress());
}
