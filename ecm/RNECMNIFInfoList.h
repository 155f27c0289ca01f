// CRNECMNIFInfoList, the target list that holds a manager's NIF records.
#pragma once

#include "RNTargetList.h"

class CRNECMNIFInfoList : public CRNTargetList
{
public:
    explicit CRNECMNIFInfoList(CRNCMApi* pApi = nullptr);
    ~CRNECMNIFInfoList() override;
};
