// CRNPCProtectionSettings: the factory values of the protection and their checks.
#include "RNPCProtectionSettings.h"

#include "RNException.h"
#include "RNPCTypes.h"

#include <cstring>

// Keeps the ARC4 key and the rotation table, both filled with factory values by Reset on
// construction. The setters check their input completely before they change anything, so a
// rejected call leaves the previous values in force.
#define RN_THIS_FILE "RNPCProtectionSettings"

namespace
{
// The factory values, the only place they are written down.
const char kFactoryArc4Key[] = "73920461858207314692057381649028";
const int kFactoryRotation[CRNPCProtectionSettings::ROTATION_COUNT] = {5, 11, 3, 14, 7, 1, 9, 12};
} // namespace

CRNPCProtectionSettings::CRNPCProtectionSettings() : m_nKeyLength(0)
{
    Reset();
}

CRNPCProtectionSettings::~CRNPCProtectionSettings()
{
    wipeKey();
}

void CRNPCProtectionSettings::SetArc4Key(const RN_BYTE* pKey, int nLength)
{
    if (pKey == nullptr || nLength <= 0 || nLength > MAX_KEY_LENGTH)
        throw new ERNInvalidParamException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
    // The whole buffer is cleared, not just the old length, so a shorter key leaves no tail of a
    // longer one behind.
    wipeKey();
    memcpy(m_abKey, pKey, static_cast<size_t>(nLength));
    m_nKeyLength = nLength;
}

const RN_BYTE* CRNPCProtectionSettings::GetArc4Key() const
{
    return m_abKey;
}

int CRNPCProtectionSettings::GetArc4KeyLength() const
{
    return m_nKeyLength;
}

void CRNPCProtectionSettings::SetRotationTable(const int* pnCounts, int nCount)
{
    if (pnCounts == nullptr || nCount != ROTATION_COUNT)
        throw new ERNInvalidParamException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
    for (int i = 0; i < ROTATION_COUNT; ++i)
        if (pnCounts[i] < 0 || pnCounts[i] > 15)
            throw new ERNInvalidParamException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
    memcpy(m_anRotation, pnCounts, sizeof(m_anRotation));
}

int CRNPCProtectionSettings::GetRotation(unsigned nKey) const
{
    // The mask keeps the index within 0 to 7 for any key. Key 45 gives index 5, which is a
    // rotation of 1 in the factory table.
    return m_anRotation[nKey & 7];
}

void CRNPCProtectionSettings::Reset()
{
    // The minus one leaves out the string's terminating null, which is not part of the key.
    SetArc4Key(reinterpret_cast<const RN_BYTE*>(kFactoryArc4Key), static_cast<int>(sizeof(kFactoryArc4Key) - 1));
    memcpy(m_anRotation, kFactoryRotation, sizeof(m_anRotation));
}

void CRNPCProtectionSettings::wipeKey()
{
    // Writes through a volatile pointer are kept by the compiler even when the buffer is not read
    // again, as in the destructor.
    volatile RN_BYTE* p = m_abKey;
    for (int i = 0; i < MAX_KEY_LENGTH; ++i)
        p[i] = 0;
    m_nKeyLength = 0;
}
