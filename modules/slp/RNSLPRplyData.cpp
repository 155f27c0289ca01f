// CRNSLPRplyData: the receive windows, the checks of an Attribute Reply, its attribute list and the properties.
#include "RNSLPRplyData.h"

#include "RNByteOrder.h"
#include "RNCatch.h"
#include "RNException.h"
#include "RNLog.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSLP.h"
#include "RNSLPAttr.h"
#include "RNSLPPacket.h"
#include "RNSLPTypes.h"
#include "RNStopWatch.h"
#include "RNStream.h"
#include "RNTarget.h"
#include "RNTargetLock.h"

#include <string>

// Waits for the reply to the request held in the send packet and turns its attribute list into
// property values of a target. Recv repeats recvReply for each receive window, and recvReply
// passes every datagram it reads to checkReply. That method compares it with the request, has
// parseAttrList fill m_mapAttr and lets setProperties write from the map. The request therefore
// has to be in the send packet before Recv is called and must stay there until it returns, since
// its XID is what a reply is matched by.
#define RN_THIS_FILE "RNSLPRplyData"

namespace
{
const RN_LONG kStatusAccepted = 0;
const RN_LONG kStatusRejected = 1;
// Error code and attribute list length at the start of the body.
const int kBodyFixed = 4;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte of the escape "\XX" at p (the backslash included) when nLeft characters remain
// there; false for a short or bad escape.
bool decodeEscape(const char* p, RN_LONG nLeft, RN_BYTE& nByte)
{
    if (nLeft < 3)
        return false;
    const int nHigh = hexDigit(p[1]);
    const int nLow = hexDigit(p[2]);
    if (nHigh < 0 || nLow < 0)
        return false;
    // For "\2C" the digits are 2 and 12, which combine to 0x2C, a comma. This is how a value
    // carries characters that would otherwise end it.
    nByte = static_cast<RN_BYTE>(nHigh << 4 | nLow);
    return true;
}

// A String value with its escapes decoded (a decoded zero byte is left out); false drops it.
bool decodeString(const CRNString& strText, std::string& strOut)
{
    const char* p = strText.GetBuffer();
    const RN_LONG nLength = strText.GetLength();
    for (RN_LONG i = 0; i < nLength; ++i)
    {
        if (p[i] != '\\')
        {
            strOut += p[i];
            continue;
        }
        RN_BYTE nByte = 0;
        if (!decodeEscape(p + i, nLength - i, nByte))
            return false;
        // The caller passes the result on as a C string, where a zero byte would cut off
        // everything behind it.
        if (nByte != 0)
            strOut += static_cast<char>(nByte);
        // Together with the loop's own increment this steps over all three characters of the
        // escape.
        i += 2;
    }
    return true;
}

// An Opaque value: escapes only, the first one the marker FF; the bytes after it.
bool decodeOpaque(const CRNString& strText, std::string& strOut)
{
    const char* p = strText.GetBuffer();
    const RN_LONG nLength = strText.GetLength();
    if (nLength < 3)
        return false;
    // Steps by whole escapes, so each position reached has to hold a backslash, and a cut-off
    // escape at the end fails in decodeEscape. "\FF\01\02" yields the bytes 01 02, and "\FF" alone
    // is a valid empty value.
    for (RN_LONG i = 0; i < nLength; i += 3)
    {
        RN_BYTE nByte = 0;
        if (p[i] != '\\' || !decodeEscape(p + i, nLength - i, nByte))
            return false;
        if (i == 0)
        {
            if (nByte != 0xFF)
                return false;
            continue;
        }
        strOut += static_cast<char>(nByte);
    }
    return true;
}

// Converts the text by the type of the attribute definition. A String or Opaque value that fails
// to decode, and the type RNSLP_ATTR_NONE, set no value, and the reply still counts as accepted.
void setValue(CRNProperty* pProperty, RNSLPAttrType eType, const CRNString& strText)
{
    std::string strDecoded;
    switch (eType)
    {
    case RNSLP_ATTR_BOOLEAN:
        // Every text other than "true", in whatever letter case, is stored as false.
        pProperty->SetBool(strText.CompareNoCaseText("true") == 0);
        break;
    case RNSLP_ATTR_INTEGER:
        pProperty->SetLong(strText.ToInt(0));
        break;
    case RNSLP_ATTR_STRING:
        if (decodeString(strText, strDecoded))
            pProperty->SetString(CRNString(strDecoded.c_str(), RN_ENCODING_UTF8));
        break;
    case RNSLP_ATTR_OPAQUE:
        if (decodeOpaque(strText, strDecoded))
            pProperty->SetBinaryData(strDecoded.data(), static_cast<RN_LONG>(strDecoded.size()));
        break;
    case RNSLP_ATTR_HEXUINT32LE:
    case RNSLP_ATTR_HEXUINT32BE:
    {
        // Conversion stops at the first bad digit and keeps the bytes made before it.
        RN_BYTE bytes[4] = {0, 0, 0, 0};
        // The zeroed array fills up a short value from the right. "78563412" becomes the bytes 78
        // 56 34 12, read as 0x12345678 in little-endian and as 0x78563412 in big-endian order.
        strText.HexToBytes(bytes, 4);
        pProperty->SetULong(RNReadUInt32(eType == RNSLP_ATTR_HEXUINT32LE ? RN_BYTE_ORDER_LITTLE : RN_BYTE_ORDER_BIG,
                                         bytes));
        break;
    }
    default:
        break;
    }
}

uint16_t readUShort(const RN_BYTE* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
} // namespace

CRNSLPRplyData::CRNSLPRplyData() {}

CRNSLPRplyData::~CRNSLPRplyData() {}

void CRNSLPRplyData::Recv(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP)
{
    static const char* const kSignature =
        "void CRNSLPRplyData::Recv( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // A retry count of 0 or less still gives one window.
        const int nWindows = pSLP->GetRetry() > 0 ? pSLP->GetRetry() : 1;
        for (int nWindow = 1;; ++nWindow)
        {
            try
            {
                recvReply(pInstance, pParams, pSLP);
                break;
            }
            catch (ERNTimeoutException* e)
            {
                // With three windows the first two timeouts are swallowed and the third is
                // rethrown to the outer handler. Exceptions of other types are not caught here and
                // end the receive at once.
                if (nWindow >= nWindows)
                    throw;
                // Exceptions are thrown as pointers to heap objects, so one that is swallowed has
                // to be released here.
                e->Destroy();
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNSLPRplyData::recvReply(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP)
{
    CRNModuleInstance* pChild = pInstance->GetFirstChild();
    if (pChild == nullptr)
        return;
    // The child starts from the caller's parameters. "retry" and "timeout" are set after this
    // assignment, so that the values for this window are the ones that stay.
    CRNModuleParamCollection* pChildParams = pChild->GetParams();
    *pChildParams = *pParams;
    IRNStream* pStream = pChild->GetRecvStream();
    if (!pStream->IsOpen())
        pStream->Open(RN_OPEN_MODE_READWRITE_EMPTY);
    CRNSLPPacket* pPacket = pSLP->GetRecvPacket();
    // The windows are counted in Recv, so the child is told to try once only.
    pChildParams->GetParam("retry", true)->SetLong(1);
    CRNStopWatch watch(pSLP->GetTimeout());
    watch.Start();
    RN_LONG nRemaining = pSLP->GetTimeout();
    for (;;)
    {
        // Each read gets only what is left of the window, so a run of rejected datagrams shortens
        // the wait instead of restarting it.
        pChildParams->GetParam("timeout", true)->SetLong(nRemaining);
        pPacket->Clear();
        const RN_SIZE_T nRead = pStream->Read(pPacket->GetPtr(0, 0), pPacket->GetCapacity());
        // The stream writes straight into the array's memory, so the used length has to be set
        // afterwards. A negative result becomes length 0, which checkReply drops as too short.
        pPacket->SetLength(nRead < 0 ? 0 : nRead);
        if (checkReply(pSLP, pPacket, pParams->GetTarget()))
        {
            pChild->SetLastPacketStatus(kStatusAccepted);
            return;
        }
        pChild->SetLastPacketStatus(kStatusRejected);
        watch.Lap();
        if (watch.IsTimeout())
            throw new ERNTimeoutException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, false);
        nRemaining -= watch.GetElapsed();
    }
}

// The checks run from the header to the body, and the earlier ones make the reads of the later
// ones valid, so their order matters. The target is written last, after every check has passed, so
// a rejected reply leaves it unchanged.
bool CRNSLPRplyData::checkReply(CRNSLP* pSLP, CRNSLPPacket* pReply, CRNTarget* pTarget)
{
    // A reply counts only while a request is outstanding.
    CRNSLPPacket* pRequest = pSLP->GetSendPacket();
    if (pRequest->GetLength() < RNSLP_HEADER_FIXED)
        return false;
    // A datagram shorter than the header is dropped like any other bad one.
    const int nReceived = pReply->GetLength();
    if (nReceived < RNSLP_HEADER_FIXED)
        return false;
    if (!pReply->HasLanguageTag())
        return false;
    if (pReply->GetVersion() != 2)
        return false;
    if (pReply->GetFunctionID() != RNSLP_FUNCTION_ATTRRPLY)
        return false;
    // Equality is required, so both a truncated datagram and one with extra bytes are dropped.
    if (pReply->GetMessageLength() != nReceived)
        return false;
    // The header must fit into the datagram before its tag and body are read.
    const int nHeader = pReply->GetHeaderLength();
    // A 20-byte datagram that declares a 10-byte tag needs 24 header bytes and is dropped here.
    if (nHeader > nReceived)
        return false;
    if (pReply->IsOverflow())
        return false;
    if (!pReply->IsReservedZero())
        return false;
    if (pReply->GetNextExtOffset() > static_cast<uint32_t>(nReceived))
        return false;
    // Drops a late reply to an earlier request, which carries another XID.
    if (pReply->GetXID() != pRequest->GetXID())
        return false;
    if (pReply->GetLanguageTagLength() != 2 || pReply->GetLanguageTag().CompareNoCaseText("en") != 0)
        return false;
    const int nBody = nReceived - nHeader;
    if (nBody < kBodyFixed)
        return false;
    const RN_BYTE* pBody = pReply->GetBody(0, nBody);
    if (readUShort(pBody) != 0)
        return false;
    // Length rule: the list ends the message, or one authentication block count of 0 does.
    const int nListLength = readUShort(pBody + 2);
    // A list of 10 bytes allows a body of 14 bytes, or of 15 when the last one is 0.
    if (nBody == kBodyFixed + nListLength + 1)
    {
        if (pBody[kBodyFixed + nListLength] != 0)
            return false;
    }
    else if (nBody != kBodyFixed + nListLength)
    {
        return false;
    }
    CRNString strList(RN_ENCODING_UTF8);
    // An empty list leaves the string empty, and parseAttrList then rejects the reply because it
    // finds no opening parenthesis.
    if (nListLength > 0)
        strList.SetData(pBody + kBodyFixed, nListLength, RN_ENCODING_UTF8);
    if (!parseAttrList(strList))
        return false;
    setProperties(pSLP, pTarget);
    return true;
}

// Walks the text with nPos always just behind the last delimiter: "(x=1,2),(y=3)" gives x the
// values 1 and 2, and y the value 3. The values stay in their escaped form until setValue decodes
// them. On failure the map keeps the pairs read so far, which checkReply leaves unused.
bool CRNSLPRplyData::parseAttrList(const CRNString& strList)
{
    m_mapAttr.clear();
    const char* p = strList.GetBuffer();
    RN_LONG nPos = 0;
    for (;;)
    {
        const RN_LONG nOpen = strList.FindChar('(', nPos);
        if (nOpen < 0)
            return false;
        nPos = nOpen + 1;
        const RN_LONG nEquals = strList.FindChar('=', nPos);
        if (nEquals < 0)
            return false;
        const CRNString strTag = strList.Mid(nPos, nEquals - nPos);
        // Also catches a group without its own '='. In "(a),(b=1)" the search runs on to the
        // second group, and the tag "a),(b" is refused for its parentheses.
        if (!isValidTag(strTag))
            return false;
        nPos = nEquals + 1;
        const RN_LONG nClose = strList.FindChar(')', nPos);
        if (nClose < 0)
            return false;
        CValueList values;
        RN_LONG nStart = nPos;
        // Runs up to and including the closing parenthesis, which acts as the separator behind the
        // last value. At least one value is therefore always pushed, and back() below is valid.
        for (RN_LONG i = nPos; i <= nClose; ++i)
        {
            if (i < nClose && p[i] != ',')
                continue;
            values.push_back(strList.Mid(nStart, i - nStart));
            nStart = i + 1;
        }
        if (values.back().GetLength() == 0)
            return false;
        nPos = nClose + 1;
        // A tag that occurs again adds its values behind the earlier ones. As setProperties writes
        // the front value, the first occurrence decides.
        CValueList& held = m_mapAttr[strTag];
        held.insert(held.end(), values.begin(), values.end());
        const RN_LONG nComma = strList.FindChar(',', nPos);
        if (nComma < 0)
            return true;
        // After a comma another group has to follow, so a trailing comma makes the next search for
        // '(' fail and the list is refused.
        nPos = nComma + 1;
    }
}

void CRNSLPRplyData::setProperties(CRNSLP* pSLP, CRNTarget* pTarget)
{
    // Without a target nothing is written, yet checkReply still accepts the reply and the map
    // stays readable through GetAttributes.
    if (pTarget == nullptr)
        return;
    // Held until the loop has finished, so all values of one reply are written under a single
    // lock.
    CRNTargetLock lock(pTarget);
    CRNProperty* pRoot = pTarget->GetProperties();
    for (const auto& entry : m_mapAttr)
    {
        CRNSLPAttr* pAttr = pSLP->findAttr(entry.first);
        // Tags that the define data does not name are skipped without affecting the reply.
        if (pAttr == nullptr || entry.second.empty())
            continue;
        CRNProperty* pProperty = pRoot->FindByPath(pAttr->GetPropertyPath().GetBuffer(), true);
        if (pProperty != nullptr)
            setValue(pProperty, pAttr->GetType(), entry.second.front());
    }
}

bool CRNSLPRplyData::isValidString(const CRNString& strText)
{
    const RN_LONG nLength = strText.GetLength();
    const char* p = strText.GetBuffer();
    for (RN_LONG i = 0; i < nLength; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // Control characters are refused, while bytes from 0x80 up pass, so multi-byte UTF-8 text
        // is valid. A zero byte passes this test as well.
        if ((c >= 0x01 && c <= 0x1F) || c == 0x7F)
            return false;
        switch (c)
        {
        case '(':
        case ')':
        case ',':
        case '\\':
        case '!':
        case '<':
        case '=':
        case '>':
        case '~':
            return false;
        default:
            break;
        }
    }
    return true;
}

// Tags follow the string rule and may in addition contain neither '*' nor '_'.
bool CRNSLPRplyData::isValidTag(const CRNString& strTag)
{
    if (!isValidString(strTag))
        return false;
    const RN_LONG nLength = strTag.GetLength();
    const char* p = strTag.GetBuffer();
    for (RN_LONG i = 0; i < nLength; ++i)
    {
        if (p[i] == '*' || p[i] == '_')
            return false;
    }
    return true;
}

bool CRNSLPRplyData::isValidValue(const CRNString& strValue)
{
    return isValidString(strValue);
}
