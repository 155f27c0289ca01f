// TRNStringKeyCollectionBase and TRNStringKeyCollection, the owning collections of named heap objects.
#pragma once

#include "RNString.h"
#include "TRNObjectList.h"

#include <map>
#include <vector>

// The lines that the exceptions of the collection templates carry, kept fixed under edits.
enum : int
{
    RN_KEY_COLLECTION_LINE_INDEX = 238,
    RN_KEY_COLLECTION_LINE_NAME_TAKEN = 305,
    RN_KEY_COLLECTION_LINE_ADD_NEW = 309,
    RN_KEY_COLLECTION_LINE_SET_NULL = 322,
    RN_KEY_COLLECTION_LINE_SET_CREATE = 333,
};

// Orders names by their raw bytes, case-sensitively; the encoding tag takes no part.
template <class TKey> struct TRNKeyLess
{
    bool operator()(const TKey& left, const TKey& right) const { return left.Compare(right) < 0; }
};

// Each element sits in a list (insertion order: indexes and iteration) and is filed
// under a name in an ordered index (lookup). Names are taken as UTF-8 bytes as given
// ("Port" and "port" differ; null is the empty name). Add refuses nothing: a name added
// again points at the newer element while the older stays in the list, unnamed. The
// collection owns its list's elements and disposes of each distinct pointer once, only
// through DestroyObject. The template's destructor releases only the nodes: the owner
// calls RemoveAll first, while the concrete DestroyObject still applies.
template <class T, class TIterator, class TConstIterator, class TKey = CRNString, class TKeyArg = const char*>
class TRNStringKeyCollectionBase
{
public:
    typedef typename std::list<T*>::iterator TPosition;
    typedef std::map<TKey, T*, TRNKeyLess<TKey>> TIndex;

    TRNStringKeyCollectionBase() {}
    virtual ~TRNStringKeyCollectionBase() {}

    // The entry at nIndex in insertion order; throws ERNInvalidParamException for a bad index.
    virtual T* GetAt(int nIndex) const
    {
        return *const_cast<TRNStringKeyCollectionBase*>(this)->IteratorAt(nIndex);
    }
    // The element filed under the name; null when none.
    virtual T* Find(TKeyArg szName) const
    {
        typename TIndex::const_iterator found = m_index.find(keyOf(szName));
        return found == m_index.end() ? nullptr : found->second;
    }
    // Appends the element and files it under the name, replacing what the name pointed to.
    virtual T* Add(TKeyArg szName, T* pObject)
    {
        TKey key = keyOf(szName);
        m_list.push_back(pObject);
        try
        {
            m_index[key] = pObject;
        }
        catch (...)
        {
            // Nothing changes when the name cannot be filed; the element stays the caller's.
            m_list.pop_back();
            throw;
        }
        return pObject;
    }
    virtual int GetCount() const { return static_cast<int>(m_list.size()); }
    // Unfiles the name and every other name of its element, unlinks every entry of the
    // element and destroys it. Nothing when the name is not filed.
    virtual void Remove(TKeyArg szName)
    {
        typename TIndex::iterator found = m_index.find(keyOf(szName));
        if (found == m_index.end())
            return;
        T* pObject = found->second;
        m_index.erase(found);
        if (pObject != nullptr)
            unfileAll(pObject);
        m_list.remove(pObject);
        if (pObject != nullptr)
            DestroyObject(pObject);
    }
    virtual void RemoveAll()
    {
        m_index.clear();
        RNDestroyAllEntries(m_list, [this](T* pObject) { DestroyObject(pObject); });
    }
    virtual TIterator GetIterator() { return TIterator(&m_list); }
    virtual TConstIterator GetConstIterator() const { return TConstIterator(&m_list); }
    virtual TRNStringKeyCollectionBase& operator=(const TRNStringKeyCollectionBase& other)
    {
        Assign(other);
        return *this;
    }
    // Becomes a copy of the other, in its order, made of new objects.
    virtual void Assign(const TRNStringKeyCollectionBase& other)
    {
        if (&other == this)
            return;
        RemoveAll();
        CopyFrom(other);
    }
    // Merges the other in by name: an element of a name present here is updated in place
    // and keeps its position; new names are appended in the order of the other's list;
    // names the other lacks stay untouched. On a failure the elements updated so far stay
    // updated and no new element is filed (those already made are destroyed).
    virtual void CopyFrom(const TRNStringKeyCollectionBase& other)
    {
        if (&other == this)
            return;
        std::map<const T*, std::vector<TKey>> namesOf;
        // The elements made for names not filed here yet, until they are filed.
        std::map<TKey, T*, TRNKeyLess<TKey>> made;
        try
        {
            for (const auto& entry : other.m_index)
            {
                T* pHere = findFiled(entry.first);
                T* pResult = SetValue(entry.first.GetBuffer(), entry.second);
                if (pHere == nullptr)
                    made[entry.first] = pResult;
                namesOf[entry.second].push_back(entry.first);
            }
            for (const T* pSource : other.m_list)
            {
                typename std::map<const T*, std::vector<TKey>>::iterator names = namesOf.find(pSource);
                if (names == namesOf.end())
                    continue;
                for (const TKey& name : names->second)
                {
                    typename std::map<TKey, T*, TRNKeyLess<TKey>>::iterator pending = made.find(name);
                    if (pending == made.end())
                        continue;
                    T* pObject = pending->second;
                    made.erase(pending);
                    fileNew(name, pObject);
                }
                namesOf.erase(names);
            }
        }
        catch (...)
        {
            for (const auto& entry : made)
                DestroyObject(entry.second);
            throw;
        }
        // A name whose element is not in the other's list has nothing to take the place from.
        for (const auto& entry : made)
            DestroyObject(entry.second);
    }
    // Unfiles a name of the element at the iterator, unlinks that entry and moves the
    // iterator to the entry after it. The element is destroyed, and unfiled under all its
    // names, unless another entry still holds it. Nothing at the end.
    virtual void Erase(TIterator& it)
    {
        if (it.IsEnd())
            return;
        T* pObject = it.Get();
        it.SetPosition(m_list.erase(it.GetPosition()));
        if (pObject == nullptr || RNListHolds(m_list, pObject))
        {
            unfileFirst(pObject);
            return;
        }
        unfileAll(pObject);
        DestroyObject(pObject);
    }
    virtual void DestroyObject(T* pObject) = 0;
    // Answers the given pointer itself; TRNStringKeyCollection copies into its own element.
    virtual T* SetValue(TKeyArg szName, const T* pObject) { return const_cast<T*>(pObject); }
    // Throws ERNInvalidParamException for an index outside 0 .. GetCount() - 1.
    virtual TPosition IteratorAt(int nIndex)
    {
        return RNListPositionAt(m_list, nIndex, __FILE__, RN_KEY_COLLECTION_LINE_INDEX);
    }

    TRNStringKeyCollectionBase(const TRNStringKeyCollectionBase&) = delete;

protected:
    static TKey keyOf(TKeyArg szName)
    {
        TKey key(RN_ENCODING_UTF8);
        if (szName != nullptr)
            key.AssignText(szName);
        return key;
    }
    // The element filed under the name, null when none (or when null is filed).
    T* findFiled(const TKey& key) const
    {
        typename TIndex::const_iterator found = m_index.find(key);
        return found == m_index.end() ? nullptr : found->second;
    }
    std::list<T*>& entries() { return m_list; }
    TIndex& index() { return m_index; }

private:
    // Files a new element under the name and appends it; freed again if that fails.
    void fileNew(const TKey& key, T* pObject)
    {
        try
        {
            m_list.push_back(pObject);
        }
        catch (...)
        {
            DestroyObject(pObject);
            throw;
        }
        m_index[key] = pObject;
    }
    void unfileFirst(const T* pObject)
    {
        for (typename TIndex::iterator entry = m_index.begin(); entry != m_index.end(); ++entry)
        {
            if (entry->second == pObject)
            {
                m_index.erase(entry);
                return;
            }
        }
    }
    void unfileAll(const T* pObject)
    {
        for (typename TIndex::iterator entry = m_index.begin(); entry != m_index.end();)
        {
            if (entry->second == pObject)
                entry = m_index.erase(entry);
            else
                ++entry;
        }
    }

    std::list<T*> m_list;
    TIndex m_index;
};

// The collection whose concrete class supplies CreateObject and DestroyObject; values are
// copied with TRNObjectCopy.
template <class T, class TIterator, class TConstIterator, class TKey = CRNString, class TKeyArg = const char*>
class TRNStringKeyCollection : public TRNStringKeyCollectionBase<T, TIterator, TConstIterator, TKey, TKeyArg>
{
public:
    typedef TRNStringKeyCollectionBase<T, TIterator, TConstIterator, TKey, TKeyArg> TBase;

    TRNStringKeyCollection() {}
    TRNStringKeyCollection(const TRNStringKeyCollection&) = delete;

    TRNStringKeyCollection& operator=(const TRNStringKeyCollection& other)
    {
        TBase::Assign(other);
        return *this;
    }

    // Copies the element into the one filed under the name, or into a new one that is not
    // filed (CopyFrom files it); answers that element.
    T* SetValue(TKeyArg szName, const T* pObject) override
    {
        if (pObject == nullptr)
            throw new ERNNullObjectException(RN_MODULE_STD, __FILE__, RN_KEY_COLLECTION_LINE_SET_NULL);
        T* pTarget = this->findFiled(TBase::keyOf(szName));
        bool bMade = pTarget == nullptr;
        if (bMade)
        {
            pTarget = CreateObject(szName);
            if (pTarget == nullptr)
                throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, RN_KEY_COLLECTION_LINE_SET_CREATE);
        }
        try
        {
            TRNObjectCopy<T>::Copy(*pTarget, *pObject);
        }
        catch (...)
        {
            if (bMade)
                this->DestroyObject(pTarget);
            throw;
        }
        return pTarget;
    }
    // A new element filed under the name, or under the decimal count when the name is null
    // or empty; throws ERNInvalidParamException when Find answers an element for the name.
    virtual T* AddNew(TKeyArg szName)
    {
        TKey key = TBase::keyOf(szName);
        if (key.GetLength() == 0)
            key.FormatInt(this->GetCount());
        if (this->Find(key.GetBuffer()) != nullptr)
            throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, RN_KEY_COLLECTION_LINE_NAME_TAKEN);
        T* pObject = CreateObject(key.GetBuffer());
        if (pObject == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, RN_KEY_COLLECTION_LINE_ADD_NEW);
        try
        {
            TBase::Add(key.GetBuffer(), pObject);
        }
        catch (...)
        {
            this->DestroyObject(pObject);
            throw;
        }
        return pObject;
    }
    // A new element for the name; null when it cannot be made.
    virtual T* CreateObject(TKeyArg szName) = 0;
};
