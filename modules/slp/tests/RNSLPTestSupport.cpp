// Test support of the SLP module: the scripted socket module, define folders and module calls.
#include "RNSLPTestSupport.h"

#include "RNException.h"
#include "RNMDSLP.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNSLP.h"
#include "RNTarget.h"
#include "RNTestFile.h"

#include <cctype>
#include <new>

namespace rnslptest
{

// Lets a test drive the SLP module through the real framework while the test itself plays the
// network. A test points g_pWire at its own wire; the fake socket then records what is written
// there and answers reads from the scripted replies. DefineSet writes the define data that TestApi
// initialises from, and Call creates a module instance and runs methods on it. The objects depend
// on each other in that order, so a Call has to be gone before its TestApi, and the wire has to be
// set before a socket is opened, written or read.
FakeWire* g_pWire = nullptr;

namespace
{
// The scripted socket instance: its stream is the running test's wire.
class CFakeSock : public IRNModInstanceIF, public IRNStream
{
public:
    void CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override
    {
        // Kept because Read looks up the instance's parameters at each call, so a test sees the
        // values that hold at that moment.
        m_pInstance = pInstance;
    }
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override {}
    IRNStream* GetSendStream() override { return this; }
    IRNStream* GetRecvStream() override { return this; }
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override
    {
        // No method call by name is scripted, so a test that reaches this fails with an exception
        // instead of passing unnoticed.
        throw new ERNUnsupportedException("RNTest", "RNSLPTestSupport", __LINE__, "CallMethod");
    }
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override { m_bOpen = false; }

    CRNString GetClassName() const override { return CRNString("CFakeSock"); }
    void Open(RN_OPEN_MODE eMode) override
    {
        m_bOpen = true;
        wire().nOpens++;
    }
    bool IsOpen() const override { return m_bOpen; }
    void Close() override { m_bOpen = false; }
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override
    {
        // The time-out and retry are logged before the reply is chosen, so a read that ends in an
        // exception or in 0 bytes is counted too. A parameter that is absent is logged as -1.
        CRNModuleParamCollection* pParams = m_pInstance->GetParams();
        CRNModuleParam* pTimeout = pParams->Find("timeout");
        CRNModuleParam* pRetry = pParams->Find("retry");
        wire().reads.push_back({pTimeout != nullptr ? static_cast<long>(pTimeout->AsLong(-1)) : -1,
                                pRetry != nullptr ? static_cast<long>(pRetry->AsLong(-1)) : -1});
        if (wire().replies.empty())
        {
            if (wire().bZeroWhenEmpty)
                return 0;
            throw new ERNTimeoutException("RNStd", "RNSocket", __LINE__, false);
        }
        // One read uses up one datagram, as with a UDP socket: 10 bytes read into a buffer of 4
        // give 4, and the other 6 are gone with the pop.
        const std::string strDatagram = wire().replies.front();
        wire().replies.pop_front();
        const RN_SIZE_T n = static_cast<RN_SIZE_T>(strDatagram.size()) < nBufferSize
                                ? static_cast<RN_SIZE_T>(strDatagram.size())
                                : nBufferSize;
        strDatagram.copy(reinterpret_cast<char*>(pBuffer), static_cast<size_t>(n));
        return n;
    }
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override
    {
        wire().sent.emplace_back(reinterpret_cast<const char*>(pBuffer), static_cast<size_t>(nBufferSize));
    }
    void Flush() override { wire().nFlushes++; }
    void Seek(RN_SIZE_T nPosition) override {}
    RN_SIZE_T GetSize() override { return 0; }
    void Clear() override {}
    const char* GetTypeName() const override { return "FakeSocket"; }
    void Destroy() override {}

private:
    static FakeWire& wire()
    {
        // Without a FakeWireScope there is nowhere to record to, and the exception names this
        // cause instead of a null access.
        if (g_pWire == nullptr)
            throw new ERNNullObjectException("RNTest", "RNSLPTestSupport", __LINE__);
        return *g_pWire;
    }

    CRNModuleInstance* m_pInstance = nullptr;
    bool m_bOpen = false;
};

} // namespace

IRNModInstanceIF* CFakeSockModule::onNew()
{
    // A failed allocation gives null here, not std::bad_alloc.
    return new (std::nothrow) CFakeSock();
}

void CFakeSockModule::onDelete(IRNModInstanceIF* pInstanceIF)
{
    delete pInstanceIF;
}

std::string FixtureDir()
{
    return std::string(RN_TEST_SOURCE_DIR) + "/data";
}

std::string Bytes(const std::string& strHex)
{
    // Everything that is not a hex digit is filtered out first, so separators may stand anywhere,
    // even inside a pair.
    std::string strDigits;
    for (char c : strHex)
    {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            strDigits += c;
    }
    std::string strOut;
    // Two digits make a byte and an odd last digit is ignored: "0A 1" gives the single byte 0x0A.
    for (size_t i = 0; i + 1 < strDigits.size(); i += 2)
        strOut += static_cast<char>(std::stoi(strDigits.substr(i, 2), nullptr, 16));
    return strOut;
}

std::string Hex(const std::string& strBytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string strOut;
    // The loop variable is unsigned so that bytes from 0x80 up do not turn negative, which would
    // put the table index out of range: 0xA7 gives 10 and 7, hence "A7".
    for (unsigned char c : strBytes)
    {
        strOut += kDigits[c >> 4];
        strOut += kDigits[c & 15];
    }
    return strOut;
}

DefineSet::DefineSet(const std::string& strSlp)
{
    // The list grows along with the files written, and is closed and saved last, so it names
    // slp.xml only when that file exists.
    std::string strList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DefineFiles>\n"
                          "  <File name=\"mapping.xml\"/>\n  <File name=\"properties.xml\"/>\n";
    for (const char* szName : {"mapping.xml", "properties.xml"})
        RNWriteTestFile(m_folder.Path(szName), RNReadTestFile(FixtureDir() + "/" + szName));
    if (!strSlp.empty())
    {
        RNWriteTestFile(m_folder.Path("slp.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + strSlp);
        strList += "  <File name=\"slp.xml\"/>\n";
    }
    RNWriteTestFile(m_folder.Path("list.xml"), strList + "</DefineFiles>\n");
}

TestApi::TestApi(const std::string& strRoot, const char* szList)
{
    CRNCMApiConfig config;
    CRNLocalizeUtility utility;
    utility.SetRootDir(strRoot.c_str());
    config.SetLocalizeUtility(utility);
    config.SetXmlDefineConfFile(szList);
    // Registered before Initialize, so that define data naming "RNMDTestSock" can find the module
    // while it is loaded.
    api.AddModuleStaticLibrary("RNMDTestSock", new CFakeSockModule());
    api.Initialize(&config, nullptr);
}

TestApi::~TestApi()
{
    // The targets came from the api's controller, so they are released while it is still running.
    for (CRNTarget* pTarget : m_targets)
        pTarget->Release(false);
    api.Terminate();
}

CRNMDSLP* TestApi::Module()
{
    // Null when the library found under that name is of another class.
    return dynamic_cast<CRNMDSLP*>(Controller()->FindModule("RNMDSLP"));
}

CRNTarget* TestApi::NewTarget()
{
    m_targets.push_back(Controller()->CreateTarget());
    return m_targets.back();
}

Call::Call(TestApi& api, const char* szFunction, CRNTarget* pTarget, const Params& params)
    : m_api(api), m_pInstance(nullptr)
{
    CRNModuleParamCollection init;
    for (const auto& param : params)
    {
        CRNModuleParam* pParam = init.GetParam(param.first.c_str(), true);
        // "#500" sets the long 500 while "500" stays a text. A text that really begins with '#'
        // cannot be passed, and "#" without a number makes std::stol throw.
        if (!param.second.empty() && param.second[0] == '#')
            pParam->SetLong(std::stol(param.second.substr(1)));
        else
            pParam->SetText(param.second.c_str(), RN_ENCODING_UTF8);
    }
    m_pInstance = api.Controller()->CreateModuleInstance(pTarget, szFunction, &init);
}

Call::~Call()
{
    // Deletion goes through the api's controller, hence the kept reference to the TestApi.
    if (m_pInstance != nullptr)
        m_api.Controller()->DeleteModuleInstance(m_pInstance);
}

void Call::Run(const char* szMethod, const char* szPacketList)
{
    CRNModuleParamCollection* pParams = m_pInstance->GetParams();
    pParams->SetMethodName(szMethod);
    // The instance keeps its parameters between runs, so a name left from an earlier run has to be
    // removed or it would apply to this one.
    if (szPacketList[0] != 0)
        pParams->GetParam("packetListName", true)->SetText(szPacketList, RN_ENCODING_UTF8);
    else
        pParams->Remove("packetListName");
    m_pInstance->Run();
}

CRNSLP* Call::SLP()
{
    return dynamic_cast<CRNSLP*>(m_pInstance->GetModInstanceIF());
}

} // namespace rnslptest
