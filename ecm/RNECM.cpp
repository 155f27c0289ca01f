// CRNECM: construction, Initialize and Terminate, the property map and defaults, the factories.
#include "RNECM.h"

#include "RNCMApiConfig.h"
#include "RNCMFactory.h"
#include "RNCatch.h"
#include "RNECMFence.h"
#include "RNECMNIFInfo.h"
#include "RNECMNIFInfoFactoryIF.h"
#include "RNECMNIFInfoList.h"
#include "RNECMNIFInfoListFactoryIF.h"
#include "RNECMProperty.h"
#include "RNFilePath.h"
#include "RNLocalizeUtility.h"
#include "RNLog.h"
#include "RNThreadLock.h"

#include <new>

// Brings the device communication manager up and down, keeps its settings as UTF-8 text, and
// supplies the functions through which the framework makes and frees NIFs, NIF lists and
// properties. Initialize layers the caller's settings over the shared defaults, resolves the root
// folder, configures the framework API, then starts the probe session and the callback thread;
// Terminate undoes this in reverse. The typed getters and setters go through FindProperty and
// SetProperty, so the map holds nothing but text. The static factories get back to the manager
// through the API object's owner pointer, which the constructor sets, and use the caller's factory
// if there is one.
#define RN_THIS_FILE "RNECM"

// Each row pairs a timeout key and a retry key with their defaults, and buildDefaultProperties
// turns it into two map entries: the first row becomes "12000" under Option.Timeout.UnlockBase and
// "5" under Option.Retry.UnlockBase. The array size is fixed by RNECM_TIMEOUT_TYPE_COUNT, so rows
// and count must change together; a missing row would be zero-filled and leave null keys.
const RNECM_TIMEOUT_KEY RNECM_TIMEOUT_KEY_TABLE[RNECM_TIMEOUT_TYPE_COUNT] = {
    {"Option.Timeout.UnlockBase", "Option.Retry.UnlockBase", 12000, 5},
    {"Option.Timeout.UnlockPacket", "Option.Retry.UnlockPacket", 3000, 5},
    {"Option.Timeout.CheckUnicastPacket", "Option.Retry.CheckUnicastPacket", 3000, 3},
    {"Option.Timeout.GetListInfoPacket", "Option.Retry.GetListInfoPacket", 3000, 5},
    {"Option.Timeout.GetDetailPacket", "Option.Retry.GetDetailPacket", 3000, 5},
    {"Option.Timeout.GetStatusPacket", "Option.Retry.GetStatusPacket", 3000, 5},
    {"Option.Timeout.SetDetailPacket", "Option.Retry.SetDetailPacket", 3000, 5},
    {"Option.Timeout.LockPacket", "Option.Retry.LockPacket", 3000, 5},
    {"Option.Timeout.FactResetUnlock", "Option.Retry.FactResetUnlock", 3000, 5},
    {"Option.Timeout.FactResetPacket", "Option.Retry.FactResetPacket", 27000, 5},
    {"Option.Timeout.RebootPolling", "Option.Retry.RebootPolling", 3000, 0},
    {"Option.Timeout.RebootPollingMax", "Option.Retry.RebootPollingMax", 300000, 5},
};

CRNECMPropertyMap CRNECM::s_mapDefaultProperty;
CRNThreadSync CRNECM::s_syncDefaultProperty;
std::atomic<bool> CRNECM::s_bDefaultPropertyBuilt(false);
// Has static lifetime because FindDefaultProperty returns a reference to it when a key is missing.
const CRNString CRNECM::s_strEmptyProperty(RN_ENCODING_UTF8);

namespace
{
// Signature texts for the trace calls. They are plain strings, so a changed signature has to be
// updated here by hand.
const char* const kSigConstructor = "CRNECM::CRNECM()";
const char* const kSigDestructor = "CRNECM::~CRNECM()";
const char* const kSigInitialize =
    "RNECM_RESULT CRNECM::Initialize(IRNECMCallbackIF* pCallbackIF, IRNECMNIFInfoFactoryIF* "
    "pNIFInfoFactoryIF, "
    "IRNECMNIFInfoListFactoryIF* pNIFInfoListFactoryIF, const CRNECMPropertyMap* pPropertyMap)";
const char* const kSigTerminate = "void CRNECM::Terminate()";
const char* const kSigSetProperty =
    "bool CRNECM::SetProperty(RN_CONST_STR szPropertyKey, RN_CONST_STR szValue)";
const char* const kSigSetPropertyInt = "bool CRNECM::SetPropertyInt(RN_CONST_STR szPropertyKey, int nValue)";
const char* const kSigSetPropertyBoolean =
    "bool CRNECM::SetPropertyBoolean(RN_CONST_STR szPropertyKey, bool bValue)";

// A null text becomes an empty one, so a lookup with a null key is a search for the empty key
// rather than a null dereference.
CRNString utf8(RN_CONST_STR szText)
{
    return CRNString(szText != nullptr ? szText : "", RN_ENCODING_UTF8);
}

// Only a match at position 0 counts: "Option.Initialize.X" contains "Initialize." at position 7
// and is therefore not a match.
bool beginsWith(const CRNString& strText, const char* szPrefix)
{
    return strText.Find(szPrefix, 0) == 0;
}
} // namespace

// m_bInitialized starts false, which makes a Terminate before the first Initialize do nothing.
CRNECM::CRNECM()
    : m_pCallbackIF(nullptr), m_pNIFInfoFactoryIF(nullptr), m_pNIFInfoListFactoryIF(nullptr),
      m_bInitialized(false), m_bRequestEnd(false), m_bNotification(false), m_bProbing(false),
      m_strRootDirectoryPath(RN_ENCODING_UTF8)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigConstructor);
    // The owner link must exist before the framework calls a factory, since ownerOf has no other
    // way from the API object to this manager.
    m_objApi.SetOwner(this);
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNECM::~CRNECM()
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigDestructor);
    // During destruction the call resolves to this class's own Terminate, even if a derived class
    // overrides it.
    RNECMQuiet([&] { Terminate(); });
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigDestructor);
}

// Life cycle

RNECM_RESULT CRNECM::Initialize(IRNECMCallbackIF* pCallbackIF, IRNECMNIFInfoFactoryIF* pNIFInfoFactoryIF,
                                IRNECMNIFInfoListFactoryIF* pNIFInfoListFactoryIF,
                                const CRNECMPropertyMap* pPropertyMap)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigInitialize);
    RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigInitialize,
               "pCallbackIF=%08X, pNIFInfoFactoryIF=%08X, pNIFInfoListFactoryIF=%08X, pPropertyMap=%08X",
               RNECMPointerBits(pCallbackIF), RNECMPointerBits(pNIFInfoFactoryIF),
               RNECMPointerBits(pNIFInfoListFactoryIF), RNECMPointerBits(pPropertyMap));
    RNECM_RESULT eResult = RNECMFenced(
        [&]
        {
            // Runs before the lifecycle lock is taken here, as Terminate takes and releases that
            // lock itself. A repeated Initialize thus begins from a stopped thread and a
            // terminated API.
            Terminate();
            CRNThreadLock lifecycle(&m_syncLifecycle);
            if (!lifecycle.Lock())
                return RNECM_RESULT_UNKNOWN_ERROR;
            if (pCallbackIF == nullptr)
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECM::Initialize(): parameter error!, pCallbackIF=%08X",
                             RNECMPointerBits(pCallbackIF));
                throw RNECM_RESULT_PARAMETER_ERROR;
            }
            CRNString strRootSetting(RN_ENCODING_UTF8);
            CRNString strDefaultLangDir(RN_ENCODING_UTF8);
            CRNString strBinaryFile(RN_ENCODING_UTF8);
            CRNString strConfigXMLFile(RN_ENCODING_UTF8);
            {
                // The four start-up settings are copied out in this block, so the property lock is
                // not held during the file lookups and the framework set-up below.
                CRNThreadLock properties(&m_syncProperty);
                properties.Lock();
                // Replaces the whole map, so values stored earlier with SetProperty are lost;
                // options must be set after Initialize or passed in pPropertyMap. Entries from the
                // caller override defaults with the same key and may include the "Initialize."
                // keys that SetProperty refuses.
                m_mapProperty = getDefaultPropertyMap();
                if (pPropertyMap != nullptr)
                {
                    for (const CRNECMPropertyMap::value_type& entry : *pPropertyMap)
                        m_mapProperty[entry.first] = entry.second;
                }
                strRootSetting = m_mapProperty[utf8("Initialize.RootDir")];
                strDefaultLangDir = m_mapProperty[utf8("Initialize.DefaultLangDir")];
                strBinaryFile = m_mapProperty[utf8("Initialize.BinDefineFile")];
                strConfigXMLFile = m_mapProperty[utf8("Initialize.XMLDefineFileConfFile")];
            }
            // Stored before the API is initialized, because createNIFInfo and createNIFInfoList
            // read the factory pointers through the owner. Neither Terminate nor the destructor
            // deletes these three objects; they remain the caller's and must outlive their use
            // here.
            m_pCallbackIF = pCallbackIF;
            m_pNIFInfoFactoryIF = pNIFInfoFactoryIF;
            m_pNIFInfoListFactoryIF = pNIFInfoListFactoryIF;
            // The macro is expanded first, so the folder check below and the localizer both see a
            // real path with the system's separators.
            m_strRootDirectoryPath = expandRootDirMacro(strRootSetting);
            if (!RNFileExists(m_strRootDirectoryPath.GetBuffer(), RN_FILE_KIND_FOLDER))
            {
                RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                             "CRNECM::Initialize(): path error!, m_strRootDirectoryPath=%s",
                             m_strRootDirectoryPath.GetBuffer());
                throw RNECM_RESULT_INVALID_PATH;
            }
            CRNLocalizeUtility localize;
            localize.SetRootDir(m_strRootDirectoryPath.GetBuffer());
            localize.SetDefaultLangDir(strDefaultLangDir.GetBuffer());
            RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 3,
                         "CRNECM::Initialize(): @Info, m_strRootDirectoryPath=%s, strDefaultLangDir=%s, "
                         "strBinaryFile=%s, "
                         "strConfigXMLFile=%s",
                         m_strRootDirectoryPath.GetBuffer(), strDefaultLangDir.GetBuffer(),
                         strBinaryFile.GetBuffer(), strConfigXMLFile.GetBuffer());
            CRNCMApiConfig config;
            // The binary definition file is looked up through the localizer here, so the root and
            // default language folders must already be set on it. The XML configuration name is
            // passed on as it stands, next to the localizer.
            config.SetBinDefineFile(localize.FindLocalizedFile(strBinaryFile.GetBuffer()).GetBuffer());
            config.SetLocalizeUtility(localize);
            config.SetXmlDefineConfFile(strConfigXMLFile.GetBuffer());
            config.SetTargetFactory(&CRNECM::createNIFInfo, &CRNECM::destroyNIFInfo);
            config.SetTargetListFactory(&CRNECM::createNIFInfoList, &CRNECM::destroyNIFInfoList);
            // Properties have no caller-supplied factory: createECMProperty uses plain new, so the
            // framework's default delete function is paired with it.
            RNCM_DELETE_PROPERTY_FUNC pDeleteProperty = &RNCMDeleteObjectDefault;
            config.SetPropertyFactory(&CRNECM::createECMProperty, pDeleteProperty);
            m_objApi.Initialize(&config, nullptr);
            // The manager passes itself as the callback, so probe reports reach its own On
            // methods, where the notification flag is applied, before they reach the user's
            // interface.
            m_objProbeInstance.Initialize(this, static_cast<IRNECMCallbackIF*>(this));
            // An earlier Terminate leaves this flag true, so it has to be cleared before the
            // callback thread starts.
            m_bRequestEnd.store(false);
            StartDefault(this);
            {
                // Notification is turned on last, so reports are not forwarded to the user while
                // the set-up is still under way.
                CRNThreadLock flags(&m_syncFlag);
                flags.Lock();
                m_bNotification.store(true);
            }
            m_bInitialized = true;
            return RNECM_RESULT_SUCCESS;
        });
    // Terminate skips its work unless m_bInitialized is set, so the flag is raised just to let the
    // teardown run, and Terminate lowers it again. With a null callback this happens before the
    // API, probe session or thread was started, so End and both Terminate calls below must cope
    // with that state.
    if (eResult != RNECM_RESULT_SUCCESS)
    {
        // Whatever the failed set-up built is torn down again.
        m_bInitialized = true;
        Terminate();
    }
    RNECMTraceResult(RN_THIS_FILE, __LINE__, kSigInitialize, eResult);
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigInitialize);
    return eResult;
}

// Safe to repeat: the first call clears m_bInitialized, and later ones find it false and leave.
// The steps run in the reverse order of Initialize: notification, thread, probe session, framework
// API.
void CRNECM::Terminate()
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigTerminate);
    try
    {
        CRNThreadLock lifecycle(&m_syncLifecycle);
        if (lifecycle.Lock() && m_bInitialized)
        {
            {
                // Reports to the user run under m_syncFlag, so taking it here waits for one in
                // progress on the callback thread, and later ones find notification off.
                CRNThreadLock flags(&m_syncFlag);
                flags.Lock();
                m_bNotification.store(false);
            }
            // Set before End, so that the dispatch loop has been asked to stop by the time the
            // thread is ended.
            m_bRequestEnd.store(true);
            End();
            m_objProbeInstance.Terminate();
            {
                CRNThreadLock flags(&m_syncFlag);
                flags.Lock();
                m_bProbing = false;
            }
            // The factory pointers are deliberately still in place at this point, since
            // destroyNIFInfo and destroyNIFInfoList need them to hand objects back. The property
            // map is kept too, so settings stay readable after Terminate.
            m_objApi.Terminate();
            m_strRootDirectoryPath.Clear();
            m_bInitialized = false;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNECM)
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigTerminate);
}

// At most one macro kind is expanded, and only when the text begins with it. If the module
// directory is C:\App, "$(APP_DIR)/DummyProbe" becomes "C:\App/DummyProbe" and then, with a
// backslash separator, "C:\App\DummyProbe". $(LIBROOT_DIR) takes the root path held at the time of
// the call.
CRNString CRNECM::expandRootDirMacro(const CRNString& strText)
{
    CRNString strPath = strText.Convert(RN_ENCODING_UTF8);
    if (beginsWith(strPath, "$(APP_DIR)"))
        strPath.Replace("$(APP_DIR)", RNGetModuleDirectory().GetBuffer());
    else if (beginsWith(strPath, "$(DEFAULT_DIR)"))
        strPath.Replace("$(DEFAULT_DIR)", RNGetResourceDirectory().GetBuffer());
    else if (beginsWith(strPath, "$(LIBROOT_DIR)"))
        strPath.Replace("$(LIBROOT_DIR)", m_strRootDirectoryPath.GetBuffer());
    // Settings write "/"; the path takes the system's own separator.
    if (RNGetPathSeparator() == '\\')
        strPath.Replace("/", "\\");
    else
        strPath.Replace("\\", "/");
    return strPath;
}

// The property map

void CRNECM::buildDefaultProperties()
{
    // The built flag is tested under the lock, so a thread that waited while another filled the
    // map finds it done and leaves.
    CRNThreadLock lock(&s_syncDefaultProperty);
    if (!lock.Lock() || s_bDefaultPropertyBuilt.load())
        return;
    s_mapDefaultProperty[utf8("Initialize.RootDir")] = utf8("$(APP_DIR)");
    s_mapDefaultProperty[utf8("Initialize.DefaultLangDir")] = utf8("");
    s_mapDefaultProperty[utf8("Initialize.BinDefineFile")] = utf8("Kelvrex0.dat");
    s_mapDefaultProperty[utf8("Initialize.XMLDefineFileConfFile")] = utf8("rnres201.dat");
    s_mapDefaultProperty[utf8("Initialize.DummyProbe.RootDir")] = utf8("$(APP_DIR)/DummyProbe");
    s_mapDefaultProperty[utf8("Initialize.DummyProbe.PropertyInfoFile")] = utf8("PropertyInfo.xml");
    s_mapDefaultProperty[utf8("Initialize.DummyProbe.PrinterListFile")] = utf8("PrinterList.xml");
    s_mapDefaultProperty[utf8("Option.UDP.MulticastTTL")] = utf8("0");
    for (const RNECM_TIMEOUT_KEY& row : RNECM_TIMEOUT_KEY_TABLE)
    {
        CRNString strValue(RN_ENCODING_UTF8);
        strValue.FormatInt(row.nDefaultTimeout);
        s_mapDefaultProperty[utf8(row.szTimeoutKey)] = strValue;
        strValue.FormatInt(row.nDefaultRetry);
        s_mapDefaultProperty[utf8(row.szRetryKey)] = strValue;
    }
    // Set only after the last entry. If filling stops on an exception, the flag stays false and
    // the next call fills the map again, overwriting what is there.
    s_bDefaultPropertyBuilt.store(true);
}

// Builds the defaults on first use. Once the flag is set the map is not written again, which is
// what lets callers read through this reference without a lock.
const CRNECMPropertyMap& CRNECM::getDefaultPropertyMap()
{
    RNECMQuiet([] { buildDefaultProperties(); });
    return s_mapDefaultProperty;
}

CRNECMPropertyMap CRNECM::GetPropertyMap()
{
    CRNThreadLock lock(&m_syncProperty);
    lock.Lock();
    // The returned copy is made before the lock object goes out of scope, so a concurrent
    // SetProperty cannot alter it halfway.
    return m_mapProperty;
}

// Gives no error signal: a missing key, a stored empty value and an exception during the lookup
// all come back as empty text.
CRNString CRNECM::FindProperty(RN_CONST_STR szPropertyKey)
{
    try
    {
        CRNThreadLock lock(&m_syncProperty);
        lock.Lock();
        CRNECMPropertyMap::const_iterator found = m_mapProperty.find(utf8(szPropertyKey));
        if (found != m_mapProperty.end())
            return found->second;
    }
    catch (ERNException* pException)
    {
        // The exception is thrown as a pointer to a heap object, so the handler that ends its
        // journey has to release it.
        pException->Destroy();
    }
    catch (...)
    {
    }
    return s_strEmptyProperty;
}

// An unknown key is added rather than refused, and the value's text is not checked. False means a
// null argument, an "Initialize." key or an exception, and in the first two cases the map is
// untouched.
bool CRNECM::SetProperty(RN_CONST_STR szPropertyKey, RN_CONST_STR szValue)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetProperty);
    bool bResult = false;
    try
    {
        RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetProperty, "szPropertyKey=%s, szValue=%s",
                   szPropertyKey != nullptr ? szPropertyKey : "", szValue != nullptr ? szValue : "");
        if (szPropertyKey == nullptr || szValue == nullptr)
        {
            RNLogMessage(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                         "CRNECM::SetProperty(): parameter error!, szPropertyKey=%08X, szValue=%08X",
                         RNECMPointerBits(szPropertyKey), RNECMPointerBits(szValue));
        }
        else if (beginsWith(utf8(szPropertyKey), "Initialize."))
        {
            // Initialize reads these settings once while setting up, so changing them in the map
            // later would not affect the running manager.
            RNLogMessage(
                RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, 0,
                "CRNECM::SetProperty(): invalid property key(initialize property)!, szPropertyKey=%08X",
                RNECMPointerBits(szPropertyKey));
        }
        else
        {
            CRNThreadLock lock(&m_syncProperty);
            lock.Lock();
            m_mapProperty[utf8(szPropertyKey)] = utf8(szValue);
            bResult = true;
        }
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetProperty);
    return bResult;
}

// The text is converted again on each call, so a value written by SetProperty or SetPropertyInt is
// seen by the next read.
int CRNECM::GetPropertyInt(RN_CONST_STR szPropertyKey)
{
    return static_cast<int>(FindProperty(szPropertyKey).ToInt(0));
}

// Stores the number as text, 5 as "5", through SetProperty, so the refusal of null keys and
// "Initialize." keys applies here as well.
bool CRNECM::SetPropertyInt(RN_CONST_STR szPropertyKey, int nValue)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetPropertyInt);
    bool bResult = false;
    try
    {
        RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetPropertyInt, "szPropertyKey=%s, nValue=%d",
                   szPropertyKey != nullptr ? szPropertyKey : "", nValue);
        CRNString strValue(RN_ENCODING_UTF8);
        strValue.FormatInt(nValue);
        bResult = SetProperty(szPropertyKey, strValue.GetBuffer());
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetPropertyInt);
    return bResult;
}

bool CRNECM::GetPropertyBoolean(RN_CONST_STR szPropertyKey)
{
    return FindProperty(szPropertyKey).ToBool(false);
}

// FormatBool writes the text that GetPropertyBoolean later reads with ToBool; the 1 or 0 in the
// trace is only the logged form.
bool CRNECM::SetPropertyBoolean(RN_CONST_STR szPropertyKey, bool bValue)
{
    RNLogFunctionIn(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetPropertyBoolean);
    bool bResult = false;
    try
    {
        RNLogParam(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetPropertyBoolean,
                   "szPropertyKey=%s, bValue=%d", szPropertyKey != nullptr ? szPropertyKey : "",
                   bValue ? 1 : 0);
        CRNString strValue(RN_ENCODING_UTF8);
        strValue.FormatBool(bValue);
        bResult = SetProperty(szPropertyKey, strValue.GetBuffer());
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    RNLogFunctionOut(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__, kSigSetPropertyBoolean);
    return bResult;
}

// Looks at the shared defaults alone and ignores what a manager's own map holds. It can return a
// reference, unlike FindProperty, because the default map stays unchanged once built and the empty
// string is static.
const CRNString& CRNECM::FindDefaultProperty(RN_CONST_STR szPropertyKey)
{
    try
    {
        const CRNECMPropertyMap& defaults = getDefaultPropertyMap();
        CRNECMPropertyMap::const_iterator found = defaults.find(utf8(szPropertyKey));
        if (found != defaults.end())
            return found->second;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    return s_strEmptyProperty;
}

// For example, "Option.Retry.CheckUnicastPacket" finds the text "3" from the timeout table and
// yields 3.
int CRNECM::GetDefaultPropertyInt(RN_CONST_STR szPropertyKey)
{
    return static_cast<int>(FindDefaultProperty(szPropertyKey).ToInt(0));
}

// Factories

CRNECM* CRNECM::ownerOf(CRNCMApi* pApi)
{
    // The cast gives null for a null pointer or an API object of another type; the factories then
    // fall back to plain new and delete.
    CRNECMApi* pECMApi = dynamic_cast<CRNECMApi*>(pApi);
    return pECMApi != nullptr ? pECMApi->GetOwner() : nullptr;
}

// Static because the framework is given plain function pointers. A caller's factory returning null
// and a failed nothrow new meet in one check, so the framework gets either an object or an
// exception.
CRNTarget* CRNECM::createNIFInfo(CRNCMApi* pApi)
{
    CRNECM* pOwner = ownerOf(pApi);
    CRNECMNIFInfo* pNIFInfo = nullptr;
    if (pOwner != nullptr && pOwner->m_pNIFInfoFactoryIF != nullptr)
        pNIFInfo = pOwner->m_pNIFInfoFactoryIF->Create(pOwner);
    else
        pNIFInfo = new (std::nothrow) CRNECMNIFInfo();
    if (pNIFInfo == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__);
    return pNIFInfo;
}

void CRNECM::destroyNIFInfo(CRNCMApi* pApi, CRNTarget* pTarget)
{
    CRNECM* pOwner = ownerOf(pApi);
    // This test must choose the same branch as createNIFInfo did, or an object would be freed by
    // the wrong allocator. That holds because Initialize changes the factory pointers only after
    // Terminate has run.
    if (pOwner != nullptr && pOwner->m_pNIFInfoFactoryIF != nullptr)
        pOwner->m_pNIFInfoFactoryIF->Destroy(pOwner, dynamic_cast<CRNECMNIFInfo*>(pTarget));
    else
        delete pTarget;
}

CRNTargetList* CRNECM::createNIFInfoList(CRNCMApi* pApi)
{
    CRNECM* pOwner = ownerOf(pApi);
    CRNECMNIFInfoList* pList = nullptr;
    if (pOwner != nullptr && pOwner->m_pNIFInfoListFactoryIF != nullptr)
        pList = pOwner->m_pNIFInfoListFactoryIF->Create(pOwner);
    else
        pList = new (std::nothrow) CRNECMNIFInfoList();
    if (pList == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__);
    // Done for both origins, so a caller's list factory does not have to attach the API itself.
    pList->SetApi(pApi);
    return pList;
}

// Mirrors createNIFInfoList: a list made by the caller's factory goes back to it, and one made
// with new is deleted.
void CRNECM::destroyNIFInfoList(CRNCMApi* pApi, CRNTargetList* pList)
{
    CRNECM* pOwner = ownerOf(pApi);
    if (pOwner != nullptr && pOwner->m_pNIFInfoListFactoryIF != nullptr)
        pOwner->m_pNIFInfoListFactoryIF->Destroy(pOwner, dynamic_cast<CRNECMNIFInfoList*>(pList));
    else
        delete pList;
}

// Needs no owner lookup: the API and the parent go straight to the new property, and a failed
// allocation is thrown rather than returned as null.
CRNProperty* CRNECM::createECMProperty(CRNCMApi* pApi, CRNProperty* pParent)
{
    CRNProperty* pProperty = new (std::nothrow) CRNECMProperty(pApi, pParent);
    if (pProperty == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_RNECM, RN_THIS_FILE, __LINE__);
    return pProperty;
}
