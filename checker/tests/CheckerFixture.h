// Fixtures of the checker's tests: the loopback update server, registry keys that clean up
// after themselves, printers and ports of the test port monitor, and result-file readers.
#pragma once

#include "ProgramTestFixture.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> KeyValueList;

// The Windows form of a path of the Linux side ("/a/b" is "Z:\a\b").
std::wstring WindowsPath(const std::string& strUnixPath);

// The update server that the test run started (update_server.py).
std::wstring ServerBase();
std::wstring ServerHost();
// Its TCP port, as text.
std::wstring ServerPort();
// Whether it also listens on ::1 (with the same port).
bool ServerHasIpv6();
// The same server over TLS, named "localhost" as its certificate is.
std::wstring HttpsServerBase();
// The server's self-signed certificate among the current user's trusted roots while the
// object lives, so that WinINet accepts the server as it would a real one.
class TrustedServerCertificate
{
public:
    TrustedServerCertificate();
    ~TrustedServerCertificate();
    TrustedServerCertificate(const TrustedServerCertificate&) = delete;
    TrustedServerCertificate& operator=(const TrustedServerCertificate&) = delete;

private:
    // The certificate as the server sends it, empty when it could not be read.
    std::string m_der;
};
// The path of strRelative ("a/b.txt") in the server's document root, its folders made.
std::wstring ServerFile(const std::string& strRelative);
// The authored database checker/tests/data/<name>, with the server's base URL in place of
// "@SERVER@".
std::string AuthoredDatabase(const char* pszName);
// The request lines the server received since the object was made.
class ServerLog
{
public:
    ServerLog();
    std::vector<std::string> NewRequests() const;

private:
    size_t m_nStart;
};

// A registry key made for a test and deleted with everything below it at the end, in the
// 64-bit registry view.
class ScopedRegistryKey
{
public:
    ScopedRegistryKey(HKEY hRoot, const std::wstring& strPath);
    ~ScopedRegistryKey();
    ScopedRegistryKey(const ScopedRegistryKey&) = delete;
    ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

    void SetString(const wchar_t* pszName, const std::wstring& strValue);
    void SetDword(const wchar_t* pszName, DWORD nValue);

private:
    void remove();
    void setValue(const wchar_t* pszName, DWORD nType, const void* pData, DWORD nBytes);

    HKEY m_hRoot;
    std::wstring m_strPath;
};

// The checker's own settings under HKCU "software\Korva", empty at the start.
class CheckerSettings : public ScopedRegistryKey
{
public:
    CheckerSettings();
};

// The three monitor names the test port monitor serves: "KorvaNet Print Port",
// "Standard TCP/IP Port" and "RN Test Port" (for every other port kind).
extern const wchar_t kKorvaNetMonitor[];
extern const wchar_t kTcpIpMonitor[];
extern const wchar_t kOtherMonitor[];

// A port of the test port monitor with its description; its other values are the ones the
// checker reads from the monitor's port key.
class TestPort : public ScopedRegistryKey
{
public:
    TestPort(const wchar_t* pszMonitor, const std::wstring& strName, const std::wstring& strDescription);
};

// An installed printer on the given port (or comma-separated ports), deleted at the end.
class TestPrinter
{
public:
    TestPrinter(const std::wstring& strName, const std::wstring& strPort);
    ~TestPrinter();
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

private:
    std::wstring m_strName;
};

// The keys of one section of an INI file in file order, read from its text.
KeyValueList ReadSection(const std::wstring& strPath, const std::string& strSection);
// The result section of checker/tests/expected/<name>.ini.
KeyValueList ExpectedResults(const std::string& strName);
std::string Describe(const KeyValueList& list);
// Whether every control character of the text belongs to a CR LF line end.
bool HasOnlyLineEndControls(const std::string& strText);
