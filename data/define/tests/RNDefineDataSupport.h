// Test support of the define data: the shipped data through the framework, and document walks.
#pragma once

#include "RNCMApi.h"
#include "RNDefineLoader.h"
#include "RNTestCaught.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CRNModuleController;
class CRNTarget;
class CRNXmlElement;

namespace definedata
{
// The two forms in which the define data lies beside the programs.
enum class Form
{
    Binary,  // Kelvrex0.dat
    XmlList, // rnres201.dat and the files it names
};
const char* FormName(Form eForm);

// The folder the programs and the tests run from, where the build ships the define data.
std::string ProgramFolder();
// A renamed copy the build wrote (define-copies/<name>).
std::string CopyFolder(const std::string& strName);

typedef std::vector<std::pair<std::string, std::string>> Consts;

// The framework initialised with the define data of a folder, in one of its forms, with
// the program's module libraries registered; run-time common constants can be set before
// the data loads. Terminated at the end.
class Framework
{
public:
    explicit Framework(Form eForm, const std::string& strFolder = ProgramFolder(),
                       const Consts& runtime = {});
    ~Framework();
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    CRNCMApi& Api() { return m_api; }
    CRNModuleController* Controller() { return m_api.GetModuleController(); }
    // What Initialize threw (nothing: bThrown false).
    const RNCaught& InitError() const { return m_initError; }
    // A constant as a module instance looks it up (instance, module, common); "<none>" when
    // there is none.
    std::string Const(const char* szName, const std::string& strInstance, const char* szModule);
    CRNTarget* NewTarget();

private:
    CRNCMApi m_api;
    RNCaught m_initError;
    std::vector<CRNTarget*> m_targets;
};

// The define documents and scripts as the loader reads them from the program folder.
class Documents
{
public:
    explicit Documents(Form eForm);
    // The root element of the document of that name, or null.
    CRNXmlElement* Root(const char* szName);
    CRNDefineLoader& Loader() { return m_loader; }
    const RNCaught& LoadError() const { return m_loadError; }

private:
    CRNDefineLoader m_loader;
    RNCaught m_loadError;
};

// The element children of an element, those with the tag only when one is given.
std::vector<CRNXmlElement*> Children(CRNXmlElement* pElement, const char* szTag = nullptr);
// Every element below root, depth first in document order, with the chain of its
// ancestors from the root's child down to its parent.
void ForEachElement(CRNXmlElement* pRoot,
                    const std::function<void(CRNXmlElement*, const std::vector<CRNXmlElement*>&)>& visit);
std::string Attr(CRNXmlElement* pElement, const char* szName);
// The elements and attributes of a tree as text, without comments and white space: what a
// binary define file keeps of an XML define file.
std::string Canonical(CRNXmlElement* pElement);

// A module instance definition of the module mapping, with its full name.
struct InstanceDef
{
    std::string strFullName;
    CRNXmlElement* pElement = nullptr;
    CRNXmlElement* pParent = nullptr; // the enclosing Instance element, null at the top
};
std::vector<InstanceDef> Instances(CRNXmlElement* pMapping);
} // namespace definedata
