// CRNProcessCommunicator's system calls natively: a Unix datagram socket in a folder
// that only the user may open.
#include "RNProcessCommunicator.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
const int kReadTimeout = 1000;
// A reader's queue holds only a few datagrams: a writer waits this long for room before
// the message is lost, so that bursts arrive whole but a stalled reader stalls nobody.
const int kWriteTimeout = 500;

// "<TMPDIR or /tmp>/rnmailslot-<uid>".
std::string channelFolder()
{
    const char* szBase = getenv("TMPDIR");
    std::string folder = szBase != nullptr && szBase[0] == '/' ? szBase : "/tmp";
    folder += "/rnmailslot-";
    folder += std::to_string(static_cast<unsigned long>(geteuid()));
    return folder;
}

// The folder must be a real folder of this user that nobody else may enter.
bool folderIsPrivate(const std::string& folder)
{
    struct stat info;
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// The socket address of the channel; false for a name that would leave the folder or
// does not fit an address.
bool channelAddress(const char* szName, bool bCreateFolder, sockaddr_un& address)
{
    std::string name = szName;
    if (name.find('/') != std::string::npos || name == "." || name == "..")
    {
        return false;
    }
    std::string folder = channelFolder();
    if (bCreateFolder)
    {
        mkdir(folder.c_str(), 0700);
    }
    if (!folderIsPrivate(folder))
    {
        return false;
    }
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof(address.sun_path))
    {
        return false;
    }
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A new datagram socket for the channel and its address; -1 when either cannot be had.
int channelSocket(const char* szName, bool bCreateFolder, sockaddr_un& address)
{
    if (!channelAddress(szName, bCreateFolder, address))
    {
        return -1;
    }
    return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

// True when a socket file at the address has no reader behind it any more.
bool isStale(const sockaddr_un& address)
{
    int nProbe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (nProbe < 0)
    {
        return false;
    }
    bool bStale = connect(nProbe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
                  errno == ECONNREFUSED;
    close(nProbe);
    return bStale;
}
} // namespace

intptr_t CRNProcessCommunicator::createChannel(const char* szName)
{
    sockaddr_un address;
    int nSocket = channelSocket(szName, true, address);
    if (nSocket < 0)
    {
        return -1;
    }
    const sockaddr* pAddress = reinterpret_cast<const sockaddr*>(&address);
    if (bind(nSocket, pAddress, sizeof(address)) != 0)
    {
        // A reader that died leaves its socket file behind; a live reader keeps the name.
        if (errno != EADDRINUSE || !isStale(address) || unlink(address.sun_path) != 0 ||
            bind(nSocket, pAddress, sizeof(address)) != 0)
        {
            close(nSocket);
            return -1;
        }
    }
    return nSocket;
}

intptr_t CRNProcessCommunicator::openChannel(const char* szName)
{
    sockaddr_un address;
    int nSocket = channelSocket(szName, false, address);
    if (nSocket < 0)
    {
        return -1;
    }
    timeval timeout = {kWriteTimeout / 1000, (kWriteTimeout % 1000) * 1000};
    if (setsockopt(nSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0 ||
        connect(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(nSocket);
        return -1;
    }
    return nSocket;
}

void CRNProcessCommunicator::closeChannel(intptr_t hChannel, bool bServer)
{
    int nSocket = static_cast<int>(hChannel);
    if (bServer)
    {
        // The channel goes away with its reader, as a mailslot does.
        sockaddr_un address;
        socklen_t nAddressLength = sizeof(address);
        memset(&address, 0, sizeof(address));
        if (getsockname(nSocket, reinterpret_cast<sockaddr*>(&address), &nAddressLength) == 0 &&
            address.sun_family == AF_UNIX && address.sun_path[0] != '\0')
        {
            unlink(address.sun_path);
        }
    }
    close(nSocket);
}

bool CRNProcessCommunicator::writeMessage(intptr_t hChannel, const void* pData, RN_LONG nLength)
{
    ssize_t nSent;
    do
    {
        nSent = send(static_cast<int>(hChannel), pData, static_cast<size_t>(nLength), 0);
    } while (nSent < 0 && errno == EINTR);
    return nSent == static_cast<ssize_t>(nLength);
}

RN_LONG CRNProcessCommunicator::readMessage(intptr_t hChannel, RN_BYTE* pBuffer, RN_LONG nCapacity,
                                            RN_LONG& nRead, RN_LONG& nNeeded)
{
    int nSocket = static_cast<int>(hChannel);
    pollfd wait = {nSocket, POLLIN, 0};
    int nReady;
    do
    {
        nReady = poll(&wait, 1, kReadTimeout);
    } while (nReady < 0 && errno == EINTR);
    if (nReady == 0)
    {
        return 3;
    }
    if (nReady < 0)
    {
        return 2;
    }
    // MSG_TRUNC makes the peek answer the whole message's size.
    ssize_t nSize = recv(nSocket, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (nSize < 0)
    {
        return 2;
    }
    if (nSize > nCapacity)
    {
        nRead = 0;
        nNeeded = static_cast<RN_LONG>(nSize);
        return 4;
    }
    ssize_t nBytes = recv(nSocket, pBuffer, static_cast<size_t>(nCapacity), MSG_DONTWAIT);
    if (nBytes < 0)
    {
        return 2;
    }
    nRead = static_cast<RN_LONG>(nBytes);
    return 0;
}
