// CRNCallbackInfo and CRNCallbackInfoList: delivery by kind, copies and the queue operations.
#include "RNCallbackInfo.h"
#include "RNCallbackInfoList.h"
#include "RNFunctionListener.h"
#include "RNModuleInstance.h"
#include "RNProgressListener.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks how callback records are delivered, copied and queued. The listener here implements both
// listener interfaces and appends one word for each operation called, so a wrong or additional
// delivery shows in its list. User callbacks go to a plain function that leaves its arguments in
// two globals. The queue test marks its records with callback ids and reads the survivors back in
// order.
class CListener : public IRNFunctionListener, public IRNProgressListener
{
public:
    void OnProbe(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { m_calls.push_back("probe"); }
    void OnDone(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { m_calls.push_back("done"); }
    void OnStop(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { m_calls.push_back("stop"); }
    void OnTimeout(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override
    {
        m_calls.push_back("timeout");
    }
    void OnException(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override
    {
        m_calls.push_back("exception");
    }
    void OnProgress(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override
    {
        m_calls.push_back("progress");
    }
    std::vector<std::string> m_calls;
};

// Globals, because the user callback is a plain function pointer and cannot capture anything.
long g_lId = 0;
void* g_pParam = nullptr;

// Returns 17 so that a result passed on by Invoke differs from the 0 of a record that has no
// callback.
int user(long lId, void* pParam, CRNCallbackInfo* pInfo)
{
    g_lId = lId;
    g_pParam = pParam;
    return 17;
}
} // namespace

TEST(RNCallbackInfoTest, InvokeCallsTheOperationOfTheKindOnly)
{
    CListener listener;
    const RNCM_CALLBACK_TYPE kinds[] = {RNCM_CALLBACK_PROBE, RNCM_CALLBACK_DONE, RNCM_CALLBACK_STOP,
                                        RNCM_CALLBACK_TIMEOUT, RNCM_CALLBACK_PROGRESS, RNCM_CALLBACK_EXCEPTION};
    for (RNCM_CALLBACK_TYPE eType : kinds)
    {
        CRNCallbackInfo info;
        info.SetType(eType);
        // One object is set as both listeners, so a call that went to the wrong interface would be
        // recorded too.
        info.SetListener(&listener);
        info.SetProgressListener(&listener);
        EXPECT_EQ(0, info.Invoke());
        // Without the listener of its kind nothing is called.
        CRNCallbackInfo bare;
        // Gets only the listener that its kind does not use: the function listener for progress,
        // the progress listener for the other kinds. Any call would add a word to the list of six
        // compared below.
        bare.SetType(eType);
        bare.SetListener(eType == RNCM_CALLBACK_PROGRESS ? &listener : nullptr);
        bare.SetProgressListener(eType == RNCM_CALLBACK_PROGRESS ? nullptr : &listener);
        bare.Invoke();
    }
    EXPECT_EQ((std::vector<std::string>{"probe", "done", "stop", "timeout", "progress", "exception"}),
              listener.m_calls);

    // A new record is of the user kind without a function, and invoking it gives 0 instead of
    // calling through null.
    CRNCallbackInfo fresh;
    EXPECT_EQ(RNCM_CALLBACK_USER, fresh.GetType());
    EXPECT_EQ(0, fresh.Invoke());
    int nParam = 0;
    fresh.SetUserCallback(user, 42, &nParam);
    // The function's own return value comes back through Invoke.
    EXPECT_EQ(17, fresh.Invoke());
    EXPECT_EQ(42, g_lId);
    EXPECT_EQ(&nParam, g_pParam);
}

TEST(RNCallbackInfoTest, ACopyTakesEverythingButTheException)
{
    CRNCallbackInfo info;
    info.SetType(RNCM_CALLBACK_EXCEPTION);
    info.SetEventCode("EVENT");
    // Null resets the code to an empty text; the check is made on the copy below.
    info.SetEventCode(nullptr);
    info.SetFunctionName("F");
    info.SetMarge(true);
    info.SetProgressValue(5);
    // The record takes over the exception. This is why a copy leaves it out: two records would
    // otherwise own the same object.
    info.SetException(new ERNInvalidParamException("RNTest", "RNCallbackInfoTest", __LINE__));
    CRNCallbackInfo copy(info);
    EXPECT_EQ(RNCM_CALLBACK_EXCEPTION, copy.GetType());
    EXPECT_EQ("F", std::string(copy.GetFunctionName().GetBuffer()));
    EXPECT_EQ("", std::string(copy.GetEventCode().GetBuffer()));
    EXPECT_TRUE(copy.IsMarge());
    EXPECT_EQ(5, copy.GetProgressValue());
    EXPECT_EQ(nullptr, copy.GetException());
    EXPECT_NE(nullptr, info.GetException());
    CRNCallbackInfo assigned;
    // The target of the assignment already has an exception of its own, which must be gone
    // afterwards and not be replaced by the source's.
    assigned.SetException(new ERNInvalidParamException("RNTest", "RNCallbackInfoTest", __LINE__));
    assigned = info;
    EXPECT_EQ(nullptr, assigned.GetException());
    // The list's copy of its records copies the same way: one owner for each exception.
    CRNCallbackInfoList list;
    list.PushBack(new CRNCallbackInfo(info));
    // Set after the push, because the copy constructor used for the push did not bring the
    // exception along.
    list.GetAt(0)->SetException(new ERNInvalidParamException("RNTest", "RNCallbackInfoTest", __LINE__));
    CRNCallbackInfoList other;
    other = list;
    EXPECT_EQ(nullptr, other.GetAt(0)->GetException());
}

TEST(RNCallbackInfoTest, TheListIsFirstInFirstOutAndPurgesByAnyKey)
{
    CRNCallbackInfoList list;
    CRNTarget target;
    CRNTarget other;
    CRNModuleInstance instance(nullptr);
    CRNTarget* pTarget = &target;
    CRNTarget* pOther = &other;
    CRNModuleInstance* pInstance = &instance;
    int nParam = 0;
    // Appends a record without a user function; the id serves only to recognise it later. The
    // other three values are the keys that RemoveMatching compares.
    auto add = [&](long lId, CRNModuleInstance* pI, CRNTarget* pT, void* pP) {
        CRNCallbackInfo* pInfo = list.AddNew();
        pInfo->SetUserCallback(nullptr, lId, pP);
        pInfo->SetTarget(pT);
        pInfo->SetInstance(pI);
    };
    add(1, pInstance, nullptr, nullptr);
    add(2, nullptr, pTarget, nullptr);
    add(3, nullptr, pOther, &nParam);
    add(4, pInstance, pOther, nullptr);
    add(5, nullptr, nullptr, nullptr);
    // A null key matches nothing. All five records have at least one null field, and all of them
    // stay.
    list.RemoveMatching(nullptr, nullptr, nullptr);
    EXPECT_EQ(5, list.GetCount());
    // One matching key is enough: the instance removes records 1 and 4, the target removes 2. The
    // next call removes 3 by its parameter, which leaves 5, whose fields are all null.
    list.RemoveMatching(pInstance, pTarget, nullptr);
    list.RemoveMatching(nullptr, nullptr, &nParam);
    std::vector<long> left;
    // PopFront answers null once the list is empty, which ends the loop. A popped record belongs
    // to the caller and is deleted here.
    while (CRNCallbackInfo* pInfo = list.PopFront())
    {
        left.push_back(pInfo->GetCallbackId());
        delete pInfo;
    }
    EXPECT_EQ((std::vector<long>{5}), left);
    EXPECT_EQ(nullptr, list.PopFront());
}
