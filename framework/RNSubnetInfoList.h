// CRNSubnetInfoList, the owning list of the subnets that the client names to the modules.
#pragma once

#include "RNSubnetInfo.h"
#include "TRNObjectList.h"

typedef TRNObjectListIterator<CRNSubnetInfo> CRNSubnetInfoIterator;
typedef TRNObjectListConstIterator<CRNSubnetInfo> CRNSubnetInfoConstIterator;

// Filled by the client, read by the SLP and RNPC modules; no lock of its own.
class CRNSubnetInfoList : public TRNObjectList<CRNSubnetInfo, CRNSubnetInfoIterator, CRNSubnetInfoConstIterator>
{
public:
    CRNSubnetInfoList();
    ~CRNSubnetInfoList() override;
    // A new subnet with both texts empty.
    CRNSubnetInfo* CreateObject() override;
};
