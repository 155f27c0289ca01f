// The engine against real peers on loopback: net-snmp's snmpd (started here with a
// configuration of its own), snmptrap for traps, and tshark decoding our messages.
// ctest-labels: network
// ctest-timeout: 120
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "LengthFormAgent.h"
#include "OpenSslCallbacks.h"
#include "RNTestShell.h"
#include "RNTestSnmpd.h"
#include "RNTestWait.h"
#include "SnmpV2Operation.h"
#include "VorlLib.h"
#include "VorlOid.h"
#include "VorlSnmpSyncManager.h"
#include "VorlTestSupport.h"

using namespace vorltest;

namespace
{
// Gives the same "a.b.c.d:port" form that UdpHost::send takes apart, so a source address can be
// compared with a destination text. The port is turned from network to host order first.
std::string addressText(const sockaddr_in& a)
{
    char aBuf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a.sin_addr, aBuf, sizeof(aBuf));
    return std::string(aBuf) + ":" + std::to_string(ntohs(a.sin_port));
}

// What one of net-snmp's tools writes on stdout, run with its state and configuration in
// the agent's folder and no MIB files, so that it prints numeric OIDs.
std::vector<std::string> toolLines(const std::string& strDir, const char* szTool, const std::string& strArgs)
{
    // The list stays empty when the tool is not installed or the pipe cannot be opened. A caller
    // that compares it with the engine's list therefore checks FindTool first or the number of
    // lines, as two empty lists would compare equal.
    std::vector<std::string> lines;
    std::string strPath = rntestsnmp::FindTool(szTool);
    if (strPath.empty())
        return lines;
    // Assignments in front of the command hold for that one process. The paths are quoted for the
    // shell, but strArgs goes in as it is, so that one string can carry several arguments; quoting
    // inside it is up to the caller.
    std::string strCommand = "MIBS= SNMP_PERSISTENT_DIR=" + RNShellQuote(strDir + "/tool") +
                             " SNMPCONFPATH=" + RNShellQuote(strDir + "/tool") + " " + RNShellQuote(strPath) + " -On " +
                             strArgs + " 2>>" + RNShellQuote(strDir + "/tool.err");
    if (FILE* pPipe = popen(strCommand.c_str(), "r"))
    {
        std::string strLine;
        int c;
        // A line is added when its newline is read. The exit status from pclose is not looked at:
        // a tool that fails shows by the lines it did not print, and what it wrote on stderr is in
        // tool.err.
        while ((c = fgetc(pPipe)) != EOF)
        {
            if (c != '\n')
                strLine.push_back(static_cast<char>(c));
            else
            {
                lines.push_back(strLine);
                strLine.clear();
            }
        }
        pclose(pPipe);
    }
    return lines;
}

// A variable as net-snmp's tools print it with -On, for the types these tests meet.
std::string netSnmpLine(const CVorlMibObj& variable)
{
    // The getters are tried in turn and the first that returns VORL_OK decides the form. GetOid
    // gives the name without a leading dot and the tools print one, so 2.47.5 with the integer 47
    // becomes ".2.47.5 = INTEGER: 47".
    std::string strLine = "." + variable.GetOid() + " = ";
    int32_t nInteger = 0;
    VorlBytes octets;
    std::string strOid;
    if (variable.GetInteger(&nInteger) == VORL_OK)
        return strLine + "INTEGER: " + std::to_string(nInteger);
    if (variable.GetOidValue(&strOid) == VORL_OK)
        return strLine + "OID: ." + strOid;
    // The octets are put between quotes unchanged, which suits the printable strings the test
    // agents serve.
    if (variable.GetOctets(&octets) == VORL_OK)
        return strLine + "STRING: \"" +
               std::string(reinterpret_cast<const char*>(octets.GetData()), static_cast<size_t>(octets.GetLength())) +
               "\"";
    // Other types, and variables that carry a status instead of a value, get a text made up here.
    // It differs from a tool's line, so the comparison fails and its message shows the type and
    // status that came.
    return strLine + "type " + std::to_string(variable.GetType()) + ", status " + std::to_string(variable.GetStatus());
}

std::vector<std::string> netSnmpLines(const CVorlMibObjCollection& list)
{
    // The order of the list is kept, so comparing with a tool's output checks the order of the
    // rows as well as names and values.
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        lines.push_back(netSnmpLine(*list.GetVariable(i)));
    return lines;
}

// A host over a UDP socket on loopback; address texts are "a.b.c.d:port".
class UdpHost
{
public:
    // Port 0 in the bind lets the system choose a free port. Both callbacks get this object as
    // their context, so it has to stay at the same address for as long as the manager sends or
    // receives.
    explicit UdpHost(CVorlSnmpManager& manager)
    {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        manager.RegistCallbackFunc(VORL_CB_SEND, send, this);
        manager.RegistCallbackFunc(VORL_CB_RECV, receive, this);
        opensslhost::install(manager, this);
    }
    ~UdpHost() { close(m_socket); }

    int m_socket;
    // Tests take the difference of this count around a request to learn how many messages it cost:
    // discovery, time synchronisation and repeats included.
    int m_nSent = 0;

private:
    static int32_t send(void* pContext, void* pRecord)
    {
        UdpHost* pHost = static_cast<UdpHost*>(pContext);
        VorlSendPacket* p = static_cast<VorlSendPacket*>(pRecord);
        // The text after the last colon is the port. A destination without a colon, or whose first
        // part is no IPv4 address, fails the send before it is counted.
        size_t nColon = p->strDestination.rfind(':');
        if (nColon == std::string::npos)
            return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::atoi(p->strDestination.c_str() + nColon + 1)));
        if (inet_pton(AF_INET, p->strDestination.substr(0, nColon).c_str(), &a.sin_addr) != 1)
            return -1;
        // Counted before sendto, so a message the system refuses to send counts as well.
        ++pHost->m_nSent;
        ssize_t n = sendto(pHost->m_socket, p->packet.GetData(), static_cast<size_t>(p->packet.GetLength()), 0,
                           reinterpret_cast<sockaddr*>(&a), sizeof(a));
        // A datagram goes out whole or not at all, so anything but the full length is reported as
        // a failure.
        return n == p->packet.GetLength() ? 0 : -1;
    }

    // pWait is read and written: it comes in as the milliseconds left and goes out reduced by the
    // time spent here. Several receives for one request can so share one time-out. With 300 ms
    // left and a packet after 120 ms, 180 ms remain for the next call.
    static int32_t receive(void* pContext, void* pRecord)
    {
        UdpHost* pHost = static_cast<UdpHost*>(pContext);
        VorlRecvPacket* p = static_cast<VorlRecvPacket*>(pRecord);
        auto start = std::chrono::steady_clock::now();
        pollfd fd{pHost->m_socket, POLLIN, 0};
        // poll takes a negative time as waiting without end, so a wait that is not positive
        // becomes 0: a look at what has already arrived.
        int nReady = poll(&fd, 1, *p->pWait > 0 ? *p->pWait : 0);
        // Measured with the steady clock, so setting the system time during a test does not change
        // the wait. The rest stops at 0 when poll returned a little late.
        int32_t nSpent = static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        *p->pWait = *p->pWait > nSpent ? *p->pWait - nSpent : 0;
        // A poll that fails ends here too and is reported like a time-out.
        if (nReady <= 0)
            return VORL_RECV_TIMEOUT;
        // Larger than the longest payload of a UDP datagram over IPv4 (65507 octets), so recvfrom
        // cuts nothing off.
        unsigned char aBuf[65536];
        sockaddr_in from{};
        socklen_t nFrom = sizeof(from);
        ssize_t n = recvfrom(pHost->m_socket, aBuf, sizeof(aBuf), 0, reinterpret_cast<sockaddr*>(&from), &nFrom);
        if (n < 0)
            return -1;
        p->packet.SetBytes(aBuf, static_cast<int32_t>(n));
        p->strSource = addressText(from);
        return 0;
    }
};

// snmpd on a free loopback port, with its own configuration and persistent folder.
class Snmpd
{
public:
    // State of the one agent that the tests of the suite share. s_strSkip says why it cannot be
    // run here, s_strFailure that it was started and did not answer; both are empty when it is
    // ready. As the agent lives through the suite, a value one test sets is what later tests read.
    static std::unique_ptr<rntestsnmp::CSnmpd> s_pAgent;
    static std::string s_strSkip;
    static std::string s_strFailure;
    static std::string s_strAddress;
    static std::string s_strDir;

    static void Start()
    {
        s_pAgent.reset(new rntestsnmp::CSnmpd());
        // Checked before anything is started: with a reason to skip, the address and folder stay
        // empty and no process is launched.
        s_strSkip = s_pAgent->Skip();
        if (!s_strSkip.empty())
            return;
        s_strAddress = s_pAgent->Address();
        s_strDir = s_pAgent->Dir();
        // A table of 400 rows that no single answer of 1400 bytes holds, and one value that
        // alone exceeds that size.
        std::string strRows;
        // Each row has at least the 27 octets of "row 1 of a table of strings", so the 400 rows
        // hold more than 10,800 octets of text and a walk needs several answers.
        for (int i = 1; i <= 400; ++i)
            strRows += "override .1.3.6.1.4.1.99997.1." + std::to_string(i) + " octet_str \"row " +
                       std::to_string(i) + " of a table of strings\"\n";
        // The output of seq has 9 numbers of one digit, 90 of two and 301 of three, which is 1092
        // digits, and 399 separators: 1491 octets in one value. The users cover the three security
        // levels; rouser and rwuser name the lowest level at which each is let in. Sets need the
        // community "private" or authuser with privacy.
        s_pAgent->Start(strRows + "extend big /usr/bin/seq -s x 1 400\n"
                        "rocommunity public 127.0.0.1\n"
                        "rwcommunity private 127.0.0.1\n"
                        "createUser plainuser\n"
                        "createUser authuser SHA \"authpass123\" AES \"privpass123\"\n"
                        "createUser md5user MD5 \"md5pass123\"\n"
                        "rouser plainuser noauth\n"
                        "rwuser authuser priv\n"
                        "rouser md5user auth\n"
                        // Objects under joint-iso-itu-t (2), whose first two arcs take two
                        // octets from 2.48 on; the last one ends walks of 2.999 inside the view.
                        "override -rw .2.999.1 octet_str \"joint\"\n"
                        "override .2.999.2 object_id .2.47.5\n"
                        "override .2.47.5 integer 47\n"
                        "override .2.100.3 object_id .2.999.1\n"
                        "override .2.1000.1 integer 1\n");
    }

    static void Stop() { s_pAgent.reset(); }
};

std::unique_ptr<rntestsnmp::CSnmpd> Snmpd::s_pAgent;
std::string Snmpd::s_strSkip;
std::string Snmpd::s_strFailure;
std::string Snmpd::s_strAddress;
std::string Snmpd::s_strDir;

class VorlSnmpSyncManagerPeerPosixTest : public ::testing::Test
{
protected:
    // Runs once before the first test. It records its outcome in Snmpd and leaves the verdict to
    // SetUp, so that each test reports the skip or the failure for itself.
    static void SetUpTestSuite()
    {
        Snmpd::Start();
        if (!Snmpd::s_strSkip.empty())
            return;
        // Ready when it answers.
        CVorlSnmpSyncManager manager;
        UdpHost host(manager);
        // Short waits without a repeat: while snmpd is still opening its port a request is simply
        // lost, and a new one is made until the deadline.
        VorlRetryParam retry(200, 0);
        int32_t nSession = manager.OpenSession(&host, 1400, &retry);
        CVorlSessionParam param = community(VORL_VERSION_2C, "public");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RNTestEventTimeout());
        while (std::chrono::steady_clock::now() < deadline)
        {
            // The list and the peer record are new for each attempt, so nothing a failed one left
            // in them reaches the next.
            CVorlMibObjCollection list;
            addOids(list, {"1.3.6.1.2.1.1.5.0"});
            CSnmpAgentImp peer;
            if (manager.Get(nSession, &Snmpd::s_strAddress, &peer, &param, &list, 0, 1, nullptr) == VORL_OK)
                return;
        }
        Snmpd::s_strFailure = "snmpd did not answer on " + Snmpd::s_strAddress;
    }

    static void TearDownTestSuite() { Snmpd::Stop(); }

    // The session is opened in the body, when m_host has already registered its callbacks with the
    // manager.
    VorlSnmpSyncManagerPeerPosixTest() : m_host(m_manager)
    {
        // The agents answer, however long a busy machine makes them take; the waits that show
        // a time-out pass their own.
        VorlRetryParam retry(RNTestEventTimeout(), 1);
        m_nSession = m_manager.OpenSession(&m_host, 1400, &retry);
    }

    // Both GTEST_SKIP and FAIL here keep the test body from running, so the bodies can rely on an
    // agent that has answered.
    void SetUp() override
    {
        if (!Snmpd::s_strSkip.empty())
            GTEST_SKIP() << Snmpd::s_strSkip;
        if (!Snmpd::s_strFailure.empty())
            FAIL() << Snmpd::s_strFailure;
    }

    std::string text(const CVorlMibObjCollection& list, int32_t i)
    {
        VorlBytes out;
        list.GetVariable(i)->GetOctets(&out);
        std::string s;
        out.ToString(&s);
        return s;
    }

    // The list goes in with the root as its one name and comes back with the rows found. EXPECT is
    // used because ASSERT returns without a value and does not compile in a function that returns
    // one.
    std::vector<std::string> walk(CVorlSessionParam& param, const char* szRoot)
    {
        CVorlMibObjCollection list;
        addOids(list, {szRoot});
        CSnmpAgentImp peer;
        EXPECT_EQ(VORL_OK, m_manager.Walk(m_nSession, &Snmpd::s_strAddress, &peer, &param, &list, 0, nullptr));
        std::vector<std::string> oids;
        for (int32_t i = 0; i < list.GetCount(); ++i)
        {
            EXPECT_EQ(0, list.GetVariable(i)->GetStatus());
            oids.push_back(list.GetVariable(i)->GetOid());
        }
        return oids;
    }

    // A Get of sysName.0 with the peer record and session: its result, and the messages it sent.
    VorlResult getName(const std::string& strAddress, CSnmpAgentImp& peer, CVorlSessionParam& param, int& nSent)
    {
        CVorlMibObjCollection list;
        addOids(list, {"1.3.6.1.2.1.1.5.0"});
        // Only the difference counts, as the host goes on counting through the whole test.
        int nBefore = m_host.m_nSent;
        VorlResult nResult = m_manager.Get(m_nSession, &strAddress, &peer, &param, &list, 0, 1, nullptr);
        nSent = m_host.m_nSent - nBefore;
        return nResult;
    }

    // Members are built in this order, and the constructor of m_host registers its callbacks with
    // m_manager: the manager has to be declared first.
    CVorlSnmpSyncManager m_manager;
    UdpHost m_host;
    int32_t m_nSession;
};
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, CommunityGetGetNextAndSet)
{
    for (int32_t nVersion : {VORL_VERSION_1, VORL_VERSION_2C})
    {
        CVorlSessionParam param = community(nVersion, "public");
        CVorlMibObjCollection list;
        addOids(list, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0"});
        CSnmpAgentImp peer;
        ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &Snmpd::s_strAddress, &peer, &param, &list, 0, 1, nullptr));
        EXPECT_FALSE(text(list, 0).empty());
        EXPECT_EQ(VORL_TYPE_TIMETICKS, list.GetVariable(1)->GetType());
        CVorlMibObjCollection next;
        // The name lacks the instance .0, so the first object after it in the agent's order is the
        // instance itself.
        addOids(next, {"1.3.6.1.2.1.1.1"});
        ASSERT_EQ(VORL_OK, m_manager.GetNext(m_nSession, &Snmpd::s_strAddress, &peer, &param, &next, 0, 1, nullptr));
        EXPECT_EQ("1.3.6.1.2.1.1.1.0", next.GetVariable(0)->GetOid());
    }
    // The write goes out with the read-write community and is read back with the read-only one, so
    // the value has to come from the agent and not from the list that was sent.
    CVorlSessionParam writer = community(VORL_VERSION_2C, "private");
    CVorlMibObjCollection set;
    CVorlMibObj contact;
    contact.SetOid("1.3.6.1.2.1.1.4.0");
    VorlBytes value = bytes("engine test");
    contact.SetOctets(VORL_TYPE_OCTETS, &value);
    set.AddCopy(&contact);
    CSnmpAgentImp peer;
    ASSERT_EQ(VORL_OK, m_manager.Set(m_nSession, &Snmpd::s_strAddress, &peer, &writer, &set, 0, -1, nullptr));
    EXPECT_EQ(0, set.GetVariable(0)->GetStatus());
    CVorlSessionParam reader = community(VORL_VERSION_2C, "public");
    CVorlMibObjCollection get;
    addOids(get, {"1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.99.0"});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &Snmpd::s_strAddress, &peer, &reader, &get, 0, 1, nullptr));
    EXPECT_EQ("engine test", text(get, 0));
    // Over SNMPv2c a name the agent does not have leaves the Get successful: the other variable
    // has its value, and this one alone carries a status that is not 0.
    EXPECT_EQ(128, get.GetVariable(1)->GetStatus());
    // A community the agent does not know is not answered.
    CVorlSessionParam wrong = community(VORL_VERSION_2C, "nobody");
    // The session's own wait is long and has a repeat. A request that is meant to run out gets 200
    // ms and none, so the test does not sit through the long one.
    VorlRetryParam quick(200, 0);
    EXPECT_EQ(VORL_TIMEOUT, m_manager.Get(m_nSession, &Snmpd::s_strAddress, &peer, &wrong, &get, 0, 1, &quick));
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, WalksAndGetBulk)
{
    CVorlSessionParam v1 = community(VORL_VERSION_1, "public");
    CVorlSessionParam v2 = community(VORL_VERSION_2C, "public");
    // SNMPv1 has no GetBulk, so this walk goes by GetNext and the SNMPv2c one by GetBulk. Equal
    // lists show that the end of the subtree is found at the same row either way.
    std::vector<std::string> byGetNext = walk(v1, "1.3.6.1.2.1.1");
    std::vector<std::string> byGetBulk = walk(v2, "1.3.6.1.2.1.1");
    EXPECT_GT(byGetNext.size(), 5u);
    EXPECT_EQ(byGetNext, byGetBulk);
    // Compared arc by arc as OIDs and not as text, since "1.10" sorts before "1.9" as a string.
    // Strictly greater also rules out a row that comes twice.
    for (size_t i = 1; i < byGetBulk.size(); ++i)
        EXPECT_GT(CVorlOid::Compare(byGetBulk[i], byGetBulk[i - 1]), 0);
    CVorlMibObjCollection bulk;
    addOids(bulk, {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.2.2.1.1"});
    CSnmpAgentImp peer;
    // One non-repeater and three repetitions: the first name is answered once and the second three
    // times, 1 + 3 = 4 variables.
    ASSERT_EQ(VORL_OK, m_manager.GetBulk(m_nSession, &Snmpd::s_strAddress, &peer, &v2, &bulk, 0, 1, 3, nullptr));
    ASSERT_EQ(4, bulk.GetCount());
    EXPECT_EQ("1.3.6.1.2.1.1.1.0", bulk.GetVariable(0)->GetOid());
    // rfind from position 0 finds the prefix at the start or not at all. Only the first repetition
    // is held to this column: on a host with fewer than three interfaces the later ones run on
    // into the next column, so for those only the order is checked.
    EXPECT_EQ(0u, bulk.GetVariable(1)->GetOid().rfind("1.3.6.1.2.1.2.2.1.1.", 0));
    EXPECT_GT(CVorlOid::Compare(bulk.GetVariable(3)->GetOid(), bulk.GetVariable(2)->GetOid()), 0);
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, WalksWithTheDefaultRepetitionsAgreeWithSnmpbulkwalk)
{
    if (rntestsnmp::FindTool("snmpbulkwalk").empty())
        GTEST_SKIP() << "snmpbulkwalk is not installed (Debian package snmp)";
    // snmpd answers an SNMPv3 GetBulk of 100 repetitions, whose answer would not fit the
    // 1400 bytes of the session, with genErr: the walk asks again with fewer.
    const struct
    {
        // The engine's parameters and the tool's arguments have to describe the same user,
        // passwords and level, or the two sides would not ask the same question.
        CVorlSessionParam param;
        std::string strTool;
    } cases[] = {
        {community(VORL_VERSION_2C, "public"), "-v2c -c public"},
        {usm("plainuser", -1, "", -1, "", VORL_LEVEL_NOAUTH_NOPRIV), "-v3 -l noAuthNoPriv -u plainuser"},
        {usm("authuser", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_AES, "privpass123", VORL_LEVEL_AUTH_PRIV),
         "-v3 -l authPriv -u authuser -a SHA -A authpass123 -x AES -X privpass123"},
    };
    // The table is const and Walk takes a pointer to parameters it may change, so each case works
    // on a copy.
    for (const auto& c : cases)
    {
        CVorlSessionParam param = c.param;
        CSnmpAgentImp peer;
        CVorlMibObjCollection list;
        addOids(list, {"1.3.6.1.4.1.99997.1"});
        EXPECT_EQ(VORL_OK, m_manager.Walk(m_nSession, &Snmpd::s_strAddress, &peer, &param, &list, 0, nullptr))
            << c.strTool;
        std::vector<std::string> expected =
            toolLines(Snmpd::s_strDir, "snmpbulkwalk", c.strTool + " " + Snmpd::s_strAddress + " .1.3.6.1.4.1.99997.1");
        // Without this check a tool that printed nothing and a walk that brought nothing would
        // compare equal.
        EXPECT_EQ(400u, expected.size()) << c.strTool;
        EXPECT_EQ(expected, netSnmpLines(list)) << c.strTool;
    }
    // One value of 1491 bytes: over SNMPv2c it comes, over SNMPv3 no answer can hold it and
    // the walk fails with the agent's error (snmpd says genErr) instead of succeeding with nothing.
    const char* szOutput = "1.3.6.1.4.1.8072.1.3.2.3.1.2";
    CVorlSessionParam v2 = community(VORL_VERSION_2C, "public");
    CVorlSessionParam v3 = usm("plainuser", -1, "", -1, "", VORL_LEVEL_NOAUTH_NOPRIV);
    CSnmpAgentImp peer;
    CVorlMibObjCollection list;
    // The name is a single instance and not a subtree: the walk has to bring the object that
    // stands at the root itself.
    addOids(list, {szOutput});
    ASSERT_EQ(VORL_OK, m_manager.Walk(m_nSession, &Snmpd::s_strAddress, &peer, &v2, &list, 0, nullptr));
    EXPECT_EQ(toolLines(Snmpd::s_strDir, "snmpbulkwalk", "-v2c -c public " + Snmpd::s_strAddress + " ." + szOutput),
              netSnmpLines(list));
    CVorlMibObjCollection big;
    addOids(big, {szOutput});
    VorlResult nResult = m_manager.Walk(m_nSession, &Snmpd::s_strAddress, &peer, &v3, &big, 0, nullptr);
    // The error has to reach the caller and the list has to end up empty, without even the name
    // that was put in as the root.
    EXPECT_EQ(VORL_ERROR_STATUS, nResult);
    EXPECT_EQ(0, big.GetCount());
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, AWalkThatHalvesItsRepetitionsBringsWhatSnmpwalkBrings)
{
    if (rntestsnmp::FindTool("snmpwalk").empty())
        GTEST_SKIP() << "snmpwalk is not installed (Debian package snmp)";
    // Rows of which only one fits an SNMPv3 answer of 1400 bytes: with privacy snmpd answers a
    // GetBulk of more repetitions with genErr, and the walk of 20 asks with 10, 5, 2 and then
    // 1. Tables of 997 and of 1000 rows, each followed by a row outside it, below and at the
    // walk bound.
    rntestsnmp::CSnmpd agent;
    // An agent of its own, because these rows and this configuration are not those of the suite's
    // agent. It ends with the test.
    if (!agent.Skip().empty())
        GTEST_SKIP() << agent.Skip();
    // The roots carry the leading dot that the tool and the configuration use; the engine gets
    // them from the second character on.
    const struct
    {
        const char* szRoot;
        int nRows;
    } tables[] = {{".1.3.6.1.4.1.99996.1", 997}, {".1.3.6.1.4.1.99996.2", 1000}};
    std::string strRows;
    // A value is the row number and 800 letters, 801 to 804 octets. Two of them are over 1600
    // octets and exceed the 1400 of the session, while one leaves room for the headers and the
    // encryption.
    for (const auto& t : tables)
        for (int i = 1; i <= t.nRows; ++i)
            strRows += "override " + std::string(t.szRoot) + "." + std::to_string(i) + " octet_str \"" +
                       std::to_string(i) + std::string(800, 'r') + "\"\n";
    agent.Start(strRows + "override .1.3.6.1.4.1.99996.3 integer 3\n"
                          "rocommunity public 127.0.0.1\n"
                          "createUser authuser SHA \"authpass123\" AES \"privpass123\"\n"
                          "rouser authuser priv\n");
    // Waits with the community "public", which is why the configuration has one although the walks
    // go over SNMPv3.
    ASSERT_TRUE(agent.WaitAnswering("public"));
    VorlConfig config;
    // Read, changed in one field and written back, so the other settings stay. The manager belongs
    // to this test's fixture, and other tests keep the default. Halving with integer division
    // takes 20 to 10, 5, 2 and 1.
    m_manager.GetConfig(&config);
    config.nWalkMaxRepetitions = 20;
    m_manager.SetConfig(&config);
    CVorlSessionParam param = usm("authuser", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_AES, "privpass123",
                                  VORL_LEVEL_AUTH_PRIV);
    CSnmpAgentImp peer;
    for (const auto& t : tables)
    {
        CVorlMibObjCollection list;
        addOids(list, {t.szRoot + 1});
        // Counted for each table, since the peer record and the manager serve both walks.
        int nBefore = m_host.m_nSent;
        EXPECT_EQ(VORL_OK, m_manager.Walk(m_nSession, &agent.Address(), &peer, &param, &list, 0, nullptr)) << t.nRows;
        // One row an answer.
        EXPECT_GT(m_host.m_nSent - nBefore, t.nRows) << t.nRows;
        std::vector<std::string> expected = toolLines(agent.Dir(), "snmpwalk",
                                                      "-v3 -l authPriv -u authuser -a SHA -A authpass123 -x AES "
                                                      "-X privpass123 " +
                                                          agent.Address() + " " + t.szRoot);
        // An ASSERT, so that a tool that failed does not lead to a comparison of hundreds of long
        // lines.
        ASSERT_EQ(static_cast<size_t>(t.nRows), expected.size()) << t.nRows;
        EXPECT_EQ(expected, netSnmpLines(list)) << t.nRows;
    }
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, JointTreeOidsAgreeWithNetSnmpsTools)
{
    if (rntestsnmp::FindTool("snmpget").empty())
        GTEST_SKIP() << "snmpget is not installed (Debian package snmp)";
    const std::string strAgent = " -c public " + Snmpd::s_strAddress + " ";
    CVorlSessionParam v2 = community(VORL_VERSION_2C, "public");
    CSnmpAgentImp peer;
    // Names and OID values under 2 read as the tools read them.
    CVorlMibObjCollection get;
    // The first two arcs are encoded together as 80 plus the second: 2.47 gives 127 and fits one
    // octet, 2.100 gives 180 and 2.999 gives 1079, which need two. The list has both sides of that
    // limit, as names and as OID values.
    addOids(get, {"2.999.1", "2.999.2", "2.47.5", "2.100.3"});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &Snmpd::s_strAddress, &peer, &v2, &get, 0, 1, nullptr));
    EXPECT_EQ(toolLines(Snmpd::s_strDir, "snmpget", "-v2c" + strAgent + ".2.999.1 .2.999.2 .2.47.5 .2.100.3"),
              netSnmpLines(get));
    // Taken before the set further down, which changes the value of 2.999.1. The walks that are
    // compared with it have to come before that set too.
    std::vector<std::string> walked = toolLines(Snmpd::s_strDir, "snmpwalk", "-v2c" + strAgent + ".2.999");
    EXPECT_EQ(2u, walked.size());
    for (int32_t nVersion : {VORL_VERSION_1, VORL_VERSION_2C})
    {
        CVorlSessionParam param = community(nVersion, "public");
        CVorlMibObjCollection list;
        addOids(list, {"2.999"});
        ASSERT_EQ(VORL_OK, m_manager.Walk(m_nSession, &Snmpd::s_strAddress, &peer, &param, &list, 0, nullptr));
        EXPECT_EQ(walked, netSnmpLines(list)) << nVersion;
    }
    // A set of 2.999.1 reaches the agent under that name.
    CVorlSessionParam writer = community(VORL_VERSION_2C, "private");
    CVorlMibObjCollection set;
    CVorlMibObj joint;
    joint.SetOid("2.999.1");
    VorlBytes value = bytes("set by the engine");
    joint.SetOctets(VORL_TYPE_OCTETS, &value);
    set.AddCopy(&joint);
    ASSERT_EQ(VORL_OK, m_manager.Set(m_nSession, &Snmpd::s_strAddress, &peer, &writer, &set, 0, -1, nullptr));
    EXPECT_EQ(0, set.GetVariable(0)->GetStatus());
    // Read back by the tool and not by the engine: an error the engine made alike in writing and
    // in reading a name would not show otherwise.
    EXPECT_EQ((std::vector<std::string>{".2.999.1 = STRING: \"set by the engine\""}),
              toolLines(Snmpd::s_strDir, "snmpget", "-v2c" + strAgent + ".2.999.1"));
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, LengthsInLongerFormsAreReadAsSnmpgetReadsThem)
{
    if (rntestsnmp::FindTool("snmpget").empty())
        GTEST_SKIP() << "snmpget is not installed (Debian package snmp)";
    // One scripted agent answers snmpget and the engine alike, with the lengths of one level of
    // every answer in 81, 82, 84 or 85 form; over SNMPv3 its reports of discovery and of the
    // clock in that form too. What snmpget reads, the engine reads.
    LengthFormAgent agent("lengths", "authpass123", "privpass123");
    const std::vector<fake::Level> communityLevels = fake::communityLevels();
    const std::vector<fake::Level> v3Levels = fake::v3Levels();
    const std::vector<fake::Level> privLevels = fake::privLevels();
    const std::string strV3 = "-v3 -u lengths -a SHA -A authpass123 ";
    const struct
    {
        const char* szKind;
        CVorlSessionParam param;
        std::string strArgs;
        std::vector<fake::Level> levels;
    } kinds[] = {
        {"SNMPv1", community(VORL_VERSION_1, "public"), "-v1 -c public", communityLevels},
        {"SNMPv2c", community(VORL_VERSION_2C, "public"), "-v2c -c public", communityLevels},
        {"authNoPriv", usm("lengths", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_NONE, "", VORL_LEVEL_AUTH_NOPRIV),
         strV3 + "-l authNoPriv", v3Levels},
        {"authPriv",
         usm("lengths", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_AES, "privpass123", VORL_LEVEL_AUTH_PRIV),
         strV3 + "-l authPriv -x AES -X privpass123", privLevels},
    };
    // The tool takes whole seconds and the test time-out is in milliseconds. A setting of 3000
    // gives 5, the least used here, and 20000 gives 20.
    const std::string strTimeout = std::to_string(std::max(5, RNTestEventTimeout() / 1000));
    const std::vector<std::string> expected = {".1.3.6.1.2.1.1.5.0 = STRING: \"printer\""};
    for (const auto& kind : kinds)
    {
        bool bV3 = kind.param.GetVersion() == VORL_VERSION_3;
        // The keys made at the first exchange serve the others: the agent keeps its engine ID.
        CVorlSessionParam param = kind.param;
        // The count of length octets goes into the low bits of the first octet: 1, 2, 4 and 5 make
        // 0x81, 0x82, 0x84 and 0x85. The case text prints them in decimal, as 129, 130, 132 and
        // 133.
        for (fake::Level level : kind.levels)
            for (int nOctets : {1, 2, 4, 5})
            {
                std::string strCase = std::string(kind.szKind) + ", " + fake::levelName(level) + ", " +
                                      std::to_string(0x80 + nOctets);
                agent.SetForm({level, nOctets});
                int nReports = agent.TimeReports();
                // With -r 0 the tool asks once, so an answer it could not read is not covered up
                // by a repeat.
                ASSERT_EQ(expected, toolLines(Snmpd::s_strDir, "snmpget",
                                              kind.strArgs + " -r 0 -t " + strTimeout + " " + agent.Address() +
                                                  " 1.3.6.1.2.1.1.5.0"))
                    << strCase;
                // The agent's count of time reports has to grow for SNMPv3 and stand still for the
                // communities. It shows that the exchange really went through a report in the form
                // being tested.
                EXPECT_EQ(bV3, agent.TimeReports() > nReports) << strCase;
                // Read again, since the tool's exchange has just moved the count.
                nReports = agent.TimeReports();
                // A new record knows neither engine ID nor clock, so the engine has to read the
                // agent's reports in this form too. A record kept from the case before would lead
                // straight to the Get.
                CSnmpAgentImp peer;
                CVorlMibObjCollection list;
                addOids(list, {"1.3.6.1.2.1.1.5.0"});
                EXPECT_EQ(VORL_OK, m_manager.Get(m_nSession, &agent.Address(), &peer, &param, &list, 0, 1, nullptr))
                    << strCase;
                EXPECT_EQ("printer", text(list, 0)) << strCase;
                EXPECT_EQ(bV3, agent.TimeReports() > nReports) << strCase;
            }
    }
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, Version3WithoutAuthentication)
{
    CVorlSessionParam param = usm("plainuser", -1, "", -1, "", VORL_LEVEL_NOAUTH_NOPRIV);
    CSnmpAgentImp peer;
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1.5.0"});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &Snmpd::s_strAddress, &peer, &param, &list, 0, 1, nullptr));
    EXPECT_FALSE(text(list, 0).empty());
    // The record started out empty; a single Get has done the discovery and stored the engine ID
    // in it.
    EXPECT_GT(peer.GetEngineId().GetLength(), 4);
    // The host's order: discovery and time synchronisation before each request.
    CSnmpAgentImp fresh;
    ASSERT_EQ(VORL_OK, m_manager.EngineSearch(m_nSession, &Snmpd::s_strAddress, &fresh, &param, nullptr));
    ASSERT_EQ(VORL_OK, m_manager.TimeStampSyncronize(m_nSession, &Snmpd::s_strAddress, &fresh, &param, nullptr));
    // The list still holds sysName.0 from the Get above, so the next object is sysLocation.0.
    ASSERT_EQ(VORL_OK, m_manager.GetNext(m_nSession, &Snmpd::s_strAddress, &fresh, &param, &list, 0, -1, nullptr));
    EXPECT_EQ("1.3.6.1.2.1.1.6.0", list.GetVariable(0)->GetOid());
    EXPECT_GT(walk(param, "1.3.6.1.2.1.1").size(), 5u);
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, Version3WithAuthenticationAndPrivacy)
{
    CVorlSessionParam authPriv = usm("authuser", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_AES, "privpass123",
                                     VORL_LEVEL_AUTH_PRIV);
    CSnmpAgentImp peer;
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1.5.0"});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &Snmpd::s_strAddress, &peer, &authPriv, &list, 0, 1, nullptr));
    EXPECT_FALSE(text(list, 0).empty());
    // Boots of 1 or more show that the agent's clock was taken into the record, and not its engine
    // ID alone.
    EXPECT_GE(peer.GetBoots(), 1);
    EXPECT_GT(walk(authPriv, "1.3.6.1.2.1.1").size(), 5u);
    CVorlSessionParam md5 = usm("md5user", VORL_AUTH_HMAC_MD5, "md5pass123", VORL_PRIV_NONE, "", VORL_LEVEL_AUTH_NOPRIV);
    CSnmpAgentImp other;
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &Snmpd::s_strAddress, &other, &md5, &list, 0, 1, nullptr));
    // A wrong password: the agent's report says so, and nothing is taken from it.
    CVorlSessionParam wrong = usm("authuser", VORL_AUTH_HMAC_SHA, "wrongpass12", VORL_PRIV_AES, "privpass123",
                                  VORL_LEVEL_AUTH_PRIV);
    CSnmpAgentImp third;
    // The report ends a request that has no retry left, however long it takes to come.
    VorlRetryParam reported(RNTestEventTimeout(), 0);
    EXPECT_EQ(VORL_WRONG_DIGESTS,
              m_manager.Get(m_nSession, &Snmpd::s_strAddress, &third, &wrong, &list, 0, 1, &reported));
    // The record keeps no time from an exchange that failed authentication, though the agent did
    // answer.
    EXPECT_EQ(0, third.GetTimeStamp());
}

namespace
{
// A relay between the engine and an agent on loopback. Before each authenticated answer of
// the agent it sends, from the port the engine asked, what anyone on the way could send:
// the answer with one octet of its authentication parameters changed, and a report flagged
// authenticated, with parameters that are no HMAC, that would move the agent's clock on by
// 5 boots. With bDropAnswers the answers themselves stay away.
class ForgingRelay
{
public:
    // The engine talks to the front socket and the agent to the back one. Both are bound to port
    // 0, but only the front port is looked up: the agent answers to whatever address it was asked
    // from.
    explicit ForgingRelay(int nAgentPort)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int s : {m_front, m_back})
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        getsockname(m_front, reinterpret_cast<sockaddr*>(&a), &n);
        m_strAddress = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        // Started last, when the sockets and the flags the thread reads are already set up.
        m_thread = std::thread([this, nAgentPort] { run(nAgentPort); });
    }
    // The thread is joined before the sockets are closed, so it does not poll or send on a closed
    // descriptor. It sees the flag within about 50 ms, the time-out of its poll.
    ~ForgingRelay()
    {
        m_bEnd = true;
        m_thread.join();
        close(m_front);
        close(m_back);
    }
    const std::string& Address() const { return m_strAddress; }

    // Atomic because the test changes the flags and reads the count while the relay's thread runs.
    std::atomic<bool> bForgeCopy{true};
    std::atomic<bool> bForgeReport{true};
    std::atomic<bool> bDropAnswers{false};
    std::atomic<int> nForged{0};

private:
    // The forgeries of one authenticated SNMPv3 answer; none for any other message.
    std::vector<fake::Bytes> forge(const fake::Bytes& answer)
    {
        std::vector<fake::Bytes> out;
        fake::Node message;
        fake::Node usm;
        // An authenticated message has bit 0 set in its one octet of flags. The security
        // parameters are a sequence wrapped in an octet string, so they are parsed on their own.
        // The fifth of them has 12 octets with either of the two HMACs used here; discovery's
        // answers fail these checks and pass through without forgeries.
        if (!fake::parse(answer, message) || message.children.size() < 4 || message.children[1].children.size() < 4 ||
            message.children[1].children[2].contents.size() != 1 ||
            (message.children[1].children[2].contents[0] & 1) == 0 || !fake::parse(message.children[2].contents, usm) ||
            usm.children.size() < 6 || usm.children[4].contents.size() != 12)
            return out;
        if (bForgeCopy)
        {
            fake::Bytes copy = answer;
            // The offset inside the security parameters counts from their start, so the offset of
            // the parameters in the message is added; 11 more is the last of the 12 octets.
            // Flipping one bit keeps all lengths, so the copy still decodes and can be refused
            // only for its digest.
            copy[message.children[2].nOffset + usm.children[4].nOffset + 11] ^= 0x01;
            out.push_back(copy);
        }
        if (bForgeReport)
        {
            fake::V3Answer report;
            // The message ID is that of the genuine answer, so the report matches the request that
            // is waiting and cannot be dropped as a stray one.
            report.nMessageId = static_cast<int32_t>(fake::intValue(message.children[1].children[0].contents));
            report.cFlags = 1;
            report.engineId = usm.children[0].contents;
            report.nBoots = static_cast<int32_t>(fake::intValue(usm.children[1].contents)) + 5;
            report.nTime = static_cast<int32_t>(fake::intValue(usm.children[2].contents));
            report.strUser.assign(usm.children[3].contents.begin(), usm.children[3].contents.end());
            // As long as a real digest, so it is refused for its value and not for its length.
            report.authParams = fake::Bytes(12, 0x5A);
            report.contextEngineId = report.engineId;
            // A report of usmStatsNotInTimeWindows.0, the one that makes a manager correct its
            // idea of the agent's clock.
            report.pduBytes = fake::pdu(0xA8, 0, 0, 0, {{"1.3.6.1.6.3.15.1.1.2.0", fake::unsignedValue(0x41, 1)}});
            out.push_back(fake::v3Message(report));
        }
        return out;
    }

    void run(int nAgentPort)
    {
        sockaddr_in agent{};
        agent.sin_family = AF_INET;
        agent.sin_port = htons(static_cast<uint16_t>(nAgentPort));
        agent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in client{};
        unsigned char aBuffer[65536];
        while (!m_bEnd)
        {
            pollfd fds[2] = {{m_front, POLLIN, 0}, {m_back, POLLIN, 0}};
            // The short wait lets the loop look at m_bEnd even when no traffic comes.
            if (poll(fds, 2, 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
            {
                socklen_t n = sizeof(client);
                // The sender is remembered for the way back. Answers go to whoever asked last,
                // which is enough for one engine with one request at a time.
                ssize_t nRead =
                    recvfrom(m_front, aBuffer, sizeof(aBuffer), 0, reinterpret_cast<sockaddr*>(&client), &n);
                if (nRead > 0)
                    sendto(m_back, aBuffer, static_cast<size_t>(nRead), 0, reinterpret_cast<sockaddr*>(&agent),
                           sizeof(agent));
            }
            if (fds[1].revents & POLLIN)
            {
                ssize_t nRead = recv(m_back, aBuffer, sizeof(aBuffer), 0);
                if (nRead <= 0)
                    continue;
                fake::Bytes answer(aBuffer, aBuffer + nRead);
                std::vector<fake::Bytes> forged = forge(answer);
                // The forgeries leave before the answer and from the same port, so the engine
                // meets them first while it waits.
                for (const fake::Bytes& f : forged)
                    sendto(m_front, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&client), sizeof(client));
                // Added before the genuine answer goes out: that answer ends the engine's Get, and
                // the test reads the count right after it.
                nForged += static_cast<int>(forged.size());
                // Answers that were not forged, such as those of discovery, pass even while
                // answers are being dropped.
                if (!bDropAnswers || forged.empty())
                    sendto(m_front, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&client),
                           sizeof(client));
            }
        }
    }

    int m_front = socket(AF_INET, SOCK_DGRAM, 0);
    int m_back = socket(AF_INET, SOCK_DGRAM, 0);
    std::string m_strAddress;
    std::atomic<bool> m_bEnd{false};
    std::thread m_thread;
};
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, ForgedAnswersAreDroppedAndTheRequestWaitsForTheAgents)
{
    ForgingRelay relay(Snmpd::s_pAgent->Port());
    const CVorlSessionParam sessions[] = {
        usm("authuser", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_AES, "privpass123", VORL_LEVEL_AUTH_PRIV),
        usm("md5user", VORL_AUTH_HMAC_MD5, "md5pass123", VORL_PRIV_NONE, "", VORL_LEVEL_AUTH_NOPRIV)};
    const struct
    {
        bool bCopy;
        bool bReport;
    } forgeries[] = {{true, false}, {false, true}, {true, true}};
    for (const CVorlSessionParam& session : sessions)
        for (const auto& f : forgeries)
        {
            CVorlSessionParam param = session;
            relay.bForgeCopy = f.bCopy;
            relay.bForgeReport = f.bReport;
            // The counter and the number of forgeries run on through all rounds, so each round
            // compares differences.
            uint32_t nCounted = m_manager.GetStatistics().Get(1, 37);
            int nForged = relay.nForged;
            // Discovery, time synchronisation and the Get, the last two after forgeries.
            CSnmpAgentImp peer;
            // With no repeat allowed, the Get can succeed only by going on waiting after a forgery
            // until the agent's own answer comes.
            VorlRetryParam once(RNTestEventTimeout(), 0);
            CVorlMibObjCollection list;
            addOids(list, {"1.3.6.1.2.1.1.5.0"});
            ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &relay.Address(), &peer, &param, &list, 0, 1, &once))
                << f.bCopy << f.bReport;
            EXPECT_FALSE(text(list, 0).empty());
            // Two answers are authenticated, the one of the time synchronisation and the one of
            // the Get. One kind of forgery gives 2 and both kinds give 4, and the counter has to
            // grow by one for each.
            EXPECT_EQ(nForged + (f.bCopy && f.bReport ? 4 : 2), relay.nForged);
            EXPECT_EQ(static_cast<uint32_t>(relay.nForged - nForged), m_manager.GetStatistics().Get(1, 37) - nCounted);
            // The clock the forged report gave was not taken: the next Get goes out once.
            int nSent = 0;
            EXPECT_EQ(VORL_OK, getName(relay.Address(), peer, param, nSent));
            // Had the clock moved on by 5 boots been taken, the agent would refuse this Get with a
            // report, and a second message would follow.
            EXPECT_EQ(1, nSent);
            // Forgeries alone: the request goes out again after its timeout, and fails for them.
            relay.bDropAnswers = true;
            VorlRetryParam twice(300, 1);
            nSent = m_host.m_nSent;
            // The result names the failed authentication and not a time-out, although no valid
            // answer came. One repeat makes two messages, each waited for 300 ms.
            EXPECT_EQ(VORL_AUTHENTICATION_FAILED,
                      m_manager.Get(m_nSession, &relay.Address(), &peer, &param, &list, 0, 1, &twice));
            EXPECT_EQ(2, m_host.m_nSent - nSent);
            // The relay serves the remaining rounds as well, and their first Get needs the answers
            // again.
            relay.bDropAnswers = false;
        }
}

namespace
{
// The community is there for WaitAnswering and for reading the counter; the engine itself uses
// authuser.
const char* const kRestartedConfig = "rocommunity public 127.0.0.1\n"
                                     "createUser authuser SHA \"authpass123\" AES \"privpass123\"\n"
                                     "rwuser authuser priv\n";

// An agent of a test's own, started again with its engine ID kept (boots counted up) or new.
struct RestartedAgent
{
    rntestsnmp::CSnmpd agent;
    // Serves the first start and the later ones. What bKeepState decides is whether the agent
    // comes back as the same engine or as a new one.
    bool Start(bool bKeepState)
    {
        agent.Stop();
        agent.Start(kRestartedConfig, bKeepState);
        return agent.WaitAnswering("public");
    }
    // usmStatsNotInTimeWindows.0 as snmpget reads it.
    std::string NotInTimeWindows()
    {
        // Asked over SNMPv2c, which has no time window, so reading the counter does not change it.
        // -Oqv leaves the bare value on the line.
        std::vector<std::string> lines = toolLines(agent.Dir(), "snmpget", "-v2c -c public -Oqv " + agent.Address() +
                                                                          " 1.3.6.1.6.3.15.1.1.2.0");
        return lines.empty() ? std::string() : lines[0];
    }
};
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, ThePeerRecordKeepsWhatAReportCorrected)
{
    RestartedAgent restarted;
    if (!restarted.agent.Skip().empty())
        GTEST_SKIP() << restarted.agent.Skip();
    ASSERT_TRUE(restarted.Start(true));
    const std::string strAddress = restarted.agent.Address();
    CVorlSessionParam param = usm("authuser", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_AES, "privpass123",
                                  VORL_LEVEL_AUTH_PRIV);
    CSnmpAgentImp peer;
    // The messages one Get sends with the peer record.
    auto sent = [&]() {
        int nSent = 0;
        EXPECT_EQ(VORL_OK, getName(strAddress, peer, param, nSent));
        return nSent;
    };
    EXPECT_EQ(3, sent()); // discovery, time synchronisation, the Get
    EXPECT_EQ(1, sent());
    const int32_t nBoots = peer.GetBoots();
    // Restarted with its engine ID, the agent counts its boots up: one report, then none.
    ASSERT_TRUE(restarted.Start(true));
    // Read after the restart and before the next Get, since the counter begins anew with the
    // process.
    const std::string strReports = restarted.NotInTimeWindows();
    // The first message still carries the old boots and is answered by a report; the second
    // carries the corrected ones and gets the value.
    EXPECT_EQ(2, sent());
    EXPECT_EQ(nBoots + 1, peer.GetBoots());
    EXPECT_EQ(1, sent());
    EXPECT_EQ(1, sent());
    // Three Gets were made since the counter was read, and just the first of them was refused.
    EXPECT_EQ(std::to_string(std::stoul(strReports) + 1), restarted.NotInTimeWindows());
    // The same when the record's boots are off, or its time is 1000 s ahead (the agent has
    // run for a few seconds only, and a time before its start would not be answered).
    const struct
    {
        int32_t nBoots;
        int32_t nTime;
    } offsets[] = {{1, 0}, {-1, 0}, {0, 1000}};
    for (const auto& off : offsets)
    {
        // Each offset is added to what the round before left corrected, so the record is right
        // except for this one change. The time stamp stays, as the agent's time is reckoned on
        // from there. 1000 s is well outside the window of 150 s.
        peer.Usm().SetBootsTimeStamp(peer.GetBoots() + off.nBoots, peer.GetTime() + off.nTime, peer.GetTimeStamp());
        EXPECT_EQ(2, sent()) << off.nBoots << " " << off.nTime;
        EXPECT_EQ(1, sent()) << off.nBoots << " " << off.nTime;
    }
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, ANewEngineIdIsUsedWithKeysAndAClockOfItsOwn)
{
    RestartedAgent restarted;
    if (!restarted.agent.Skip().empty())
        GTEST_SKIP() << restarted.agent.Skip();
    // The engine's calendar clock, moved on by the test: it then takes the agent for one
    // that has run that much longer.
    int64_t nLater = 0;
    VorlTimeSource clock;
    // A lambda without captures converts to a plain function pointer, so nLater comes in through
    // the context. It is read at each call: adding to it moves the clock without setting the
    // source again.
    clock.pfnCalendarSeconds = [](void* pContext) {
        return static_cast<int64_t>(std::time(nullptr)) + *static_cast<int64_t*>(pContext);
    };
    clock.pContext = &nLater;
    m_manager.SetTimeSource(&clock);
    CVorlSessionParam param = usm("authuser", VORL_AUTH_HMAC_SHA, "authpass123", VORL_PRIV_AES, "privpass123",
                                  VORL_LEVEL_AUTH_PRIV);
    // The agent comes back with a new engine ID (boots 1, time near 0) after a few seconds,
    // or after more than the 150 s of the time window.
    for (int64_t nRun : {0, 200})
    {
        // Each round begins with a new engine ID and an empty peer record, while the session
        // parameters are kept. Their keys were localized for an earlier engine and have to be made
        // again.
        ASSERT_TRUE(restarted.Start(false));
        const std::string strAddress = restarted.agent.Address();
        CSnmpAgentImp peer;
        auto get = [&](int& nSent) { return getName(strAddress, peer, param, nSent); };
        int nSent = 0;
        ASSERT_EQ(VORL_OK, get(nSent)) << nRun;
        VorlBytes first;
        // A copy, as the record is overwritten when the new engine is found.
        first.Assign(peer.GetEngineId());
        ASSERT_TRUE(restarted.Start(false));
        // With 200 s added the engine expects a time more than 150 s beyond that of an agent just
        // started, so the old estimate is outside the window; with 0 it may still be inside. Both
        // have to end in the same three messages.
        nLater += nRun;
        // Its report, the request again for its clock, then the Get with keys localized for it.
        EXPECT_EQ(VORL_OK, get(nSent)) << nRun;
        EXPECT_EQ(3, nSent) << nRun;
        EXPECT_FALSE(peer.GetEngineId().Equals(first));
        // One message each: the new engine ID, clock and keys have stayed in the record.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(VORL_OK, get(nSent)) << nRun;
            EXPECT_EQ(1, nSent) << nRun;
        }
    }
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, TrapsSentBySnmptrap)
{
    std::string strTrap = rntestsnmp::FindTool("snmptrap");
    if (strTrap.empty())
        GTEST_SKIP() << "snmptrap is not installed (Debian package snmp)";
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound before any trap is sent, so a datagram that arrives while nobody is reading waits in
    // the socket's buffer.
    ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    socklen_t n = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    std::string strTarget = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // A persistent folder of its own keeps snmptrap's state apart from that of the other tools.
    std::string strEnv = "SNMP_PERSISTENT_DIR=" + RNShellQuote(Snmpd::s_strDir + "/trap") +
                         " SNMPCONFPATH=" + RNShellQuote(Snmpd::s_strDir) + " MIBS= ";
    // std::system returns when snmptrap has ended, so the trap is normally waiting by the time
    // poll is called. Each call reads one datagram, which keeps the cases in step.
    auto receiveTrap = [&](const std::string& strArgs, VorlTrapInfo& info) -> VorlResult {
        std::string strCommand = strEnv + RNShellQuote(strTrap) + " " + strArgs + " >/dev/null 2>&1";
        EXPECT_EQ(0, std::system(strCommand.c_str())) << strCommand;
        pollfd fd{s, POLLIN, 0};
        if (poll(&fd, 1, RNTestEventTimeout()) <= 0)
            return VORL_TIMEOUT;
        unsigned char aBuf[4096];
        ssize_t nRead = recv(s, aBuf, sizeof(aBuf), 0);
        Asn1 message(Binary(aBuf, static_cast<int32_t>(nRead)));
        CVorlSessionParam accepted = community(VORL_VERSION_2C, "traps");
        CVorlSessionParam acceptedV1 = community(VORL_VERSION_1, "traps");
        // The collection holds pointers, so the two sessions have to live until ExpandTrap
        // returns. The same community is accepted for SNMPv1 and SNMPv2c.
        TCCollection<CVorlSessionParam*> communities;
        communities.Add(&accepted);
        communities.Add(&acceptedV1);
        return CSnmpV2Operation().ExpandTrap(&message, &communities, &info);
    };
    VorlTrapInfo v2;
    ASSERT_EQ(VORL_OK, receiveTrap("-v 2c -c traps " + strTarget + " 4242 1.3.6.1.4.1.9999.0.7 1.3.6.1.2.1.1.5.0 s hi",
                                   v2));
    // The trap's OID is none of the standard ones, so it becomes generic trap 6. Its last arc, 7,
    // is the specific trap, and what stands before ".0.7" is the enterprise.
    EXPECT_EQ(6, v2.GetGenericTrap());
    EXPECT_EQ(7, v2.GetSpecificTrap());
    EXPECT_EQ("1.3.6.1.4.1.9999", v2.GetEnterprise());
    EXPECT_EQ(4242, v2.GetTimeStamp());
    VorlTrapInfo linkDown;
    ASSERT_EQ(VORL_OK, receiveTrap("-v 2c -c traps " + strTarget + " 1 1.3.6.1.6.3.1.1.5.3", linkDown));
    // Standard trap OIDs end in the generic number plus one: linkDown ends in 3 and is generic
    // trap 2.
    EXPECT_EQ(2, linkDown.GetGenericTrap());
    VorlTrapInfo v1;
    ASSERT_EQ(VORL_OK, receiveTrap("-v 1 -c traps " + strTarget + " 1.3.6.1.4.1.8072 127.0.0.1 6 17 55 "
                                   "1.3.6.1.2.1.1.5.0 s hi",
                                   v1));
    EXPECT_EQ("1.3.6.1.4.1.8072", v1.GetEnterprise());
    EXPECT_EQ(17, v1.GetSpecificTrap());
    EXPECT_EQ(55, v1.GetTimeStamp());
    // snmptrap sends an SNMPv1 trap without variables when none are given.
    VorlTrapInfo bare;
    ASSERT_EQ(VORL_OK, receiveTrap("-v 1 -c traps " + strTarget + " 1.3.6.1.4.1.8072 127.0.0.1 6 17 55", bare));
    EXPECT_EQ(2, bare.GetState());
    EXPECT_EQ(6, bare.GetGenericTrap());
    EXPECT_EQ(17, bare.GetSpecificTrap());
    EXPECT_EQ(55, bare.GetTimeStamp());
    VorlTrapInfo bareUnknown;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
              receiveTrap("-v 1 -c public " + strTarget + " 1.3.6.1.4.1.8072 127.0.0.1 6 17 55", bareUnknown));
    VorlTrapInfo refused;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, receiveTrap("-v 2c -c public " + strTarget + " 1 1.3.6.1.6.3.1.1.5.3", refused));
    // snmpTrapCommunity.0 among the variables is what a proxy reports, no community that
    // lets a trap in: only the message's own community counts.
    const std::string strInside = " 1.3.6.1.6.3.18.1.2.1.4.0 s ";
    const std::string strV1 =
        " 1.3.6.1.4.1.8072 127.0.0.1 6 17 55 1.3.6.1.2.1.1.5.0 s a 1.3.6.1.2.1.1.6.0 s b";
    // For each version two cases swap the community of the message and the one among the
    // variables, so that an engine looking at the wrong one fails in both directions.
    const struct
    {
        std::string strArgs;
        VorlResult nResult;
    } inside[] = {{"-v 2c -c public " + strTarget + " 1 1.3.6.1.6.3.1.1.5.3" + strInside + "traps",
                   VORL_ILLEGAL_MESSAGE},
                  {"-v 2c -c traps " + strTarget + " 1 1.3.6.1.6.3.1.1.5.3" + strInside + "public", VORL_OK},
                  {"-v 1 -c public " + strTarget + strV1 + strInside + "traps", VORL_ILLEGAL_MESSAGE},
                  {"-v 1 -c traps " + strTarget + strV1 + strInside + "public", VORL_OK}};
    for (const auto& c : inside)
    {
        VorlTrapInfo info;
        EXPECT_EQ(c.nResult, receiveTrap(c.strArgs, info)) << c.strArgs;
        // An accepted trap leaves state 2 in the record and a refused one leaves 0.
        EXPECT_EQ(c.nResult == VORL_OK ? 2 : 0, info.GetState()) << c.strArgs;
    }
    // An SNMPv3 trap has no community to check here: it is refused by its version, and
    // its security parameters are not read as a Trap-PDU.
    VorlTrapInfo v3;
    // The engine ID is given with -e, because the sender of a trap is the authoritative engine and
    // nothing on this socket would answer a discovery.
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, receiveTrap("-v 3 -u trapuser -l noAuthNoPriv -e 80001f8880aabbccdd " +
                                                    strTarget + " 1 1.3.6.1.6.3.1.1.5.3",
                                                v3));
    // The version is recorded although the trap is refused, so a caller can tell why.
    EXPECT_EQ(3, v3.GetVersion());
    EXPECT_NE(4, v3.GetPduType());
    EXPECT_EQ(0, v3.GetState());
    close(s);
}

namespace
{
// Writes a capture of raw IPv4 packets, each message in a UDP datagram to port 161.
void writeCapture(const std::string& strPath, const std::vector<fake::Bytes>& messages)
{
    std::ofstream out(strPath, std::ios::binary);
    // Numbers are written in the machine's own byte order. The magic number that opens the file
    // tells the reader which order that is.
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    put32(0xA1B2C3D4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(101);
    for (const fake::Bytes& m : messages)
    {
        // 20 octets of IPv4 header and 8 of UDP header stand before the message: one of 40 octets
        // makes a packet of 68 and a UDP length of 48. Unlike the capture's own fields, these go
        // in with the high octet first.
        uint16_t nTotal = static_cast<uint16_t>(20 + 8 + m.size());
        fake::Bytes packet = {0x45, 0, static_cast<uint8_t>(nTotal >> 8), static_cast<uint8_t>(nTotal), 0, 0, 0, 0,
                              64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
        uint16_t nUdp = static_cast<uint16_t>(8 + m.size());
        fake::Bytes udp = {0x30, 0x39, 0, 161, static_cast<uint8_t>(nUdp >> 8), static_cast<uint8_t>(nUdp), 0, 0};
        packet.insert(packet.end(), udp.begin(), udp.end());
        packet.insert(packet.end(), m.begin(), m.end());
        put32(0);
        put32(0);
        // The length kept and the length on the wire are the same, as nothing is cut off.
        put32(static_cast<uint32_t>(packet.size()));
        put32(static_cast<uint32_t>(packet.size()));
        out.write(reinterpret_cast<const char*>(packet.data()), static_cast<std::streamsize>(packet.size()));
    }
}

// A manager host that only keeps what is sent.
struct CaptureHost
{
    // Holds copies of the octets in the order of sending, which is the order of tshark's lines.
    std::vector<fake::Bytes> sent;
    static int32_t send(void* p, void* r)
    {
        VorlSendPacket* pPacket = static_cast<VorlSendPacket*>(r);
        static_cast<CaptureHost*>(p)->sent.push_back(raw(pPacket->packet));
        return 0;
    }
    // Leaves no time to wait and reports a time-out, so whoever asks for an answer is told at once
    // that there is none.
    static int32_t receive(void*, void* r)
    {
        *static_cast<VorlRecvPacket*>(r)->pWait = 0;
        return VORL_RECV_TIMEOUT;
    }
};
}

TEST_F(VorlSnmpSyncManagerPeerPosixTest, TsharkDecodesOurMessages)
{
    std::string strTshark = rntestsnmp::FindTool("tshark");
    if (strTshark.empty())
        GTEST_SKIP() << "tshark is not installed (Debian package tshark)";
    // The plain manager and not the synchronous one: its calls return VORL_OK once the message is
    // sent, although no answer will come. The address is just a text here, as nothing reaches a
    // socket.
    CVorlSnmpManager manager;
    CaptureHost capture;
    manager.RegistCallbackFunc(VORL_CB_SEND, CaptureHost::send, &capture);
    manager.RegistCallbackFunc(VORL_CB_RECV, CaptureHost::receive, &capture);
    VorlRetryParam retry(10, 0);
    int32_t nSession = manager.OpenSession(&capture, 1400, &retry);
    std::string strAddress = "127.0.0.1:161";
    CSnmpAgentImp peer;
    CVorlSessionParam v2 = community(VORL_VERSION_2C, "public");
    CVorlMibObjCollection list;
    // The second name ends in the largest arc of 32 bits, which needs five octets and shows a
    // number cut short or read as signed.
    addOids(list, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.9999.4294967295"});
    ASSERT_EQ(VORL_OK, manager.Get(nSession, &strAddress, &peer, &v2, &list, 1));
    ASSERT_EQ(VORL_OK, manager.GetBulk(nSession, &strAddress, &peer, &v2, &list, 1, 7));
    CVorlSessionParam v3 = usm("plainuser", -1, "", -1, "", 1);
    ASSERT_EQ(VORL_OK, manager.SendEngineSearch(nSession, &strAddress, &peer, &v3, &list, nullptr));
    std::string strPcap = Snmpd::s_strDir + "/ours.pcap";
    writeCapture(strPcap, capture.sent);
    // One line a message with the fields in this order, a missing field leaving its place empty
    // and several names joined by commas. SNMPv2c shows as 1 in the first column; SNMPv3 has its
    // version in the second, so the first is empty.
    std::string strCommand = RNShellQuote(strTshark) + " -n -r " + RNShellQuote(strPcap) +
                             " -T fields -E 'separator=|' -e snmp.version -e snmp.msgVersion -e snmp.community "
                             "-e snmp.name -e snmp.non_repeaters -e snmp.max_repetitions -e snmp.msgFlags 2>/dev/null";
    FILE* pPipe = popen(strCommand.c_str(), "r");
    ASSERT_NE(nullptr, pPipe);
    std::string strOut;
    char aBuf[512];
    while (fgets(aBuf, sizeof(aBuf), pPipe) != nullptr)
        strOut += aBuf;
    pclose(pPipe);
    // Version, community, names, GetBulk counts, and the discovery's version 3 and flags.
    EXPECT_NE(std::string::npos, strOut.find("1||public|1.3.6.1.2.1.1.1.0,1.3.6.1.4.1.9999.4294967295|||\n")) << strOut;
    // One non-repeater and seven repetitions, followed by the empty flags of a community message.
    EXPECT_NE(std::string::npos, strOut.find("|1|7|\n")) << strOut;
    // Flags of 04 ask for a report and claim neither authentication nor privacy, which is what
    // discovery needs: no keys exist before the engine ID is known.
    EXPECT_NE(std::string::npos, strOut.find("|3|||||04")) << strOut;
}
