// Test support of the RNPC module: hex bytes, a framework loaded with an RNPC define node, targets, and the device simulator of sim/.
#pragma once

#include "RNCMApi.h"
#include "RNTestCaught.h"
#include "RNTestFolder.h"
#include "RNTestSimulator.h"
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

// The simulator's JSON values.
typedef RNTestJson Json;

// The RNPC device simulator (sim/rnpc_sim.py) started with the description text on a free
// port; devices answer on 127.0.0.x at Port().
class RNPCSim : public RNTestSimulator
{
public:
    explicit RNPCSim(const std::string& strDescription, const std::vector<std::string>& extraArguments = {},
                     const std::vector<std::string>& prefix = {});
    void Clear();
    // The datagrams' hex texts as the device received them.
    std::vector<std::string> ReceivedHex(const std::string& strDevice = "");
};

} // namespace rnpctest
