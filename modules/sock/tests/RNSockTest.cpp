// CRNSock on loopback through the real framework: settings, opening, sending, the single receive path, stop.
// ctest-labels: threaded
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNSockTestSupport.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"
#include "RNTestWait.h"
#include "RNWinsockErrors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::pair<std::string, std::string>> TTexts;

// Shows what the settings made of the instance's members.
class CRNSockSettings : public CRNSock
{
public:
    // The settings after an Open's reading of them, as "name=value" words.
    std::string Apply(RNSockTestInstance& instance)
    {
        // The order gives the call's parameters the last word over the constants: with the
        // constant TTL 4 and the parameter TTL 2 the text ends up with ttl=2.
        loadConfig(instance.Instance()->GetParams()->GetController(), instance.Instance());
        applyCallParams(instance.Instance()->GetParams());
        // The choices are printed as their numeric values, so the expected texts depend on the
        // order of the enumerators: MULTISELECT must stay 2, tcp 1, broadcast 1 and multicast 2.
        // Renumbering them breaks the cases of the settings test even where the behaviour is
        // unchanged.
        return "mode=" + std::to_string(m_eSocketMode) + " protocol=" + std::to_string(m_eProtocol) +
               " cast=" + std::to_string(m_eCastType) + " ttl=" + std::to_string(m_nTTL) +
               " to=" + m_toAddress.GetHost().GetBuffer() + ":" + std::to_string(m_toAddress.GetPort()) +
               " bind=" + m_strBindAddress.GetBuffer() + " timeout=" + std::to_string(m_nTimeout) +
               " retry=" + std::to_string(m_nRetry) + " count=" + std::to_string(m_nError65RetryCount) +
               " interval=" + std::to_string(m_nError65RetryInterval);
    }
};

// Stops itself at a chosen call's application of the parameters: in Open after the settings
// are read, in Write and Read after the look at the open flag and before the sockets are
// taken, where a protocol module's thread may meet a stop.
class CRNSockStoppedMidCall : public CRNSock
{
public:
    explicit CRNSockStoppedMidCall(RNSockTestInstance& instance)
    {
        // Ties this object to the instance and parameters of the fixture, so the framework's
        // settings apply to it although the test calls its methods directly. The fixture instance
        // must outlive it.
        CreateInstance(instance.Instance(), instance.Instance()->GetParams());
    }
    // Armed by the test just before the call it is interested in, so that an Open made earlier as
    // preparation passes through untouched.
    bool bStopNext = false;

protected:
    void applyCallParams(CRNModuleParamCollection* pParams) override
    {
        // The base goes first: the stop then meets a call whose parameters are already in effect,
        // and the code after this method has to notice the stop by itself.
        CRNSock::applyCallParams(pParams);
        if (bStopNext)
        {
            // Cleared before Stop, so that one arming gives exactly one stop even if the
            // parameters are applied again.
            bStopNext = false;
            Stop(m_pInstance, m_pParams);
        }
    }
};

// An open instance that sends to the peer.
void openTowards(RNSockTestInstance& instance, const RNTestPeer& peer)
{
    // The destination has to be set before Open, which applies the parameters; for TCP it is also
    // the address Open connects to.
    instance.Param("toAddress", "127.0.0.1");
    instance.Param("toPort", peer.Port());
    instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
}

// The peer answers the instance's request; the instance's address as the peer saw it.
CRNSocketAddress requestAnswered(RNSockTestInstance& instance, RNTestPeer& peer)
{
    // Unless a test sets the port constant, the instance's port is not known beforehand. Sending
    // first lets the peer learn it, and the returned address is where tests aim their replies.
    instance.Write("request");
    std::string strData;
    CRNSocketAddress from;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. If nothing arrives, the test goes on with a default address and
    // its later checks fail too.
    EXPECT_TRUE(peer.Receive(strData, &from));
    EXPECT_EQ("request", strData);
    return from;
}
} // namespace

TEST(RNSockTest, SettingsComeFromConstantsParametersAndProperties)
{
    struct Case
    {
        TTexts consts;
        TTexts params;
        TTexts properties;
        std::string strExpected;
    };
    // The fixture's module constants set timeout 2000 and Error_65_RetryInterval 10.
    const std::string strWaits = " timeout=2000 retry=1 count=5 interval=10";
    // Each row lists constants, parameters and properties in that order, then the expected text.
    // strWaits begins with a blank, so an empty bind address shows as "bind= timeout=2000". A row
    // that changes any wait or retry has to write that tail out in full, as the last one does.
    const Case cases[] = {
        // Defaults.
        {{}, {}, {}, "mode=0 protocol=0 cast=0 ttl=128 to=0.0.0.0:0 bind=" + strWaits},
        // The texts in any case of letters; texts that name no choice change nothing.
        {{{"socketMode", "MULTISELECT"}, {"protocol", "Tcp"}, {"castType", "BroadCast"}},
         {},
         {},
         "mode=2 protocol=1 cast=1 ttl=128 to=0.0.0.0:0 bind=" + strWaits},
        {{{"socketMode", "many"}, {"protocol", "sctp"}, {"castType", "anycast"}},
         {},
         {},
         "mode=0 protocol=0 cast=0 ttl=128 to=0.0.0.0:0 bind=" + strWaits},
        // Multicast reads TTL_MULTI alone; the parameter wins over the constant.
        {{{"castType", "multicast"}, {"TTL", "5"}},
         {},
         {},
         "mode=0 protocol=0 cast=2 ttl=128 to=0.0.0.0:0 bind=" + strWaits},
        {{{"castType", "multicast"}, {"TTL_MULTI", "3"}},
         {{"TTL", "9"}},
         {},
         "mode=0 protocol=0 cast=2 ttl=3 to=0.0.0.0:0 bind=" + strWaits},
        {{{"castType", "broadcast"}, {"TTL", "4"}},
         {{"TTL", "2"}},
         {},
         "mode=0 protocol=0 cast=1 ttl=2 to=0.0.0.0:0 bind=" + strWaits},
        // The destination: an empty parameter falls back to the property, then to the
        // constant; a port property wins over the parameter, one that is no number gives 0.
        {{{"toAddress", "10.0.0.1"},
          {"toAddressPath", "Net.To"},
          {"toPort", "9"},
          {"toPortPath", "Net.ToPort"}},
         {{"toAddress", ""}, {"toPort", "7"}},
         {{"Net.To", "10.0.0.2"}, {"Net.ToPort", "161"}},
         "mode=0 protocol=0 cast=0 ttl=128 to=10.0.0.2:161 bind=" + strWaits},
        {{{"toAddress", "10.0.0.1"},
          {"toAddressPath", "Net.Gone"},
          {"toPort", "9"},
          {"toPortPath", "Net.Gone"}},
         {},
         {},
         "mode=0 protocol=0 cast=0 ttl=128 to=10.0.0.1:9 bind=" + strWaits},
        {{{"toAddress", "10.0.0.1"}, {"toAddressPath", "Net.To"}},
         {{"toAddress", "10.0.0.3"}, {"toPort", "7"}},
         {{"Net.To", "10.0.0.2"}},
         "mode=0 protocol=0 cast=0 ttl=128 to=10.0.0.3:7 bind=" + strWaits},
        {{{"toPortPath", "Net.ToPort"}},
         {},
         {{"Net.ToPort", "abc"}},
         "mode=0 protocol=0 cast=0 ttl=128 to=0.0.0.0:0 bind=" + strWaits},
        // The bind address: the property when the parameter is empty, over the constant.
        {{{"bindAddress", "10.9.9.9"}, {"bindAddressPath", "Net.Bind"}},
         {},
         {{"Net.Bind", "10.1.2.3"}},
         "mode=0 protocol=0 cast=0 ttl=128 to=0.0.0.0:0 bind=10.1.2.3" + strWaits},
        // Waits and retries; a count that is no number gives 0.
        {{{"timeout", "300"}, {"retry", "2"}, {"Error_65_RetryCount", "x"}},
         {{"retry", "3"}, {"Error_65_RetryInterval", "40"}},
         {},
         "mode=0 protocol=0 cast=0 ttl=128 to=0.0.0.0:0 bind= timeout=300 retry=3 count=0 interval=40"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strExpected);
        // Everything is built anew for each row, so that no constant, parameter or property of one
        // row can reach the next.
        RNSockTestApi api;
        for (const auto& entry : c.consts)
            api.Const(entry.first.c_str(), entry.second);
        RNSockTestInstance instance(api);
        for (const auto& entry : c.params)
            instance.Param(entry.first.c_str(), entry.second);
        for (const auto& entry : c.properties)
            instance.Property(entry.first.c_str())->SetText(entry.second.c_str(), RN_ENCODING_UTF8);
        // This object is neither created in the framework nor opened. Apply hands it the fixture's
        // controller, instance and parameters, so a row tests the reading of the settings alone.
        CRNSockSettings settings;
        EXPECT_EQ(c.strExpected, settings.Apply(instance));
    }
}

TEST(RNSockTest, RoundTripBindsStoresTheSenderAndFollowsEachWritesDestination)
{
    RNSockTestApi api;
    RNTestPeer first;
    RNTestPeer second;
    // The port is fixed in advance so that the test can recognise it as the source port of what
    // the peers receive, which shows both that the bind took place and that the socket stayed the
    // same.
    const int nBindPort = RNTestFreePort();
    api.Const("bindAddress", "127.0.0.1");
    api.Const("port", std::to_string(nBindPort));
    api.Const("fromAddressPath", "Seen.Host");
    api.Const("fromPortPath", "Seen.Port");
    RNSockTestInstance instance(api);
    openTowards(instance, first);
    ASSERT_TRUE(instance.Stream()->IsOpen());
    const CRNSocketAddress from = requestAnswered(instance, first);
    EXPECT_STREQ("127.0.0.1", from.GetHost().GetBuffer());
    EXPECT_EQ(nBindPort, from.GetPort());

    first.SendTo("reply", from);
    EXPECT_EQ("reply", instance.Read());
    // An ASSERT, because the lines below dereference the property. The sender is stored with
    // types: the host as a string, the port as a long, and a script reading them relies on that.
    ASSERT_NE(nullptr, instance.FindProperty("Seen.Host"));
    EXPECT_EQ(RN_VARIANT_STRING, instance.FindProperty("Seen.Host")->GetType());
    EXPECT_STREQ("127.0.0.1", instance.FindProperty("Seen.Host")->AsString().GetBuffer());
    EXPECT_EQ(RN_VARIANT_LONG, instance.FindProperty("Seen.Port")->GetType());
    EXPECT_EQ(first.Port(), instance.FindProperty("Seen.Port")->AsLong());

    // A second Open of the open stream applies the parameters only: the next write goes
    // to the port named now, from the same socket.
    instance.Param("toPort", second.Port());
    instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
    instance.Write("second");
    std::string strData;
    CRNSocketAddress secondFrom;
    ASSERT_TRUE(second.Receive(strData, &secondFrom));
    EXPECT_EQ("second", strData);
    EXPECT_EQ(nBindPort, secondFrom.GetPort());
    // Without this check a write that went to both destinations would pass. Absence can only be
    // shown by waiting, so the wait is kept short.
    EXPECT_FALSE(first.Receive(strData, nullptr, 50));
}

TEST(RNSockTest, InUnicastAReplyFromAnotherSenderIsDropped)
{
    struct Case
    {
        const char* szCastType;
        std::vector<std::string> expected;
    };
    // The same two datagrams arrive in both rows. Unicast accepts only the destination as sender
    // and gives one read, while broadcast accepts any sender and gives both in the order they were
    // sent.
    const Case cases[] = {{"unicast", {"reply"}}, {"broadcast", {"foreign", "reply"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szCastType);
        RNSockTestApi api;
        RNTestPeer peer;
        RNTestPeer foreign;
        api.Const("castType", c.szCastType);
        RNSockTestInstance instance(api);
        openTowards(instance, peer);
        const CRNSocketAddress from = requestAnswered(instance, peer);
        // The foreign datagram has to be sent before the reply. The other way round, the first
        // read would return the reply without ever meeting the foreign one, and the unicast row
        // would prove less.
        foreign.SendTo("foreign", from);
        peer.SendTo("reply", from);
        for (const std::string& strExpected : c.expected)
            EXPECT_EQ(strExpected, instance.Read());
        // Nothing may be left over after the expected reads. The next Read applies the shorter
        // time-out, so this check costs about 50 ms and not the 2000 of the fixture.
        instance.Param("timeout", 50);
        EXPECT_EQ("ERNTimeoutException", RNCatchOf([&] { instance.Read(); }).strClass);
    }
}

TEST(RNSockTest, ASingleSocketReadTimesOutAfterRetryWaitsOfTheTimeout)
{
    const RN_LONG nTimeout = 80;
    // The total wait is retry times time-out: 80 ms for one wait and 240 ms for three.
    for (RN_LONG nRetry : {1, 3})
    {
        SCOPED_TRACE(nRetry);
        RNSockTestApi api;
        RNTestPeer peer;
        RNSockTestInstance instance(api);
        instance.Param("timeout", nTimeout);
        instance.Param("retry", nRetry);
        openTowards(instance, peer);
        RNTestClock clock;
        const RNCaught caught = RNCatchOf([&] { instance.Read(); });
        const long nElapsed = clock.Elapsed();
        EXPECT_EQ("ERNTimeoutException", caught.strClass);
        EXPECT_EQ("RNStd", caught.strModule);
        EXPECT_EQ("RNSocket", caught.strFile);
        // The 10 ms below the total allow for coarse timers. With three waits the bound is 230, so
        // a read that gave up after its first 80 ms fails here.
        EXPECT_GE(nElapsed, nRetry * nTimeout - 10);
        EXPECT_LT(nElapsed, nRetry * nTimeout + RNTestLateness());
    }
}

TEST(RNSockTest, StopEndsAReadThatWaitsWithoutTimeOut)
{
    RNSockTestApi api;
    RNTestPeer peer;
    RNSockTestInstance instance(api);
    instance.Param("retry", 0);
    // With 20 ms a wait, about 15 time-outs pass before the stop at 300 ms, so a read that wrongly
    // ended at any of them would be noticed.
    instance.Param("timeout", 20);
    openTowards(instance, peer);
    // Retry 0: the read outlasts many time-outs until the stop.
    const RNTestStopped stopped = RNTestStopDuring(
        instance, [&] { instance.Read(); }, 300);
    EXPECT_EQ("ERNStopFunctionException", stopped.caught.strClass);
    EXPECT_EQ("RNMDSock", stopped.caught.strModule);
    EXPECT_EQ("RNSock", stopped.caught.strFile);
    // A negative value would mean that the read had ended before the stop was made, and the
    // exception above would then prove nothing about the stop.
    EXPECT_GE(stopped.nAfterStop, 0);
    EXPECT_LT(stopped.nAfterStop, RNTestLateness());
    EXPECT_TRUE(instance.Sock()->IsStopped());
    EXPECT_FALSE(instance.Sock()->IsOpen());
    // The stop is for good: what comes after it is told of the stop, and opens nothing.
    for (const RNCaught& after : {RNCatchOf([&] { instance.Sock()->Read(nullptr, 0); }),
                                  RNCatchOf([&] { instance.Sock()->Write(nullptr, 0); }),
                                  RNCatchOf([&] { instance.Sock()->Open(RN_OPEN_MODE_READWRITE_EMPTY); })})
    {
        // Read and Write were given a null buffer of length 0, so it is the stop that has to be
        // reported, ahead of any complaint about the arguments or the closed stream.
        EXPECT_EQ("ERNStopFunctionException", after.strClass);
        EXPECT_EQ("RNMDSock", after.strModule);
        EXPECT_EQ("RNSock", after.strFile);
    }
    EXPECT_FALSE(instance.Sock()->IsOpen());
}

// A protocol module copies its parameters into its socket child's for every send and read,
// on its own thread, while a stop may come from another: with tracing off the stop reads
// nothing of them. The copy below gives the method name a new buffer, and the stop follows
// it with nothing that orders the two, so ThreadSanitizer reports a read of the name.
TEST(RNSockTest, AStopDoesNotReadTheParametersTheOwnerRefills)
{
    RNSockTestApi api;
    RNSockTestInstance instance(api);
    CRNModuleParamCollection source;
    source.SetMethodName(std::string(200, 'm').c_str());
    std::atomic<bool> bCopied(false);
    std::thread owner([&] {
        *instance.Instance()->GetParams() = source;
        // Relaxed on purpose, here and in the loop below. A release store paired with an acquire
        // load would order the copy before the stop, and ThreadSanitizer could no longer report a
        // read of the parameters.
        bCopied.store(true, std::memory_order_relaxed);
    });
    while (!bCopied.load(std::memory_order_relaxed))
        RNSleep(1);
    instance.Instance()->Stop();
    // Joined only after the stop for the same reason: a join before it would order the owner's
    // copy ahead of the stop and hide the conflict that the test looks for.
    owner.join();
    EXPECT_TRUE(instance.Sock()->IsStopped());
}

TEST(RNSockTest, AStopThatLandsInTheMidstOfACallEndsItWithTheStop)
{
    struct Case
    {
        const char* szName;
        // Write and Read need an open stream to get as far as applying their parameters; Open is
        // itself the call under test and starts closed.
        bool bOpenFirst;
        std::function<void(CRNSock&)> call;
    };
    const Case cases[] = {
        {"Open", false, [](CRNSock& sock) { sock.Open(RN_OPEN_MODE_READWRITE_EMPTY); }},
        {"Write", true, [](CRNSock& sock) { sock.Write(reinterpret_cast<const RN_BYTE*>("x"), 1); }},
        {"Read", true,
         [](CRNSock& sock)
         {
             RN_BYTE abBuffer[16];
             sock.Read(abBuffer, sizeof(abBuffer));
         }},
    };
    // The peer is shared by all rows, so the single check after the loop covers every call:
    // nothing may have been sent by any of them.
    RNSockTestApi api;
    RNTestPeer peer;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        RNSockTestInstance instance(api);
        instance.Param("toAddress", "127.0.0.1");
        instance.Param("toPort", peer.Port());
        CRNSockStoppedMidCall sock(instance);
        if (c.bOpenFirst)
            sock.Open(RN_OPEN_MODE_READWRITE_EMPTY);
        // Set after the preparing Open; set earlier, that Open would be the call that is stopped
        // and the row would test the wrong one.
        sock.bStopNext = true;
        const RNCaught caught = RNCatchOf([&] { c.call(sock); });
        EXPECT_TRUE(sock.IsStopped());
        EXPECT_EQ("ERNStopFunctionException", caught.strClass) << caught.strMessage;
        EXPECT_EQ("RNMDSock", caught.strModule);
        EXPECT_FALSE(sock.IsOpen());
    }
    std::string strData;
    // The stop in Write comes before the send, so its one byte must not reach the peer. A Write
    // that threw the right exception but sent first would be caught here.
    EXPECT_FALSE(peer.Receive(strData, nullptr, 50)) << strData;
}

TEST(RNSockTest, NoDatagramEndsAReadOfTheSingleSocket)
{
    // Any host may send anything to the instance's port while it waits for its answer.
    struct Case
    {
        const char* szName;
        bool bFromDestination;
        std::string strDatagram;
        std::vector<std::string> reads; // what the reads give, the reply sent after it last
    };
    // The reads below ask for 100 bytes, so both 600 and 3000 are too long for them. An empty
    // datagram from the destination counts as a valid read of length 0, whereas one from another
    // sender is skipped like any other foreign datagram.
    const Case cases[] = {
        {"empty, other sender", false, "", {"reply"}},
        {"oversize, other sender", false, std::string(3000, 'x'), {"reply"}},
        {"600 bytes, other sender", false, std::string(600, 'y'), {"reply"}},
        {"empty, destination: an empty read", true, "", {"", "reply"}},
        {"oversize, destination: dropped", true, std::string(3000, 'x'), {"reply"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        RNSockTestApi api;
        RNTestPeer peer;
        RNTestPeer other;
        RNSockTestInstance instance(api);
        openTowards(instance, peer);
        const CRNSocketAddress from = requestAnswered(instance, peer);
        (c.bFromDestination ? peer : other).SendTo(c.strDatagram, from);
        // Sent after the datagram in question, so that a read which drops that one finds the reply
        // behind it and returns it within the same call.
        peer.SendTo("reply", from);
        instance.Param("timeout", 2000);
        for (const std::string& strExpected : c.reads)
        {
            // The comparison sits inside the caught call, so a wrong text and a thrown exception
            // are reported separately, and a throw in one row does not end the remaining rows.
            const RNCaught caught = RNCatchOf([&] { EXPECT_EQ(strExpected, instance.Read(100)); });
            EXPECT_FALSE(caught.bThrown) << caught.strClass << " " << caught.strMessage;
        }
    }
}

namespace
{
// A socket instance whose single-path receives fail with an error of the socket layer
// for the first nFailFor milliseconds of a read (-1: always). The datagram that waits
// stays in the socket, which therefore stays readable.
class CRNSockFailingReceives : public CRNSock
{
public:
    CRNSockFailingReceives(RNSockTestInstance& instance, RN_LONG nCode, long nFailFor)
        : m_instance(instance), m_nCode(nCode), m_nFailFor(nFailFor)
    {
        CreateInstance(instance.Instance(), instance.Instance()->GetParams());
    }
    // The tests leave the socket open, also when an ASSERT returns early. It is closed here, while
    // the fixture instance, which is declared before this object and so destroyed after it, still
    // exists.
    ~CRNSockFailingReceives() override { Close(); }
    // Called from the test's thread while Read may still be running on the thread of boundedCall.
    void StopIt() { Stop(m_instance.Instance(), m_instance.Instance()->GetParams()); }
    std::atomic<long> nFailures{0};

protected:
    int recvFrom(CRNSocket& socket, char* pBuffer, int nSize, CRNSocketAddress* pSender) override
    {
        // The failures last from the first receive on, however long the test took to get there.
        if (!m_pClock)
            m_pClock.reset(new RNTestClock());
        // With nFailFor 200, a receive 150 ms after the first one throws, and one at 210 ms goes
        // to the real socket and takes the waiting datagram. The base is not called on failure,
        // which is why the datagram stays.
        if (m_nFailFor < 0 || m_pClock->Elapsed() < m_nFailFor)
        {
            ++nFailures;
            // Thrown as a pointer, so only a handler for the pointer type catches it. The code
            // given to the constructor is the one the test expects to find again in RNCaught.
            throw new ERNCommunicationException(RN_MODULE_STD, "RNSocket", __LINE__, m_nCode, nullptr, false);
        }
        return CRNSock::recvFrom(socket, pBuffer, nSize, pSender);
    }

private:
    RNSockTestInstance& m_instance;
    RN_LONG m_nCode;
    long m_nFailFor;
    // Empty until the first receive and then kept for the life of the object, so the failing span
    // is not started again for a later read.
    std::unique_ptr<RNTestClock> m_pClock;
};

// What a call did that should end by itself: a call still running after the bound of what must
// come is stopped.
struct RNBoundedCall
{
    RNCaught caught;
    long nElapsed = 0;
    // False when the call had to be stopped; what was caught is then the result of the stop and
    // says nothing of how the call ends by itself.
    bool bEnded = false;
};

// Runs the call on a thread of its own and looks every 10 ms whether it is done, up to
// RNTestEventTimeout(). The stop given must really make the call return, because the join
// afterwards waits without limit.
RNBoundedCall boundedCall(const std::function<void()>& call, const std::function<void()>& stop)
{
    RNBoundedCall result;
    std::atomic<bool> bDone(false);
    RNTestClock clock;
    std::thread caller(
        [&]
        {
            result.caught = RNCatchOf(call);
            result.nElapsed = clock.Elapsed();
            // Set last, after the outcome and the time are stored, so a true flag means that both
            // are complete.
            bDone = true;
        });
    while (!bDone && clock.Elapsed() < RNTestEventTimeout())
        RNSleep(10);
    // Read once, so that a call ending just after the loop still counts as ended and is not
    // stopped. The other thread may be writing caught and nElapsed meanwhile; those are separate
    // members and are read only after the join.
    result.bEnded = bDone;
    if (!result.bEnded)
        stop();
    // Joined on both paths: the thread refers to locals of this function, and destroying a
    // joinable std::thread would terminate the program.
    caller.join();
    return result;
}
} // namespace

TEST(RNSockTest, ASocketWhoseReceivesKeepFailingEndsTheReadWithTheError)
{
    const long nTimeout = 400;
    struct Case
    {
        const char* szName;
        RN_LONG nCode;
        RN_LONG nRetry;
        long nFailFor;
        bool bReplyRead; // else the error ends the read about one time-out after it began
    };
    // A lasting error ends the read after about one time-out, whatever retry says: 400 ms with
    // retry 0, which otherwise waits for ever, and also with retry 10, which would allow 4000. In
    // the last row the errors stop after 200 ms, within that time-out, and the read must go on to
    // the reply.
    const Case cases[] = {
        {"network down, no time-out", RN_WSAENETDOWN, 0, -1, false},
        {"network down, one wait", RN_WSAENETDOWN, 1, -1, false},
        {"host unreachable, ten waits", RN_WSAEHOSTUNREACH, 10, -1, false},
        {"resets for part of the time-out, then the reply", RN_WSAECONNRESET, 0, nTimeout / 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        RNSockTestApi api;
        RNTestPeer peer;
        RNSockTestInstance instance(api);
        instance.Param("toAddress", "127.0.0.1");
        instance.Param("toPort", peer.Port());
        instance.Param("timeout", nTimeout);
        instance.Param("retry", c.nRetry);
        CRNSockFailingReceives sock(instance, c.nCode, c.nFailFor);
        sock.Open(RN_OPEN_MODE_READWRITE_EMPTY);
        sock.Write(reinterpret_cast<const RN_BYTE*>("request"), 7);
        std::string strData;
        CRNSocketAddress from;
        ASSERT_TRUE(peer.Receive(strData, &from));
        // The reply is waiting before the read begins, so the socket is readable the whole time
        // and every look at it leads straight to a failing receive, not to a quiet wait.
        peer.SendTo("reply", from);
        std::string strRead;
        const RNBoundedCall read = boundedCall(
            [&]
            {
                RN_BYTE abBuffer[64];
                const RN_SIZE_T nRead = sock.Read(abBuffer, sizeof(abBuffer));
                strRead.assign(reinterpret_cast<const char*>(abBuffer), static_cast<size_t>(nRead));
            },
            [&] { sock.StopIt(); });
        ASSERT_TRUE(read.bEnded) << "the read went on with " << sock.nFailures << " failed receives";
        EXPECT_GT(sock.nFailures, 0);
        if (c.bReplyRead)
        {
            EXPECT_FALSE(read.caught.bThrown) << read.caught.strClass << " " << read.caught.strMessage;
            EXPECT_EQ("reply", strRead);
            continue;
        }
        EXPECT_EQ("ERNCommunicationException", read.caught.strClass);
        EXPECT_EQ(c.nCode, read.caught.nCode);
        EXPECT_GE(read.nElapsed, nTimeout - 20);
        EXPECT_LT(read.nElapsed, nTimeout + RNTestLateness());
        // The error ends this read only; the stream stays open for further calls, unlike after a
        // stop.
        EXPECT_TRUE(sock.IsOpen());
    }
}

TEST(RNSockTest, DatagramsThatAreDroppedDoNotStretchASingleSocketRead)
{
    // The destination floods the read's socket with datagrams too long for the read's
    // buffer, faster than the read takes them in, so that one always waits.
    const long nTimeout = 300;
    for (const RN_LONG nRetry : {1, 2})
    {
        SCOPED_TRACE(nRetry);
        RNSockTestApi api;
        RNTestPeer peer;
        RNSockTestInstance instance(api);
        openTowards(instance, peer);
        // The address has to be learned before the flood starts, since the senders aim at it.
        const CRNSocketAddress from = requestAnswered(instance, peer);
        instance.Param("timeout", nTimeout);
        instance.Param("retry", nRetry);
        std::atomic<bool> bSending(true);
        std::vector<std::thread> senders;
        // Two threads send bursts of 200 datagrams of 200 bytes each, twice what the read asks
        // for, so each one is dropped.
        for (int nSender = 0; nSender < 2; ++nSender)
            senders.emplace_back(
                [&]
                {
                    const std::string strOversize(200, 'x');
                    while (bSending)
                    {
                        for (int i = 0; i < 200; ++i)
                            peer.SendTo(strOversize, from);
                        RNSleep(1);
                    }
                });
        const RNBoundedCall read = boundedCall([&] { instance.Read(100); }, [&] { instance.Instance()->Stop(); });
        // Cleared only once the read has ended, so that the flood lasts as long as the read. The
        // senders are joined before the ASSERT below, which may leave the scope holding the peer,
        // the address and the flag they use.
        bSending = false;
        for (std::thread& sender : senders)
            sender.join();
        ASSERT_TRUE(read.bEnded);
        EXPECT_EQ("ERNTimeoutException", read.caught.strClass);
        // Dropped datagrams neither restart a wait nor use one up: with retry 2 the read still
        // takes 2 times 300 ms, less 20 of tolerance, and ends with the time-out.
        EXPECT_GE(read.nElapsed, nRetry * nTimeout - 20);
        EXPECT_LT(read.nElapsed, nRetry * nTimeout + RNTestLateness());
    }
}

TEST(RNSockTest, AFailedOpenLeavesTheStreamClosed)
{
    struct Case
    {
        const char* szName;
        TTexts settings; // constants, and the parameters written "param:" before their names
        bool bPortTaken;
        const char* szClass;
        long nCode; // -2: any code
        int nScriptCalls;
        long nMinElapsed, nMaxElapsed; // the most beyond RNTestLateness()
    };
    // The TTL 1000 cannot be set: the socket is made and bound, then its set-up fails.
    // Error_65_RetryInterval is 10 (fixture) or long: passes are 5 intervals apart, a pass
    // too many then well beyond the lateness of a busy machine.
    const std::string strLongInterval = std::to_string(RNTestLateness() / 2);
    // Shared by the two rows in which the script asks for another pass; each adds its own retry
    // settings to a copy.
    const TTexts failingSetUp = {{"bindAddress", "127.0.0.1"}, {"castType", "broadcast"}, {"TTL", "1000"}};
    auto with = [](TTexts texts, const TTexts& more)
    {
        texts.insert(texts.end(), more.begin(), more.end());
        return texts;
    };
    // Three passes have two gaps of 5 intervals of 10 ms, 100 ms in all, hence at least 90 with
    // tolerance. In the last row the interval is half of RNTestLateness(), so a second pass would
    // come only after 2.5 times that value and break the upper bound of one.
    const Case cases[] = {
        {"the single socket cannot bind",
         {{"bindAddress", "127.0.0.1"}},
         true,
         "ERNCommunicationException",
         RN_WSAEADDRINUSE,
         1,
         0,
         0},
        {"the single socket cannot be made",
         {{"protocol", "ipx"}},
         false,
         "ERNCommunicationException",
         -2,
         1,
         0,
         0},
        {"the retry script asks for more passes than allowed",
         with(failingSetUp, {{"Error_65_RetryCount", "3"}, {"param:retryOpen", "1"}}), false,
         "ERNOpenException", 65, 3, 90, 90},
        {"one pass allowed",
         with(failingSetUp, {{"param:retryOpen", "1"},
                             {"param:Error_65_RetryCount", "1"},
                             {"param:Error_65_RetryInterval", strLongInterval}}),
         false, "ERNOpenException", 65, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        RNSockTestApi api;
        RNTestPeer blocker;
        // The blocker is bound to the port it reports, so the instance's bind to the same address
        // and port fails. The other rows need a port that nobody holds, which is bound once more
        // at the end.
        const int nPort = c.bPortTaken ? blocker.Port() : RNTestFreePort();
        api.Const("port", std::to_string(nPort));
        for (const auto& entry : c.settings)
        {
            // The prefix is six characters long, so "param:retryOpen" becomes the parameter
            // "retryOpen" in the second loop. Constants are set in this first loop because the
            // instance is built from them; parameters need the instance to exist.
            if (entry.first.compare(0, 6, "param:") != 0)
                api.Const(entry.first.c_str(), entry.second);
        }
        RNSockTestInstance instance(api);
        instance.Param("openCalls", 0);
        for (const auto& entry : c.settings)
        {
            if (entry.first.compare(0, 6, "param:") == 0)
                instance.Param(entry.first.substr(6).c_str(), entry.second);
        }
        RNTestClock clock;
        const RNCaught caught = RNCatchOf([&] { instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY); });
        const long nElapsed = clock.Elapsed();
        EXPECT_EQ(c.szClass, caught.strClass);
        if (c.nCode != -2)
            EXPECT_EQ(c.nCode, caught.nCode);
        else
            EXPECT_GT(caught.nCode, 0);
        EXPECT_EQ(c.nScriptCalls, instance.Find("openCalls")->AsLong());
        EXPECT_GE(nElapsed, c.nMinElapsed);
        EXPECT_LT(nElapsed, c.nMaxElapsed + RNTestLateness());
        // Closed, and the sockets of the failed pass are gone with their port.
        EXPECT_FALSE(instance.Sock()->IsOpen());
        // A write after the failed Open reports a stream that is not open, with code 0, and does
        // not repeat the 65 or the socket error of that Open.
        const RNCaught write = RNCatchOf([&] { instance.Write("x"); });
        EXPECT_EQ("ERNOpenException", write.strClass);
        EXPECT_EQ(0, write.nCode);
        // Here the blocker still holds the port, so binding it again would fail whatever the
        // instance did.
        if (c.bPortTaken)
            continue;
        // The bind succeeds only if the failed passes have closed their sockets; one left open
        // would still occupy the port.
        CRNSocket reuse;
        reuse.Create(RN_SOCKET_KIND_UDP);
        CRNSocketAddress local(RN_SOCKET_KIND_UDP, "127.0.0.1", nPort);
        EXPECT_FALSE(RNCatchOf([&] { reuse.Bind(&local); }).bThrown);
        reuse.Close();
    }
}

TEST(RNSockTest, StopEndsAnOpenThatWaitsToRetry)
{
    RNSockTestApi api;
    RNTestPeer blocker;
    api.Const("bindAddress", "127.0.0.1");
    api.Const("port", std::to_string(blocker.Port()));
    api.Const("Error_65_RetryCount", "100");
    // Half of the lateness times 5 puts 2.5 times RNTestLateness() between two passes. The stop at
    // 300 ms falls into such a gap, and a stop that waited for the next pass would show in the
    // time measured after it.
    api.Const("Error_65_RetryInterval", std::to_string(RNTestLateness() / 2)); // passes 5 intervals apart
    RNSockTestInstance instance(api);
    instance.Param("retryOpen", 1);
    const RNTestStopped stopped = RNTestStopDuring(
        instance, [&] { instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY); }, 300);
    EXPECT_EQ("ERNStopFunctionException", stopped.caught.strClass);
    EXPECT_LT(stopped.nAfterStop, RNTestLateness()) << "the stop waited for the next pass";
    EXPECT_FALSE(instance.Sock()->IsOpen());
}

TEST(RNSockTest, AFailedSendIsRetriedAsTheWriteScriptSays)
{
    struct Case
    {
        RN_LONG nRetry;
        int nAttempts;
        // With Error_65_RetryCount 3 and a script that asks for a retry there are three attempts
        // and two gaps of 5 times 10 ms, so 100 ms less 10 of tolerance. Without a retry there is
        // one attempt and no wait.
        long nMinElapsed;
    };
    // A datagram to the all-ones address without the broadcast switch is refused.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 3, 90}})
    {
        SCOPED_TRACE(c.nRetry);
        RNSockTestApi api;
        api.Const("Error_65_RetryCount", "3");
        RNSockTestInstance instance(api);
        instance.Param("toAddress", "255.255.255.255");
        instance.Param("toPort", 9);
        instance.Param("retryWrite", c.nRetry);
        instance.Param("writeCalls", 0);
        // Opening succeeds although the destination is refused, because a datagram socket meets
        // that refusal only when it sends.
        instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        RNTestClock clock;
        const RNCaught caught = RNCatchOf([&] { instance.Write("x"); });
        EXPECT_EQ("ERNCommunicationException", caught.strClass);
        EXPECT_EQ(RN_WSAEACCES, caught.nCode);
        EXPECT_EQ(RN_WSAEACCES, instance.Find("writeError")->AsLong());
        EXPECT_EQ(c.nAttempts, instance.Find("writeCalls")->AsLong());
        EXPECT_GE(clock.Elapsed(), c.nMinElapsed);
        // A send that failed for good leaves the stream open, so the owner can write again after
        // changing the destination.
        EXPECT_TRUE(instance.Sock()->IsOpen());
    }
}

TEST(RNSockTest, TcpConnectsSendsAndReceivesWithoutStoringASender)
{
    RNSockTestApi api;
    RNTestPeer listener("127.0.0.1", RN_SOCKET_KIND_TCP);
    api.Const("protocol", "tcp");
    api.Const("fromAddressPath", "Seen.Host");
    RNSockTestInstance instance(api);
    openTowards(instance, listener);
    // Accept can follow Open on the same thread, because the system completes a connection to a
    // listening socket before it is accepted.
    CRNSocket accepted = listener.socket.Accept();
    // More than the 65536 bytes of one receive below, so the text must arrive in several pieces.
    // The whole Write runs before the test receives anything, so the system's buffers have to take
    // it all; a much longer text could block here.
    const std::string strRequest(100000, 'r');
    instance.Write(strRequest);
    std::string strReceived;
    std::vector<char> buffer(65536);
    // TCP keeps no message boundaries, so a single receive may give any part of the text; the loop
    // collects until the full length has come.
    while (strReceived.size() < strRequest.size())
        strReceived.append(buffer.data(), static_cast<size_t>(accepted.Recv(buffer.data(), 65536)));
    EXPECT_EQ(strRequest, strReceived);
    accepted.Send("back", 4);
    EXPECT_EQ("back", instance.Read());
    // The constant fromAddressPath names this property, yet on a TCP connection the read must not
    // create it.
    EXPECT_EQ(nullptr, instance.FindProperty("Seen.Host"));
    accepted.Close();
}

TEST(RNSockTest, TheTraceNamesAddressesAndLengthsButNoPayload)
{
    RNSockTestApi api;
    RNTestPeer peer;
    RNSockTestInstance instance(api);
    openTowards(instance, peer);
    RNTestTrace trace;
    instance.Write("user=admin password=Secret1");
    std::string strData;
    CRNSocketAddress from;
    ASSERT_TRUE(peer.Receive(strData, &from));
    peer.SendTo("session key=Secret2", from);
    EXPECT_EQ("session key=Secret2", instance.Read());
    const std::string strSendTo = "SendTo:IP address=127.0.0.1 Port=" + std::to_string(peer.Port());
    const std::string strRecvFrom = "RecvFrom:IP address=127.0.0.1 Port=" + std::to_string(peer.Port());
    bool bSendTo = false;
    bool bRecvFrom = false;
    for (const RNTestRecord& record : RNTestTrace::Records())
    {
        // Both payloads contain "Secret", so one search covers the sent and the received text, in
        // each of the three text fields of a record.
        for (const std::string* pText : {&record.strText, &record.strSecondText, &record.strData})
            EXPECT_EQ(std::string::npos, pText->find("Secret")) << *pText;
        bSendTo = bSendTo || record.strText == strSendTo;
        bRecvFrom = bRecvFrom || record.strText == strRecvFrom;
    }
    // Without these two checks an empty trace would pass, since it contains no payload either.
    EXPECT_TRUE(bSendTo);
    EXPECT_TRUE(bRecvFrom);
}

TEST(RNSockTest, TheInstanceIsOnlyAStream)
{
    RNSockTestApi api;
    RNSockTestInstance instance(api);
    CRNSock* pSock = instance.Sock();
    EXPECT_EQ(pSock->GetSendStream(), pSock->GetRecvStream());
    EXPECT_EQ(static_cast<IRNStream*>(pSock), instance.Instance()->GetRecvStream());
    EXPECT_STREQ("CRNSock", pSock->GetClassName().GetBuffer());
    EXPECT_STREQ("Socket", pSock->GetTypeName());
    const RNCaught call = RNCatchOf([&] { instance.Instance()->Run(); });
    EXPECT_EQ("ERNUnsupportedException", call.strClass);
    EXPECT_EQ("RNMDSock", call.strModule);
    // The message holds the full signature of CallMethod, so changing its parameters or their
    // names means changing this text as well.
    EXPECT_EQ("ERNUnsupportedException: Method Name=void CRNSock::CallMethod( CRNModuleInstance* pInstance, "
              "CRNModuleParamCollection* pParams)",
              call.strMessage);
    // These calls have no expectation of their own: on a stream that was never opened they must
    // return without throwing, as an exception here would fail the test.
    pSock->Seek(5);
    pSock->Flush();
    pSock->Clear();
    pSock->Destroy();
    EXPECT_EQ(0, pSock->GetSize());
    EXPECT_FALSE(pSock->IsOpen());
    // A read before any Open is refused as not open, and the exception's path names the class that
    // refused it.
    const RNCaught read = RNCatchOf([&] { instance.Read(); });
    EXPECT_EQ("ERNOpenException", read.strClass);
    EXPECT_EQ("CRNSock", read.strPath);
    // Closing a closed stream does nothing; the release at the end destroys the instance.
    pSock->Close();
}
