// CRNThreadStorage: one object per thread, deleted when its thread ends.
#pragma once

// The base of what a thread keeps: deleted through it when the thread ends.
class IRNThreadValue
{
public:
    virtual ~IRNThreadValue() {}
};

// A thread_local object with a destructor is not safe here: the Windows runtime runs such
// destructors on storage it has already freed. The object lives on the heap instead and the
// system deletes it when its thread ends; a thread_local plain pointer beside it may cache
// it for speed.
class CRNThreadStorage
{
public:
    CRNThreadStorage();
    ~CRNThreadStorage();

    // This thread's object, or null.
    IRNThreadValue* Get() const;
    // Makes the object this thread's, deleting the one before; false when the system refuses
    // (the object is then not taken).
    bool Set(IRNThreadValue* pValue);

    CRNThreadStorage(const CRNThreadStorage&) = delete;
    CRNThreadStorage& operator=(const CRNThreadStorage&) = delete;

private:
    // Puts the pointer into this thread's slot.
    bool store(IRNThreadValue* pValue);

    unsigned long m_nKey;
    bool m_bValid;
};

// This thread's object of the storage, made on first use; pCached is the thread's own plain
// thread_local pointer to it.
template <class T> T& RNThreadValueOf(CRNThreadStorage& storage, T*& pCached)
{
    if (pCached == nullptr)
    {
        T* pValue = new T();
        storage.Set(pValue);
        pCached = pValue;
    }
    return *pCached;
}
