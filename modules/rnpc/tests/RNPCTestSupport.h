// Test support of the RNPC module: hex bytes, a framework loaded with an RNPC define node, targets, and the device simulator of sim/.
#pragma once

#include "RNCMApi.h"
#include "RNTestCaught.h"
#include "RNTestFolder.h"
#include "RNTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CRNMDRNPC;
class CRNPC;
class CRNPCPacket;
class CRNProperty;
class CRNTarget;
class CRNXmlDocument;
class CRNXmlElement;

namespace rnpctest
{
typedef std::vector<RN_BYTE> Bytes;

// Hex digits (blanks ignored) to bytes, and bytes to upper-case hex without blanks.
Bytes FromHex(const std::string& strHex);
std::string ToHex(const RN_BYTE* pData, int nLength);
std::string ToHex(const Bytes& bytes);
// The packet's used bytes as hex.
std::string PacketHex(CRNPCPacket& packet);
// The packet becomes the bytes of the hex text (cut to its capacity).
void SetPacket(CRNPCPacket& packet, const std::string& strHex);

// The text of a fixture file of tests/data.
std::string ReadFixture(const std::string& strName);

// The key properties of the fixtures: RNPC.Version, RNPC.DeviceNumber, RNPC.EncryptionMode,
// RNPC.EncryptionType, RNPC.MACAddress and RNPC.CipherType.
extern const char* const kKeyProperties;

// An XML text parsed into a document; the element is its root.
class XmlText
{
public:
    explicit XmlText(const std::string& strXml);
    ~XmlText();
    CRNXmlElement* Root();

private:
    std::unique_ptr<CRNXmlDocument> m_pDocument;
};

// The framework initialised with define data made of the RNPC node given here, the
// module mapping and property root of tests/data (socket sub-instances under the RNPC
// instances), and the condition scripts of tests/data/scripts.txt. The registered module
// libraries are the program's own. Terminated at the end.
class RNPCFramework
{
public:
    explicit RNPCFramework(const std::string& strRnpcNode, const std::string& strExtraConsts = "");
    ~RNPCFramework();

    CRNCMApi& Api() { return m_api; }
    CRNModuleController* Controller() { return m_api.GetModuleController(); }
    CRNMDRNPC* Module();
    // What Initialize threw (empty class when nothing).
    const RNCaught& InitError() const { return m_initError; }

    CRNTarget* NewTarget();

private:
    RNTestFolder m_folder;
    CRNCMApi m_api;
    RNCaught m_initError;
    bool m_bInitialized = false;
    std::vector<CRNTarget*> m_targets;
};

// A module instance of the fixture's library, deleted through it at the end.
class RNPCInstance
{
public:
    explicit RNPCInstance(RNPCFramework& framework);
    ~RNPCInstance();
    CRNPC* operator->() { return m_pRNPC; }
    CRNPC* Get() { return m_pRNPC; }
    // Reads the key properties of the target, as a call does when it starts.
    void ReadTarget(CRNTarget* pTarget);

private:
    RNPCFramework& m_framework;
    CRNPC* m_pRNPC;
};

// The property at the dotted path of the target (created).
CRNProperty* Prop(CRNTarget* pTarget, const char* szPath);
// The property's text form, "<none>" when missing, "<empty>" without a value.
std::string PropText(CRNTarget* pTarget, const char* szPath);

// A small JSON value for the simulator's control channel.
struct Json
{
    enum Kind
    {
        NUL,
        BOOL,
        NUMBER,
        STRING,
        ARRAY,
        OBJECT
    };
    Kind kind = NUL;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    bool Has(const std::string& strKey) const;
    const Json& operator[](const std::string& strKey) const;
    const Json& operator[](size_t nIndex) const;
    size_t Size() const { return kind == ARRAY ? items.size() : members.size(); }
    long long Int() const { return static_cast<long long>(n); }
    static Json Parse(const std::string& strText);
};

// The RNPC device simulator (sim/rnpc_sim.py) in a process of its own, driven through its
// control channel. Devices answer on 127.0.0.x at Port().
class RNPCSim
{
public:
    explicit RNPCSim(const std::string& strDescription, const std::vector<std::string>& extraArguments = {},
                     const std::string& strPrefixCommand = "");
    ~RNPCSim();
    bool IsReady() const { return m_bReady; }
    const std::string& StartError() const { return m_strError; }
    int Port() const { return m_nPort; }
    // Sends one command object, answers the answer object.
    Json Control(const std::string& strCommand);
    // Every datagram recorded (of the device, when named).
    Json Records(const std::string& strDevice = "");
    void Clear();
    // Waits until the device has recorded that many datagrams; false at the time-out.
    bool Wait(const std::string& strDevice, int nCount, int nMilliseconds = 3000);
    // The datagrams' hex texts as the device received them.
    std::vector<std::string> ReceivedHex(const std::string& strDevice = "");

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    bool m_bReady = false;
    int m_nPort = 0;
    std::string m_strError;
};

// Process start and end, per platform.
struct SimProcess
{
    intptr_t nHandle = -1;
};
// Starts the command line (the first argument is the program).
bool SpawnProcess(const std::vector<std::string>& arguments, SimProcess& process);
void WaitProcess(SimProcess& process, int nMilliseconds);
int CurrentProcessId();
// Keeps the system's socket library up for the test's own sockets: a framework that ends
// stops the library it started, and on Windows that closes every socket of the process.
void HoldSocketLibrary();
// A folder name that both this process and the simulator can use: the Unix path for the
// simulator, and the same place as this process writes it.
std::string SharedPath(const std::string& strUnixPath);

} // namespace rnpctest
