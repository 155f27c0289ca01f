// CRNPCFunction: reading a <Function> element and its field-name mapping.
#include "RNPCFunction.h"

#include "RNDefineFormatException.h"
#include "RNPCTypes.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <cctype>

// Reads one <Function> element into plain members that the getters hand out: the codes for the
// packet header, the flags and the field-name mapping. Analyzes has to run before the getters mean
// anything; it checks the codes first and throws on a bad one, so the flags and mapping are read
// only for a usable element. CRNPCPacket::MakeHeader takes the type and code bytes from here, and
// CRNPCField::ExpandPacket asks HasFieldName which fields to decode.
#define RN_THIS_FILE "RNPCFunction"

namespace
{
// Exactly nDigits hex digits: the hex conversion itself would read the digits before a
// stray character and take them.
bool isHexField(const CRNString& strText, RN_LONG nDigits)
{
    // The length must match exactly, so "1" and "001" are both refused for a two-digit code, as is
    // an empty attribute.
    if (strText.GetLength() != nDigits)
        return false;
    for (RN_LONG i = 0; i < nDigits; ++i)
    {
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII text.
        if (std::isxdigit(static_cast<unsigned char>(strText.GetBuffer()[i])) == 0)
            return false;
    }
    return true;
}
} // namespace

// The flags start with the same values that Analyzes uses for absent attributes. Keep both places
// in step when a default changes.
CRNPCFunction::CRNPCFunction()
    : m_strKey(RN_ENCODING_UTF8), m_strDeviceType(RN_ENCODING_UTF8), m_strFunction(RN_ENCODING_UTF8),
      m_strDeviceNumber(RN_ENCODING_UTF8), m_strCondition(RN_ENCODING_UTF8), m_strTagText(RN_ENCODING_UTF8),
      m_cPacketType(0), m_nDeviceType(0), m_abFunctionCode{0, 0}, m_bOnTimeout(true), m_bOnError(true),
      m_bOnErrorWithData(true), m_bErrorWithDataOK(false), m_bOnUnsupported(true), m_bForceSetup(false),
      m_bSaveDeviceNumber(false), m_bSendUnencryption(false)
{
}

CRNPCFunction::~CRNPCFunction()
{
}

void CRNPCFunction::Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement)
{
    // The cast is unchecked, so the caller must pass an element node and no other kind.
    CRNXmlElement* pFunction = static_cast<CRNXmlElement*>(pElement);
    // Saved before the first check because refuse quotes it in its exception.
    m_strTagText = pElement->ToString(true);
    // refuse does not return, so the code after each check can rely on a valid value. The line
    // comes in as an argument because __LINE__ inside the lambda would name the lambda instead of
    // the failed check.
    auto refuse = [&](const char* szAttribute, int nLine) {
        throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, nLine, m_strTagText.GetBuffer(),
                                           szAttribute);
    };
    m_strDeviceType = pFunction->GetAttribute("deviceType");
    if (!isHexField(m_strDeviceType, 2) || !m_strDeviceType.HexToByte(&m_nDeviceType))
        refuse("deviceType", __LINE__);
    m_strFunction = pFunction->GetAttribute("function");
    // The conversion runs only on text that passed isHexField. "010B" becomes the bytes 01 0B, in
    // the order in which they go into the header.
    if (!isHexField(m_strFunction, 4) || m_strFunction.HexToBytes(m_abFunctionCode, 2) != 2)
        refuse("function", __LINE__);
    CRNString strPacketType = pFunction->GetAttribute("packetType");
    if (strPacketType.GetLength() == 0)
        refuse("packetType", __LINE__);
    // Only the first character counts; any further text in the attribute is ignored.
    m_cPacketType = strPacketType.GetAt(0);
    // This one may be empty: MakeHeader then uses the device number of the CRNPC.
    m_strDeviceNumber = pFunction->GetAttribute("deviceNumber");
    // The key joins both texts as written, letter case included: "01" and "0B0C" give "010B0C".
    m_strKey.Assign(m_strDeviceType);
    m_strKey.Append(m_strFunction);
    m_bSendUnencryption = pFunction->GetAttributeBool("sendUnencryption", false);
    m_bSaveDeviceNumber = pFunction->GetAttributeBool("saveDeviceNumber", false);
    m_bOnTimeout = pFunction->GetAttributeBool("onTimeout", true);
    m_bOnError = pFunction->GetAttributeBool("onError", true);
    m_bOnErrorWithData = pFunction->GetAttributeBool("onErrorWithData", true);
    m_bErrorWithDataOK = pFunction->GetAttributeBool("errorWithDataOK", false);
    m_bOnUnsupported = pFunction->GetAttributeBool("onUnsupported", true);
    m_bForceSetup = pFunction->GetAttributeBool("forceSetup", false);
    m_strCondition = pFunction->GetAttribute("condition");

    CRNXmlNodeList* pChildren = pElement->GetChildNodes();
    // Without children the mapping stays empty, which lets every field through in HasFieldName.
    if (pChildren == nullptr)
        return;
    for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT || it.Get()->GetNodeName() != "FieldName")
            continue;
        CRNXmlElement* pEntry = static_cast<CRNXmlElement*>(it.Get());
        CRNString strName = pEntry->GetAttribute("name");
        // An entry without a name is dropped. When a name occurs twice, the later path replaces
        // the earlier one.
        if (strName.GetLength() > 0)
            m_mapFieldName[strName] = pEntry->GetAttribute("propertyPath");
    }
}

bool CRNPCFunction::HasFieldName(RN_CONST_STR szFieldName) const
{
    // The first entry added to a mapping changes its meaning from "all fields" to "only those
    // named". An entry with an empty path still names its field here, though GetFieldName answers
    // the same empty text as for no entry.
    return m_mapFieldName.empty() || m_mapFieldName.count(CRNString(szFieldName, RN_ENCODING_UTF8)) > 0;
}

CRNString CRNPCFunction::GetFieldName(RN_CONST_STR szFieldName) const
{
    // find is used because operator[] would insert an entry for an unknown name and so let that
    // field pass the filter.
    auto it = m_mapFieldName.find(CRNString(szFieldName, RN_ENCODING_UTF8));
    return it != m_mapFieldName.end() ? it->second : CRNString(RN_ENCODING_UTF8);
}

// The reference is to the member itself, so a caller that changes the text changes the definition.
CRNString& CRNPCFunction::GetKey()
{
    return m_strKey;
}

CRNString& CRNPCFunction::GetDeviceTypeText()
{
    return m_strDeviceType;
}

CRNString& CRNPCFunction::GetFunctionText()
{
    return m_strFunction;
}

char CRNPCFunction::GetPacketType() const
{
    return m_cPacketType;
}

RN_BYTE CRNPCFunction::GetDeviceType() const
{
    return m_nDeviceType;
}

// Points to two bytes inside this object, valid as long as the object lives.
const RN_BYTE* CRNPCFunction::GetFunctionCode() const
{
    return m_abFunctionCode;
}

bool CRNPCFunction::IsOnTimeout() const
{
    return m_bOnTimeout;
}

bool CRNPCFunction::IsOnError() const
{
    return m_bOnError;
}

bool CRNPCFunction::IsOnErrorWithData() const
{
    return m_bOnErrorWithData;
}

bool CRNPCFunction::IsErrorWithDataOK() const
{
    return m_bErrorWithDataOK;
}

bool CRNPCFunction::IsOnUnsupported() const
{
    return m_bOnUnsupported;
}

bool CRNPCFunction::IsForceSetup() const
{
    return m_bForceSetup;
}

bool CRNPCFunction::IsSaveDeviceNumber() const
{
    return m_bSaveDeviceNumber;
}

bool CRNPCFunction::IsSendUnencryption() const
{
    return m_bSendUnencryption;
}

CRNString& CRNPCFunction::GetCondition()
{
    return m_strCondition;
}

CRNString& CRNPCFunction::GetDeviceNumber()
{
    return m_strDeviceNumber;
}

bool CRNPCFunction::HasFieldMapping() const
{
    return !m_mapFieldName.empty();
}

const CRNString& CRNPCFunction::GetTagText() const
{
    return m_strTagText;
}
