// Datagram round trips on loopback through the socket module's Write and Read, beside a plain socket pair.
#include "RNModuleParamCollection.h"
#include "RNSock.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
// A UDP socket on 127.0.0.1 at a port the system chose.
int boundSocket(sockaddr_in& address)
{
    const int nSocket = socket(AF_INET, SOCK_DGRAM, 0);
    address = sockaddr_in();
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t nLength = sizeof(address);
    getsockname(nSocket, reinterpret_cast<sockaddr*>(&address), &nLength);
    return nSocket;
}

// Answers one datagram to its sender, as the device of a request would.
bool echo(int nSocket, std::vector<char>& buffer)
{
    sockaddr_in from = {};
    socklen_t nLength = sizeof(from);
    const ssize_t nReceived =
        recvfrom(nSocket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &nLength);
    return nReceived >= 0 && sendto(nSocket, buffer.data(), static_cast<size_t>(nReceived), 0,
                                    reinterpret_cast<sockaddr*>(&from), nLength) == nReceived;
}
} // namespace

// One request written through the module's stream, echoed by a plain socket, and the reply read back.
static void BM_SockRoundTrip(benchmark::State& state)
{
    const std::string strRequest(static_cast<size_t>(state.range(0)), 'q');
    std::vector<char> echoBuffer(65536);
    std::vector<RN_BYTE> reply(65536);
    sockaddr_in peer;
    const int nPeer = boundSocket(peer);
    CRNModuleParamCollection params;
    params.GetParam("toAddress", true)->SetText("127.0.0.1", RN_ENCODING_UTF8);
    params.GetParam("toPort", true)->SetLong(ntohs(peer.sin_port));
    CRNSock sock;
    sock.CreateInstance(nullptr, &params);
    sock.Open(RN_OPEN_MODE_READWRITE_EMPTY);
    for (auto _ : state)
    {
        sock.Write(reinterpret_cast<const RN_BYTE*>(strRequest.data()),
                   static_cast<RN_SIZE_T>(strRequest.size()));
        if (!echo(nPeer, echoBuffer) || sock.Read(reply.data(), static_cast<RN_SIZE_T>(reply.size())) !=
                                            static_cast<RN_SIZE_T>(strRequest.size()))
        {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    sock.Close();
    close(nPeer);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SockRoundTrip)->Arg(64)->Arg(1400)->Repetitions(5)->ReportAggregatesOnly(true);

// The same round trip between two plain sockets: sendto, the echo, a wait for readability and recvfrom.
static void BM_PlainSocketRoundTrip(benchmark::State& state)
{
    const std::string strRequest(static_cast<size_t>(state.range(0)), 'q');
    std::vector<char> echoBuffer(65536);
    std::vector<char> reply(65536);
    sockaddr_in peer;
    sockaddr_in mine;
    const int nPeer = boundSocket(peer);
    const int nMine = boundSocket(mine);
    for (auto _ : state)
    {
        sendto(nMine, strRequest.data(), strRequest.size(), 0, reinterpret_cast<sockaddr*>(&peer),
               sizeof(peer));
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(nMine, &readable);
        timeval wait = {10, 0};
        if (!echo(nPeer, echoBuffer) || select(nMine + 1, &readable, nullptr, nullptr, &wait) != 1 ||
            recvfrom(nMine, reply.data(), reply.size(), 0, nullptr, nullptr) !=
                static_cast<ssize_t>(strRequest.size()))
        {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    close(nMine);
    close(nPeer);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSocketRoundTrip)->Arg(64)->Arg(1400)->Repetitions(5)->ReportAggregatesOnly(true);
