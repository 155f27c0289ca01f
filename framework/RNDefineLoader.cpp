// CRNDefineLoader: the loads from a binary define file, an in-memory image and an XML define-file list.
#include "RNDefineLoader.h"

#include "RNCatch.h"
#include "RNFilePath.h"
#include "RNFileStream.h"
#include "RNLog.h"
#include "RNScriptCompiler.h"
#include "RNXmlDocument.h"

#include <cstring>
#include <functional>
#include <new>

namespace
{
// Fills a set of XML documents, keyed by name, and a script collection from a binary image or from
// a list of source files. Both Load overloads bring the bytes into m_defineImage and let loadImage
// decode them, while LoadFiles resolves each listed name and passes it to LoadXmlFile or
// LoadScriptFile. Scripts may run directly from the image's memory, so detachScripts has to come
// before anything that refills it. Documents belong to the map, and enterDocument is where they
// are added or replaced.
const char* const SOURCE = "RNDefineLoader";
const char* const SIGNATURE_LOAD_FILE = "void CRNDefineLoader::Load(RN_CONST_STR szFilePath)";
const char* const SIGNATURE_LOAD_DATA = "void CRNDefineLoader::Load(RN_BYTE* pBinaryData, RN_SIZE_T nBinarySize)";
const char* const SIGNATURE_LOAD_FILES =
    "void CRNDefineLoader::LoadFiles(const CRNLocalizeUtility& objPathInfo, RN_CONST_STR szFileName)";

CRNString utf8(RN_CONST_STR szText)
{
    CRNString str(RN_ENCODING_UTF8);
    str.AssignText(szText);
    return str;
}
} // namespace

CRNDefineLoader::CRNDefineLoader() : m_strDefineFilePath(RN_ENCODING_UTF8) {}

CRNDefineLoader::~CRNDefineLoader()
{
    // The image goes first: freeing a large block after the many small ones of the
    // documents would make the allocator sort all of those at once.
    m_scripts.RemoveAll();
    // Scripts may point into this memory, so they are removed before it is freed.
    m_defineImage.Free();
    Clear();
}

void CRNDefineLoader::Load(const RN_BYTE* pBinaryData, RN_SIZE_T nBinarySize)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, SOURCE, __LINE__, SIGNATURE_LOAD_DATA);
    try
    {
        // A null pointer with size 0 is accepted and leads to an empty image; a negative size, or
        // null with a positive size, is refused before anything held is touched.
        if (nBinarySize < 0 || (pBinaryData == nullptr && nBinarySize > 0))
            throw new ERNInvalidParamException(RN_MODULE_CMAPI, SOURCE, __LINE__);
        // Must precede Alloc, because scripts of an earlier load may still run from the present
        // image block.
        detachScripts();
        // The loader keeps its own copy: the caller's bytes are neither written nor
        // referred to once Load returns.
        m_defineImage.Alloc(nBinarySize);
        // The length goes back to 0 so that the bytes are written from the start of the block just
        // allocated.
        m_defineImage.SetLength(0);
        if (nBinarySize > 0)
            m_defineImage.Write(0, pBinaryData, nBinarySize);
        loadImage();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, SOURCE, __LINE__, SIGNATURE_LOAD_DATA);
}

void CRNDefineLoader::Load(RN_CONST_STR szFilePath)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, SOURCE, __LINE__, SIGNATURE_LOAD_FILE);
    try
    {
        CRNString strPath = utf8(szFilePath);
        // An empty path passes through both steps: it becomes "Kelvrex0.dat", which is relative,
        // and is then joined to the module directory.
        if (strPath.GetLength() == 0)
            strPath.AssignText(DEFAULT_DEFINE_FILE);
        // Define data carries scripts: a relative name never means the current folder.
        if (!CRNLocalizeUtility::IsAbsolutePath(strPath))
            strPath = RNPathCombine(RNGetModuleDirectory().GetBuffer(), strPath.GetBuffer());
        // Stored before the file is opened, so after a failed load GetDefineFilePath still tells
        // which file was tried.
        m_strDefineFilePath = strPath;
        detachScripts();
        CRNFileStream stream(strPath.GetBuffer());
        m_defineImage.ReadFrom(&stream);
        loadImage();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, SOURCE, __LINE__, SIGNATURE_LOAD_FILE);
}

// Files are loaded in list order, and later ones add to earlier ones. An exception in one ends the
// loop, while what the files before it added stays.
void CRNDefineLoader::LoadFiles(const CRNLocalizeUtility& objPathInfo, RN_CONST_STR szFileName)
{
    RNLogFunctionIn(RN_MODULE_CMAPI, SOURCE, __LINE__, SIGNATURE_LOAD_FILES);
    try
    {
        CRNString strListPath = objPathInfo.FindLocalizedFile(szFileName);
        CRNFileStream stream(strListPath.GetBuffer());
        CRNXmlDocument list;
        list.Load(&stream);
        CRNXmlElement* pRoot = list.GetDocumentElement();
        CRNXmlNodeList* pChildren = pRoot != nullptr ? pRoot->GetChildNodes() : nullptr;
        if (pChildren != nullptr)
        {
            for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
            {
                IRNXmlNode* pNode = it.Get();
                // The node type is tested along with the name because the cast below is only valid
                // for elements.
                if (pNode->GetNodeType() != RN_XML_NODE_ELEMENT || pNode->GetNodeName() != "File")
                    continue;
                CRNXmlElement* pFile = static_cast<CRNXmlElement*>(pNode);
                CRNString strType = pFile->GetAttribute("type");
                // The name is checked and resolved before its type is looked at, so that
                // a name leaving the define folder is refused whatever its type.
                CRNString strPath = objPathInfo.FindLocalizedFile(pFile->GetAttribute("name").GetBuffer());
                // The type is compared without regard to case, and a missing one means XML. With
                // another value the path has been resolved but nothing is loaded.
                if (strType.GetLength() == 0 || strType.CompareNoCaseText("xml") == 0)
                    LoadXmlFile(strPath.GetBuffer());
                else if (strType.CompareNoCaseText("script") == 0)
                    LoadScriptFile(strPath.GetBuffer());
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
    RNLogFunctionOut(RN_MODULE_CMAPI, SOURCE, __LINE__, SIGNATURE_LOAD_FILES);
}

// Merges by root element name: if two files both have the root "ModuleMapping", the first supplies
// the root with its attributes and children, and the second only appends its children to that
// root. A file without a root element changes nothing.
void CRNDefineLoader::LoadXmlFile(RN_CONST_STR szPath)
{
    CRNFileStream stream(szPath);
    CRNXmlDocument file;
    file.Load(&stream);
    CRNXmlElement* pFileRoot = file.GetDocumentElement();
    if (pFileRoot == nullptr)
        return;
    CRNXmlDocument* pDocument = GetDocument(pFileRoot->GetTagName().GetBuffer(), true);
    CRNXmlElement* pRoot = pDocument->GetDocumentElement();
    // Also covers a document that GetDocument created earlier and that is still empty.
    if (pRoot == nullptr)
    {
        pRoot = pDocument->CreateElement(pFileRoot->GetTagName().GetBuffer());
        pDocument->AppendChild(pRoot);
        pRoot->CopyFrom(*pFileRoot);
    }
    else
    {
        // Later files add their children; their root's attributes are dropped.
        pRoot->CopyChildren(*pFileRoot, false);
    }
}

// The compiler is given the bare file name without its folder, and puts its result into the same
// collection that binary loads fill.
void CRNDefineLoader::LoadScriptFile(RN_CONST_STR szPath)
{
    CRNString strFolder;
    CRNString strName;
    RNSplitPath(szPath, strFolder, strName);
    CRNFileStream stream(szPath);
    CRNScriptCompiler compiler;
    compiler.Compile(strName.GetBuffer(), &stream, &m_scripts);
}

// The loader keeps ownership of the answer, which stays valid until Clear or until enterDocument
// replaces the document of that name.
CRNXmlDocument* CRNDefineLoader::GetDocument(RN_CONST_STR szName, bool bCreate)
{
    CRNString strName = utf8(szName);
    TDocumentMap::iterator found = m_documents.find(strName);
    if (found != m_documents.end())
        return found->second;
    if (!bCreate)
        return nullptr;
    CRNXmlDocument* pDocument = new (std::nothrow) CRNXmlDocument();
    if (pDocument == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_CMAPI, SOURCE, __LINE__);
    // No cleanup is needed here if this throws, as enterDocument deletes the document itself.
    enterDocument(strName, pDocument);
    return pDocument;
}

CRNScriptCollection* CRNDefineLoader::GetScripts()
{
    return &m_scripts;
}

void CRNDefineLoader::Clear()
{
    m_scripts.RemoveAll();
    m_defineImage.Clear();
    // The map holds plain pointers, so clearing it alone would not free the documents.
    for (TDocumentMap::value_type& entry : m_documents)
        delete entry.second;
    m_documents.clear();
}

void CRNDefineLoader::GetModuleNames(std::vector<CRNString>& names)
{
    names.clear();
    // Asks without creating, so that a mere query does not leave an empty "ModuleMapping" behind.
    CRNXmlDocument* pMapping = GetDocument("ModuleMapping", false);
    if (pMapping == nullptr || pMapping->GetDocumentElement() == nullptr)
        return;
    CRNXmlNodeList modules(false);
    pMapping->GetElementsByTagName("Module", &modules);
    for (CRNXmlNodeIterator it = modules.GetIterator(); !it.IsEnd(); it.Next())
    {
        CRNString strName = static_cast<CRNXmlElement*>(it.Get())->GetAttribute("name");
        if (strName.GetLength() > 0)
            names.push_back(strName);
    }
}

// Takes ownership from the moment of the call, whether it succeeds or throws, so the caller must
// not delete pDocument afterwards.
void CRNDefineLoader::enterDocument(const CRNString& strName, CRNXmlDocument* pDocument)
{
    TDocumentMap::iterator found = m_documents.find(strName);
    if (found != m_documents.end())
    {
        // Entering the document already held under the name must not delete it.
        if (found->second != pDocument)
            delete found->second;
        found->second = pDocument;
        return;
    }
    try
    {
        m_documents[strName] = pDocument;
    }
    catch (...)
    {
        delete pDocument;
        throw;
    }
}

// Works on address ranges: with an image at 1000 and a capacity of 200, a script at 1000 or 1199
// is copied, while one at 1200 already lies elsewhere and is skipped.
void CRNDefineLoader::detachScripts()
{
    // Integers are compared because the order of pointers into unrelated blocks is not specified
    // in C++.
    const uintptr_t nBegin = reinterpret_cast<uintptr_t>(m_defineImage.GetData());
    if (nBegin == 0)
        return;
    const uintptr_t nEnd = nBegin + static_cast<uintptr_t>(m_defineImage.GetCapacity());
    for (CRNScriptIterator it = m_scripts.GetIterator(); !it.IsEnd(); it.Next())
    {
        CRNScript* pScript = it.Get();
        const uintptr_t nImage = reinterpret_cast<uintptr_t>(pScript->GetImage());
        if (nImage < nBegin || nImage >= nEnd)
            continue;
        const RN_SIZE_T nSize = pScript->GetSize();
        RN_BYTE* pCopy = new (std::nothrow) RN_BYTE[nSize];
        if (pCopy == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_CMAPI, SOURCE, __LINE__);
        // Copied while the image is still intact; only then is the script switched to the new
        // bytes.
        memcpy(pCopy, pScript->GetImage(), static_cast<size_t>(nSize));
        pScript->Load(pCopy, nSize, false);
    }
}

// The body runs before this returns, so a lambda may capture the caller's locals by reference.
void CRNDefineLoader::fenced(const std::function<void()>& body)
{
    try
    {
        body();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}
