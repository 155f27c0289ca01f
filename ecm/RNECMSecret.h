// CRNECMSecret, a private copy of a password that overwrites its bytes when it goes.
#pragma once

#include "RNString.h"

#include <utility>

class CRNECMSecret
{
public:
    // Takes the text over (a temporary's buffer moves in, so that no unwiped copy stays).
    explicit CRNECMSecret(CRNString strSecret) : m_strSecret(std::move(strSecret)) {}
    ~CRNECMSecret() { Wipe(m_strSecret); }

    const CRNString& Get() const { return m_strSecret; }

    // Overwrites the string's bytes, then lets its buffer go.
    static void Wipe(CRNString& strSecret)
    {
        const RN_LONG nLength = strSecret.GetLength();
        volatile char* pBytes = const_cast<char*>(strSecret.GetBuffer());
        for (RN_LONG i = 0; i < nLength; ++i)
            pBytes[i] = 0;
        strSecret.Free();
    }

    CRNECMSecret(const CRNECMSecret&) = delete;
    CRNECMSecret& operator=(const CRNECMSecret&) = delete;

private:
    CRNString m_strSecret;
};
