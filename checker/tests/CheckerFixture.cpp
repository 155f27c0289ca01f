// Fixtures of the checker's tests: the loopback update server, registry keys that clean up
// after themselves, printers and ports of the test port monitor, and result-file readers.
#include "CheckerFixture.h"

#include <gtest/gtest.h>
#include <wincrypt.h>
#include <winspool.h>

#include <sstream>

// A const at namespace scope is local to its file by default; the extern declarations in the
// header give these three names external linkage, so the test files can use them.
const wchar_t kKorvaNetMonitor[] = L"KorvaNet Print Port";
const wchar_t kTcpIpMonitor[] = L"Standard TCP/IP Port";
const wchar_t kOtherMonitor[] = L"RN Test Port";

namespace
{
// The tests' keys are those of the 64-bit registry view, where a 64-bit Windows keeps the
// spooler's: a 32-bit checker reads them through that view.
const REGSAM kView = KEY_WOW64_64KEY;
// Ends in a backslash because a monitor name is appended directly; TestPort then adds "\Ports\"
// and the port's name.
const wchar_t kMonitorsKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
const wchar_t kMonitorDll[] = L"rntestmon.dll";
const wchar_t kTestDriver[] = L"RN Test Driver";

std::string environment(const char* pszName)
{
    std::wstring str = EnvironmentValue(Widen(pszName).c_str());
    return Narrow(str);
}

// Registers the test port monitor under its three names, once per process. Wine's spooler
// runs in the calling process: the monitor has the test's bitness and lies in the system
// folder of that bitness (syswow64 for a 32-bit test, through the file-system redirection).
void ensureTestMonitors()
{
    // Set only at the very end. A failed ASSERT returns from this function early and leaves it
    // false, so the next TestPort tries the registration again.
    static bool bDone = false;
    if (bDone)
    {
        return;
    }
    wchar_t szSystem[MAX_PATH];
    GetSystemDirectoryW(szSystem, MAX_PATH);
    std::wstring strTarget = std::wstring(szSystem) + L"\\" + kMonitorDll;
    // A failed copy is accepted as long as the target exists, as it does when an earlier test
    // process left the DLL there.
    ASSERT_TRUE(CopyFileW((BinFolder() + kMonitorDll).c_str(), strTarget.c_str(), FALSE) ||
                GetFileAttributesW(strTarget.c_str()) != INVALID_FILE_ATTRIBUTES);
    for (const wchar_t* pszMonitor : {kKorvaNetMonitor, kTcpIpMonitor, kOtherMonitor})
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kMonitorsKey) + pszMonitor).c_str(),
                                                 0, nullptr, 0, KEY_ALL_ACCESS | kView, nullptr, &hKey, nullptr));
        // The size is in bytes and counts the terminator, as REG_SZ expects: 13 characters and the
        // zero make 28 bytes. This works because kMonitorDll is an array; a pointer would give its
        // own size.
        RegSetValueExW(hKey, L"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(kMonitorDll), sizeof(kMonitorDll));
        RegCloseKey(hKey);
    }
    bDone = true;
}

// The printer driver of the test printers, once per process.
void ensureTestDriver()
{
    static bool bDone = false;
    if (bDone)
    {
        return;
    }
    DRIVER_INFO_3W driver = {};
    // Version 3 stands for user-mode drivers. The 3 passed to AddPrinterDriverExW is something
    // else, the structure level, and has to match DRIVER_INFO_3W.
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(kTestDriver);
    driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
    driver.pDataFile = const_cast<LPWSTR>(L"wineps.drv");
    driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES))
        << "error " << GetLastError();
    bDone = true;
}

// The carriage return is cut too, since getline leaves it at the end of a CR LF line. For "
// 8080\r" the first kept index is 1 and the last is 4, so four characters remain: "8080". A blank
// text gives an empty one.
std::string trimmed(const std::string& str)
{
    size_t nStart = str.find_first_not_of(" \t\r");
    size_t nEnd = str.find_last_not_of(" \t\r");
    return nStart == std::string::npos ? std::string() : str.substr(nStart, nEnd - nStart + 1);
}
} // namespace

std::wstring WindowsPath(const std::string& strUnixPath)
{
    // Relies on Wine's usual mapping of drive Z: to the root of the Unix file system.
    std::wstring str = L"Z:" + Widen(strUnixPath);
    for (wchar_t& ch : str)
    {
        if (ch == L'/')
        {
            ch = L'\\';
        }
    }
    return str;
}

namespace
{
std::wstring serverState()
{
    std::string strState = environment("RN_UPDATE_SERVER_STATE");
    // EXPECT and not ASSERT, because ASSERT returns without a value and compiles only in void
    // functions. The test is marked as failed and goes on with a useless path.
    EXPECT_FALSE(strState.empty()) << "RN_UPDATE_SERVER_STATE is not set";
    return WindowsPath(strState) + L"\\";
}
} // namespace

std::wstring ServerHost()
{
    return L"127.0.0.1";
}

std::wstring ServerPort()
{
    std::string strPort = trimmed(ReadTextFile(serverState() + L"port"));
    EXPECT_FALSE(strPort.empty()) << "the update server is not running";
    return Widen(strPort);
}

std::wstring ServerBase()
{
    return L"http://" + ServerHost() + L":" + ServerPort();
}

std::wstring HttpsServerBase()
{
    std::string strPort = trimmed(ReadTextFile(serverState() + L"https_port"));
    EXPECT_FALSE(strPort.empty()) << "the update server has no TLS listener";
    return L"https://localhost:" + Widen(strPort);
}

namespace
{
HCERTSTORE openUserRoots()
{
    // The registry provider opens the registry part of the user's Root store alone. The caller
    // checks for null and closes the handle.
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}
} // namespace

TrustedServerCertificate::TrustedServerCertificate()
{
    std::string strPem = ReadTextFile(serverState() + L"tls\\cert.pem");
    DWORD nSize = 0;
    // The first call has no buffer and only asks for the decoded size. When it fails, m_der stays
    // empty, which tells the destructor that there is nothing to remove.
    if (!CryptStringToBinaryA(strPem.c_str(), static_cast<DWORD>(strPem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &nSize, nullptr, nullptr))
    {
        ADD_FAILURE() << "the update server's certificate cannot be read";
        return;
    }
    std::vector<BYTE> der(nSize);
    CryptStringToBinaryA(strPem.c_str(), static_cast<DWORD>(strPem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                         &nSize, nullptr, nullptr);
    // Kept before the store is touched, so the destructor looks for the certificate whether or not
    // adding it succeeds.
    m_der.assign(der.begin(), der.end());
    // Closed at once: the store reaches the registry, where the chain engine reads it, only then.
    HCERTSTORE hStore = openUserRoots();
    // Replacing an existing entry lets the test run again after an aborted run has left the
    // certificate in the store.
    EXPECT_TRUE(hStore != nullptr && CertAddEncodedCertificateToStore(hStore, X509_ASN_ENCODING, der.data(), nSize,
                                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        << "error " << GetLastError();
    if (hStore != nullptr)
    {
        CertCloseStore(hStore, 0);
    }
}

TrustedServerCertificate::~TrustedServerCertificate()
{
    if (m_der.empty())
    {
        return;
    }
    HCERTSTORE hStore = openUserRoots();
    if (hStore == nullptr)
    {
        return;
    }
    PCCERT_CONTEXT pCertificate = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(m_der.data()), static_cast<DWORD>(m_der.size()));
    // CERT_FIND_EXISTING matches this exact certificate, so the user's other roots are left alone.
    // Nothing is found if the constructor could not add it.
    PCCERT_CONTEXT pFound = pCertificate == nullptr ? nullptr
                                                    : CertFindCertificateInStore(hStore, X509_ASN_ENCODING, 0,
                                                                                 CERT_FIND_EXISTING, pCertificate, nullptr);
    if (pFound != nullptr)
    {
        // Frees pFound.
        CertDeleteCertificateFromStore(pFound);
    }
    if (pCertificate != nullptr)
    {
        CertFreeCertificateContext(pCertificate);
    }
    CertCloseStore(hStore, 0);
}

bool ServerHasIpv6()
{
    // The server's state folder holds an entry of this name as a flag; only its existence counts,
    // not its content.
    return GetFileAttributesW((serverState() + L"ipv6").c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring ServerFile(const std::string& strRelative)
{
    std::wstring strPath = serverState() + L"www\\" + Widen(strRelative);
    for (wchar_t& ch : strPath)
    {
        if (ch == L'/')
        {
            ch = L'\\';
        }
    }
    // Makes one folder for each backslash after the state folder. For "a/b.txt" the passes create
    // "www" and then "www\a"; the file name has no backslash behind it and is not created. Folders
    // that already exist make CreateDirectoryW fail, which is ignored.
    for (size_t n = serverState().size(); (n = strPath.find(L'\\', n)) != std::wstring::npos; n++)
    {
        CreateDirectoryW(strPath.substr(0, n).c_str(), nullptr);
    }
    return strPath;
}

std::string AuthoredDatabase(const char* pszName)
{
    std::string strText = ReadTextFile(WindowsPath(environment("CHECKER_TEST_DATA") + "/data/" + pszName));
    std::string strServer = Narrow(ServerBase());
    // The 8 is the length of "@SERVER@". Each search starts at the front again, and the loop ends
    // because the inserted URL does not contain the placeholder.
    for (size_t n; (n = strText.find("@SERVER@")) != std::string::npos;)
    {
        strText.replace(n, 8, strServer);
    }
    return strText;
}

// Remembers the log's length in bytes as the starting point, so the object has to be made before
// the requests it is meant to see.
ServerLog::ServerLog() : m_nStart(ReadTextFile(serverState() + L"requests.log").size()) {}

std::vector<std::string> ServerLog::NewRequests() const
{
    std::string strLog = ReadTextFile(serverState() + L"requests.log");
    std::vector<std::string> arrLines;
    // The start never moves, so a second call returns the earlier new lines again together with
    // later ones. A log that is no longer than at the start gives no lines.
    std::istringstream in(strLog.size() > m_nStart ? strLog.substr(m_nStart) : std::string());
    std::string strLine;
    while (std::getline(in, strLine))
    {
        arrLines.push_back(strLine);
    }
    return arrLines;
}

ScopedRegistryKey::ScopedRegistryKey(HKEY hRoot, const std::wstring& strPath) : m_hRoot(hRoot), m_strPath(strPath)
{
    // Clears what an aborted run may have left, so that the test starts with an empty key.
    remove();
    HKEY hKey = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(m_hRoot, m_strPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kView,
                                             nullptr, &hKey, nullptr))
        << Narrow(m_strPath);
    RegCloseKey(hKey);
}

ScopedRegistryKey::~ScopedRegistryKey()
{
    remove();
}

void ScopedRegistryKey::remove()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(m_hRoot, m_strPath.c_str(), 0, KEY_ALL_ACCESS | kView, &hKey) == ERROR_SUCCESS)
    {
        // With a null subkey this empties the opened key but keeps the key itself, which
        // RegDeleteKeyExW then removes. That call takes the registry view as a parameter, and it
        // must be the one the key was created in.
        RegDeleteTreeW(hKey, nullptr);
        RegCloseKey(hKey);
        RegDeleteKeyExW(m_hRoot, m_strPath.c_str(), kView, 0);
    }
}

void ScopedRegistryKey::setValue(const wchar_t* pszName, DWORD nType, const void* pData, DWORD nBytes)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(m_hRoot, m_strPath.c_str(), 0, KEY_SET_VALUE | kView, &hKey))
        << Narrow(m_strPath);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, pszName, 0, nType, static_cast<const BYTE*>(pData), nBytes));
    RegCloseKey(hKey);
}

void ScopedRegistryKey::SetString(const wchar_t* pszName, const std::wstring& strValue)
{
    // The terminator counts as part of a REG_SZ value: "ab" is written as 3 characters, 6 bytes.
    setValue(pszName, REG_SZ, strValue.c_str(), static_cast<DWORD>((strValue.size() + 1) * sizeof(wchar_t)));
}

void ScopedRegistryKey::SetDword(const wchar_t* pszName, DWORD nValue)
{
    setValue(pszName, REG_DWORD, &nValue, sizeof(nValue));
}

// The base class deletes whatever the account already has under this key, both now and at the end,
// and does not put it back.
CheckerSettings::CheckerSettings() : ScopedRegistryKey(HKEY_CURRENT_USER, L"software\\Korva") {}

TestPort::TestPort(const wchar_t* pszMonitor, const std::wstring& strName, const std::wstring& strDescription)
    : ScopedRegistryKey(HKEY_LOCAL_MACHINE, std::wstring(kMonitorsKey) + pszMonitor + L"\\Ports\\" + strName)
{
    // The base class has already created the port's key, and with it any missing parent keys, so
    // this call may find the monitor's key present and just adds its driver. The destructor
    // removes the port's key only; the monitor stays registered for later ports.
    ensureTestMonitors();
    SetString(L"Description", strDescription);
}

TestPrinter::TestPrinter(const std::wstring& strName, const std::wstring& strPort) : m_strName(strName)
{
    ensureTestDriver();
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<LPWSTR>(strName.c_str());
    info.pPortName = const_cast<LPWSTR>(strPort.c_str());
    info.pDriverName = const_cast<LPWSTR>(kTestDriver);
    info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
    info.pDatatype = const_cast<LPWSTR>(L"RAW");
    // The spooler refuses a printer whose port it does not know, so the TestPort has to exist
    // before this object. Declared in that order, the printer is also deleted before its port.
    HANDLE hPrinter = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    EXPECT_NE(nullptr, hPrinter) << "AddPrinter " << Narrow(strName) << ": error " << GetLastError();
    if (hPrinter != nullptr)
    {
        ClosePrinter(hPrinter);
    }
}

TestPrinter::~TestPrinter()
{
    HANDLE hPrinter = nullptr;
    // DeletePrinter needs administrative access to the printer, which a handle opened without
    // these defaults may not have. If the printer was never added, opening fails and nothing is
    // deleted.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<LPWSTR>(m_strName.c_str()), &hPrinter, &defaults))
    {
        DeletePrinter(hPrinter);
        ClosePrinter(hPrinter);
    }
}

KeyValueList ReadSection(const std::wstring& strPath, const std::string& strSection)
{
    KeyValueList list;
    std::istringstream in(ReadTextFile(strPath));
    std::string strLine;
    bool bInSection = false;
    while (std::getline(in, strLine))
    {
        strLine = trimmed(strLine);
        if (!strLine.empty() && strLine.front() == '[' && strLine.back() == ']')
        {
            // The name must match exactly, letter case included. If the section appears twice, the
            // keys of both are collected.
            bInSection = strLine.substr(1, strLine.size() - 2) == strSection;
            continue;
        }
        size_t nEquals = strLine.find('=');
        // Finding "=" proves that the line is not empty, so reading its first character is valid.
        if (bInSection && nEquals != std::string::npos && strLine[0] != ';')
        {
            // Splits at the first "=" only: "URL=a?b=c" gives "URL" and "a?b=c". Spaces around the
            // sign and repeated keys are kept, so a comparison sees them.
            list.emplace_back(strLine.substr(0, nEquals), strLine.substr(nEquals + 1));
        }
    }
    return list;
}

KeyValueList ExpectedResults(const std::string& strName)
{
    std::string strFolder = environment("CHECKER_TEST_DATA");
    EXPECT_FALSE(strFolder.empty()) << "CHECKER_TEST_DATA is not set";
    std::wstring strPath = WindowsPath(strFolder + "/expected/" + strName + ".ini");
    KeyValueList list = ReadSection(strPath, "FWCheckerLog");
    // An empty list is a failure here; otherwise a missing file would match a checker that wrote
    // no results.
    EXPECT_FALSE(list.empty()) << "no expected results in " << Narrow(strPath);
    return list;
}

std::string Describe(const KeyValueList& list)
{
    std::string str;
    for (const auto& item : list)
    {
        str += item.first + "=" + item.second + "\n";
    }
    return str;
}

bool HasOnlyLineEndControls(const std::string& strText)
{
    for (size_t i = 0; i < strText.size(); i++)
    {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        unsigned char ch = static_cast<unsigned char>(strText[i]);
        // Each half of the pair is checked against its neighbour, so "a\r\n" passes, while "a\n"
        // and "a\r\r\n" fail. A tab fails as well.
        bool bLineEnd = (ch == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n') ||
                        (ch == '\n' && i > 0 && strText[i - 1] == '\r');
        if ((ch < 0x20 || ch == 0x7F) && !bLineEnd)
        {
            return false;
        }
    }
    return true;
}
