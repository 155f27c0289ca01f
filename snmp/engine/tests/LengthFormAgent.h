// A scripted SNMP agent on a loopback UDP port for net-snmp's tools and the engine alike: it
// answers a Get of any version with the lengths of one level in the form the test chooses,
// SNMPv3 with real HMAC-SHA-96 and AES-128 (RFC 3414, RFC 3826) over libcrypto. It is built
// on the fake agent's BER reader and writer and shares no code with the engine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "FakeAgent.h"

// Answers one UDP client at a time from a thread of its own. The constructor derives the two
// localised keys, binds a loopback port and starts run(), which polls the socket, passes each
// datagram to answer() and sends back what that returns, or nothing when it is empty. An SNMPv3
// client goes through three steps there: discovery of the engine ID, a report that teaches it the
// clock, then the real answer. The test's thread and the agent's share the form under m_mutex and
// two atomics; the keys are fixed before the thread starts.
class LengthFormAgent
{
public:
    // The agent's SNMPv3 user; v1 and v2c answer the community "public".
    LengthFormAgent(const std::string& strUser, const std::string& strAuthPassword,
                    const std::string& strPrivPassword)
        : m_strUser(strUser), m_start(std::chrono::steady_clock::now())
    {
        m_authKey = localizedKey(strAuthPassword);
        m_privKey = localizedKey(strPrivPassword);
        // The port stays 0, so the system picks a free one; getsockname then reads it back for
        // Address().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &n);
        m_strAddress = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        // Started last, because run() at once uses the bound socket and the keys.
        m_thread = std::thread([this] { run(); });
    }
    ~LengthFormAgent()
    {
        m_bEnd = true;
        // The thread sees m_bEnd after at most one poll timeout of 50 ms. The socket is closed
        // after the join, so that run() cannot poll a closed descriptor.
        m_thread.join();
        close(m_socket);
    }

    const std::string& Address() const { return m_strAddress; }
    void SetForm(const fake::Form& form)
    {
        // The level and the octet count change together, and answer() copies them under the same
        // lock, so no message mixes two forms.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_form = form;
    }
    // The authenticated notInTimeWindows reports sent so far.
    int TimeReports() const { return m_nTimeReports; }

private:
    static const int32_t kBoots = 1;

    // Password to key and localisation with SHA-1 (RFC 3414 A.2.2).
    fake::Bytes localizedKey(const std::string& strPassword) const
    {
        EVP_MD_CTX* pContext = EVP_MD_CTX_new();
        unsigned char aBlock[64];
        unsigned char aKu[EVP_MAX_MD_SIZE];
        unsigned int nKu = 0;
        EVP_DigestInit_ex(pContext, EVP_sha1(), nullptr);
        // The password is repeated to 1048576 octets, fed as 16384 blocks of 64. The index runs on
        // over block borders: with 10 characters the second block starts at character 64 % 10 = 4.
        // An empty password would divide by zero.
        for (size_t nFed = 0; nFed < 1048576; nFed += sizeof(aBlock))
        {
            for (size_t i = 0; i < sizeof(aBlock); ++i)
                aBlock[i] = static_cast<unsigned char>(strPassword[(nFed + i) % strPassword.size()]);
            EVP_DigestUpdate(pContext, aBlock, sizeof(aBlock));
        }
        EVP_DigestFinal_ex(pContext, aKu, &nKu);
        // The localised key is the digest of Ku, engine ID and Ku again: 20 + 13 + 20 = 53 octets
        // in, 20 out.
        fake::Bytes input(aKu, aKu + nKu);
        input.insert(input.end(), kEngine().begin(), kEngine().end());
        input.insert(input.end(), aKu, aKu + nKu);
        unsigned char aKul[EVP_MAX_MD_SIZE];
        unsigned int nKul = 0;
        EVP_DigestInit_ex(pContext, EVP_sha1(), nullptr);
        EVP_DigestUpdate(pContext, input.data(), input.size());
        EVP_DigestFinal_ex(pContext, aKul, &nKul);
        EVP_MD_CTX_free(pContext);
        return fake::Bytes(aKul, aKul + nKul);
    }

    static const fake::Bytes& kEngine()
    {
        static const fake::Bytes engine = fake::fromHex("80001F888059DC486145A26322");
        return engine;
    }

    static fake::Bytes hmacSha1(const fake::Bytes& key, const fake::Bytes& data)
    {
        unsigned char aOut[EVP_MAX_MD_SIZE];
        unsigned int nOut = 0;
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), aOut, &nOut);
        return fake::Bytes(aOut, aOut + nOut);
    }

    // AES-128 in CFB mode with the vector of RFC 3826: boots, time and the salt.
    fake::Bytes aes(bool bEncrypt, int32_t nBoots, int32_t nTime, const fake::Bytes& salt,
                    const fake::Bytes& input) const
    {
        // Boots and time go in with the high octet first, then the salt: boots 1 and time 100 give
        // 00 00 00 01 00 00 00 64, and an 8-octet salt fills the 16-octet vector.
        fake::Bytes iv;
        for (int32_t n : {nBoots, nTime})
            for (int nShift = 24; nShift >= 0; nShift -= 8)
                iv.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> nShift));
        iv.insert(iv.end(), salt.begin(), salt.end());
        fake::Bytes out(input.size() + 16);
        int n1 = 0;
        int n2 = 0;
        EVP_CIPHER_CTX* pContext = EVP_CIPHER_CTX_new();
        // The privacy key has 20 octets from SHA-1; AES-128 reads the first 16.
        EVP_CipherInit_ex(pContext, EVP_aes_128_cfb128(), nullptr, m_privKey.data(), iv.data(), bEncrypt ? 1 : 0);
        EVP_CipherUpdate(pContext, out.data(), &n1, input.data(), static_cast<int>(input.size()));
        EVP_CipherFinal_ex(pContext, out.data() + n1, &n2);
        EVP_CIPHER_CTX_free(pContext);
        out.resize(static_cast<size_t>(n1 + n2));
        return out;
    }

    int32_t now() const
    {
        return 100 + static_cast<int32_t>(
                         std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start)
                             .count());
    }

    // The answer to one datagram; nothing for what is not a request of ours.
    fake::Bytes answer(const fake::Bytes& datagram)
    {
        fake::Form form;
        {
            // One copy serves the whole answer, so a SetForm() during it takes effect with the
            // next datagram.
            std::lock_guard<std::mutex> lock(m_mutex);
            form = m_form;
        }
        fake::Request r;
        if (!fake::decodeRequest(datagram, r))
            return fake::Bytes();
        if (r.nVersion != 3)
        {
            if (r.strCommunity != "public" || r.oids.empty())
                return fake::Bytes();
            return fake::communityMessage(
                r.nVersion, r.strCommunity,
                fake::pdu(0xA2, r.nRequestId, 0, 0, {{r.oids[0], fake::octets("printer")}}, form), form);
        }
        fake::V3Answer a;
        a.nMessageId = r.nMessageId;
        a.engineId = kEngine();
        a.contextEngineId = kEngine();
        a.strUser = r.strUser;
        a.form = form;
        // Discovery learns the engine ID, and boots and time 0 (RFC 3414 4): the first
        // authenticated request then learns the clock from the report of its own.
        if (r.engineId.empty())
        {
            a.pduBytes = fake::pdu(0xA8, r.nRequestId, 0, 0,
                                   {{"1.3.6.1.6.3.15.1.1.4.0", fake::unsignedValue(0x41, 1)}}, form);
            return fake::v3Message(a);
        }
        // The sender gets silence here, not a report, and sees a timeout.
        if ((r.cFlags & 1) == 0 || r.engineId != kEngine() || r.strUser != m_strUser)
            return fake::Bytes();
        a.nBoots = kBoots;
        a.nTime = now();
        a.authKey = m_authKey;
        a.bAuthenticate = true;
        a.hmac = hmacSha1;
        // A client fresh from discovery sends boots 0, which differs from kBoots, so it gets the
        // report even while its time 0 is still within 150 s of the agent's clock, which starts at
        // 100.
        if (r.nBoots != kBoots || r.nTime < a.nTime - 150 || r.nTime > a.nTime + 150)
        {
            // The report is authenticated but in clear, even for an encrypted request, whose
            // scopedPDU is not decrypted until after this check.
            a.cFlags = 1;
            a.pduBytes = fake::pdu(0xA8, r.nRequestId, 0, 0,
                                   {{"1.3.6.1.6.3.15.1.1.2.0", fake::unsignedValue(0x41, 1)}}, form);
            ++m_nTimeReports;
            return fake::v3Message(a);
        }
        if (r.bEncrypted)
        {
            // Element 3 of the message is msgData. It is decrypted with the boots and time the
            // request carries, since the sender made its vector from those and the agent's clock
            // may have moved on.
            fake::Node message;
            if (!fake::parse(datagram, message) || message.children.size() < 4 ||
                !fake::readScopedPdu(aes(false, r.nBoots, r.nTime, r.privParams, message.children[3].contents), r))
                return fake::Bytes();
        }
        if (r.oids.empty())
            return fake::Bytes();
        // Keeps the authentication and privacy bits and drops the reportable bit: 7 becomes 3.
        a.cFlags = static_cast<uint8_t>(r.cFlags & 3);
        a.strContextName = r.strContextName;
        a.pduBytes = fake::pdu(0xA2, r.nRequestId, 0, 0, {{r.oids[0], fake::octets("printer")}}, form);
        if (a.cFlags == 3)
        {
            // Counting up gives each encrypted answer a new salt. Only the agent's thread touches
            // the counter, so it needs no lock.
            uint64_t nSalt = ++m_nSalt;
            for (int nShift = 56; nShift >= 0; nShift -= 8)
                a.privParams.push_back(static_cast<uint8_t>(nSalt >> nShift));
            // The lambda holds a copy of the answer, so boots, time and privParams must be filled
            // in before this line.
            a.encrypt = [this, a](const fake::Bytes& plain) {
                return aes(true, a.nBoots, a.nTime, a.privParams, plain);
            };
        }
        return fake::v3Message(a);
    }

    void run()
    {
        unsigned char aBuffer[65536];
        while (!m_bEnd)
        {
            pollfd fd{m_socket, POLLIN, 0};
            // The timeout bounds how long the destructor waits for the loop to look at m_bEnd.
            if (poll(&fd, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t nFrom = sizeof(from);
            ssize_t nRead = recvfrom(m_socket, aBuffer, sizeof(aBuffer), 0, reinterpret_cast<sockaddr*>(&from), &nFrom);
            if (nRead <= 0)
                continue;
            fake::Bytes out = answer(fake::Bytes(aBuffer, aBuffer + nRead));
            if (!out.empty())
                sendto(m_socket, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), nFrom);
        }
    }

    std::string m_strUser;
    std::chrono::steady_clock::time_point m_start;
    fake::Bytes m_authKey;
    fake::Bytes m_privKey;
    int m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    std::string m_strAddress;
    std::mutex m_mutex;
    fake::Form m_form;
    std::atomic<int> m_nTimeReports{0};
    uint64_t m_nSalt = 0;
    std::atomic<bool> m_bEnd{false};
    std::thread m_thread;
};
