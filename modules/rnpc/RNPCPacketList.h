// CRNPCPacketList, a named <PacketList> of the "RNPC" define node: the Functions one module call runs, in order.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"

#include <vector>

class CRNModuleController;
class CRNPCFunction;
class IRNXmlNode;

// Owns its Functions; read-only once loaded.
class CRNPCPacketList
{
public:
    typedef std::vector<CRNPCFunction*>::const_iterator Iterator;

    CRNPCPacketList();
    virtual ~CRNPCPacketList();

    virtual const CRNString& GetName() const;
    virtual void SetName(RN_CONST_STR szName);
    // Appends one Function per <Function> child and lets it read the element; a Function
    // that fails stays in the list and its exception passes on.
    virtual void Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement);
    virtual Iterator Begin() const;
    virtual bool IsEnd(const Iterator& it) const;
    virtual int GetCount() const;

    CRNPCPacketList(const CRNPCPacketList&) = delete;
    CRNPCPacketList& operator=(const CRNPCPacketList&) = delete;

private:
    CRNString m_strName;
    std::vector<CRNPCFunction*> m_functions;
};
