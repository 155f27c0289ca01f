// Test support of the RNPC module: fixtures through the real framework, and the RNPC device simulator.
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
#include "RNTarget.h"
#include "RNTestFile.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"

#include <cstring>

namespace rnpctest
{

// Pairs up hex digits in the order they appear, even across other characters, so "0a F-1" gives
// the two bytes 0A F1. A last digit without a partner is dropped, and text with no hex digits
// gives an empty vector.
Bytes FromHex(const std::string& strHex)
{
    // Room for all at once: no partial copy is left behind on the heap by a reallocation.
    Bytes bytes;
    bytes.reserve(strHex.size() / 2);
    // Holds the first digit of a pair until its partner arrives. -1 means none is waiting, because
    // 0 is itself a valid digit value.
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
            // The first digit fills the upper four bits: for "A5", 10 << 4 | 5 is 165, which is
            // 0xA5.
            bytes.push_back(static_cast<RN_BYTE>(nHigh << 4 | n));
            nHigh = -1;
        }
    }
    return bytes;
}

// Writes two digits per byte, upper half first, so 0x3C becomes "3C" and 0x07 keeps its leading
// zero. A length of zero or less gives an empty string without reading pData.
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
    // An empty packet is answered here, so GetPtr is not asked for a range of zero bytes.
    return nLength > 0 ? ToHex(packet.GetPtr(0, nLength), nLength) : "";
}

void SetPacket(CRNPCPacket& packet, const std::string& strHex)
{
    Bytes bytes = FromHex(strHex);
    // Too long a text loses its tail here, before Write, so the write never exceeds the capacity
    // the packet reports.
    if (static_cast<int>(bytes.size()) > packet.GetCapacity())
        bytes.resize(static_cast<size_t>(packet.GetCapacity()));
    packet.Clear();
    if (!bytes.empty())
        packet.Write(0, bytes.data(), static_cast<RN_SIZE_T>(bytes.size()));
    // The bytes may be a request with a secret, which the heap tests look for in what is freed.
    volatile RN_BYTE* p = bytes.data();
    // The stores go through a volatile pointer because the compiler could otherwise drop them as
    // useless, the vector being freed right afterwards.
    for (size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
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
    // The text is written and the stream closed before Load gets it. The stream is local, so it
    // exists only for the parse.
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_WRITE);
    stream.Write(reinterpret_cast<const RN_BYTE*>(strXml.data()), static_cast<RN_SIZE_T>(strXml.size()));
    stream.Close();
    m_pDocument->Load(&stream);
}

// Defined here and not in the header, where CRNXmlDocument is only declared: the unique_ptr needs
// the complete type to delete it.
XmlText::~XmlText()
{
}

CRNXmlElement* XmlText::Root()
{
    return m_pDocument->GetDocumentElement();
}

// Framework

std::string ReadFixture(const std::string& strName)
{
    return RNReadTestFile(std::string(RN_RNPC_TEST_DATA) + "/" + strName);
}

// Writes a complete set of define files into the fixture's own folder, then initialises the API
// from there, so the files in the test data folder are only read.
RNPCFramework::RNPCFramework(const std::string& strRnpcNode, const std::string& strExtraConsts)
{
    const std::string strData = RN_RNPC_TEST_DATA;
    std::string strMapping = RNReadTestFile(strData + "/mapping.xml");
    const std::string strMark = "<!--EXTRA-->";
    // Only the first mark is replaced, and with the default empty text it simply disappears. If
    // the mapping has no mark, it is written unchanged and strExtraConsts has no effect.
    size_t nMark = strMapping.find(strMark);
    if (nMark != std::string::npos)
        strMapping.replace(nMark, strMark.size(), strExtraConsts);
    RNWriteTestFile(m_folder.Path("mapping.xml"), strMapping);
    RNWriteTestFile(m_folder.Path("properties.xml"), RNReadTestFile(strData + "/properties.xml"));
    RNWriteTestFile(m_folder.Path("scripts.txt"), RNReadTestFile(strData + "/scripts.txt"));
    RNWriteTestFile(m_folder.Path("rnpc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + strRnpcNode);
    // The names listed must match the files written above, and "deflist.xml" must match the name
    // given to the config below.
    RNWriteTestFile(m_folder.Path("deflist.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DefineFiles>\n"
                                            "  <File name=\"rnpc.xml\"/>\n  <File name=\"mapping.xml\"/>\n"
                                            "  <File name=\"properties.xml\"/>\n"
                                            "  <File name=\"scripts.txt\" type=\"script\"/>\n</DefineFiles>\n");
    CRNCMApiConfig config;
    CRNLocalizeUtility utility;
    utility.SetRootDir(m_folder.Path().c_str());
    config.SetLocalizeUtility(utility);
    config.SetXmlDefineConfFile("deflist.xml");
    // An exception is kept for InitError() and does not leave the constructor, so a test can check
    // a define node that is meant to fail.
    m_initError = RNCatchOf([&] { m_api.Initialize(&config, nullptr); });
    // Set after a failed Initialize too, so the destructor calls Terminate in either case.
    m_bInitialized = true;
}

RNPCFramework::~RNPCFramework()
{
    // Targets are released while the API is still running, before Terminate. The folder is
    // declared before m_api, so it is destroyed after it.
    for (CRNTarget* pTarget : m_targets)
        pTarget->Release(false);
    if (m_bInitialized)
        m_api.Terminate();
}

CRNMDRNPC* RNPCFramework::Module()
{
    // Gives null if the module found under this name is of another type.
    return dynamic_cast<CRNMDRNPC*>(Controller()->FindModule("RNMDRNPC"));
}

CRNTarget* RNPCFramework::NewTarget()
{
    CRNTarget* pTarget = m_api.CreateTarget();
    // The fixture releases the target in its destructor, so callers only borrow the pointer.
    m_targets.push_back(pTarget);
    return pTarget;
}

RNPCInstance::RNPCInstance(RNPCFramework& framework)
    : m_framework(framework), m_pRNPC(dynamic_cast<CRNPC*>(framework.Module()->onNew()))
{
}

RNPCInstance::~RNPCInstance()
{
    // The module is looked up again through the framework, so the framework must outlive this
    // object: declare it first in a test.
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
    // Passing false, unlike Prop, keeps the lookup from creating the property, so checking for a
    // missing one doesn't change the target.
    CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(szPath, false);
    if (pProperty == nullptr)
        return "<none>";
    if (pProperty->IsEmpty())
        return "<empty>";
    // The characters are copied into the returned string before any temporary from AsString is
    // destroyed.
    return pProperty->AsString().GetBuffer();
}

RNPCSim::RNPCSim(const std::string& strDescription, const std::vector<std::string>& extraArguments,
                 const std::vector<std::string>& prefix)
{
    StartWithDescription("rnpc_sim.py", strDescription, extraArguments, prefix);
}

void RNPCSim::Clear()
{
    Control("{\"cmd\": \"clear\"}");
}

std::vector<std::string> RNPCSim::ReceivedHex(const std::string& strDevice)
{
    std::vector<std::string> hex;
    const Json records = Records(strDevice);
    // Keeps the order of the records, one text for each; without records the result is empty.
    for (size_t i = 0; i < records.Size(); ++i)
        hex.push_back(records[i]["hex"].s);
    return hex;
}

} // namespace rnpctest
