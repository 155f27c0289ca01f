// IRNModInstanceIF: the defaults that build the nested instances and refuse streams.
#include "RNModInstanceIF.h"

#include "RNCMTypes.h"
#include "RNException.h"
#include "RNModInstanceInfo.h"
#include "RNModuleInstance.h"

#define RN_THIS_FILE "RNModInstanceIF"

void IRNModInstanceIF::CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    CRNModInstanceInfo* pInfo = pInstance->GetInfo();
    if (pInfo == nullptr)
        return;
    // A refused child is simply absent; an exception ends the loop and keeps the children made.
    for (CRNModInstanceInfoIterator it = pInfo->GetIterator(); !it.IsEnd(); it.Next())
        it.Get()->CreateInstance(pParams, pInstance);
}

IRNStream* IRNModInstanceIF::GetSendStream()
{
    throw new ERNUnsupportedException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, "GetSendStream");
}

IRNStream* IRNModInstanceIF::GetRecvStream()
{
    throw new ERNUnsupportedException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__, "GetRecvStream");
}

void IRNModInstanceIF::SetLastPacketStatus(int nStatus) {}
