// CRNBoostWrapper and RNRegexMatch: the portable part.
#include "RNBoostWrapper.h"

#include "RNException.h"

#include <atomic>

namespace
{

// The life of the global instance. A trivially destructible object, constant
// initialised, can be read at any time: before the instance is built and after it is gone.
enum RN_WRAPPER_STATE
{
    RN_WRAPPER_NONE,
    RN_WRAPPER_ALIVE,
    RN_WRAPPER_GONE,
};
std::atomic<int> s_nGlobalState{RN_WRAPPER_NONE};

// Holds the global instance and marks it gone before its destructor runs.
struct SRNGlobalWrapper
{
    CRNBoostWrapper m_wrapper;
    SRNGlobalWrapper() { s_nGlobalState.store(RN_WRAPPER_ALIVE); }
    ~SRNGlobalWrapper() { s_nGlobalState.store(RN_WRAPPER_GONE); }
};

SRNGlobalWrapper& globalWrapper()
{
    static SRNGlobalWrapper s_global;
    return s_global;
}

// Builds the instance during static initialisation even when nothing matches then.
struct SRNGlobalWrapperInit
{
    SRNGlobalWrapperInit() { globalWrapper(); }
} s_init;

} // namespace

CRNBoostWrapper::CRNBoostWrapper() : m_pfnRegexMatch(nullptr), m_bLoaded(false)
{
    try
    {
        std::string strPath;
        if (libraryPath(strPath))
        {
            Load(strPath.c_str());
            m_pfnRegexMatch = reinterpret_cast<RNRegexMatchFunc>(GetProcAddress("RegexMatch"));
            m_bLoaded = true;
        }
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
}

CRNBoostWrapper::~CRNBoostWrapper()
{
    m_bLoaded = false;
    Unload();
}

CRNBoostWrapper* CRNBoostWrapper::GetGlobal()
{
    if (s_nGlobalState.load() == RN_WRAPPER_GONE)
    {
        return nullptr;
    }
    return &globalWrapper().m_wrapper;
}

bool CRNBoostWrapper::libraryPath(std::string& strPath)
{
    if (!programFolder(strPath))
    {
        return false;
    }
    strPath += libraryFileName();
    return true;
}

bool RNRegexMatch(const char* szPattern, const char* szText)
{
    CRNBoostWrapper* pWrapper = CRNBoostWrapper::GetGlobal();
    if (pWrapper == nullptr || !pWrapper->IsLoaded())
    {
        return false;
    }
    return pWrapper->GetRegexMatch()(szPattern, szText);
}
