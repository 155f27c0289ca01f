// CRNHTTP, the sender to a device's embedded web server: GET of a page and multipart POST of a firmware part.
#pragma once

#include "RNFWWorkerSignals.h"
#include "RNHTTPThread.h"
#include "RNString.h"

#include <atomic>
#include <string>

class IRNFWApplicationIF;
class IRNFWFileManagerIF;

// Each request runs on the sender's own thread while the caller waits, on a fresh
// connection to port 80, and answers the HTTP status (0 without a usable answer; a POST
// whose request did not go out whole has none, whatever the device wrote meanwhile).
// Request type 2 sends no Authorization header; type 0 names the form field "f", every
// other type "fname". Neither the password nor the Authorization line reaches the log.
class CRNHTTP
{
public:
    CRNHTTP(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager);
    virtual ~CRNHTTP();

    bool IsInitialized();
    // The reply time-out becomes ms + 10000; a send that can hand no byte to the connection
    // for as long fails as well.
    void SetTimeout(int nMilliseconds);
    void SetType(int nType);
    int GetType() const { return m_nType; }
    int Get(CRNString* pAddress, CRNString* pPath, CRNString* pPassword, double dWeight, int nOffset);
    int Post(CRNString* pAddress, CRNString* pPath, CRNString* pPassword, int nPart, double dWeight, int nOffset);

    // Base64 of ":" and the password (an empty user name).
    static std::string Credentials(const std::string& strPassword);
    // The number between the first and the second space of a reply; 0 when there is none.
    static int StatusCode(const std::string& strReply);

    CRNHTTP(const CRNHTTP&) = delete;
    CRNHTTP& operator=(const CRNHTTP&) = delete;

private:
    friend class CRNHTTPThread;
    enum COMMAND
    {
        COMMAND_GET = 1,
        COMMAND_POST = 2,
        COMMAND_END = 3,
    };

    void postCommand(int nCommand, bool bWait, CRNString* pAddress, CRNString* pPath, CRNString* pPassword, int nPart,
                     double dWeight, int nOffset);
    void runCommands();
    void runGet();
    void runPost();
    // The header lines up to the Authorization line, the line itself, and the rest.
    std::string authorization() const;
    void logRequest(const std::string& strRequest) const;
    void postProgress(size_t nSent, size_t nTotal) const;

    bool m_bInitialized;
    IRNFWApplicationIF* m_pApplication;
    IRNFWFileManagerIF* m_pFileManager;
    int m_nCommand;
    CRNFWWorkerSignals m_signals;
    CRNHTTPThread m_thread;
    int m_nType;
    CRNString m_strAddress;
    CRNString m_strPath;
    CRNString m_strPassword;
    int m_nPart;
    double m_dWeight;
    int m_nOffset;
    int m_nTimeout;
    // Written by the worker, read by the caller after the done signal.
    std::atomic<int> m_nGetStatus;
    std::atomic<int> m_nPostStatus;
};
