// CRNThreadStorage on POSIX: a thread-specific key whose destructor deletes the object.
#include "RNThreadStorage.h"

#include <pthread.h>

namespace
{
// One pthread key per storage holds each thread's pointer, and the system passes a non-null one to
// deleteValue when its thread ends.
void deleteValue(void* pValue)
{
    delete static_cast<IRNThreadValue*>(pValue);
}
} // namespace

CRNThreadStorage::CRNThreadStorage() : m_nKey(0), m_bValid(false)
{
    pthread_key_t key;
    if (pthread_key_create(&key, &deleteValue) == 0)
    {
        m_nKey = static_cast<unsigned long>(key);
        // Stays false when the system has no key left; Get then answers null and store false, so
        // Set does not take the object.
        m_bValid = true;
    }
}

CRNThreadStorage::~CRNThreadStorage()
{
    if (m_bValid)
        pthread_key_delete(static_cast<pthread_key_t>(m_nKey));
}

IRNThreadValue* CRNThreadStorage::Get() const
{
    return m_bValid ? static_cast<IRNThreadValue*>(pthread_getspecific(static_cast<pthread_key_t>(m_nKey))) : nullptr;
}

bool CRNThreadStorage::store(IRNThreadValue* pValue)
{
    return m_bValid && pthread_setspecific(static_cast<pthread_key_t>(m_nKey), pValue) == 0;
}
