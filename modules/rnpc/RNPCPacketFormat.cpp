// CRNPCPacketFormat: loading a packet format and choosing its data formats.
#include "RNPCPacketFormat.h"

#include "RNDefineFormatException.h"
#include "RNMDRNPC.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCTypes.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <memory>
#include <new>

// Loads the send and receive layouts of one device type and function, owns them, and picks the one
// that suits a packet. Analyzes builds the key and sorts the child elements into two lists; the
// find methods all end in findDataFormat, which filters with IsMatch and then compares versions.
// The pointers they return still belong to this object and end with it.
#define RN_THIS_FILE "RNPCPacketFormat"

CRNPCPacketFormat::CRNPCPacketFormat()
    : m_strKey(RN_ENCODING_UTF8), m_strDeviceType(RN_ENCODING_UTF8), m_strFunction(RN_ENCODING_UTF8),
      m_strPropertyPath(RN_ENCODING_UTF8), m_nVersion(0), m_bForceEncrypts(false)
{
}

CRNPCPacketFormat::~CRNPCPacketFormat()
{
    for (CRNPCPacketDataFormat* pFormat : m_sendFormats)
        delete pFormat;
    for (CRNPCPacketDataFormat* pFormat : m_recvFormats)
        delete pFormat;
}

// The element must really be an element node, since the cast is unchecked. When a child fails to
// load, the exception passes on and the data formats read before it stay in their lists until the
// destructor deletes them.
void CRNPCPacketFormat::Analyzes(CRNModuleController* pContext, CRNMDRNPC* pVersionMap, IRNXmlNode* pElement)
{
    CRNXmlElement* pFormat = static_cast<CRNXmlElement*>(pElement);
    m_strDeviceType = pFormat->GetAttribute("deviceType");
    if (m_strDeviceType.GetLength() == 0)
        throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "deviceType");
    m_strFunction = pFormat->GetAttribute("function");
    if (m_strFunction.GetLength() == 0)
        throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "function");
    // The two texts are joined without a separator, so device type "01" and function "0201" give
    // the key "010201". Anything compared with the key has to be joined in the same order.
    m_strKey.Assign(m_strDeviceType);
    m_strKey.Append(m_strFunction);
    m_strPropertyPath = pFormat->GetAttribute("propertyPath");
    const CRNString strVersion = pFormat->GetAttribute("version");
    m_nVersion = strVersion.GetLength() > 0 ? pVersionMap->GetVersionNumber(strVersion.GetBuffer()) : 0;
    m_bForceEncrypts = pFormat->GetAttributeBool("forceEncrypts", false);

    CRNXmlNodeList* pChildren = pElement->GetChildNodes();
    if (pChildren == nullptr)
        return;
    for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT)
            continue;
        const CRNString strName = it.Get()->GetNodeName();
        const bool bSend = strName == "SendDataFormat";
        // Elements of other names are skipped without an error.
        if (!bSend && strName != "RecvDataFormat")
            continue;
        std::vector<CRNPCPacketDataFormat*>& list = bSend ? m_sendFormats : m_recvFormats;
        // Room is made before the data format exists. createDataFormat hands back a raw pointer,
        // and a push_back that had to allocate and failed would leave that object without an
        // owner.
        list.reserve(list.size() + 1);
        list.push_back(createDataFormat(pContext, pVersionMap, it.Get()));
    }
}

CRNPCPacketDataFormat* CRNPCPacketFormat::createDataFormat(CRNModuleController* pContext, CRNMDRNPC* pVersionMap,
                                                           IRNXmlNode* pElement)
{
    // The unique_ptr owns the object while Analyzes may throw and gives it up only once loading
    // has succeeded. The nothrow form returns null, so a lack of memory is reported as the
    // module's own exception.
    std::unique_ptr<CRNPCPacketDataFormat> pFormat(new (std::nothrow) CRNPCPacketDataFormat());
    if (pFormat == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
    pFormat->Analyzes(pContext, pVersionMap, pElement);
    return pFormat.release();
}

CRNString& CRNPCPacketFormat::GetKey()
{
    return m_strKey;
}

CRNString& CRNPCPacketFormat::GetDeviceType()
{
    return m_strDeviceType;
}

CRNString& CRNPCPacketFormat::GetFunction()
{
    return m_strFunction;
}

CRNString& CRNPCPacketFormat::GetPropertyPath()
{
    return m_strPropertyPath;
}

bool CRNPCPacketFormat::IsForceEncrypts() const
{
    return m_bForceEncrypts;
}

// Walks the list once and keeps the best match so far. With matching layouts of versions 1, 3 and
// 3, the second replaces the first and the third replaces the second, because an equal version
// also wins; the order in the definition therefore matters.
CRNPCPacketDataFormat* CRNPCPacketFormat::findDataFormat(CRNMDRNPC* pModule, bool bRecv, int nVersion,
                                                         const RN_BYTE* pResult, char cPacketType)
{
    CRNPCPacketDataFormat* pKept = nullptr;
    for (CRNPCPacketDataFormat* pFormat : bRecv ? m_recvFormats : m_sendFormats)
    {
        if (!pFormat->IsMatch(pModule, nVersion, pResult, cPacketType))
            continue;
        if (pKept == nullptr || CompareOptionalIndex(pFormat->GetVersion(), pKept->GetVersion()) >= 0)
            pKept = pFormat;
    }
    return pKept;
}

CRNPCPacketDataFormat* CRNPCPacketFormat::findSendDataFormat(CRNMDRNPC* pModule, int nVersion, char cPacketType)
{
    // A request has no result code yet, and the null switches the result filter of IsMatch off.
    return findDataFormat(pModule, false, nVersion, nullptr, cPacketType);
}

CRNPCPacketDataFormat* CRNPCPacketFormat::findRecvDataFormat(CRNMDRNPC* pModule, int nVersion, const RN_BYTE* pResult,
                                                             char cPacketType)
{
    return findDataFormat(pModule, true, nVersion, pResult, cPacketType);
}

int CRNPCPacketFormat::GetSendDataFormatCount() const
{
    return static_cast<int>(m_sendFormats.size());
}

int CRNPCPacketFormat::GetVersion() const
{
    return m_nVersion;
}

bool CRNPCPacketFormat::SendsPassword() const
{
    // Every send layout counts, whatever its version or packet type, so the answer holds before a
    // layout has been chosen for a device.
    for (const CRNPCPacketDataFormat* pFormat : m_sendFormats)
        if (pFormat->HasPassword())
            return true;
    return false;
}
