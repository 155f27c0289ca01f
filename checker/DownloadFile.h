// CDownloadFile: fetches one URL into one file through WinINet.
#pragma once

#include "FrameString.h"

// Result codes of a download.
#define DOWNLOAD_OK 0
#define DOWNLOAD_NOT_FOUND (-3)
#define DOWNLOAD_REQUEST_FAILED (-6)
#define DOWNLOAD_SERVER_ERROR (-7)
#define DOWNLOAD_OTHER_ERROR (-8)

class CDownloadFile
{
public:
    // strFolder ends with "\"; the file is strFolder + strFileName.
    CDownloadFile(const CString& strUrl, const CString& strFolder, const CString& strFileName,
                  const CString& strAgent);
    virtual ~CDownloadFile();
    CDownloadFile(const CDownloadFile&) = delete;
    CDownloadFile& operator=(const CDownloadFile&) = delete;

    // Saves the body of the URL's answer; bReuse takes the handles of an earlier success
    // while their request still has data to read. 0 or a failure code; a failure leaves no file.
    int Download(bool bReuse);
    // Writes the body of the request's answer into the target file; 0 or a failure code.
    int SaveResponse(void* hRequest);
    CString GetFilePath() const { return m_strFolder + m_strFileName; }
    bool HoldsHandles() const { return m_hSession != nullptr && m_hRequest != nullptr; }

    // The failure code of a failed step after a look at the system's last error: a
    // time-out of WinINet makes it a server error.
    static int MapFailure(int nCode, unsigned long nLastError);
    // The download's code of an HTTP status: 0 for 2xx.
    static int MapHttpStatus(unsigned long nStatus);

    CString m_strUrl;
    unsigned long m_nExpectedSize = 0;
    CString m_strFolder;
    CString m_strFileName;
    CString m_strAgent;

private:
    void closeHandles();

    void* m_hSession = nullptr;
    void* m_hRequest = nullptr;
};
