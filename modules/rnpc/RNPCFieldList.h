// CRNPCFieldList, the ordered fields of a payload or of the repeated part of a field.
#pragma once

#include "RNTypes.h"

#include <vector>

class CRNModuleController;
class CRNPC;
class CRNPCField;
class CRNPCFunction;
class CRNPCPacket;
class CRNProperty;
class CRNTarget;
class IRNXmlNode;

// Owns its fields, in document order; read-only once loaded.
class CRNPCFieldList
{
public:
    typedef std::vector<CRNPCField*>::const_iterator Iterator;

    CRNPCFieldList();
    virtual ~CRNPCFieldList();

    // One field per <Field> child element; a field that fails to load is not kept and its
    // exception ends the list.
    virtual void Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement);
    // Every field in order, each going on where the one before left lOffset; true when
    // any of them is.
    virtual bool MakePacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pSendPacket, CRNTarget* pTarget,
                            CRNProperty* pParent, RN_LONG& lOffset);
    virtual void ExpandPacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket, CRNTarget* pTarget,
                              CRNProperty* pParent, RN_LONG& lOffset);

    int GetCount() const;
    Iterator Begin() const;
    Iterator End() const;
    // Whether a field of the list, nested ones included, carries a password.
    bool HasPassword() const;

    CRNPCFieldList(const CRNPCFieldList&) = delete;
    CRNPCFieldList& operator=(const CRNPCFieldList&) = delete;

private:
    std::vector<CRNPCField*> m_fields;
};
