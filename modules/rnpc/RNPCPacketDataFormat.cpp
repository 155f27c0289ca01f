// CRNPCPacketDataFormat: loading a data format, matching it and running it over a payload.
#include "RNPCPacketDataFormat.h"

#include "RNMDRNPC.h"
#include "RNPCField.h"
#include "RNPCTypes.h"
#include "RNTargetLock.h"
#include "RNXmlElement.h"

// Loads one payload layout from its XML element, tells whether it applies to a given version,
// result and packet type, and runs the inherited field list over a packet. Analyzes comes first,
// because IsMatch and GetMACOffset answer from what it stored and the payload calls walk the
// fields it loaded. Until then the filters are empty and the MAC offset is -1, which means that
// there is none.
CRNPCPacketDataFormat::CRNPCPacketDataFormat()
    : m_nVersion(0), m_strResult(RN_ENCODING_UTF8), m_abResult{0, 0}, m_strPacketType(RN_ENCODING_UTF8),
      m_nMACOffset(-1)
{
}

CRNPCPacketDataFormat::~CRNPCPacketDataFormat()
{
}

void CRNPCPacketDataFormat::Analyzes(CRNModuleController* pContext, CRNMDRNPC* pVersionMap, IRNXmlNode* pElement)
{
    CRNXmlElement* pFormat = static_cast<CRNXmlElement*>(pElement);
    const CRNString strVersion = pFormat->GetAttribute("version");
    if (strVersion.GetLength() > 0)
        m_nVersion = pVersionMap->GetVersionNumber(strVersion.GetBuffer());
    m_strResult = pFormat->GetAttribute("result");
    if (m_strResult.GetLength() > 0)
        m_strResult.HexToBytes(m_abResult, 2);
    m_strPacketType = pFormat->GetAttribute("packetType");
    // The fields have to be loaded before the loop below can add up their sizes.
    CRNPCFieldList::Analyzes(pContext, pElement);

    // The MAC offset counts the declared sizes of the top-level fields, as the layout
    // stands, not what a payload carries.
    int nOffset = 0;
    // An offset above 0 restarts the count there, any other leaves it running. Sizes 4 and 2
    // before the MAC field give offset 6; a field at offset 10 with size 2 gives 12.
    for (Iterator it = Begin(); it != End(); ++it)
    {
        if ((*it)->GetOffset() > 0)
            nOffset = (*it)->GetOffset();
        if ((*it)->GetType() == CRNPCField::TYPE_MACADDRESS)
        {
            m_nMACOffset = nOffset;
            break;
        }
        nOffset += (*it)->GetSize();
    }
}

int CRNPCPacketDataFormat::GetVersion() const
{
    return m_nVersion;
}

CRNString& CRNPCPacketDataFormat::GetPacketType()
{
    return m_strPacketType;
}

CRNString& CRNPCPacketDataFormat::GetResult()
{
    return m_strResult;
}

const RN_BYTE* CRNPCPacketDataFormat::GetResultBytes() const
{
    return m_abResult;
}

int CRNPCPacketDataFormat::GetMACOffset() const
{
    return m_nMACOffset;
}

// A filter whose attribute was absent lets everything pass. A result of "1001" accepts only the
// bytes 10 01, while a packetType of "ab" accepts either letter, since the type is searched for in
// the text.
bool CRNPCPacketDataFormat::IsMatch(CRNMDRNPC* pModule, int nVersion, const RN_BYTE* pResult, char cPacketType) const
{
    if (CompareOptionalIndex(nVersion, m_nVersion) < 0)
        return false;
    if (m_strResult.GetLength() > 0 && pResult != nullptr &&
        (pResult[0] != m_abResult[0] || pResult[1] != m_abResult[1]))
        return false;
    if (m_strPacketType.GetLength() > 0 && cPacketType != 0 && m_strPacketType.FindChar(cPacketType) < 0)
        return false;
    return true;
}

bool CRNPCPacketDataFormat::MakePayload(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pSendPacket,
                                        CRNTarget* pTarget)
{
    CRNTargetLock lock(pTarget);
    RN_LONG lOffset = RNPC_HEADER_SIZE;
    return MakePacket(pRNPC, pFunction, pSendPacket, pTarget, nullptr, lOffset);
}

void CRNPCPacketDataFormat::ExpandPayload(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket,
                                          CRNTarget* pTarget)
{
    CRNTargetLock lock(pTarget);
    RN_LONG lOffset = RNPC_HEADER_SIZE;
    ExpandPacket(pRNPC, pFunction, pRecvPacket, pTarget, nullptr, lOffset);
}
