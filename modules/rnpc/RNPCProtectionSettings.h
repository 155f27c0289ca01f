// CRNPCProtectionSettings, the values of the payload protection shared with the devices: the ARC4 key and the scramble's rotation table.
#pragma once

#include "RNTypes.h"

// Both hold their factory values until the program sets others; the devices must use the
// same. The key is a secret: it is never traced or shown, and wiped when replaced or when
// the settings end. The module library owns one (CRNMDRNPC::GetProtectionSettings).
class CRNPCProtectionSettings
{
public:
    CRNPCProtectionSettings();
    CRNPCProtectionSettings(const CRNPCProtectionSettings&) = delete;
    CRNPCProtectionSettings& operator=(const CRNPCProtectionSettings&) = delete;
    virtual ~CRNPCProtectionSettings();

    // The RC4 key, all of it used; 1 to 256 bytes, else ERNInvalidParamException.
    virtual void SetArc4Key(const RN_BYTE* pKey, int nLength);
    virtual const RN_BYTE* GetArc4Key() const;
    virtual int GetArc4KeyLength() const;
    // Eight rotation counts, each 0 to 15, else ERNInvalidParamException.
    virtual void SetRotationTable(const int* pnCounts, int nCount);
    // The rotation count that the scramble key's low three bits select.
    virtual int GetRotation(unsigned nKey) const;
    // Both back to their factory values.
    virtual void Reset();

    static const int MAX_KEY_LENGTH = 256;
    static const int ROTATION_COUNT = 8;

private:
    void wipeKey();

    RN_BYTE m_abKey[MAX_KEY_LENGTH];
    int m_nKeyLength;
    int m_anRotation[ROTATION_COUNT];
};
