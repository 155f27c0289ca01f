// Test support of the define data: the framework over the shipped data, and the document walks.
#include "RNDefineDataSupport.h"

#include "RNCMApiConfig.h"
#include "RNFilePath.h"
#include "RNLocalizeUtility.h"
#include "RNModuleController.h"
#include "RNTarget.h"
#include "RNXmlAttribute.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"
#include "RNXmlNamedNodeMap.h"
#include "RNXmlNodeList.h"

#include <algorithm>

namespace definedata
{
// Gives the define data tests two views of the same files. Framework initialises the real
// framework from a folder and answers resolved constants, while Documents runs the loader alone,
// so tests can hold the raw elements against what the framework made of them. Both catch a failure
// in the constructor and keep it, so a test has to look at InitError or LoadError before it uses
// the object. The free functions walk the elements: Children does the filtering, and
// ForEachElement, Canonical and Instances recurse through it.
const char* FormName(Form eForm)
{
    return eForm == Form::Binary ? "Binary" : "XmlList";
}

std::string ProgramFolder()
{
    return RNGetModuleDirectory().GetBuffer();
}

std::string CopyFolder(const std::string& strName)
{
    const std::string strSep(1, RNGetPathSeparator());
    return ProgramFolder() + strSep + ".." + strSep + "define-copies" + strSep + strName;
}

namespace
{
CRNLocalizeUtility lookupIn(const std::string& strFolder)
{
    CRNLocalizeUtility utility;
    utility.SetRootDir(strFolder.c_str());
    utility.SetDefaultLangDir("");
    return utility;
}
} // namespace

Framework::Framework(Form eForm, const std::string& strFolder, const Consts& runtime)
{
    // Has to come before Initialize: a constant such as RNPCPort set to 40001 must already be
    // there when the data that refers to it loads.
    for (const auto& entry : runtime)
        m_api.SetConst(entry.first.c_str(), entry.second.c_str(), nullptr, nullptr);
    CRNCMApiConfig config;
    if (eForm == Form::Binary)
        config.SetBinDefineFile(RNPathCombine(strFolder.c_str(), "Kelvrex0.dat").GetBuffer());
    config.SetLocalizeUtility(lookupIn(strFolder));
    config.SetXmlDefineConfFile("rnres201.dat");
    // The error is kept instead of leaving the constructor, so the object is complete and its
    // destructor still runs Terminate.
    m_initError = RNCatchOf([&] { m_api.Initialize(&config, nullptr); });
}

Framework::~Framework()
{
    // The targets come from m_api, so they are released before it terminates; callers of NewTarget
    // must not release them as well.
    for (CRNTarget* pTarget : m_targets)
        pTarget->Release(false);
    m_api.Terminate();
}

std::string Framework::Const(const char* szName, const std::string& strInstance, const char* szModule)
{
    CRNString strValue(RN_ENCODING_UTF8);
    if (!Controller()->GetConst(szName, &strValue, szModule,
                                strInstance.empty() ? nullptr : strInstance.c_str()))
        return "<none>";
    return strValue.GetBuffer();
}

CRNTarget* Framework::NewTarget()
{
    CRNTarget* pTarget = m_api.CreateTarget();
    m_targets.push_back(pTarget);
    return pTarget;
}

Documents::Documents(Form eForm)
{
    m_loadError = RNCatchOf(
        [&]
        {
            if (eForm == Form::Binary)
                m_loader.Load(RNPathCombine(ProgramFolder().c_str(), "Kelvrex0.dat").GetBuffer());
            else
                m_loader.LoadFiles(lookupIn(ProgramFolder()), "rnres201.dat");
        });
}

CRNXmlElement* Documents::Root(const char* szName)
{
    // A missing document ends as a null root, which Children takes as an element without children,
    // so a walk over it visits nothing.
    CRNXmlDocument* pDocument = m_loader.GetDocument(szName, false);
    return pDocument != nullptr ? pDocument->GetDocumentElement() : nullptr;
}

std::vector<CRNXmlElement*> Children(CRNXmlElement* pElement, const char* szTag)
{
    std::vector<CRNXmlElement*> children;
    const CRNXmlNodeList* pList = pElement != nullptr ? pElement->GetChildNodes() : nullptr;
    for (RN_LONG i = 0; pList != nullptr && i < pList->GetLength(); ++i)
    {
        IRNXmlNode* pNode = pList->GetItem(i);
        // Text and comment nodes are passed over before the cast, which is valid for element nodes
        // only.
        if (pNode->GetNodeType() != RN_XML_NODE_ELEMENT)
            continue;
        CRNXmlElement* pChild = static_cast<CRNXmlElement*>(pNode);
        if (szTag == nullptr || pChild->GetTagName() == CRNString(szTag))
            children.push_back(pChild);
    }
    return children;
}

namespace
{
void walk(CRNXmlElement* pElement, std::vector<CRNXmlElement*>& chain,
          const std::function<void(CRNXmlElement*, const std::vector<CRNXmlElement*>&)>& visit)
{
    for (CRNXmlElement* pChild : Children(pElement))
    {
        // Visited before it joins the chain, so chain.back() is the parent, and the chain is empty
        // for a child of the root. A Field in a RecvDataFormat in a PacketFormat sees the chain
        // PacketFormat, RecvDataFormat.
        visit(pChild, chain);
        chain.push_back(pChild);
        walk(pChild, chain, visit);
        chain.pop_back();
    }
}
} // namespace

void ForEachElement(CRNXmlElement* pRoot,
                    const std::function<void(CRNXmlElement*, const std::vector<CRNXmlElement*>&)>& visit)
{
    std::vector<CRNXmlElement*> chain;
    walk(pRoot, chain, visit);
}

std::string Attr(CRNXmlElement* pElement, const char* szName)
{
    return pElement->GetAttribute(szName).GetBuffer();
}

std::string Canonical(CRNXmlElement* pElement)
{
    std::string strText = "<" + std::string(pElement->GetTagName().GetBuffer());
    std::vector<std::string> attributes;
    const CRNXmlNamedNodeMap* pAttributes = pElement->GetAttributes();
    for (RN_LONG i = 0; pAttributes != nullptr && i < pAttributes->GetLength(); ++i)
    {
        const CRNXmlAttribute* pAttribute = static_cast<const CRNXmlAttribute*>(pAttributes->GetItem(i));
        attributes.push_back(std::string(pAttribute->GetNameRef().GetBuffer()) + "=\"" +
                             pAttribute->GetValueRef().GetBuffer() + "\"");
    }
    // Attribute order carries no meaning in XML, so sorting levels it out; the order of child
    // elements is kept and counts in a comparison.
    std::sort(attributes.begin(), attributes.end());
    for (const std::string& strAttribute : attributes)
        strText += " " + strAttribute;
    strText += ">";
    for (CRNXmlElement* pChild : Children(pElement))
        strText += Canonical(pChild);
    // The closing mark keeps the nesting visible: without it, B inside A and B after A would give
    // the same text.
    return strText + "</>";
}

std::vector<InstanceDef> Instances(CRNXmlElement* pMapping)
{
    std::vector<InstanceDef> instances;
    std::function<void(CRNXmlElement*, const std::string&)> collect =
        [&](CRNXmlElement* pParent, const std::string& strPrefix)
    {
        for (CRNXmlElement* pChild : Children(pParent, "Instance"))
        {
            InstanceDef def;
            // Names join with a dot on the way down: RNPC_for_UDP inside Probe becomes
            // Probe.RNPC_for_UDP, the form FindModInstanceInfo is asked with.
            def.strFullName =
                strPrefix.empty() ? Attr(pChild, "name") : strPrefix + "." + Attr(pChild, "name");
            def.pElement = pChild;
            def.pParent = pParent == pMapping ? nullptr : pParent;
            instances.push_back(def);
            collect(pChild, def.strFullName);
        }
    };
    collect(pMapping, "");
    return instances;
}
} // namespace definedata
