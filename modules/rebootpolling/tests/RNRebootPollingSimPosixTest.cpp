// Reboot polling against the RNPC device simulator and the SLP responder on loopback: silence, then the device answers again; a stop during the wait.
// ctest-labels: threaded network
// ctest-timeout: 120
#include "RNMetaSimSupport.h"
#include "RNMetaTestSupport.h"
#include "RNModuleParamCollection.h"
#include "RNTarget.h"
#include "RNTestCaught.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace rnmetatest;

namespace
{
// "RebootPolling" polls the device by RNPC, "RebootPollingSLP" by SLP: tries of 300 ms in the
// first 850 ms, where the device is silent, then tries that a busy machine's simulator answers
// in.
std::string mapping(int nRnpcPort, int nSlpPort)
{
    const std::string strSettings = "<Const name=\"maxTimeout\" value=\"" + std::to_string(4 * RNTestLateness()) +
                                    "\"/><Const name=\"timeoutList\" value=\"850,300|-1," +
                                    std::to_string(RNTestLateness()) + "\"/>";
    return "<Instance name=\"RebootPolling\" module=\"RNMDRebootPolling\" method=\"RebootPolling\">" + strSettings +
           "<Instance name=\"RNPC_for_UDP_Unicast\" module=\"RNMDRNPC\" method=\"Send\" methodRecv=\"Recv\">" +
           SockInstance("127.0.0.2", nRnpcPort, false) +
           "</Instance></Instance>\n"
           "<Instance name=\"RebootPollingSLP\" module=\"RNMDRebootPolling\" method=\"RebootPolling\">" +
           strSettings + "<Instance name=\"SLP\" module=\"RNMDSLP\" method=\"AttrRqst\" methodRecv=\"AttrRply\">" +
           SockInstance("127.0.0.2", nSlpPort, false) + "</Instance></Instance>";
}

class RNRebootPollingSimPosixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRnpc.reset(new Simulator("rnpc_sim.py", RnpcDevices({"127.0.0.2"}, "255.0.0.0")));
        ASSERT_TRUE(m_pRnpc->IsReady()) << m_pRnpc->Error();
        m_pSlp.reset(new Simulator("slp_sim.py", SlpDevices({"127.0.0.2"}, "255.0.0.0"), {"--group", ""}));
        ASSERT_TRUE(m_pSlp->IsReady()) << m_pSlp->Error();
        m_pApi.reset(new MetaApi(mapping(m_pRnpc->Port(), m_pSlp->Port()), "", {}, {},
                                 {{"rnpc.xml", RnpcNode()}, {"slp.xml", SlpNode()}}));
        m_pTarget = m_pApi->NewTarget();
    }
    void TearDown() override
    {
        m_pApi.reset();
        m_pSlp.reset();
        m_pRnpc.reset();
    }
    // The synchronous run as the device communication manager makes it; the result value
    // lands in pResult.
    RNCaught poll(const char* szFunction, std::string* pResult = nullptr)
    {
        CRNModuleParamCollection params;
        RNCaught caught = RNCatchOf([&] {
            m_pTarget->ExecFunction(szFunction, "RebootPolling", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
        });
        if (pResult != nullptr)
            *pResult = params.GetResult()->AsString().GetBuffer();
        return caught;
    }

    std::unique_ptr<Simulator> m_pRnpc;
    std::unique_ptr<Simulator> m_pSlp;
    std::unique_ptr<MetaApi> m_pApi;
    CRNTarget* m_pTarget = nullptr;
};
} // namespace

TEST_F(RNRebootPollingSimPosixTest, ARebootingDeviceIsPolledUntilItAnswersAgain)
{
    // Silent for its first three requests however long the poll takes to start.
    const std::string strSilence = "{\"cmd\": \"knobs\", \"device\": \"d0\", \"set\": {\"silentFirst\": 3}}";
    const struct
    {
        const char* szFunction;
        const char* szReporter;
        Simulator* pPeer;
    } cases[] = {
        {"RebootPolling", "RebootPolling.RNPC_for_UDP_Unicast", m_pRnpc.get()},
        {"RebootPollingSLP", "RebootPollingSLP.SLP", m_pSlp.get()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szFunction);
        c.pPeer->ControlLine(strSilence);
        const Clock clock;
        std::string strResult;
        const RNCaught caught = poll(c.szFunction, &strResult);
        ASSERT_FALSE(caught.bThrown) << caught.strClass << " " << caught.strMessage;
        EXPECT_GE(clock.Now(), 850);
        EXPECT_EQ(c.szReporter, strResult);
        // Tries of 300 ms through the silence, then the one answer that ends the wait.
        EXPECT_EQ(3, c.pPeer->CountRecorded("d0", "\"action\": \"silent\""));
        EXPECT_EQ(1, c.pPeer->CountRecorded("d0", "\"action\": \"answered\""));
    }
}

TEST_F(RNRebootPollingSimPosixTest, StoppingTheTargetEndsTheWait)
{
    m_pRnpc->ControlLine("{\"cmd\": \"knobs\", \"device\": \"d0\", \"set\": {\"silentMs\": 20000}}");
    RNCaught caught;
    std::thread caller([&] { caught = poll("RebootPolling"); });
    EXPECT_TRUE(m_pRnpc->Wait("d0", 3)) << m_pRnpc->Error();
    const Clock clock;
    m_pTarget->Stop();
    caller.join();
    EXPECT_EQ("ERNStopFunctionException", caught.strClass) << caught.strMessage;
    EXPECT_LT(clock.Now(), RNTestLateness());
}
