// CRNSLPRplyData, the receiver of SLPv2 Attribute Replies: the reply checks, the attribute list and the properties.
#pragma once

#include "RNString.h"
#include "TRNStringKeyCollection.h"

#include <map>
#include <vector>

class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNSLP;
class CRNSLPPacket;
class CRNTarget;

// Every SLP instance owns one. It accepts only a reply to the request last written by its
// instance, parses the reply's attribute list into tag -> values (the map lives until the
// next parse) and writes the values of the attributes the define data names into the
// call's target. A datagram that fails any check, however short or malformed, is dropped
// and the wait goes on; only the end of every receive window, a stop or a transport
// failure ends a receive. Used by the one thread that runs its instance.
class CRNSLPRplyData
{
public:
    typedef std::vector<CRNString> CValueList;
    typedef std::map<CRNString, CValueList, TRNKeyLess<CRNString>> CAttrMap;

    CRNSLPRplyData();
    virtual ~CRNSLPRplyData();

    // Up to GetRetry receive windows (at least one) of GetTimeout milliseconds each, with no
    // new request between them; returns once one reply is accepted and written, or at once
    // without a child instance; ERNTimeoutException when every window ends without one.
    virtual void Recv(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP);
    // True when the reply in the packet was accepted and its values written.
    virtual bool checkReply(CRNSLP* pSLP, CRNSLPPacket* pReply, CRNTarget* pTarget);
    // Fills the map from "(tag=v1,v2),(tag=v)..."; false when the text does not follow that form.
    virtual bool parseAttrList(const CRNString& strList);
    // Writes the first value of every defined attribute of the map into the target.
    virtual void setProperties(CRNSLP* pSLP, CRNTarget* pTarget);
    // One receive window.
    virtual void recvReply(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP);
    virtual bool isValidTag(const CRNString& strTag);
    virtual bool isValidValue(const CRNString& strValue);
    virtual bool isValidString(const CRNString& strText);

    // The map of the last parse.
    const CAttrMap& GetAttributes() const { return m_mapAttr; }

private:
    CAttrMap m_mapAttr;
};
