// CRNMDRNPC: loading the "RNPC" define node, the version services and the instances.
#include "RNMDRNPC.h"

#include "RNDefineFormatException.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNPC.h"
#include "RNPCFunction.h"
#include "RNPCPacketFormat.h"
#include "RNPCPacketList.h"
#include "RNPCTypes.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <memory>
#include <new>

#define RN_THIS_FILE "RNMDRNPC"

int CompareOptionalIndex(int a, int b)
{
    if (a == -1)
        return b == -1 ? 0 : 1;
    if (b == -1)
        return -1;
    return a - b;
}

CRNMDRNPC::CRNMDRNPC()
{
}

CRNMDRNPC::~CRNMDRNPC()
{
    // The framework terminates a library before it deletes it; this only covers a library
    // deleted without that.
    onTerminate(nullptr);
}

int CRNMDRNPC::GetVersionNumber(RN_CONST_STR szVersion)
{
    const CRNString strVersion(szVersion != nullptr ? szVersion : "", RN_ENCODING_UTF8);
    unsigned char cVersion = 0;
    if (strVersion.GetLength() == 1)
    {
        cVersion = static_cast<unsigned char>(strVersion.GetAt(0));
    }
    else if (strVersion.GetLength() > 1)
    {
        RN_BYTE nByte = 0;
        if (!strVersion.HexToByte(&nByte))
            return -1;
        cVersion = nByte;
    }
    return GetVersionNumberOfChar(cVersion);
}

int CRNMDRNPC::GetVersionNumberOfChar(unsigned char cVersion)
{
    auto it = m_mapVersion.find(cVersion);
    return it != m_mapVersion.end() ? it->second : -1;
}

int CRNMDRNPC::GetPacketCount(RN_CONST_STR szPacketListName)
{
    CRNPCPacketList* pList = FindPacketList(CRNString(szPacketListName, RN_ENCODING_UTF8));
    return pList != nullptr ? pList->GetCount() : 0;
}

void CRNMDRNPC::initDefaultVersionMap()
{
    m_mapVersion.clear();
    m_mapVersion[0] = 0;
    for (char c : {'A', 'B', 'C', 'D', 'E'})
        m_mapVersion[static_cast<unsigned char>(c)] = 0;
    for (int n = 1; n <= 8; ++n)
        m_mapVersion[static_cast<unsigned char>('0' + n)] = n;
    for (int n = 1; n <= 7; ++n)
        m_mapVersion[static_cast<unsigned char>('F' + n - 1)] = n;
    m_mapVersion['M'] = 7;
    m_mapVersion['N'] = 8;
}

void CRNMDRNPC::onInitialize(CRNModuleParamCollection* pParams)
{
    CRNModuleController* pController = pParams != nullptr ? pParams->GetController() : nullptr;
    initDefaultVersionMap();
    CRNXmlDocument* pDocument = pController != nullptr ? pController->GetDocument("RNPC", false) : nullptr;
    CRNXmlElement* pRoot = pDocument != nullptr ? pDocument->GetDocumentElement() : nullptr;
    CRNXmlNodeList* pChildren = pRoot != nullptr ? pRoot->GetChildNodes() : nullptr;
    if (pChildren == nullptr)
        return;
    for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT)
            continue;
        CRNXmlElement* pElement = static_cast<CRNXmlElement*>(it.Get());
        const CRNString strName = pElement->GetNodeName();
        if (strName == "PacketList")
            loadPacketList(pController, pElement);
        else if (strName == "PacketFormat")
            loadPacketFormat(pController, pElement);
        else if (strName == "VersionMap")
            loadVersionMap(pElement);
        else if (strName == "KeyProperty")
            loadKeyProperty(pElement);
    }
    checkPasswordProtection();
}

void CRNMDRNPC::loadPacketList(CRNModuleController* pController, CRNXmlElement* pElement)
{
    const CRNString strName = pElement->GetAttribute("name");
    if (strName.GetLength() == 0 || m_mapPacketList.count(strName) > 0)
        throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "name");
    CRNPCPacketList* pList = new (std::nothrow) CRNPCPacketList();
    if (pList == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
    try
    {
        m_mapPacketList[strName] = pList;
    }
    catch (...)
    {
        delete pList;
        throw;
    }
    pList->SetName(strName.GetBuffer());
    pList->Analyzes(pController, pElement);
}

void CRNMDRNPC::loadPacketFormat(CRNModuleController* pController, CRNXmlElement* pElement)
{
    std::unique_ptr<CRNPCPacketFormat> pFormat(new (std::nothrow) CRNPCPacketFormat());
    if (pFormat == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
    pFormat->Analyzes(pController, this, pElement);
    if (m_mapPacketFormat.count(pFormat->GetKey()) > 0)
        throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "function");
    m_mapPacketFormat[pFormat->GetKey()] = pFormat.get();
    pFormat.release();
}

void CRNMDRNPC::loadVersionMap(CRNXmlElement* pElement)
{
    unsigned char cVersion = 0;
    const CRNString strChar = pElement->GetAttribute("char");
    const CRNString strHex = pElement->GetAttribute("hex");
    if (strChar.GetLength() > 0)
    {
        cVersion = static_cast<unsigned char>(strChar.GetAt(0));
    }
    else
    {
        RN_BYTE nByte = 0;
        if (strHex.GetLength() == 0 || !strHex.HexToByte(&nByte))
            return;
        cVersion = nByte;
    }
    if (pElement->GetAttributeNode("varsionNumber") == nullptr)
        return;
    m_mapVersion[cVersion] = pElement->GetAttributeInt("varsionNumber", 0);
}

void CRNMDRNPC::loadKeyProperty(CRNXmlElement* pElement)
{
    const CRNString strName = pElement->GetAttribute("name");
    const CRNString strPath = pElement->GetAttribute("propertyPath");
    if (strName.GetLength() > 0 && strPath.GetLength() > 0)
        m_mapKeyProperty[strName] = strPath;
}

void CRNMDRNPC::checkPasswordProtection()
{
    for (const auto& entry : m_mapPacketList)
    {
        for (CRNPCPacketList::Iterator it = entry.second->Begin(); !entry.second->IsEnd(it); ++it)
        {
            CRNPCFunction* pFunction = *it;
            CRNPCPacketFormat* pFormat = FindPacketFormat(pFunction->GetKey());
            if (pFormat != nullptr && pFormat->SendsPassword() && pFunction->IsSendUnencryption())
                throw new ERNDefineFormatException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__,
                                                   pFunction->GetTagText().GetBuffer(), "sendUnencryption");
        }
    }
}

void CRNMDRNPC::onTerminate(CRNModuleParamCollection* pParams)
{
    for (auto& entry : m_mapPacketList)
        delete entry.second;
    m_mapPacketList.clear();
    for (auto& entry : m_mapPacketFormat)
        delete entry.second;
    m_mapPacketFormat.clear();
}

IRNModInstanceIF* CRNMDRNPC::onNew()
{
    CRNPC* pInstance = new (std::nothrow) CRNPC();
    if (pInstance != nullptr)
        pInstance->SetModule(this);
    return pInstance;
}

void CRNMDRNPC::onDelete(IRNModInstanceIF* pInstanceIF)
{
    delete pInstanceIF;
}

CRNPCPacketList* CRNMDRNPC::FindPacketList(const CRNString& strName) const
{
    auto it = m_mapPacketList.find(strName);
    return it != m_mapPacketList.end() ? it->second : nullptr;
}

CRNPCPacketFormat* CRNMDRNPC::FindPacketFormat(const CRNString& strKey) const
{
    auto it = m_mapPacketFormat.find(strKey);
    return it != m_mapPacketFormat.end() ? it->second : nullptr;
}

const CRNString* CRNMDRNPC::FindKeyProperty(RN_CONST_STR szName) const
{
    auto it = m_mapKeyProperty.find(CRNString(szName, RN_ENCODING_UTF8));
    return it != m_mapKeyProperty.end() ? &it->second : nullptr;
}

CRNPCProtectionSettings* CRNMDRNPC::GetProtectionSettings()
{
    return &m_protection;
}
