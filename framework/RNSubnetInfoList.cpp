// CRNSubnetInfoList: the element factory of the subnet list.
#include "RNSubnetInfoList.h"

#include <new>

CRNSubnetInfoList::CRNSubnetInfoList() {}

CRNSubnetInfoList::~CRNSubnetInfoList()
{
    RemoveAll();
}

CRNSubnetInfo* CRNSubnetInfoList::CreateObject()
{
    return new (std::nothrow) CRNSubnetInfo();
}
