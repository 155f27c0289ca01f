// TRNObjectList: order, indexes, ownership and disposal, copies, iterators and erasing.
#include "RNTestCaught.h"
#include "TRNObjectList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Checks a list of object pointers that may hold nulls and the same pointer several times, and
// above all that each object is disposed of once. Two kinds of list are used: CElementList deletes
// its elements, and the shared counter s_nLive shows leaks, while CRecordingList only notes each
// disposal and leaves the elements to the fixture's pool. Elements for a recording list therefore
// come from make, and those for an owning list from new. The contents are read back through the
// list's own iterators.
class CElement
{
public:
    explicit CElement(int nValue = 0) : m_nValue(nValue) { ++s_nLive; }
    CElement(const CElement& other) : m_nValue(other.m_nValue) { ++s_nLive; }
    CElement& operator=(const CElement& other) = default;
    virtual ~CElement() { --s_nLive; }

    int m_nValue;
    static int s_nLive;
};
int CElement::s_nLive = 0;

// Adds no behaviour; the list takes its iterator types as template arguments, so a concrete list
// supplies its own.
class CElementIterator : public TRNObjectListIterator<CElement>
{
public:
    using TRNObjectListIterator<CElement>::TRNObjectListIterator;
};

class CElementConstIterator : public TRNObjectListConstIterator<CElement>
{
public:
    using TRNObjectListConstIterator<CElement>::TRNObjectListConstIterator;
};

// A concrete list as the framework writes them: a factory, and RemoveAll in the destructor.
class CElementList : public TRNObjectList<CElement, CElementIterator, CElementConstIterator>
{
public:
    // The call belongs in the concrete class, because once this destructor has finished, a virtual
    // call no longer reaches an override made here.
    ~CElementList() override { RemoveAll(); }
    // The value -1 marks elements that come from the factory. Returning null plays the part of a
    // failed allocation.
    CElement* CreateObject() override { return m_bFailCreate ? nullptr : new CElement(-1); }

    bool m_bFailCreate = false;
};

// Records every disposal instead of deleting: the test's pool owns the elements, so a
// pointer handed over twice shows as two records, not as a crash.
class CRecordingList : public CElementList
{
public:
    // RemoveAll has to run here, while DestroyObject still leads to the recording version. Left to
    // the base destructor it would delete elements that the pool owns, and they would be freed
    // twice.
    ~CRecordingList() override { RemoveAll(); }
    void DestroyObject(CElement* pObject) override { m_destroyed.push_back(pObject); }

    int TimesDestroyed(const CElement* pObject) const
    {
        return static_cast<int>(std::count(m_destroyed.begin(), m_destroyed.end(), pObject));
    }

    std::vector<CElement*> m_destroyed;
};

class TRNObjectListTest : public ::testing::Test
{
protected:
    // The pool holds each element through its own pointer, so addresses given out earlier stay
    // valid when the vector grows.
    CElement* make(int nValue)
    {
        m_pool.push_back(std::make_unique<CElement>(nValue));
        return m_pool.back().get();
    }

    static std::vector<CElement*> entries(CElementList& list)
    {
        std::vector<CElement*> result;
        for (CElementIterator it = list.GetIterator(); !it.IsEnd(); it.Next())
            result.push_back(it.Get());
        return result;
    }

    static std::vector<int> values(CElementList& list)
    {
        std::vector<int> result;
        // A null entry is shown as -999, a value the tests give to no element.
        for (CElement* p : entries(list))
            result.push_back(p != nullptr ? p->m_nValue : -999);
        return result;
    }

    // Being a member of the fixture, the pool outlives the lists, which are local to the test
    // bodies.
    std::vector<std::unique_ptr<CElement>> m_pool;
};

// The line number is compared exactly, so it tells apart the places that throw. A bad index is
// expected to report 232 whichever method received it.
void expectListException(const RNCaught& caught, const char* szClass, int nLine)
{
    EXPECT_TRUE(caught.bThrown);
    EXPECT_EQ(caught.strClass, szClass);
    EXPECT_EQ(caught.strModule, "RNStd");
    EXPECT_EQ(caught.strFile, "TRNObjectList");
    EXPECT_EQ(caught.nLine, nLine);
}
} // namespace

TEST_F(TRNObjectListTest, BadIndexesThrowAndChangeNothing)
{
    CRecordingList list;
    // In an empty list even index 0 is out of range.
    for (int nIndex : {-1, 0, 1})
        expectListException(RNCatchOf([&] { list.GetAt(nIndex); }), "ERNInvalidParamException", 232);
    CElement* a = list.Add(make(1));
    CElement* b = list.Add(make(2));
    // 2 equals the count and is the first index past the end. Insert accepts such a position, but
    // these methods do not.
    for (int nIndex : {-1, 2, 100})
    {
        SCOPED_TRACE(nIndex);
        expectListException(RNCatchOf([&] { list.GetAt(nIndex); }), "ERNInvalidParamException", 232);
        expectListException(RNCatchOf([&] { list.GetConstAt(nIndex); }), "ERNInvalidParamException", 232);
        expectListException(RNCatchOf([&] { list.RemoveAt(nIndex); }), "ERNInvalidParamException", 232);
        // The bad index is tried on each side of Swap; the check of the entries below shows that
        // the good one was not changed before the throw.
        expectListException(RNCatchOf([&] { list.Swap(0, nIndex); }), "ERNInvalidParamException", 232);
        expectListException(RNCatchOf([&] { list.Swap(nIndex, 1); }), "ERNInvalidParamException", 232);
    }
    EXPECT_EQ(entries(list), (std::vector<CElement*>{a, b}));
    EXPECT_TRUE(list.m_destroyed.empty());
}

TEST_F(TRNObjectListTest, InsertPlacesTheEntryAtItsIndex)
{
    struct Case
    {
        int nIndex;
        std::vector<int> expected;
    };
    // Insert never rejects an index: one below 0 goes to the front, and one past the count of 3,
    // such as 13, goes to the end.
    const Case cases[] = {
        {-5, {9, 0, 1, 2}}, {0, {9, 0, 1, 2}}, {1, {0, 9, 1, 2}},
        {2, {0, 1, 9, 2}},  {3, {0, 1, 2, 9}}, {13, {0, 1, 2, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nIndex);
        CRecordingList list;
        for (int i = 0; i < 3; ++i)
            list.Add(make(i));
        CElement* p = make(9);
        EXPECT_EQ(list.Insert(c.nIndex, p), p);
        EXPECT_EQ(values(list), c.expected);
        EXPECT_EQ(list.GetCount(), 4);
    }
}

TEST_F(TRNObjectListTest, IndexOfFindsTheFirstEntryOfAPointer)
{
    CRecordingList list;
    CElement* a = make(1);
    CElement* b = make(2);
    list.Add(nullptr);
    list.Add(a);
    list.Add(b);
    list.Add(a);
    // Null is not searched for, so the result is -1 although entry 0 is null.
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    EXPECT_EQ(list.IndexOf(a), 1);
    EXPECT_EQ(list.IndexOf(b), 2);
    EXPECT_EQ(list.IndexOf(make(3)), -1);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetConstAt(3), a);
}

TEST_F(TRNObjectListTest, RemoveAtDropsEveryEntryOfThePointerAndDestroysItOnce)
{
    CRecordingList list;
    CElement* p = make(1);
    CElement* q = make(2);
    list.Add(p);
    list.Add(q);
    list.Add(p);
    // The list is p, q, p. Removing index 2 takes out index 0 as well, since an entry left behind
    // would point to a destroyed element.
    list.RemoveAt(2);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.TimesDestroyed(p), 1);
    EXPECT_EQ(entries(list), std::vector<CElement*>{q});

    list.Add(nullptr);
    list.Add(q);
    list.Add(nullptr);
    // The list is now q, null, q, null. Removing one null drops both, and nothing is passed to
    // DestroyObject, so the record still holds just p.
    list.RemoveAt(1);
    EXPECT_EQ(entries(list), (std::vector<CElement*>{q, q}));
    EXPECT_EQ(list.m_destroyed.size(), 1u);
}

TEST_F(TRNObjectListTest, RemoveAllDisposesOfEachDistinctPointerOnce)
{
    CRecordingList list;
    CElement* p = make(1);
    CElement* q = make(2);
    for (CElement* e : {p, q, p, static_cast<CElement*>(nullptr), q, p})
        list.Add(e);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    // The disposals follow the first appearance of each pointer, and the null is passed over.
    EXPECT_EQ(list.m_destroyed, (std::vector<CElement*>{p, q}));
}

TEST_F(TRNObjectListTest, OwningListDeletesItsElements)
{
    // Stops the test at once if an earlier one left elements alive, because the counts below would
    // then mean nothing.
    ASSERT_EQ(CElement::s_nLive, 0);
    {
        CElementList list;
        CElement* p = list.Add(new CElement(1));
        list.Add(p);
        list.Add(nullptr);
        list.AddNew();
        list.InsertNew(0);
        // Five entries but three objects: p is held twice and one entry is null.
        EXPECT_EQ(CElement::s_nLive, 3);
        // Index 0 is the element made by InsertNew, so p and the one from AddNew stay alive until
        // the scope ends.
        list.RemoveAt(0);
        EXPECT_EQ(CElement::s_nLive, 2);
    }
    EXPECT_EQ(CElement::s_nLive, 0);
    // Deleting through the template's pointer runs the concrete destructor's RemoveAll.
    TRNObjectListBase<CElement, CElementIterator, CElementConstIterator>* pList = new CElementList();
    pList->Add(new CElement(2));
    delete pList;
    EXPECT_EQ(CElement::s_nLive, 0);
}

TEST_F(TRNObjectListTest, NewElementsFromTheFactory)
{
    CElementList list;
    list.Add(new CElement(1));
    CElement* pAdded = list.AddNew();
    // The index -3 is moved to the front, as in Insert, which leaves the element from AddNew at
    // index 2.
    CElement* pInserted = list.InsertNew(-3);
    EXPECT_EQ(list.GetAt(2), pAdded);
    EXPECT_EQ(list.GetAt(0), pInserted);
    EXPECT_EQ(pAdded->m_nValue, -1);

    list.m_bFailCreate = true;
    expectListException(RNCatchOf([&] { list.AddNew(); }), "ERNMemoryAllocException", 294);
    expectListException(RNCatchOf([&] { list.InsertNew(1); }), "ERNMemoryAllocException", 283);
    CElement source(5);
    // Clone gets its new object from the same factory, so it fails in the same way. The three
    // calls are told apart by their lines, and the count of 3 shows that no null entry was added.
    expectListException(RNCatchOf([&] { list.Clone(&source); }), "ERNMemoryAllocException", 312);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(TRNObjectListTest, CopiesAreNewObjectsAppendedInOrder)
{
    CElementList source;
    for (int i : {1, 2, 3})
        source.Add(new CElement(i));
    CElementList target;
    CElement* pKept = target.Add(new CElement(7));
    target.CopyFrom(source);
    EXPECT_EQ(values(target), (std::vector<int>{7, 1, 2, 3}));
    EXPECT_EQ(target.GetAt(0), pKept);
    // No pointer of the source may turn up in the target; two owning lists sharing an element
    // would delete it twice.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(source.IndexOf(target.GetAt(i + 1)), -1);
    EXPECT_EQ(values(source), (std::vector<int>{1, 2, 3}));

    // Unlike CopyFrom, Assign drops the old content first, the element 7 included.
    target.Assign(source);
    EXPECT_EQ(values(target), (std::vector<int>{1, 2, 3}));
    // Assigning a list to itself keeps it.
    const CElementList& alias = target;
    target = alias;
    EXPECT_EQ(values(target), (std::vector<int>{1, 2, 3}));
    // Copying a list into itself appends one copy of each entry and ends.
    target.CopyFrom(target);
    EXPECT_EQ(values(target), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // 3 elements of the source and 6 of the target; a higher number would mean that replaced ones
    // were not deleted.
    EXPECT_EQ(CElement::s_nLive, 9);
}

TEST_F(TRNObjectListTest, CopyStopsAtANullEntryKeepingTheCopiesBeforeIt)
{
    CElementList source;
    source.Add(new CElement(1));
    source.Add(nullptr);
    source.Add(new CElement(3));
    CElementList target;
    // The exception comes at the second entry. The copy of 1 is not taken back and the 3 is never
    // reached, so a caller that catches it is left with a partly filled target.
    expectListException(RNCatchOf([&] { target.CopyFrom(source); }), "ERNNullObjectException", 308);
    EXPECT_EQ(values(target), std::vector<int>{1});
}

TEST_F(TRNObjectListTest, SwapExchangesTwoEntries)
{
    CRecordingList list;
    for (int i : {0, 1, 2})
        list.Add(make(i));
    list.Swap(1, 1);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2}));
    list.Swap(0, 2);
    EXPECT_EQ(values(list), (std::vector<int>{2, 1, 0}));
}

TEST_F(TRNObjectListTest, IteratorsOverNoListAndOverAnEmptyList)
{
    CElementIterator none;
    EXPECT_TRUE(none.IsEnd());
    // An iterator without a list answers with null and ignores Next, so it can be used before a
    // list is assigned.
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(none.GetConst(), nullptr);
    none.Next();
    EXPECT_TRUE(none.IsEnd());

    CElementList list;
    EXPECT_TRUE(list.GetIterator().IsEnd());
    EXPECT_TRUE(list.GetConstIterator().IsEnd());

    CElement* a = list.Add(new CElement(1));
    list.Add(nullptr);
    const CElementList& constList = list;
    CElementConstIterator it = constList.GetConstIterator();
    EXPECT_EQ(it.GetConst(), a);
    it.Next();
    EXPECT_FALSE(it.IsEnd());
    // Get returns null here for a null entry, the same answer as at the end, so a loop has to test
    // IsEnd and not the pointer.
    EXPECT_EQ(it.Get(), nullptr);
    // An iterator is a value: a copy walks on its own.
    CElementConstIterator copy = it;
    copy.Next();
    EXPECT_TRUE(copy.IsEnd());
    EXPECT_FALSE(it.IsEnd());
}

TEST_F(TRNObjectListTest, EraseWhileIterating)
{
    CRecordingList list;
    std::vector<CElement*> kept;
    for (int i = 0; i < 6; ++i)
    {
        CElement* p = list.Add(make(i));
        if (i % 2 == 1)
            kept.push_back(p);
    }
    CElementIterator it = list.GetIterator();
    while (!it.IsEnd())
    {
        // Erase leaves the iterator on the entry that moved up, so Next is called only when
        // nothing was erased. After erasing 0 it stands on 1; a further Next would pass over that
        // entry unseen.
        if (it.Get()->m_nValue % 2 == 0)
            list.Erase(it);
        else
            it.Next();
    }
    EXPECT_EQ(entries(list), kept);
    EXPECT_EQ(list.m_destroyed.size(), 3u);

    // At its end Erase does nothing; erasing the last entry leaves the iterator at the end.
    list.Erase(it);
    EXPECT_EQ(list.GetCount(), 3);
    CElementIterator last = list.GetIterator();
    // Three entries are left, so two steps lead to the last one.
    last.Next();
    last.Next();
    list.Erase(last);
    EXPECT_TRUE(last.IsEnd());
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(TRNObjectListTest, EraseKeepsAnElementThatAnotherEntryStillHolds)
{
    CRecordingList list;
    CElement* p = make(1);
    list.Add(p);
    list.Add(make(2));
    list.Add(p);
    CElementIterator it = list.GetIterator();
    // Erase takes out this single entry, whereas RemoveAt drops each entry of the pointer. The
    // element has to live on because the third entry still holds p.
    list.Erase(it);
    EXPECT_EQ(list.TimesDestroyed(p), 0);
    EXPECT_EQ(it.Get()->m_nValue, 2);
    it.Next();
    // This was the last entry holding p, so now it is destroyed.
    list.Erase(it);
    EXPECT_EQ(list.TimesDestroyed(p), 1);
    EXPECT_EQ(list.GetCount(), 1);

    list.Insert(0, nullptr);
    CElementIterator nulls = list.GetIterator();
    // Erasing a null entry shortens the list but records no disposal.
    list.Erase(nulls);
    EXPECT_EQ(list.m_destroyed.size(), 1u);
    EXPECT_EQ(list.GetCount(), 1);
}
