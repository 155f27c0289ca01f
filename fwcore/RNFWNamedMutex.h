// CRNFWNamedMutex, a system-wide named object that one holder creates and others find already existing.
#pragma once

#include <cstdint>

// Holding means keeping the object open: whoever tries to create the same name meanwhile,
// in this process or another, is told that it exists. Nobody waits on it. On Windows it
// is a named mutex ("Global\..." names the session-independent namespace); natively an
// exclusive lock on a file named after it in a folder of the user's own, which the system
// drops with the holder.
class CRNFWNamedMutex
{
public:
    enum RESULT
    {
        RESULT_CREATED = 0, // this object now holds the name
        RESULT_EXISTS = 1,  // another holder has it; nothing is kept open
        RESULT_FAILED = 2,
    };

    CRNFWNamedMutex();
    ~CRNFWNamedMutex();

    // Closes a held name first.
    RESULT Create(const char* szName);
    void Close();
    bool IsOpen() const { return m_hObject != -1; }

    CRNFWNamedMutex(const CRNFWNamedMutex&) = delete;
    CRNFWNamedMutex& operator=(const CRNFWNamedMutex&) = delete;

private:
    // The system's handle or descriptor; -1 while nothing is held.
    intptr_t m_hObject;
};
