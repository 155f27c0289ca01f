// IRNECMNIFInfoFactoryIF, the optional maker of a manager's NIF records.
#pragma once

class CRNECM;
class CRNECMNIFInfo;

// The manager's target factory asks it whenever the framework makes or deletes a NIF.
class IRNECMNIFInfoFactoryIF
{
public:
    virtual CRNECMNIFInfo* Create(CRNECM* pOwner) = 0;
    virtual void Destroy(CRNECM* pOwner, CRNECMNIFInfo* pNIFInfo) = 0;
    virtual ~IRNECMNIFInfoFactoryIF() {}
};
