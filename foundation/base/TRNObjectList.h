// TRNObjectListBase and TRNObjectList, the owning lists of heap objects, and their iterators.
#pragma once

#include "RNException.h"
#include "RNTypes.h"

#include <algorithm>
#include <list>
#include <unordered_set>
#include <vector>

// Copies one element into another with the element class's own copy operation. The
// default is the assignment; an element class whose copy has another name specialises it.
template <class T> struct TRNObjectCopy
{
    static void Copy(T& target, const T& source) { target = source; }
};

// The lines that the exceptions of the list templates carry, kept fixed under edits.
enum : int
{
    RN_OBJECT_LIST_LINE_INDEX = 232,
    RN_OBJECT_LIST_LINE_INSERT_NEW = 283,
    RN_OBJECT_LIST_LINE_ADD_NEW = 294,
    RN_OBJECT_LIST_LINE_CLONE_NULL = 308,
    RN_OBJECT_LIST_LINE_CLONE_CREATE = 312,
};

// An iterator over a list of element pointers: the list (null for an iterator over no
// list, which is at its end for good) and a position in it. A value that owns nothing;
// it stays usable while the entry at its position stays in the list.
template <class T, class TList, class TPosition> class TRNObjectListIteratorBase
{
public:
    TRNObjectListIteratorBase() : m_pList(nullptr), m_position() {}
    explicit TRNObjectListIteratorBase(TList* pList) : m_pList(pList), m_position()
    {
        if (m_pList != nullptr)
            m_position = m_pList->begin();
    }
    virtual ~TRNObjectListIteratorBase() {}

    virtual bool IsEnd() const { return m_pList == nullptr || m_position == m_pList->end(); }
    virtual void Next()
    {
        if (!IsEnd())
            ++m_position;
    }
    virtual const T* GetConst() const { return Get(); }
    // The element at the position (which may be null); null at the end.
    virtual T* Get() const { return IsEnd() ? nullptr : *m_position; }
    virtual TPosition GetPosition() const { return m_position; }
    virtual void SetPosition(TPosition position) { m_position = position; }

private:
    TList* m_pList;
    TPosition m_position;
};

template <class T>
class TRNObjectListIterator
    : public TRNObjectListIteratorBase<T, std::list<T*>, typename std::list<T*>::iterator>
{
public:
    TRNObjectListIterator() {}
    explicit TRNObjectListIterator(std::list<T*>* pList)
        : TRNObjectListIteratorBase<T, std::list<T*>, typename std::list<T*>::iterator>(pList)
    {
    }
};

template <class T>
class TRNObjectListConstIterator
    : public TRNObjectListIteratorBase<T, const std::list<T*>, typename std::list<T*>::const_iterator>
{
public:
    TRNObjectListConstIterator() {}
    explicit TRNObjectListConstIterator(const std::list<T*>* pList)
        : TRNObjectListIteratorBase<T, const std::list<T*>, typename std::list<T*>::const_iterator>(pList)
    {
    }
};

// Helpers shared by the owning lists and the string-keyed collections.

// Empties the list, then disposes of what it held: each distinct pointer once and null
// never, since one object held twice must not be destroyed twice.
template <class T, class TDestroy> void RNDestroyAllEntries(std::list<T*>& entries, TDestroy destroy)
{
    std::list<T*> taken;
    taken.swap(entries);
    std::unordered_set<T*> done;
    for (T* pEntry : taken)
    {
        if (pEntry != nullptr && done.insert(pEntry).second)
            destroy(pEntry);
    }
}

template <class T> bool RNListHolds(const std::list<T*>& entries, const T* pObject)
{
    return std::find(entries.begin(), entries.end(), pObject) != entries.end();
}

// The position of entry nIndex, walked to from the front; an index outside the list
// throws ERNInvalidParamException with the caller's source file and line.
template <class T>
typename std::list<T*>::iterator RNListPositionAt(std::list<T*>& entries, int nIndex, const char* szFile,
                                                  int nLine)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(entries.size()))
        throw new ERNInvalidParamException(RN_MODULE_STD, szFile, nLine);
    typename std::list<T*>::iterator position = entries.begin();
    for (int nStep = 0; position != entries.end() && nStep != nIndex; ++nStep)
        ++position;
    return position;
}

// An ordered, owning sequence of element pointers, reached by index, by identity and by
// iterator. The list owns what Add and Insert hand it and gives every pointer it drops to
// DestroyObject. Null entries and one pointer held several times are allowed. The
// template's destructor releases only the nodes: a concrete class calls RemoveAll in its
// own destructor, while its DestroyObject still applies. Indexed access walks from the front.
template <class T, class TIterator, class TConstIterator> class TRNObjectListBase
{
public:
    typedef typename std::list<T*>::iterator TPosition;

    TRNObjectListBase() {}
    virtual ~TRNObjectListBase() {}

    // A negative index counts as 0; an index at or past the count appends.
    virtual T* Insert(int nIndex, T* pObject)
    {
        if (nIndex < 0)
            nIndex = 0;
        if (nIndex >= GetCount())
            return Add(pObject);
        m_list.insert(IteratorAt(nIndex), pObject);
        return pObject;
    }
    virtual T* Add(T* pObject)
    {
        m_list.push_back(pObject);
        return pObject;
    }
    virtual int GetCount() const { return static_cast<int>(m_list.size()); }
    // Throws ERNInvalidParamException for an index outside 0 .. GetCount() - 1.
    virtual T* GetAt(int nIndex) const { return *const_cast<TRNObjectListBase*>(this)->IteratorAt(nIndex); }
    // The first index holding the pointer; -1 when absent, and for null.
    virtual int IndexOf(const T* pObject) const
    {
        if (pObject == nullptr)
            return -1;
        int nIndex = 0;
        for (T* pEntry : m_list)
        {
            if (pEntry == pObject)
                return nIndex;
            ++nIndex;
        }
        return -1;
    }
    virtual const T* GetConstAt(int nIndex) const { return GetAt(nIndex); }
    // Removes every entry holding the element at nIndex, then destroys it once.
    virtual void RemoveAt(int nIndex)
    {
        T* pObject = GetAt(nIndex);
        m_list.remove(pObject);
        if (pObject != nullptr)
            DestroyObject(pObject);
    }
    virtual void RemoveAll()
    {
        RNDestroyAllEntries(m_list, [this](T* pObject) { DestroyObject(pObject); });
    }
    virtual TIterator GetIterator() { return TIterator(&m_list); }
    virtual TConstIterator GetConstIterator() const { return TConstIterator(&m_list); }
    virtual TRNObjectListBase& operator=(const TRNObjectListBase& other)
    {
        Assign(other);
        return *this;
    }
    // Becomes an element-by-element copy of the other list.
    virtual void Assign(const TRNObjectListBase& other)
    {
        if (&other == this)
            return;
        RemoveAll();
        CopyFrom(other);
    }
    // Appends a clone of each of the other's entries, in its order.
    virtual void CopyFrom(const TRNObjectListBase& other)
    {
        // A copy of the entries first, so that copying a list into itself ends.
        std::vector<T*> sources(other.m_list.begin(), other.m_list.end());
        for (T* pSource : sources)
            m_list.push_back(Clone(pSource));
    }
    // Throws ERNInvalidParamException, and changes nothing, when either index is bad.
    virtual void Swap(int nIndex1, int nIndex2)
    {
        TPosition first = IteratorAt(nIndex1);
        TPosition second = IteratorAt(nIndex2);
        std::swap(*first, *second);
    }
    // Unlinks the entry at the iterator and moves the iterator to the entry after it. The
    // element is destroyed unless another entry still holds it. Nothing at the end.
    virtual void Erase(TIterator& it)
    {
        if (it.IsEnd())
            return;
        T* pObject = it.Get();
        it.SetPosition(m_list.erase(it.GetPosition()));
        if (pObject != nullptr && !RNListHolds(m_list, pObject))
            DestroyObject(pObject);
    }
    virtual void DestroyObject(T* pObject) = 0;
    // Answers the pointer itself; TRNObjectList makes a real copy.
    virtual T* Clone(const T* pObject) { return const_cast<T*>(pObject); }
    // Throws ERNInvalidParamException for an index outside 0 .. GetCount() - 1.
    virtual TPosition IteratorAt(int nIndex)
    {
        return RNListPositionAt(m_list, nIndex, __FILE__, RN_OBJECT_LIST_LINE_INDEX);
    }

    TRNObjectListBase(const TRNObjectListBase&) = delete;

protected:
    std::list<T*>& entries() { return m_list; }

private:
    std::list<T*> m_list;
};

// The owning list whose concrete class supplies only CreateObject: elements are deleted
// through their virtual destructor and copied with TRNObjectCopy.
template <class T, class TIterator, class TConstIterator>
class TRNObjectList : public TRNObjectListBase<T, TIterator, TConstIterator>
{
public:
    typedef TRNObjectListBase<T, TIterator, TConstIterator> TBase;

    TRNObjectList() {}
    TRNObjectList(const TRNObjectList&) = delete;

    TRNObjectList& operator=(const TRNObjectList& other)
    {
        TBase::Assign(other);
        return *this;
    }

    void DestroyObject(T* pObject) override { delete pObject; }
    // A new element made by CreateObject with the source copied into it; not yet in the list.
    T* Clone(const T* pObject) override
    {
        if (pObject == nullptr)
            throw new ERNNullObjectException(RN_MODULE_STD, __FILE__, RN_OBJECT_LIST_LINE_CLONE_NULL);
        T* pCopy = CreateObject();
        if (pCopy == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, RN_OBJECT_LIST_LINE_CLONE_CREATE);
        try
        {
            TRNObjectCopy<T>::Copy(*pCopy, *pObject);
        }
        catch (...)
        {
            this->DestroyObject(pCopy);
            throw;
        }
        return pCopy;
    }

    virtual T* InsertNew(int nIndex)
    {
        T* pObject = CreateObject();
        if (pObject == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, RN_OBJECT_LIST_LINE_INSERT_NEW);
        return adopt(pObject, [&] { TBase::Insert(nIndex, pObject); });
    }
    virtual T* AddNew()
    {
        T* pObject = CreateObject();
        if (pObject == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, RN_OBJECT_LIST_LINE_ADD_NEW);
        return adopt(pObject, [&] { TBase::Add(pObject); });
    }
    // A new default element on the heap; null when it cannot be made.
    virtual T* CreateObject() = 0;

private:
    // Stores a new element; it is destroyed again when storing fails.
    template <class TStore> T* adopt(T* pObject, TStore store)
    {
        try
        {
            store();
        }
        catch (...)
        {
            this->DestroyObject(pObject);
            throw;
        }
        return pObject;
    }
};
