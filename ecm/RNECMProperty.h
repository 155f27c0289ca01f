// CRNECMProperty, the property node of a manager's NIF records, with a lookup that never creates.
#pragma once

#include "RNProperty.h"

class CRNECMProperty : public CRNProperty
{
public:
    CRNECMProperty(CRNCMApi* pApi, CRNProperty* pParent);
    ~CRNECMProperty() override;

    // The direct child of that name (a node declared "auto" builds its children first);
    // null when there is none or the lookup fails. Never throws.
    virtual CRNProperty* findChild(RN_CONST_STR szName);
    // The node reached by the dotted path below this one; null for an empty path, an empty
    // part or a missing node; a trailing "." is ignored. Creates nothing, never throws.
    virtual CRNProperty* FindByDottedPath(RN_CONST_STR szPath);
};
