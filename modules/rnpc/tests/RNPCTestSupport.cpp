// Test support of the RNPC module: fixtures through the real framework, and the simulator process with its control channel.
#include "RNPCTestSupport.h"

#include "RNCMApiConfig.h"
#include "RNException.h"
#include "RNLocalizeUtility.h"
#include "RNMDRNPC.h"
#include "RNMemoryStream.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNPC.h"
#include "RNPCPacket.h"
#include "RNProperty.h"
#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNTarget.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace rnpctest
{

Bytes FromHex(const std::string& strHex)
{
    Bytes bytes;
    int nHigh = -1;
    for (char c : strHex)
    {
        int n = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (n < 0)
            continue;
        if (nHigh < 0)
        {
            nHigh = n;
        }
        else
        {
            bytes.push_back(static_cast<RN_BYTE>(nHigh << 4 | n));
            nHigh = -1;
        }
    }
    return bytes;
}

std::string ToHex(const RN_BYTE* pData, int nLength)
{
    static const char s_digits[] = "0123456789ABCDEF";
    std::string strOut;
    for (int i = 0; i < nLength; ++i)
    {
        strOut += s_digits[pData[i] >> 4];
        strOut += s_digits[pData[i] & 15];
    }
    return strOut;
}

std::string ToHex(const Bytes& bytes)
{
    return ToHex(bytes.data(), static_cast<int>(bytes.size()));
}

std::string PacketHex(CRNPCPacket& packet)
{
    const int nLength = packet.GetLength();
    return nLength > 0 ? ToHex(packet.GetPtr(0, nLength), nLength) : "";
}

void SetPacket(CRNPCPacket& packet, const std::string& strHex)
{
    Bytes bytes = FromHex(strHex);
    if (static_cast<int>(bytes.size()) > packet.GetCapacity())
        bytes.resize(static_cast<size_t>(packet.GetCapacity()));
    packet.Clear();
    if (!bytes.empty())
        packet.Write(0, bytes.data(), static_cast<RN_SIZE_T>(bytes.size()));
}

const char* const kKeyProperties = "<KeyProperty name=\"RNPCVersion\" propertyPath=\"RNPC.Version\"/>"
                                   "<KeyProperty name=\"DeviceNumber\" propertyPath=\"RNPC.DeviceNumber\"/>"
                                   "<KeyProperty name=\"EncryptionMode\" propertyPath=\"RNPC.EncryptionMode\"/>"
                                   "<KeyProperty name=\"EncryptionType\" propertyPath=\"RNPC.EncryptionType\"/>"
                                   "<KeyProperty name=\"MACAddress\" propertyPath=\"RNPC.MACAddress\"/>"
                                   "<KeyProperty name=\"CipherType\" propertyPath=\"RNPC.CipherType\"/>";

// XML

XmlText::XmlText(const std::string& strXml) : m_pDocument(new CRNXmlDocument())
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_WRITE);
    stream.Write(reinterpret_cast<const RN_BYTE*>(strXml.data()), static_cast<RN_SIZE_T>(strXml.size()));
    stream.Close();
    m_pDocument->Load(&stream);
}

XmlText::~XmlText()
{
}

CRNXmlElement* XmlText::Root()
{
    return m_pDocument->GetDocumentElement();
}

// Framework

namespace
{
std::string readFile(const std::string& strPath)
{
    std::ifstream in(std::filesystem::u8path(strPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& strPath, const std::string& strContent)
{
    std::ofstream(std::filesystem::u8path(strPath), std::ios::binary) << strContent;
}
} // namespace

std::string ReadFixture(const std::string& strName)
{
    return readFile(std::string(RN_RNPC_TEST_DATA) + "/" + strName);
}

RNPCFramework::RNPCFramework(const std::string& strRnpcNode, const std::string& strExtraConsts)
{
    const std::string strData = RN_RNPC_TEST_DATA;
    std::string strMapping = readFile(strData + "/mapping.xml");
    const std::string strMark = "<!--EXTRA-->";
    size_t nMark = strMapping.find(strMark);
    if (nMark != std::string::npos)
        strMapping.replace(nMark, strMark.size(), strExtraConsts);
    writeFile(m_folder.Path("mapping.xml"), strMapping);
    writeFile(m_folder.Path("properties.xml"), readFile(strData + "/properties.xml"));
    writeFile(m_folder.Path("scripts.txt"), readFile(strData + "/scripts.txt"));
    writeFile(m_folder.Path("rnpc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + strRnpcNode);
    writeFile(m_folder.Path("deflist.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DefineFiles>\n"
                                            "  <File name=\"rnpc.xml\"/>\n  <File name=\"mapping.xml\"/>\n"
                                            "  <File name=\"properties.xml\"/>\n"
                                            "  <File name=\"scripts.txt\" type=\"script\"/>\n</DefineFiles>\n");
    CRNCMApiConfig config;
    CRNLocalizeUtility utility;
    utility.SetRootDir(m_folder.Path().c_str());
    config.SetLocalizeUtility(utility);
    config.SetXmlDefineConfFile("deflist.xml");
    m_initError = RNCatchOf([&] { m_api.Initialize(&config, nullptr); });
    m_bInitialized = true;
}

RNPCFramework::~RNPCFramework()
{
    for (CRNTarget* pTarget : m_targets)
        pTarget->Release(false);
    if (m_bInitialized)
        m_api.Terminate();
}

CRNMDRNPC* RNPCFramework::Module()
{
    return dynamic_cast<CRNMDRNPC*>(Controller()->FindModule("RNMDRNPC"));
}

CRNTarget* RNPCFramework::NewTarget()
{
    CRNTarget* pTarget = m_api.CreateTarget();
    m_targets.push_back(pTarget);
    return pTarget;
}

RNPCInstance::RNPCInstance(RNPCFramework& framework)
    : m_framework(framework), m_pRNPC(dynamic_cast<CRNPC*>(framework.Module()->onNew()))
{
}

RNPCInstance::~RNPCInstance()
{
    m_framework.Module()->onDelete(m_pRNPC);
}

void RNPCInstance::ReadTarget(CRNTarget* pTarget)
{
    CRNModuleParamCollection params;
    params.SetController(m_framework.Controller());
    params.SetTarget(pTarget);
    m_pRNPC->readTargetProperties(&params);
}

CRNProperty* Prop(CRNTarget* pTarget, const char* szPath)
{
    return pTarget->GetProperties()->FindByPath(szPath, true);
}

std::string PropText(CRNTarget* pTarget, const char* szPath)
{
    CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(szPath, false);
    if (pProperty == nullptr)
        return "<none>";
    if (pProperty->IsEmpty())
        return "<empty>";
    return pProperty->AsString().GetBuffer();
}

// JSON

namespace
{
const Json& nullJson()
{
    static const Json s_null;
    return s_null;
}

class JsonReader
{
public:
    explicit JsonReader(const std::string& strText) : m_str(strText) {}

    Json Value()
    {
        skip();
        if (m_n >= m_str.size())
            throw std::runtime_error("JSON ends early");
        char c = m_str[m_n];
        Json v;
        if (c == '{')
        {
            v.kind = Json::OBJECT;
            ++m_n;
            skip();
            if (peek() == '}')
            {
                ++m_n;
                return v;
            }
            for (;;)
            {
                skip();
                std::string strKey = text();
                skip();
                expect(':');
                v.members.emplace_back(strKey, Value());
                skip();
                if (peek() == ',')
                {
                    ++m_n;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[')
        {
            v.kind = Json::ARRAY;
            ++m_n;
            skip();
            if (peek() == ']')
            {
                ++m_n;
                return v;
            }
            for (;;)
            {
                v.items.push_back(Value());
                skip();
                if (peek() == ',')
                {
                    ++m_n;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"')
        {
            v.kind = Json::STRING;
            v.s = text();
            return v;
        }
        if (m_str.compare(m_n, 4, "true") == 0 || m_str.compare(m_n, 5, "false") == 0)
        {
            v.kind = Json::BOOL;
            v.b = c == 't';
            m_n += v.b ? 4 : 5;
            return v;
        }
        if (m_str.compare(m_n, 4, "null") == 0)
        {
            m_n += 4;
            return v;
        }
        size_t nEnd = m_n;
        while (nEnd < m_str.size() && strchr("+-0123456789.eE", m_str[nEnd]) != nullptr)
            ++nEnd;
        if (nEnd == m_n)
            throw std::runtime_error("bad JSON at " + std::to_string(m_n));
        v.kind = Json::NUMBER;
        v.n = std::stod(m_str.substr(m_n, nEnd - m_n));
        m_n = nEnd;
        return v;
    }

private:
    char peek() const { return m_n < m_str.size() ? m_str[m_n] : '\0'; }
    void skip()
    {
        while (m_n < m_str.size() && strchr(" \t\r\n", m_str[m_n]) != nullptr)
            ++m_n;
    }
    void expect(char c)
    {
        if (peek() != c)
            throw std::runtime_error(std::string("JSON: expected ") + c);
        ++m_n;
    }
    std::string text()
    {
        expect('"');
        std::string strOut;
        while (m_n < m_str.size() && m_str[m_n] != '"')
        {
            char c = m_str[m_n++];
            if (c != '\\')
            {
                strOut += c;
                continue;
            }
            char e = m_str[m_n++];
            if (e == 'u')
            {
                unsigned nCode = static_cast<unsigned>(std::stoul(m_str.substr(m_n, 4), nullptr, 16));
                m_n += 4;
                strOut += nCode < 0x80 ? static_cast<char>(nCode) : '?';
            }
            else
            {
                strOut += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
            }
        }
        expect('"');
        return strOut;
    }

    const std::string& m_str;
    size_t m_n = 0;
};
} // namespace

bool Json::Has(const std::string& strKey) const
{
    for (const auto& member : members)
        if (member.first == strKey)
            return true;
    return false;
}

const Json& Json::operator[](const std::string& strKey) const
{
    for (const auto& member : members)
        if (member.first == strKey)
            return member.second;
    return nullJson();
}

const Json& Json::operator[](size_t nIndex) const
{
    return nIndex < items.size() ? items[nIndex] : nullJson();
}

Json Json::Parse(const std::string& strText)
{
    JsonReader reader(strText);
    return reader.Value();
}

// Simulator

struct RNPCSim::Impl
{
    std::string strUnixDir;
    std::string strLocalDir;
    SimProcess process;
    CRNSocket control;
    bool bConnected = false;
    std::string strPending;
};

namespace
{
std::string localPath(const std::string& strDir, const std::string& strName)
{
    return (std::filesystem::u8path(strDir) / strName).make_preferred().u8string();
}
} // namespace

RNPCSim::RNPCSim(const std::string& strDescription, const std::vector<std::string>& extraArguments,
                 const std::string& strPrefixCommand)
    : m_pImpl(new Impl)
{
    HoldSocketLibrary();
    RNSocketStartup();
    static std::atomic<int> s_nCount{0};
    m_pImpl->strUnixDir = "/tmp/rnpc-sim-" + std::to_string(CurrentProcessId()) + "-" +
                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                          std::to_string(s_nCount++);
    m_pImpl->strLocalDir = SharedPath(m_pImpl->strUnixDir);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(m_pImpl->strLocalDir), error);
    writeFile(localPath(m_pImpl->strLocalDir, "description.json"), strDescription);
    std::vector<std::string> arguments;
    if (!strPrefixCommand.empty())
    {
        std::istringstream words(strPrefixCommand);
        for (std::string strWord; words >> strWord;)
            arguments.push_back(strWord);
    }
    arguments.insert(arguments.end(), {"/usr/bin/python3", std::string(RN_SIM_DIR) + "/rnpc_sim.py", "--description",
                                       m_pImpl->strUnixDir + "/description.json", "--port", "0", "--ready-file",
                                       m_pImpl->strUnixDir + "/ready.json", "--record",
                                       m_pImpl->strUnixDir + "/record.jsonl", "--exit-with-control"});
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    if (!SpawnProcess(arguments, m_pImpl->process))
    {
        m_strError = "the simulator could not be started";
        return;
    }
    // The ready file appears whole once every socket is bound.
    const std::string strReady = localPath(m_pImpl->strLocalDir, "ready.json");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string strLine;
    while (std::chrono::steady_clock::now() < deadline)
    {
        strLine = readFile(strReady);
        if (!strLine.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (strLine.empty())
    {
        m_strError = "the simulator did not become ready";
        return;
    }
    Json info = Json::Parse(strLine);
    m_nPort = static_cast<int>(info["port"].Int());
    const std::string strControl = info["control"].s;
    const size_t nColon = strControl.rfind(':');
    if (strControl.compare(0, 4, "tcp:") != 0 || nColon == std::string::npos)
    {
        m_strError = "unexpected control channel " + strControl;
        return;
    }
    const std::string strHost = strControl.substr(4, nColon - 4);
    const int nControlPort = std::stoi(strControl.substr(nColon + 1));
    RNCaught caught = RNCatchOf([&] {
        m_pImpl->control.Create(RN_SOCKET_KIND_TCP);
        m_pImpl->control.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, strHost.c_str(), nControlPort));
    });
    if (caught.bThrown)
    {
        m_strError = "no control connection: " + caught.strMessage;
        return;
    }
    m_pImpl->bConnected = true;
    m_bReady = true;
}

RNPCSim::~RNPCSim()
{
    if (m_pImpl->bConnected)
    {
        RNCaught caught = RNCatchOf([&] { Control("{\"cmd\": \"shutdown\"}"); });
        (void)caught;
        m_pImpl->control.Close();
    }
    WaitProcess(m_pImpl->process, 5000);
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::u8path(m_pImpl->strLocalDir), error);
}

Json RNPCSim::Control(const std::string& strCommand)
{
    if (!m_pImpl->bConnected)
        return Json();
    const std::string strLine = strCommand + "\n";
    size_t nSent = 0;
    RNCaught sent = RNCatchOf([&] {
        while (nSent < strLine.size())
            nSent += static_cast<size_t>(
                m_pImpl->control.Send(strLine.data() + nSent, static_cast<int>(strLine.size() - nSent)));
    });
    if (sent.bThrown)
        throw std::runtime_error("the simulator's control channel failed: " + sent.strMessage);
    for (;;)
    {
        size_t nEnd = m_pImpl->strPending.find('\n');
        if (nEnd != std::string::npos)
        {
            std::string strAnswer = m_pImpl->strPending.substr(0, nEnd);
            m_pImpl->strPending.erase(0, nEnd + 1);
            return Json::Parse(strAnswer);
        }
        char buffer[65536];
        int n = 0;
        RNCaught caught = RNCatchOf([&] { n = m_pImpl->control.Recv(buffer, sizeof(buffer)); });
        if (caught.bThrown)
            throw std::runtime_error("the simulator's control channel failed: " + caught.strMessage);
        if (n <= 0)
            throw std::runtime_error("the simulator's control channel closed");
        m_pImpl->strPending.append(buffer, static_cast<size_t>(n));
    }
}

Json RNPCSim::Records(const std::string& strDevice)
{
    Json answer = Control(strDevice.empty() ? "{\"cmd\": \"record\"}"
                                            : "{\"cmd\": \"record\", \"device\": \"" + strDevice + "\"}");
    return answer["records"];
}

void RNPCSim::Clear()
{
    Control("{\"cmd\": \"clear\"}");
}

bool RNPCSim::Wait(const std::string& strDevice, int nCount, int nMilliseconds)
{
    return Control("{\"cmd\": \"wait\", \"device\": \"" + strDevice + "\", \"count\": " + std::to_string(nCount) +
                   ", \"timeoutMs\": " + std::to_string(nMilliseconds) + "}")["ok"]
        .b;
}

std::vector<std::string> RNPCSim::ReceivedHex(const std::string& strDevice)
{
    std::vector<std::string> hex;
    Json records = Records(strDevice);
    for (size_t i = 0; i < records.Size(); ++i)
        hex.push_back(records[i]["hex"].s);
    return hex;
}

} // namespace rnpctest
