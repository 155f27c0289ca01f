// CVorlSessionParam, the parameters of one request: version, community or the SNMPv3 user.
#pragma once

#include <cstdint>

#include "VorlBytes.h"

enum : int32_t
{
    VORL_VERSION_1 = 0,
    VORL_VERSION_2C = 1,
    VORL_VERSION_3 = 3
};

enum : int32_t
{
    VORL_AUTH_NONE = 1,
    VORL_AUTH_HMAC_MD5 = 2,
    VORL_AUTH_HMAC_SHA = 3
};

enum : int32_t
{
    VORL_PRIV_NONE = 1,
    VORL_PRIV_DES = 2,
    VORL_PRIV_3DES = 3,
    VORL_PRIV_AES = 4
};

enum : int32_t
{
    VORL_LEVEL_NOAUTH_NOPRIV = 1,
    VORL_LEVEL_AUTH_NOPRIV = 2,
    VORL_LEVEL_AUTH_PRIV = 3
};

// One record of the form its version chose: the community for versions 0 and 1, the
// USM fields for version 3. The fields of the other form stay empty.
class CVorlSessionParam
{
public:
    explicit CVorlSessionParam(int32_t nVersion);
    CVorlSessionParam(const CVorlSessionParam& other);
    CVorlSessionParam& operator=(const CVorlSessionParam& other);
    ~CVorlSessionParam();

    // Accepts 0, 1 and 3; any other version gives 4000 and is kept as given.
    VorlResult SetVersion(int32_t nVersion);
    int32_t GetVersion() const { return m_nVersion; }

    VorlResult SetCommunity(const VorlBytes* pCommunity);
    const VorlBytes& GetCommunity() const { return m_community; }

    VorlResult SetUsm(const VorlBytes* pUserName, int32_t nAuthProtocol, const VorlBytes* pAuthPassword,
                      int32_t nPrivProtocol, const VorlBytes* pPrivPassword, int32_t nSecurityModel,
                      int32_t nSecurityLevel, unsigned char cReportable, const VorlBytes* pContextName);
    VorlResult SetAuth(int32_t nAuthProtocol, const VorlBytes* pAuthPassword);

    int32_t GetSecurityModel() const { return m_nSecurityModel; }
    int32_t GetSecurityLevel() const { return m_nSecurityLevel; }
    unsigned char GetReportable() const { return m_cReportable; }
    const VorlBytes& GetContextName() const { return m_contextName; }
    const VorlBytes& GetUserName() const { return m_userName; }
    int32_t GetAuthProtocol() const { return m_nAuthProtocol; }
    int32_t GetPrivProtocol() const { return m_nPrivProtocol; }
    const VorlBytes& GetLocalizedAuthKey() const { return m_localizedAuthKey; }
    const VorlBytes& GetLocalizedPrivKey() const { return m_localizedPrivKey; }
    VorlBytes& LocalizedAuthKey() { return m_localizedAuthKey; }
    VorlBytes& LocalizedPrivKey() { return m_localizedPrivKey; }
    // The engine ID the localized keys were made for, and the step before making them for
    // an engine: keys of another engine ID that a password can make again are dropped.
    const VorlBytes& GetKeyEngineId() const { return m_keyEngineId; }
    void SetKeyEngineId(const VorlBytes& engineId) { m_keyEngineId.Assign(engineId); }
    void KeysFor(const VorlBytes& engineId);
    const VorlBytes& GetAuthPassword() const { return m_authPassword; }
    const VorlBytes& GetPrivPassword() const { return m_privPassword; }
    int32_t GetReserved1() const { return m_nReserved1; }
    int32_t GetReserved2() const { return m_nReserved2; }
    void SetReserved(int32_t nFirst, int32_t nSecond);

    // The protocols the messages actually use: authentication only with a known protocol,
    // a password or key, and a security level that asks for it; privacy only on top of
    // authentication under the same conditions. Anything else is "none" (1).
    int32_t effectiveAuthProtocol() const;
    int32_t effectivePrivProtocol() const;
    // The msgFlags octet of the messages sent: reportable with the bits of the above.
    unsigned char messageFlags() const;

private:
    int32_t m_nVersion;
    VorlBytes m_community;
    int32_t m_nSecurityModel;
    int32_t m_nSecurityLevel;
    unsigned char m_cReportable;
    VorlBytes m_contextName;
    VorlBytes m_userName;
    int32_t m_nAuthProtocol;
    VorlBytes m_localizedAuthKey;
    int32_t m_nPrivProtocol;
    VorlBytes m_localizedPrivKey;
    int32_t m_nReserved1;
    int32_t m_nReserved2;
    VorlBytes m_authPassword;
    VorlBytes m_privPassword;
    VorlBytes m_keyEngineId;
};
