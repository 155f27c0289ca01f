// CRNThreadSync, the re-entrant lock (critical section) of the framework.
#pragma once

// The thread that holds the lock may take it again; it must leave it as often as it took it.
class CRNThreadSync
{
public:
    CRNThreadSync();
    virtual ~CRNThreadSync();

    // Enters the lock, waiting as long as another thread holds it; answers true.
    virtual bool Lock();
    // Leaves the lock once; answers true.
    virtual bool Unlock();

    CRNThreadSync(const CRNThreadSync&) = delete;
    CRNThreadSync& operator=(const CRNThreadSync&) = delete;

private:
    // Room for the system's lock object, built in place so that no allocation can fail.
    alignas(8) unsigned char m_aSection[64];
};
