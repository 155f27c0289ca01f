// CRNApiObject, the base of every framework object: the API object it belongs to.
#pragma once

class CRNCMApi;
class CRNModuleController;

// Targets, target lists, properties, property collections, module instances and the
// module controller reach the controller through the API object they hold (not owned).
class CRNApiObject
{
public:
    explicit CRNApiObject(CRNCMApi* pApi = nullptr);
    virtual ~CRNApiObject();

    virtual void SetApi(CRNCMApi* pApi);
    virtual CRNCMApi* GetApi() const;
    // Copies the other's api pointer.
    virtual CRNApiObject& CopyFrom(const CRNApiObject& other);
    // The api's controller; null while the object has no api.
    virtual CRNModuleController* GetModuleController() const;

private:
    CRNCMApi* m_pApi;
};
