// CRNECMNIFInfoList: a target list of NIF records.
#include "RNECMNIFInfoList.h"

CRNECMNIFInfoList::CRNECMNIFInfoList(CRNCMApi* pApi) : CRNTargetList(pApi) {}

CRNECMNIFInfoList::~CRNECMNIFInfoList() {}
