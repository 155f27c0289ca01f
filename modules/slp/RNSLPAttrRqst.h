// CRNSLPAttrRqst, one Attribute Request definition: URL, language, MAC property, tags; builds and sends the requests.
#pragma once

#include "RNSLPTypes.h"
#include "RNString.h"
#include "RNSubnetInfoList.h"

#include <vector>

class CRNModuleController;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNSLP;
class CRNSLPPacket;
class CRNXmlElement;
class IRNStream;

// A module-level "AttrRqst" element, or an entry of a packet list (of which only the name
// is used). The tag elements belong to the define document, which outlives the module's
// tables. Only read after loading, from any thread.
class CRNSLPAttrRqst
{
public:
    CRNSLPAttrRqst();
    // Forgets the tag elements without deleting them.
    virtual ~CRNSLPAttrRqst();

    // "name" (required), "language" ("en" when missing or empty), "serviceURL" (required
    // unless bReference), "macPath"; unless bReference, every child element is a tag element.
    virtual void load(CRNModuleController* pController, CRNXmlElement* pElement, bool bReference);
    virtual const CRNString& GetName() const;
    virtual const CRNString& GetLanguage() const;
    virtual const CRNString& GetServiceURL() const;
    // Writes this definition's requests to the send stream of the instance's first child:
    // one, or in subnet mode as many as the packet size needs for the subnet list (nothing
    // for an empty list). Without a child nothing is sent and no XID is taken.
    virtual void Request(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP);
    // The part all requests of one call share (header, language tag, previous-responder
    // list, URL, scope list) into pHeader, with a new XID, and the own tags (MAC tag and
    // named tags) into strTags; answers the bytes a request needs besides its subnet items.
    virtual int buildHeader(CRNSLP* pSLP, CRNModuleParamCollection* pParams, CRNSLPPacket* pHeader, CRNString& strTags);
    // Completes one request in pSend from the header, as many subnets of the iterator as fit
    // and the own tags, and writes it; false when the iterator is at its end. A subnet that
    // does not fit into an otherwise empty request raises ERNErrorResultException ("SLP", 1001).
    virtual bool sendWithTags(CRNSLP* pSLP, CRNSLPPacket* pHeader, int nEstimate, CRNSLPPacket* pSend,
                              const CRNString& strTags, CRNSubnetInfoIterator* pIterator, IRNStream* pStream);
    virtual bool IsTagListEmpty() const;

    CRNSLPAttrRqst(const CRNSLPAttrRqst&) = delete;
    CRNSLPAttrRqst& operator=(const CRNSLPAttrRqst&) = delete;

private:
    std::vector<CRNXmlElement*> m_tagElements;
    CRNString m_strName;
    CRNString m_strLanguage;
    CRNString m_strServiceURL;
    CRNString m_strMacPath;
};
