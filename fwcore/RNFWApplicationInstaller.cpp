// CRNFWApplication: the process-wide, counted hold of the two global installer mutexes.
#include "RNFWApplication.h"

#include "RNSleep.h"
#include "RNStopWatch.h"

namespace
{

// Milliseconds, used both between attempts at the second name and between whole rounds when bWait
// is set.
const RN_LONG s_nRetryPause = 1000;

} // namespace

// The hold is counted, so a call made while one is open succeeds at once without touching the
// mutexes. Only the step from 0 to 1 takes both names.
bool CRNFWApplication::LockInstaller(bool bWait)
{
    for (;;)
    {
        m_installerLock.Wait(-1);
        bool bHeld = false;
        if (m_nInstallerHold > 0)
        {
            ++m_nInstallerHold;
            bHeld = true;
        }
        else if (m_firstInstallerMutex.Create(RN_FW_INSTALLER_MUTEX_1) == CRNFWNamedMutex::RESULT_CREATED)
        {
            // Another installer may be about to give the second one back.
            CRNStopWatch watch(m_options.nSecondMutexLimit);
            watch.Start();
            for (;;)
            {
                if (m_secondInstallerMutex.Create(RN_FW_INSTALLER_MUTEX_2) == CRNFWNamedMutex::RESULT_CREATED)
                {
                    ++m_nInstallerHold;
                    bHeld = true;
                    break;
                }
                RNSleep(s_nRetryPause);
                watch.Lap();
                if (watch.IsTimeout())
                    break;
            }
            // Giving up on the second name gives the first one back too, so no round ends with
            // half a hold.
            if (!bHeld)
                m_firstInstallerMutex.Close();
        }
        m_installerLock.Release();
        if (bHeld || !bWait)
            return bHeld;
        // Sleeping after the release lets other threads enter the lock and unlock calls between
        // rounds.
        RNSleep(s_nRetryPause);
    }
}

void CRNFWApplication::UnlockInstaller(bool bForce)
{
    m_installerLock.Wait(-1);
    if (m_nInstallerHold > 0)
    {
        // A count of 3 falls to 2 and keeps the mutexes; bForce takes it straight to 0 and closes
        // them.
        m_nInstallerHold = bForce ? 0 : m_nInstallerHold - 1;
        if (m_nInstallerHold == 0 && m_secondInstallerMutex.IsOpen())
        {
            m_secondInstallerMutex.Close();
            m_firstInstallerMutex.Close();
        }
    }
    m_installerLock.Release();
}

unsigned CRNFWApplication::GetInstallerHoldCount()
{
    m_installerLock.Wait(-1);
    unsigned nHold = m_nInstallerHold;
    m_installerLock.Release();
    return nHold;
}
