// TRNStringKeyCollection: names and order, duplicates, AddNew naming, merging copies, erasing, disposal.
#include "RNTestCaught.h"
#include "TRNStringKeyCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The deleted copy constructor forces a collection to copy in two steps: CreateObject makes the
// element, then assignment fills it. Each of those steps can be made to fail on its own in the
// tests.
class CNamed
{
public:
    // Construction and destruction keep s_nLive equal to the number of existing elements, so a
    // leak or a double delete shows as a wrong count.
    explicit CNamed(int nValue = 0) : m_nValue(nValue) { ++s_nLive; }
    CNamed(const CNamed& other) = delete;
    virtual ~CNamed() { --s_nLive; }
    CNamed& operator=(const CNamed& other)
    {
        // The refusal comes before m_nValue is written, so a refused assignment leaves its target
        // unchanged. The exception is thrown as a pointer, the form RNCatchOf is given throughout
        // these tests.
        if (other.m_bRefuseCopy)
            throw new ERNInvalidParamException("RNTest", __FILE__, __LINE__);
        m_nValue = other.m_nValue;
        return *this;
    }

    int m_nValue;
    bool m_bRefuseCopy = false;
    // Assignment leaves this string alone. It therefore still shows the name CreateObject received
    // after a value has been copied in.
    std::string m_strCreatedAs;
    static int s_nLive;
};
int CNamed::s_nLive = 0;

class CNamedIterator : public TRNObjectListIterator<CNamed>
{
public:
    using TRNObjectListIterator<CNamed>::TRNObjectListIterator;
};

class CNamedConstIterator : public TRNObjectListConstIterator<CNamed>
{
public:
    using TRNObjectListConstIterator<CNamed>::TRNObjectListConstIterator;
};

// A concrete collection as the framework writes them: it deletes its elements.
class CNamedCollection : public TRNStringKeyCollection<CNamed, CNamedIterator, CNamedConstIterator>
{
public:
    // RemoveAll has to run here and not be left to the base destructor: once this body has ended,
    // virtual calls no longer reach this class's DestroyObject.
    ~CNamedCollection() override { RemoveAll(); }
    void DestroyObject(CNamed* pObject) override { delete pObject; }
    CNamed* CreateObject(const char* szName) override
    {
        // Returning null stands in for a failed allocation, which AddNew and SetValue must turn
        // into an exception.
        if (m_bFailCreate)
            return nullptr;
        // The value -1 differs from the values the tests assign, so an element that was created
        // but never filled can be recognised.
        CNamed* pObject = new CNamed(-1);
        pObject->m_strCreatedAs = szName;
        return pObject;
    }

    bool m_bFailCreate = false;
};

// Records every disposal instead of deleting; the test's pool owns the elements.
class CRecordingCollection : public CNamedCollection
{
public:
    // This must empty the collection before ~CNamedCollection runs its own RemoveAll. Otherwise
    // that call would delete elements that m_pool also owns, and they would be freed twice.
    ~CRecordingCollection() override { RemoveAll(); }
    void DestroyObject(CNamed* pObject) override { m_destroyed.push_back(pObject); }

    int TimesDestroyed(const CNamed* pObject) const
    {
        return static_cast<int>(std::count(m_destroyed.begin(), m_destroyed.end(), pObject));
    }

    // Holds pointers in order of disposal, repeats included. Members are destroyed after the
    // destructor body, so the vector still exists while RemoveAll appends to it.
    std::vector<CNamed*> m_destroyed;
};

class TRNStringKeyCollectionTest : public ::testing::Test
{
protected:
    // The returned pointer stays valid when m_pool grows, because only the unique_ptr objects
    // move, not the elements they own.
    CNamed* make(int nValue)
    {
        m_pool.push_back(std::make_unique<CNamed>(nValue));
        return m_pool.back().get();
    }

    // Walks the entries in iteration order and keeps null elements, so comparing the result checks
    // order, identity and count at once.
    template <class TCollection> static std::vector<CNamed*> entries(TCollection& collection)
    {
        std::vector<CNamed*> result;
        for (CNamedIterator it = collection.GetIterator(); !it.IsEnd(); it.Next())
            result.push_back(it.Get());
        return result;
    }

    static std::vector<int> values(CNamedCollection& collection)
    {
        std::vector<int> result;
        // A null element is shown as -999 instead of being dereferenced, so it still takes up its
        // place in the list.
        for (CNamed* p : entries(collection))
            result.push_back(p != nullptr ? p->m_nValue : -999);
        return result;
    }

    // The fixture outlives the local collections of a test body, so pooled elements still exist
    // when those collections are destroyed.
    std::vector<std::unique_ptr<CNamed>> m_pool;
};

// Comparing the line tells apart throws of the same class: 238 belongs to GetAt and 305 to AddNew,
// though both raise ERNInvalidParamException. A change to a reported line must be matched here.
void expectCollectionException(const RNCaught& caught, const char* szClass, int nLine)
{
    EXPECT_TRUE(caught.bThrown);
    EXPECT_EQ(caught.strClass, szClass);
    EXPECT_EQ(caught.strModule, "RNStd");
    EXPECT_EQ(caught.strFile, "TRNStringKeyCollection");
    EXPECT_EQ(caught.nLine, nLine);
}
} // namespace

TEST_F(TRNStringKeyCollectionTest, AddNewNamesUnnamedElementsByTheCount)
{
    CNamedCollection collection;
    // The name is the count before the insertion: "0" in the empty collection and, after "0", "a"
    // and "b", "3" for the empty name below.
    CNamed* pFirst = collection.AddNew(nullptr);
    EXPECT_EQ(collection.Find("0"), pFirst);
    EXPECT_EQ(pFirst->m_strCreatedAs, "0");
    collection.AddNew("a");
    collection.AddNew("b");
    CNamed* pFourth = collection.AddNew("");
    EXPECT_EQ(collection.Find("3"), pFourth);
    EXPECT_EQ(collection.GetCount(), 4);

    // "3" was generated, not given, yet it is as taken as any other name. AddNew refuses it,
    // whereas Add would supersede the older element.
    expectCollectionException(RNCatchOf([&] { collection.AddNew("3"); }), "ERNInvalidParamException", 305);
    EXPECT_EQ(collection.GetCount(), 4);
    EXPECT_EQ(collection.Find("3"), pFourth);

    collection.m_bFailCreate = true;
    // Creation fails before anything is filed, so neither the count nor the lookup shows a trace
    // of "new".
    expectCollectionException(RNCatchOf([&] { collection.AddNew("new"); }), "ERNMemoryAllocException", 309);
    EXPECT_EQ(collection.GetCount(), 4);
    EXPECT_EQ(collection.Find("new"), nullptr);
}

TEST_F(TRNStringKeyCollectionTest, NamesAreExactBytes)
{
    CRecordingCollection collection;
    CNamed* p = collection.Add("port", make(1));
    EXPECT_EQ(collection.Find("Port"), nullptr);
    EXPECT_EQ(collection.Find("port"), p);
    EXPECT_EQ(collection.Find("port "), nullptr);
    // "é" as UTF-8 and as Latin-1 are different bytes, so different names.
    CNamed* q = collection.Add("caf\xC3\xA9", make(2));
    EXPECT_EQ(collection.Find("caf\xC3\xA9"), q);
    EXPECT_EQ(collection.Find("caf\xE9"), nullptr);
    // Add treats a null name as the empty name and files the element under it. AddNew differs: it
    // replaces a null or empty name by a number.
    CNamed* r = collection.Add(nullptr, make(3));
    EXPECT_EQ(collection.Find(""), r);
}

TEST_F(TRNStringKeyCollectionTest, AddUnderATakenNameSupersedesTheOlderElement)
{
    CRecordingCollection collection;
    CNamed* p1 = make(1);
    CNamed* p2 = make(2);
    collection.Add("a", p1);
    // Both entries stay, but the name now leads to p2 alone. p1 can be reached only by position or
    // iteration, and the collection still has to dispose of it.
    collection.Add("a", p2);
    EXPECT_EQ(collection.GetCount(), 2);
    EXPECT_EQ(collection.Find("a"), p2);
    EXPECT_EQ(entries(collection), (std::vector<CNamed*>{p1, p2}));

    // Removing the name disposes of p2 only. The name does not fall back to p1, so Find answers
    // null and a second Remove changes nothing.
    collection.Remove("a");
    EXPECT_EQ(collection.m_destroyed, std::vector<CNamed*>{p2});
    EXPECT_EQ(collection.GetCount(), 1);
    EXPECT_EQ(collection.Find("a"), nullptr);
    collection.Remove("a");
    collection.Remove("never");
    EXPECT_EQ(collection.GetCount(), 1);

    collection.RemoveAll();
    // p2 was recorded by Remove and p1 by RemoveAll, which shows that the nameless element is
    // disposed of too.
    EXPECT_EQ(collection.m_destroyed, (std::vector<CNamed*>{p2, p1}));
    EXPECT_EQ(collection.GetCount(), 0);
}

TEST_F(TRNStringKeyCollectionTest, IndexesFollowInsertionOrder)
{
    CRecordingCollection collection;
    CNamed* pb = collection.Add("b", make(1));
    CNamed* pa = collection.Add("a", make(2));
    EXPECT_EQ(collection.GetAt(0), pb);
    EXPECT_EQ(collection.GetAt(1), pa);
    // With two entries the valid indexes are 0 and 1, so -1 and 2 are the nearest values outside
    // the range.
    for (int nIndex : {-1, 2})
        expectCollectionException(RNCatchOf([&] { collection.GetAt(nIndex); }), "ERNInvalidParamException",
                                  238);
    CNamedCollection empty;
    expectCollectionException(RNCatchOf([&] { empty.GetAt(0); }), "ERNInvalidParamException", 238);
}

TEST_F(TRNStringKeyCollectionTest, RemoveAndEraseKeepTheOrderOfTheRest)
{
    CRecordingCollection collection;
    std::vector<CNamed*> added;
    // The argument is evaluated before push_back, so the values run from 0 for "e" to 4 for "a"
    // and match the indexes in added. The names descend so that insertion order differs from
    // alphabetical order.
    for (const char* szName : {"e", "d", "c", "b", "a"})
        added.push_back(collection.Add(szName, make(static_cast<int>(added.size()))));
    collection.Remove("c");
    CNamedIterator it = collection.GetIterator();
    it.Next();
    // After "c" has gone the order is e, d, b, a, and the iterator stands on "d". Erase moves it
    // on to "b", which is added[3], so a loop must not call Next after erasing.
    collection.Erase(it);
    EXPECT_EQ(it.Get(), added[3]);
    EXPECT_EQ(entries(collection), (std::vector<CNamed*>{added[0], added[3], added[4]}));
    EXPECT_EQ(collection.Find("d"), nullptr);
    EXPECT_EQ(collection.m_destroyed, (std::vector<CNamed*>{added[2], added[1]}));

    // At its end Erase does nothing; erasing the last entry leaves the iterator at the end.
    it.Next();
    // The iterator has moved from "b" to "a", the last entry. Only "e" and "b" remain, hence the
    // count of 2 below.
    collection.Erase(it);
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(collection.Find("a"), nullptr);
    collection.Erase(it);
    EXPECT_EQ(collection.GetCount(), 2);
}

TEST_F(TRNStringKeyCollectionTest, OnePointerUnderTwoNamesIsDisposedOfOnce)
{
    CRecordingCollection collection;
    CNamed* p = make(1);
    collection.Add("a", p);
    collection.Add("b", p);
    collection.Add("c", make(2));
    // Three entries hold two distinct objects, so two disposals are expected. One disposal per
    // entry would delete p twice in a collection that owns its elements.
    collection.RemoveAll();
    EXPECT_EQ(collection.TimesDestroyed(p), 1);
    EXPECT_EQ(collection.m_destroyed.size(), 2u);

    // Removing one name unfiles the other too: no name is left pointing at a disposed object.
    collection.m_destroyed.clear();
    collection.Add("a", p);
    collection.Add("b", p);
    // Remove works on the object: it disposes of p and drops both entries, so the count falls from
    // 2 to 0.
    collection.Remove("a");
    EXPECT_EQ(collection.Find("b"), nullptr);
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_EQ(collection.TimesDestroyed(p), 1);

    // Erasing one of its entries keeps it for the other; erasing the last disposes of it.
    collection.m_destroyed.clear();
    collection.Add("a", p);
    collection.Add("b", p);
    CNamedIterator it = collection.GetIterator();
    // Erase works on the entry: "a" goes, p survives because "b" still refers to it, and the
    // iterator now stands on "b".
    collection.Erase(it);
    EXPECT_EQ(collection.TimesDestroyed(p), 0);
    EXPECT_EQ(collection.Find("b"), p);
    collection.Erase(it);
    EXPECT_EQ(collection.TimesDestroyed(p), 1);
    EXPECT_EQ(collection.Find("a"), nullptr);
    EXPECT_EQ(collection.Find("b"), nullptr);
}

TEST_F(TRNStringKeyCollectionTest, NullElementsCanBeFiled)
{
    CRecordingCollection collection;
    collection.Add("n", nullptr);
    // A name filed with null looks the same to Find as a name that is not filed.
    EXPECT_EQ(collection.Find("n"), nullptr);
    // AddNew does not count a name holding null as taken. It appends a second entry and leaves the
    // null one in place, so iteration gives both.
    CNamed* pNew = collection.AddNew("n");
    EXPECT_EQ(collection.Find("n"), pNew);
    EXPECT_EQ(entries(collection), (std::vector<CNamed*>{nullptr, pNew}));
    collection.RemoveAll();
    // RemoveAll does not pass the null entry to DestroyObject. An implementation of DestroyObject
    // sees pNew alone.
    EXPECT_EQ(collection.m_destroyed, std::vector<CNamed*>{pNew});
    // pNew came from CreateObject and not from m_pool, and the recording collection does not
    // delete, so the test has to.
    delete pNew;
}

TEST_F(TRNStringKeyCollectionTest, SetValueCopiesIntoTheFiledElement)
{
    CNamedCollection collection;
    CNamed* pFiled = collection.AddNew("x");
    CNamed source(42);
    // The value is written into the existing element and the same pointer comes back, so pointers
    // held by callers stay good.
    EXPECT_EQ(collection.SetValue("x", &source), pFiled);
    EXPECT_EQ(pFiled->m_nValue, 42);

    // A name that is not filed gets a new element that SetValue does not file.
    std::unique_ptr<CNamed> pLoose(collection.SetValue("y", &source));
    EXPECT_NE(pLoose.get(), nullptr);
    EXPECT_EQ(pLoose->m_nValue, 42);
    EXPECT_EQ(pLoose->m_strCreatedAs, "y");
    EXPECT_EQ(collection.GetCount(), 1);
    EXPECT_EQ(collection.Find("y"), nullptr);

    // A null source is refused even though "x" is filed.
    expectCollectionException(RNCatchOf([&] { collection.SetValue("x", nullptr); }), "ERNNullObjectException",
                              322);
    collection.m_bFailCreate = true;
    // "z" is not filed, so SetValue needs CreateObject, whose null answer becomes the exception.
    expectCollectionException(RNCatchOf([&] { collection.SetValue("z", &source); }),
                              "ERNMemoryAllocException", 333);
    EXPECT_EQ(collection.GetCount(), 1);
}

TEST_F(TRNStringKeyCollectionTest, CopyFromMergesByName)
{
    CNamedCollection target;
    CNamed* px = target.Add("x", new CNamed(1));
    CNamed* py = target.Add("y", new CNamed(2));
    CNamedCollection source;
    CNamed* pz = source.Add("z", new CNamed(30));
    // The source holds z before y, but the target keeps its own order: y is updated where it
    // stands, from 2 to 20, and z is appended.
    source.Add("y", new CNamed(20));

    target.CopyFrom(source);
    std::vector<CNamed*> after = entries(target);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], px);
    EXPECT_EQ(after[1], py);
    // The copy must be a new object. Both collections delete their elements, so a shared pointer
    // would be deleted twice.
    EXPECT_NE(after[2], pz);
    EXPECT_EQ(values(target), (std::vector<int>{1, 20, 30}));
    EXPECT_EQ(target.Find("z"), after[2]);
    EXPECT_EQ(values(source), (std::vector<int>{30, 20}));
}

TEST_F(TRNStringKeyCollectionTest, AssignMakesACopyOfNewObjects)
{
    CNamedCollection source;
    // Files d=0, c=1, b=2 and a=3. The later "c" with 9 takes the name from the element holding 1,
    // so the copy reads 0, 2, 3, 9.
    for (int i = 0; i < 4; ++i)
        source.Add(std::string(1, static_cast<char>('d' - i)).c_str(), new CNamed(i));
    // A superseded element has no name: it is not copied.
    source.Add("c", new CNamed(9));
    CNamedCollection target;
    target.Add("old", new CNamed(7));
    target.Assign(source);
    EXPECT_EQ(values(target), (std::vector<int>{0, 2, 3, 9}));
    EXPECT_EQ(target.Find("old"), nullptr);
    for (const char* szName : {"a", "b", "c", "d"})
    {
        ASSERT_NE(target.Find(szName), nullptr);
        EXPECT_NE(target.Find(szName), source.Find(szName));
        EXPECT_EQ(target.Find(szName)->m_nValue, source.Find(szName)->m_nValue);
    }
    const CNamedCollection& alias = target;
    // This is a self-assignment. Assign drops the target's old entries, as "old" shows, so the
    // operator must not empty the collection before reading from it.
    target = alias;
    EXPECT_EQ(values(target), (std::vector<int>{0, 2, 3, 9}));
}

TEST_F(TRNStringKeyCollectionTest, FailedCopyFromFilesNothingNewAndLeaksNothing)
{
    int nLiveBefore = CNamed::s_nLive;
    {
        CNamedCollection target;
        CNamed* pb = target.Add("b", new CNamed(1));
        CNamedCollection source;
        source.Add("a", new CNamed(10));
        source.Add("b", new CNamed(20));
        // Add returns the element it filed, so the flag can be set on it directly. "c" lies
        // between names that copy and one that is never reached.
        source.Add("c", new CNamed(30))->m_bRefuseCopy = true;
        source.Add("d", new CNamed(40));
        RNCaught caught = RNCatchOf([&] { target.CopyFrom(source); });
        EXPECT_EQ(caught.strClass, "ERNInvalidParamException");
        // Names walked before the failing one are updated in place; no new element is filed.
        EXPECT_EQ(entries(target), std::vector<CNamed*>{pb});
        EXPECT_EQ(pb->m_nValue, 20);
        // The five are pb and the four source elements. The copies made for "a" and "c" before the
        // failure must already be deleted.
        EXPECT_EQ(CNamed::s_nLive, nLiveBefore + 5);
    }
    // Both collections have gone out of scope, so a count above the starting value would mean a
    // leaked element.
    EXPECT_EQ(CNamed::s_nLive, nLiveBefore);
}

// An element class whose copy operation is not its assignment.
class CScriptLike
{
public:
    virtual ~CScriptLike() {}
    // The suffix marks each pass through Copy, so the text shows whether it ran and how often.
    void Copy(const CScriptLike& other) { m_strText = other.m_strText + " (copied)"; }
    std::string m_strText;

private:
    // Being private, the assignment cannot be used by the collection. Copying compiles only
    // through the TRNObjectCopy specialisation.
    CScriptLike& operator=(const CScriptLike&) = default;
};

// The specialisation must be declared before anything instantiates TRNObjectCopy for CScriptLike,
// so it stands ahead of the collection class.
template <> struct TRNObjectCopy<CScriptLike>
{
    static void Copy(CScriptLike& target, const CScriptLike& source) { target.Copy(source); }
};

class CScriptLikeIterator : public TRNObjectListIterator<CScriptLike>
{
public:
    using TRNObjectListIterator<CScriptLike>::TRNObjectListIterator;
};

class CScriptLikeConstIterator : public TRNObjectListConstIterator<CScriptLike>
{
public:
    using TRNObjectListConstIterator<CScriptLike>::TRNObjectListConstIterator;
};

class CScriptLikeCollection
    : public TRNStringKeyCollection<CScriptLike, CScriptLikeIterator, CScriptLikeConstIterator>
{
public:
    ~CScriptLikeCollection() override { RemoveAll(); }
    void DestroyObject(CScriptLike* pObject) override { delete pObject; }
    CScriptLike* CreateObject(const char*) override { return new CScriptLike(); }
};

TEST_F(TRNStringKeyCollectionTest, ElementClassSuppliesItsOwnCopy)
{
    CScriptLikeCollection source;
    source.AddNew("f")->m_strText = "body";
    CScriptLikeCollection target;
    target.Assign(source);
    ASSERT_NE(target.Find("f"), nullptr);
    // A single suffix proves that Assign copied through the specialisation exactly once.
    EXPECT_EQ(target.Find("f")->m_strText, "body (copied)");
}
