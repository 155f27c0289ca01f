// IRNECMNIFInfoListFactoryIF, the optional maker of a manager's NIF list.
#pragma once

class CRNECM;
class CRNECMNIFInfoList;

class IRNECMNIFInfoListFactoryIF
{
public:
    virtual CRNECMNIFInfoList* Create(CRNECM* pOwner) = 0;
    virtual void Destroy(CRNECM* pOwner, CRNECMNIFInfoList* pList) = 0;
    virtual ~IRNECMNIFInfoListFactoryIF() {}
};
