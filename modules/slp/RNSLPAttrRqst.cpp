// CRNSLPAttrRqst: reading an "AttrRqst" element, and building, splitting and sending its Attribute Requests.
#include "RNSLPAttrRqst.h"

#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNSLP.h"
#include "RNSLPPacket.h"
#include "RNStream.h"
#include "RNTarget.h"
#include "RNTargetLock.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

// Builds Attribute Request packets from a loaded definition and sends them through the instance's
// first child. load reads the texts and keeps pointers to the tag elements; Request then has
// buildHeader encode the common part and collect the tags, and sendWithTags complete and write one
// packet at a time. With subnets enabled, their items are spread over as many packets as the
// packet size demands, and an iterator shared by the calls remembers how far they got. The tag
// elements are not owned here, so the define document must outlive the use of the definition.
#define RN_THIS_FILE "RNSLPAttrRqst"

namespace
{
const char* const kScope = "DEFAULT";
const char* const kMacTagPrefix = "{x-4718-p-nd:mac|";
const char* const kSubnetPrefixV1 = "x-4718-p-nd:ipmask|";
const char* const kSubnetPrefix = "x-4718-p-nd:ip:v4:mask|";
// What a request holds after its header packet besides the tag list: the tag list's and
// the SPI list's 16-bit length fields.
const int kTrailerLengths = 4;
const RN_LONG kSubnetSplitError = 1001;

// A 16-bit length and the text; a text too long for its length field is refused.
void appendString(CRNSLPPacket* pPacket, const CRNString& strText)
{
    // 65535 is the most a 16-bit field can state; a cut-off length would make the receiver misread
    // the fields after it. "DEFAULT" is written as the length 7 and its seven characters.
    if (strText.GetLength() > 0xFFFF)
        throw new ERNInvalidParamException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__);
    pPacket->AppendUShort(static_cast<uint16_t>(strText.GetLength()));
    pPacket->Append(strText.GetBuffer(), strText.GetLength());
}

void appendTag(CRNString& strTags, const CRNString& strTag)
{
    if (strTags.GetLength() > 0)
        strTags.AppendChar(',');
    strTags.Append(strTag);
}
} // namespace

CRNSLPAttrRqst::CRNSLPAttrRqst()
    : m_strName(RN_ENCODING_UTF8), m_strLanguage("en", RN_ENCODING_UTF8), m_strServiceURL(RN_ENCODING_UTF8),
      m_strMacPath(RN_ENCODING_UTF8)
{
}

CRNSLPAttrRqst::~CRNSLPAttrRqst()
{
    m_tagElements.clear();
}

void CRNSLPAttrRqst::load(CRNModuleController* pController, CRNXmlElement* pElement, bool bReference)
{
    m_strName = pElement->GetAttribute("name");
    if (m_strName.GetLength() == 0)
        throw new ERNDefineFormatException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "name");
    m_strLanguage.AssignText("en");
    const CRNString strLanguage = pElement->GetAttribute("language");
    if (strLanguage.GetLength() > 0)
        m_strLanguage = strLanguage;
    m_strServiceURL = pElement->GetAttribute("serviceURL");
    if (m_strServiceURL.GetLength() == 0 && !bReference)
        throw new ERNDefineFormatException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "serviceURL");
    m_strMacPath = pElement->GetAttribute("macPath");
    // A reference may lack a serviceURL and leaves before the tags are collected, so it adds none
    // to its tag list.
    if (bReference)
        return;
    for (CRNXmlNodeIterator it = pElement->GetChildNodes()->GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetNodeType() == RN_XML_NODE_ELEMENT)
            m_tagElements.push_back(static_cast<CRNXmlElement*>(it.Get()));
    }
}

const CRNString& CRNSLPAttrRqst::GetName() const
{
    return m_strName;
}

const CRNString& CRNSLPAttrRqst::GetLanguage() const
{
    return m_strLanguage;
}

const CRNString& CRNSLPAttrRqst::GetServiceURL() const
{
    return m_strServiceURL;
}

bool CRNSLPAttrRqst::IsTagListEmpty() const
{
    return m_tagElements.empty();
}

void CRNSLPAttrRqst::Request(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP)
{
    static const char* const kSignature = "void CRNSLPAttrRqst::Request( CRNModuleInstance* pInstance, "
                                          "CRNModuleParamCollection* pParams, CRNSLP* pSLP)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        CRNModuleInstance* pChild = pInstance->GetFirstChild();
        if (pChild == nullptr)
        {
            RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
            return;
        }
        *pChild->GetParams() = *pParams;
        IRNStream* pStream = pChild->GetSendStream();
        if (!pStream->IsOpen())
            pStream->Open(RN_OPEN_MODE_WRITE);
        // Kept apart from the send packet because each packet of a split request starts again from
        // it. It is built once, so the split packets share one XID.
        CRNSLPPacket header;
        CRNString strTags(RN_ENCODING_UTF8);
        const int nEstimate = buildHeader(pSLP, pParams, &header, strTags);
        if (pSLP->IsUseSubnet())
        {
            CRNSubnetInfoList* pSubnets = pParams->GetController()->GetSubnetInfoList();
            if (pSubnets->GetCount() > 0)
            {
                CRNSubnetInfoIterator it = pSubnets->GetIterator();
                // A true result means at least one more subnet was sent, so the loop ends once the
                // iterator is used up. An empty subnet list sends nothing at all.
                while (sendWithTags(pSLP, &header, nEstimate, pSLP->GetSendPacket(), strTags, &it, pStream))
                {
                }
            }
        }
        else
        {
            sendWithTags(pSLP, &header, nEstimate, pSLP->GetSendPacket(), strTags, nullptr, pStream);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

int CRNSLPAttrRqst::buildHeader(CRNSLP* pSLP, CRNModuleParamCollection* pParams, CRNSLPPacket* pHeader,
                                CRNString& strTags)
{
    const CRNString strScope(kScope, RN_ENCODING_UTF8);
    strTags.Empty();
    CRNTarget* pTarget = pParams->GetTarget();
    if (m_strMacPath.GetLength() > 0 && pTarget != nullptr)
    {
        // Taken for reading the property only, and gone before the header is built or anything is
        // sent. A value of "M" becomes the tag "{x-4718-p-nd:mac|M}"; a missing or empty one adds
        // no tag.
        CRNTargetLock lock(pTarget);
        CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(m_strMacPath.GetBuffer(), false);
        if (pProperty != nullptr)
        {
            const CRNString strMac = pProperty->AsString();
            if (strMac.GetLength() > 0)
            {
                CRNString strTag(kMacTagPrefix, RN_ENCODING_UTF8);
                strTag.Append(strMac);
                strTag.AppendChar('}');
                appendTag(strTags, strTag);
            }
        }
    }
    for (CRNXmlElement* pElement : m_tagElements)
    {
        const CRNString strName = pElement->GetAttribute("name");
        if (strName.GetLength() > 0)
            appendTag(strTags, strName);
    }

    // The appends follow the order of the fields in the message. The tag list and the SPI length
    // come after the scope and are left to sendWithTags, which first has to know the subnets, so
    // nothing else may be appended here behind the scope.
    pHeader->Alloc(pSLP->GetPacketSize());
    pHeader->InitHeader();
    pHeader->SetFunctionID(RNSLP_FUNCTION_ATTRRQST);
    pHeader->SetFlags(RNSLP_FLAG_REQUEST_MCAST);
    pHeader->SetXID(pSLP->nextXID());
    pHeader->SetLanguageTag(m_strLanguage);
    pHeader->AppendUShort(0); // no previous responders
    appendString(pHeader, m_strServiceURL);
    appendString(pHeader, strScope);
    // The exact encoded size of a request without subnet items: the header packet, the two
    // length fields that follow it, and the own tags.
    return pHeader->GetLength() + kTrailerLengths + strTags.GetLength();
}

bool CRNSLPAttrRqst::sendWithTags(CRNSLP* pSLP, CRNSLPPacket* pHeader, int nEstimate, CRNSLPPacket* pSend,
                                  const CRNString& strTags, CRNSubnetInfoIterator* pIterator, IRNStream* pStream)
{
    pSend->Assign(*pHeader);
    // Room for the comma between subnet items and own tags, which nEstimate does not count.
    const int nSeparator = strTags.GetLength() > 0 ? 1 : 0;
    CRNString strSubnets(RN_ENCODING_UTF8);
    if (pIterator != nullptr)
    {
        const char* szPrefix = pSLP->GetVersion() <= 1.0 ? kSubnetPrefixV1 : kSubnetPrefix;
        for (; !pIterator->IsEnd(); pIterator->Next())
        {
            const CRNSubnetInfo* pSubnet = pIterator->Get();
            CRNString strItem(strSubnets.GetLength() > 0 ? ",{" : "{", RN_ENCODING_UTF8);
            strItem.AppendText(szPrefix);
            strItem.Append(pSubnet->GetSubnetAddress());
            strItem.AppendChar(',');
            strItem.Append(pSubnet->GetSubnetMask());
            strItem.AppendChar('}');
            // With packet size 200, nEstimate 84, a separator and items of 44 characters, the sums
            // are 129, then 174 with the second item's comma, then 219, so the third is held back.
            // The break skips Next, so the iterator stays on that item and the following call
            // opens with it. A sum equal to the packet size still fits.
            if (nEstimate + nSeparator + strSubnets.GetLength() + strItem.GetLength() > pSLP->GetPacketSize())
                break;
            strSubnets.Append(strItem);
        }
        if (strSubnets.GetLength() == 0)
        {
            // Nothing taken at the end of the list is the normal finish. Nothing taken before it
            // means that an item cannot fit even alone, and carrying on would try the same one
            // forever.
            if (pIterator->IsEnd())
                return false;
            throw new ERNErrorResultException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, "SLP", kSubnetSplitError);
        }
    }
    // Subnet items come first, and the own tags are repeated in each packet of a split request.
    CRNString strTagList(strSubnets);
    if (strSubnets.GetLength() > 0 && strTags.GetLength() > 0)
        strTagList.AppendChar(',');
    strTagList.Append(strTags);
    appendString(pSend, strTagList);
    pSend->AppendUShort(0); // no SPI
    // Must follow the last append, as the length in the header has to cover the whole message.
    pSend->UpdateMessageLength();
    // Written out before the next call reuses the buffer; the last packet stays there for
    // receiving the reply.
    pStream->Write(pSend->GetPtr(0, pSend->GetLength()), pSend->GetLength());
    pStream->Flush();
    return true;
}
