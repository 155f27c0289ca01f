// CRNMDSock: the socket library's start and end, its instances, its trace records and its registration.
#include "RNMDSock.h"
#include "RNSockTestSupport.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"
#include "RNWinsockErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{
// Counts the trace records of one kind that the socket library wrote with exactly this text. The
// text is whatever follows the last '|', so a strLine that itself contains '|' would never match.
int countRecords(int nKind, const std::string& strLine)
{
    const std::vector<std::string> lines = RNTestTrace::Lines(nKind);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& strRecord)
                                          {
                                              // 18 is the length of the prefix
                                              // "RNMDSock|RNMDSock|", two times 9 characters. A
                                              // shorter record simply compares unequal.
                                              return strRecord.compare(0, 18, "RNMDSock|RNMDSock|") == 0 &&
                                                     strRecord.substr(strRecord.rfind('|') + 1) == strLine;
                                          }));
}

// Tells whether the socket layer is running by trying to make a UDP socket. Windows refuses one
// until Winsock is started; other platforms need no start, which is why the negative check below
// is for Windows only.
bool socketCanBeMade()
{
    CRNSocket socket;
    const bool bMade = !RNCatchOf([&] { socket.Create(RN_SOCKET_KIND_UDP); }).bThrown;
    socket.Close();
    return bMade;
}
} // namespace

TEST(RNMDSockTest, StartsTheSocketLibraryOnceAndEndsItAtTerminate)
{
    RNTestTrace trace;
    CRNMDSock* pLibrary = new CRNMDSock();
    pLibrary->SetModuleName("RNMDSock");
    pLibrary->Initialize(nullptr);
    // The second call must do nothing. Winsock counts its starts, so a repeated start would
    // survive the single Terminate below and a socket could still be made after it.
    pLibrary->Initialize(nullptr);
    EXPECT_TRUE(pLibrary->IsInit());
    EXPECT_EQ(1, countRecords(RN_LOG_TYPE_FUNCTION_IN,
                              "void CRNMDSock::onInitialize(CRNModuleParamCollection* pParams)"));
    EXPECT_TRUE(socketCanBeMade());
    pLibrary->Terminate(nullptr);
    EXPECT_FALSE(pLibrary->IsInit());
#ifdef _WIN32
    // The library ended Winsock; initialising it again starts it again.
    EXPECT_FALSE(socketCanBeMade());
#endif
    pLibrary->Initialize(nullptr);
    EXPECT_TRUE(socketCanBeMade());
    EXPECT_EQ(0, pLibrary->GetPacketCount(""));
    EXPECT_EQ(0, pLibrary->GetPacketCount("GetListInfo"));

    IRNModInstanceIF* pFirst = pLibrary->CreateInstance(nullptr, nullptr);
    IRNModInstanceIF* pSecond = pLibrary->CreateInstance(nullptr, nullptr);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_NE(nullptr, dynamic_cast<CRNSock*>(pFirst));
    pLibrary->onDelete(pFirst);
    pLibrary->onDelete(pSecond);
    // Null is accepted and traced like the others, hence three records for two instances.
    pLibrary->onDelete(nullptr);
    EXPECT_EQ(
        3, countRecords(RN_LOG_TYPE_FUNCTION_OUT, "void CRNMDSock::onDelete(IRNModInstanceIF* pInstanceIF)"));
    pLibrary->Terminate(nullptr);
    // Deleted while the trace is still in scope, so that the destructor's own record can be
    // counted.
    delete pLibrary;
    EXPECT_EQ(1, countRecords(RN_LOG_TYPE_FUNCTION_OUT, "CRNMDSock::~CRNMDSock()"));
}

TEST(RNMDSockTest, OnlyTheLibrariesThatTheDefineDataNamesAreInitialised)
{
    // Notes each module as it is registered, then passes it on to the base, so the test can
    // inspect modules by name. The map holds plain pointers and owns none of them.
    struct CRecording : public CRNCMApi
    {
        void AddModuleStaticLibrary(RN_CONST_STR szName, CRNModule* pModule) override
        {
            modules[szName] = pModule;
            CRNCMApi::AddModuleStaticLibrary(szName, pModule);
        }
        std::map<std::string, CRNModule*> modules;
    } api;
    CRNCMApiConfig config = RNSockTestConfig();
    api.Initialize(&config, nullptr);
    // The count is asserted first because operator[] on a missing name would insert a null
    // pointer, which the next line would dereference.
    ASSERT_EQ(1u, api.modules.count("RNMDSock"));
    EXPECT_TRUE(api.modules["RNMDSock"]->IsInit());
    // These three are registered and already carry their names, yet stay uninitialised:
    // registration alone does not start a library.
    for (const char* szName : {"RNMDExecFunc", "RNMDProbe", "RNMDRebootPolling"})
    {
        ASSERT_EQ(1u, api.modules.count(szName)) << szName;
        EXPECT_FALSE(api.modules[szName]->IsInit()) << szName;
        EXPECT_STREQ(szName, api.modules[szName]->GetModuleName().GetBuffer());
    }
    api.Terminate();
}
