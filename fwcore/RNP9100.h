// CRNP9100, the sender of one firmware part as raw data over TCP port 9100.
#pragma once

#include "RNFWWorkerSignals.h"
#include "RNP9100Thread.h"
#include "RNString.h"

#include <atomic>

class IRNFWApplicationIF;
class IRNFWFileManagerIF;

// The part goes out with the package's header in front (10 bytes for kind 9, none
// otherwise) on a fresh connection; no answer is read. Runs on its own thread while the
// caller waits.
class CRNP9100
{
public:
    CRNP9100(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager);
    virtual ~CRNP9100();

    bool IsInitialized();
    // A send that can hand no byte to the connection for this long fails (60000 ms after
    // construction); a peer that keeps reading, however slowly, gets every byte.
    void SetTimeout(int nMilliseconds);
    // True when every byte was handed to the connection.
    bool Send(CRNString* pAddress, int nPart);

    CRNP9100(const CRNP9100&) = delete;
    CRNP9100& operator=(const CRNP9100&) = delete;

private:
    friend class CRNP9100Thread;
    enum COMMAND
    {
        COMMAND_SEND = 1,
        COMMAND_END = 2,
    };

    void postCommand(int nCommand, bool bWait, CRNString* pAddress, int nPart);
    void runCommands();
    void runSend();

    bool m_bInitialized;
    IRNFWApplicationIF* m_pApplication;
    IRNFWFileManagerIF* m_pFileManager;
    int m_nCommand;
    CRNFWWorkerSignals m_signals;
    CRNP9100Thread m_thread;
    CRNString m_strAddress;
    int m_nPart;
    std::atomic<int> m_nTimeout;
    std::atomic<bool> m_bSuccess;
};
