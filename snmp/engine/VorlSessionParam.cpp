// CVorlSessionParam: the per-request parameters and the protocols they amount to.
#include "VorlSessionParam.h"

// Holds the credentials and security settings of a request and works out which protection they
// really allow. The setters store what the host asks for; effectiveAuthProtocol and
// effectivePrivProtocol reduce that to what level, protocol and key material support, and
// messageFlags encodes the outcome. Localized keys are cached beside the passwords and dropped
// when a new password or another engine ID makes them stale, so KeysFor has to run before keys are
// used for an engine. The constructor discards the result of SetVersion, so an unknown version
// shows up only through GetVersion.
CVorlSessionParam::CVorlSessionParam(int32_t nVersion)
    : m_nVersion(0), m_nSecurityModel(3), m_nSecurityLevel(VORL_LEVEL_AUTH_PRIV), m_cReportable(1),
      m_nAuthProtocol(VORL_AUTH_NONE), m_nPrivProtocol(VORL_PRIV_NONE), m_nReserved1(0), m_nReserved2(0)
{
    SetVersion(nVersion);
}

CVorlSessionParam::CVorlSessionParam(const CVorlSessionParam& other) = default;

CVorlSessionParam& CVorlSessionParam::operator=(const CVorlSessionParam& other) = default;

CVorlSessionParam::~CVorlSessionParam() = default;

VorlResult CVorlSessionParam::SetVersion(int32_t nVersion)
{
    m_nVersion = nVersion;
    if (nVersion != VORL_VERSION_1 && nVersion != VORL_VERSION_2C && nVersion != VORL_VERSION_3)
        return VORL_BAD_PARAMETER;
    return VORL_OK;
}

VorlResult CVorlSessionParam::SetCommunity(const VorlBytes* pCommunity)
{
    if (pCommunity == nullptr)
        return VORL_BAD_PARAMETER;
    return m_community.Assign(*pCommunity);
}

// Null or empty passwords leave the stored password and its localized key in place, and a null
// context name keeps the old one.
VorlResult CVorlSessionParam::SetUsm(const VorlBytes* pUserName, int32_t nAuthProtocol,
                                     const VorlBytes* pAuthPassword, int32_t nPrivProtocol,
                                     const VorlBytes* pPrivPassword, int32_t nSecurityModel,
                                     int32_t nSecurityLevel, unsigned char cReportable,
                                     const VorlBytes* pContextName)
{
    // Tested before the first assignment, so a refused call changes nothing. USM limits user names
    // to 32 octets.
    if (pUserName == nullptr || pUserName->GetLength() > 32)
        return VORL_BAD_PARAMETER;
    m_userName.Assign(*pUserName);
    m_nAuthProtocol = nAuthProtocol;
    if (pAuthPassword != nullptr && !pAuthPassword->IsEmpty())
    {
        m_authPassword.Assign(*pAuthPassword);
        m_localizedAuthKey.Free();
    }
    m_nPrivProtocol = nPrivProtocol;
    if (pPrivPassword != nullptr && !pPrivPassword->IsEmpty())
    {
        m_privPassword.Assign(*pPrivPassword);
        m_localizedPrivKey.Free();
    }
    m_nSecurityModel = nSecurityModel;
    m_nSecurityLevel = nSecurityLevel;
    m_cReportable = cReportable;
    if (pContextName != nullptr)
        m_contextName.Assign(*pContextName);
    return VORL_OK;
}

// Unlike SetUsm, an empty password is stored here and also drops the localized key, after which
// effectiveAuthProtocol gives none.
VorlResult CVorlSessionParam::SetAuth(int32_t nAuthProtocol, const VorlBytes* pAuthPassword)
{
    if (pAuthPassword == nullptr)
        return VORL_BAD_PARAMETER;
    m_nAuthProtocol = nAuthProtocol;
    m_authPassword.Assign(*pAuthPassword);
    m_localizedAuthKey.Free();
    return VORL_OK;
}

void CVorlSessionParam::KeysFor(const VorlBytes& engineId)
{
    // A key is localized to one engine: with another one's key every digest is wrong.
    if (m_keyEngineId.Equals(engineId.GetData(), engineId.GetLength()))
        return;
    // A key without a password stays, since nothing here could make it again.
    if (!m_authPassword.IsEmpty())
        m_localizedAuthKey.Free();
    if (!m_privPassword.IsEmpty())
        m_localizedPrivKey.Free();
    m_keyEngineId.Assign(engineId);
}

void CVorlSessionParam::SetReserved(int32_t nFirst, int32_t nSecond)
{
    m_nReserved1 = nFirst;
    m_nReserved2 = nSecond;
}

int32_t CVorlSessionParam::effectiveAuthProtocol() const
{
    if (m_nSecurityLevel < VORL_LEVEL_AUTH_NOPRIV)
        return VORL_AUTH_NONE;
    if (m_nAuthProtocol != VORL_AUTH_HMAC_MD5 && m_nAuthProtocol != VORL_AUTH_HMAC_SHA)
        return VORL_AUTH_NONE;
    // Either source is enough: a password from which a key can be made, or a key already
    // localized.
    if (m_authPassword.IsEmpty() && m_localizedAuthKey.GetLength() == 0)
        return VORL_AUTH_NONE;
    return m_nAuthProtocol;
}

int32_t CVorlSessionParam::effectivePrivProtocol() const
{
    // SNMPv3 has no level with privacy but without authentication, so losing authentication also
    // switches privacy off.
    if (m_nSecurityLevel < VORL_LEVEL_AUTH_PRIV || effectiveAuthProtocol() == VORL_AUTH_NONE)
        return VORL_PRIV_NONE;
    if (m_nPrivProtocol != VORL_PRIV_DES && m_nPrivProtocol != VORL_PRIV_3DES && m_nPrivProtocol != VORL_PRIV_AES)
        return VORL_PRIV_NONE;
    // The pre-IV is taken from bytes 8 to 15 of the localized key.
    if (m_privPassword.IsEmpty() && m_localizedPrivKey.GetLength() < 16)
        return VORL_PRIV_NONE;
    return m_nPrivProtocol;
}

unsigned char CVorlSessionParam::messageFlags() const
{
    // Bit 0x04 is reportable, 0x01 authentication and 0x02 privacy: 0x05 is 4 + 1 and 0x07 is 4 +
    // 1 + 2.
    if (effectiveAuthProtocol() == VORL_AUTH_NONE)
        return 0x04;
    return effectivePrivProtocol() == VORL_PRIV_NONE ? 0x05 : 0x07;
}
