// The XML node classes: lists, maps, iterators, attributes, lookups, merge, removal and the writer.
#include "RNXmlComment.h"
#include "RNXmlTreeSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace xmltest;

namespace
{
// Loads the text and hands back the root element, which stays owned by the document. A test that
// calls this again on the same document must take the new root, as the merge and writer tests do
// by assigning pRoot afresh.
CRNXmlElement* rootOf(CRNXmlDocument& document, const char* szText)
{
    loadText(document, szText);
    return document.GetDocumentElement();
}

// Copies the characters into a std::string, so the results of getters can be compared with
// literals by value and are printed readably when an expectation fails.
std::string text(const CRNString& str)
{
    return str.GetBuffer();
}
} // namespace

TEST(RNXmlElementTest, AttributeGettersConvert)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r i='12' f='1.9' x='x' t='TRUE' z='0' n='-3' e=''/>");
    // A fraction is cut off, not rounded: '1.9' gives 1. Text that is no number, an empty value
    // and a missing attribute give the caller's default of 7, a number that none of the readable
    // values has.
    EXPECT_EQ(12, pRoot->GetAttributeInt("i", 7));
    EXPECT_EQ(1, pRoot->GetAttributeInt("f", 7));
    EXPECT_EQ(-3, pRoot->GetAttributeInt("n", 7));
    EXPECT_EQ(7, pRoot->GetAttributeInt("x", 7));
    EXPECT_EQ(7, pRoot->GetAttributeInt("missing", 7));
    EXPECT_EQ(7, pRoot->GetAttributeInt("e", 7));
    // For readable values the default is the opposite of the expected result, so returning the
    // default by mistake would fail. 'TRUE' in capitals and the non-zero '12' count as true, '0'
    // as false.
    EXPECT_TRUE(pRoot->GetAttributeBool("t", false));
    EXPECT_FALSE(pRoot->GetAttributeBool("z", true));
    EXPECT_TRUE(pRoot->GetAttributeBool("i", false));
    // The value 'x' is neither a number nor a truth word, so the result has to follow the default.
    // Trying both defaults shows that it is not simply fixed.
    EXPECT_TRUE(pRoot->GetAttributeBool("x", true));
    EXPECT_FALSE(pRoot->GetAttributeBool("x", false));
    EXPECT_TRUE(pRoot->GetAttributeBool("e", true));
    EXPECT_TRUE(pRoot->GetAttributeBool("missing", true));
    EXPECT_EQ("12", text(pRoot->GetAttribute("i")));
    // GetAttribute gives an empty string for a missing attribute, just as it would for e=''. A
    // caller that must tell the two apart has to ask GetAttributeNode, which gives null.
    EXPECT_EQ("", text(pRoot->GetAttribute("missing")));
    EXPECT_EQ(nullptr, pRoot->GetAttributeNode("missing"));
}

TEST(RNXmlElementTest, SetAttributeKeepsPlacesAndChecksArguments)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r a='1' b='2'/>");
    // Setting an existing name changes the value in its place, and a new name goes to the end: a,
    // b becomes a, b, c. The dump compares order as well as values.
    pRoot->SetAttribute("a", "3");
    pRoot->SetAttribute("c", "4");
    EXPECT_EQ("r a=\"3\" b=\"2\" c=\"4\"\n", dump(pRoot));
    // Error 4 is what these tests expect for a null argument, whether it is the name or the value.
    // The dump further down shows no "x", so neither call left half an attribute behind.
    EXPECT_EQ(4u, xmlErrorOf([&] { pRoot->SetAttribute(nullptr, "x"); }));
    EXPECT_EQ(4u, xmlErrorOf([&] { pRoot->SetAttribute("x", nullptr); }));

    // A node of the same name replaces the old one in its place.
    CRNXmlAttribute* pNew = document.CreateAttribute("b");
    // The created attribute is loose and has to be given its value and then attached. From
    // SetAttributeNode on the element owns it, which is why the test doesn't destroy it.
    pNew->SetNodeValue("9");
    pRoot->SetAttributeNode(pNew);
    EXPECT_EQ("r a=\"3\" b=\"9\" c=\"4\"\n", dump(pRoot));
    pRoot->RemoveAttribute("a");
    // Removing a name that isn't there is no error and leaves the other attributes alone.
    pRoot->RemoveAttribute("missing");
    EXPECT_EQ("r b=\"9\" c=\"4\"\n", dump(pRoot));

    // Without an owner document no attribute can be made.
    CRNXmlElement loose("loose");
    EXPECT_EQ(4u, xmlErrorOf([&] { loose.SetAttribute("a", "1"); }));
}

TEST(RNXmlElementTest, NamesPrefixesAndNamespaces)
{
    CRNXmlDocument document;
    // The root declares one prefixed and one default namespace. The unprefixed child must resolve
    // to urn:d and the prefixed one to urn:p, both through their parent, as they declare nothing
    // themselves.
    CRNXmlElement* pRoot = rootOf(document, "<p:r xmlns:p='urn:p' xmlns='urn:d'><c/><p:d/></p:r>");
    CRNXmlElement* pChild = pRoot->FindChildElement("c");
    // The search compares the whole tag name including its prefix, so "p:d" is what finds this
    // child.
    CRNXmlElement* pPrefixed = pRoot->FindChildElement("p:d");
    ASSERT_NE(nullptr, pPrefixed);
    EXPECT_EQ("p", text(pRoot->GetPrefix()));
    EXPECT_EQ("r", text(pRoot->GetLocalName()));
    EXPECT_EQ("", text(pChild->GetPrefix()));
    EXPECT_EQ("urn:p", text(pPrefixed->GetNamespaceURI()));
    EXPECT_EQ("urn:d", text(pChild->GetNamespaceURI()));
    // The root element's parent is the document node itself, not null. Code that climbs the
    // parents has to expect a node that is no element at the top.
    EXPECT_EQ(&document, pRoot->GetParentNode());
    EXPECT_EQ(pRoot, pChild->GetParentNode());
    // SetPrefix rewrites the tag name, and the namespace follows from the current prefix: nothing
    // declares q, so the URI becomes empty. An empty prefix takes the colon away too, turning
    // "q:d" into "d".
    pPrefixed->SetPrefix("q");
    EXPECT_EQ("q:d", text(pPrefixed->GetTagName()));
    EXPECT_EQ("", text(pPrefixed->GetNamespaceURI()));
    pPrefixed->SetPrefix("");
    EXPECT_EQ("d", text(pPrefixed->GetNodeName()));
}

TEST(RNXmlElementTest, NodeListOwnsAndChecks)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r><a/><b/><c/></r>");
    CRNXmlNodeList* pChildren = pRoot->GetChildNodes();
    ASSERT_EQ(3, pChildren->GetLength());
    EXPECT_EQ("b", text(pChildren->GetItem(1)->GetNodeName()));
    // With three children the valid indexes are 0 to 2. Both the length itself and a negative
    // index raise error 2, instead of giving null.
    EXPECT_EQ(2u, xmlErrorOf([&] { pChildren->GetItem(3); }));
    EXPECT_EQ(2u, xmlErrorOf([&] { pChildren->GetItem(-1); }));
    for (int nCall = 0; nCall < 4; ++nCall)
    {
        // The four list operations take turns with a null node and must all raise error 4. The
        // call number is streamed into the message, since the failing line is the same for all
        // four.
        EXPECT_EQ(4u, xmlErrorOf(
                          [&]
                          {
                              if (nCall == 0)
                                  pChildren->Append(nullptr);
                              else if (nCall == 1)
                                  pChildren->Prepend(nullptr);
                              else if (nCall == 2)
                                  pChildren->Remove(nullptr);
                              else
                                  pChildren->Replace(nullptr, pChildren->GetItem(0));
                          }))
            << nCall;
    }

    // Removing a node that is not in the list changes nothing; a present one is destroyed.
    CRNXmlElement* pStranger = document.CreateElement("x");
    // The refused removal leaves pStranger with the test, so it can still be put into the tree by
    // the next call.
    EXPECT_EQ(nullptr, pRoot->RemoveChild(pStranger));
    // The new node comes first and the one to be replaced second. The result is compared with null
    // but never followed, because the replaced node is already destroyed by then.
    EXPECT_NE(nullptr, pRoot->ReplaceChild(pStranger, pChildren->GetItem(0)));
    EXPECT_EQ(pRoot, pStranger->GetParentNode());
    // After the replacement the children are x, b, c, so index 1 is b and x, c remain.
    EXPECT_NE(nullptr, pRoot->RemoveChild(pChildren->GetItem(1)));
    EXPECT_EQ("r\n  x\n  c\n", dump(pRoot));
    pRoot->PrependChild(document.CreateTextNode("t"));
    EXPECT_EQ("r\n  #text \"t\"\n  x\n  c\n", dump(pRoot));

    // A collecting list refers to the nodes without owning them.
    CRNXmlNodeList found(false);
    document.GetElementsByTagName("c", &found);
    // Clearing the collected list must not touch the element it found: the root still has its
    // text, x and c, three children in all.
    found.Clear();
    EXPECT_EQ(3, pChildren->GetLength());
}

TEST(RNXmlElementTest, ReplaceLeakedNewNodeIsTheCallers)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r><a/></r>");
    CRNXmlElement* pNew = document.CreateElement("n");
    CRNXmlElement* pStranger = document.CreateElement("s");
    // pStranger is no child of the root, so nothing is replaced and null comes back. The list
    // hasn't taken pNew either, and the test must destroy both nodes itself. A caller that ignores
    // the null result would leak the new node.
    EXPECT_EQ(nullptr, pRoot->ReplaceChild(pNew, pStranger));
    EXPECT_EQ("r\n  a\n", dump(pRoot));
    pNew->Destroy();
    pStranger->Destroy();
}

TEST(RNXmlElementTest, IteratorsEraseAndInsert)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r><a/><b/><c/></r>");
    CRNXmlNodeIterator it = pRoot->GetChildNodes()->GetIterator();
    it.Next();
    // Erase moves the iterator on to the following node: from b it comes to stand on c. A loop
    // that erases must therefore not call Next as well, or it would skip a node.
    it.Erase();
    EXPECT_EQ("c", text(it.Get()->GetNodeName()));
    // Insert places the node before the current one and stands on the new node. From c this gives
    // a, n, c with the iterator on n, so two steps lead to the end.
    it.Insert(document.CreateElement("n"));
    EXPECT_EQ("n", text(it.Get()->GetNodeName()));
    EXPECT_EQ(4u, xmlErrorOf([&] { it.Insert(nullptr); }));
    it.Next();
    it.Next();
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(nullptr, it.Get());
    // At the end Erase and Next do nothing, and Get gives null instead of raising an error.
    it.Erase();
    it.Next();
    EXPECT_EQ("r\n  a\n  n\n  c\n", dump(pRoot));

    // An iterator over no list at all behaves like one over an empty list: it is at its end from
    // the start and may be stepped without harm.
    CRNXmlNodeConstIterator none(nullptr);
    EXPECT_TRUE(none.IsEnd());
    EXPECT_EQ(nullptr, none.Get());
    none.Next();
    CRNXmlNodeList empty(true);
    EXPECT_TRUE(empty.GetConstIterator().IsEnd());
}

TEST(RNXmlElementTest, NamedNodeMap)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r a='1' b='2'/>");
    CRNXmlNamedNodeMap* pMap = pRoot->GetAttributes();
    EXPECT_EQ(4u, xmlErrorOf([&] { pMap->GetNamedItem(nullptr); }));
    EXPECT_EQ(4u, xmlErrorOf([&] { pMap->SetNamedItem("a", nullptr); }));
    EXPECT_EQ(4u, xmlErrorOf([&] { pMap->SetNamedItemNode(nullptr); }));
    CRNXmlAttribute* pLoose = document.CreateAttribute("z");
    // The map takes nodes by name, so the positional operations of a list refuse with null. The
    // length stays 2 and pLoose is still loose, which lets the next step enter it.
    EXPECT_EQ(nullptr, pMap->Append(pLoose));
    EXPECT_EQ(nullptr, pMap->Prepend(pLoose));
    EXPECT_EQ(nullptr, pMap->Replace(pLoose, pMap->GetNamedItem("a")));
    EXPECT_EQ(2, pMap->GetLength());
    // Entered under another name than its own; the same node again changes nothing.
    EXPECT_EQ(nullptr, pMap->SetNamedItem("c", pLoose));
    // SetNamedItem returns the node held before under that name: null the first time, pLoose
    // itself the second. Entering the same node again must not destroy it, as the lookup that
    // follows still uses it.
    EXPECT_EQ(pLoose, pMap->SetNamedItem("c", pLoose));
    EXPECT_EQ(pLoose, pMap->GetNamedItem("c"));
    // The removed node is reported as non-null once; the second attempt finds no such name and
    // gives null. What remains is b and the entry under "c".
    EXPECT_NE(nullptr, pMap->RemoveNamedItem("a"));
    EXPECT_EQ(nullptr, pMap->RemoveNamedItem("a"));
    EXPECT_EQ(nullptr, pMap->GetNamedItem("a"));
    EXPECT_EQ(2, pMap->GetLength());
    // Clear has to empty the name lookup together with the nodes. A name left behind would lead to
    // a destroyed node.
    pMap->Clear();
    EXPECT_EQ(nullptr, pMap->GetNamedItem("b"));
    EXPECT_EQ(0, pMap->GetLength());
}

TEST(RNXmlElementTest, NodesBelongToOneOwningListAtATime)
{
    // A node held by two owning lists would be destroyed twice: every way in refuses it and
    // leaves the tree as it was.
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r a='1'><b/><c/></r>");
    CRNXmlNodeList* pChildren = pRoot->GetChildNodes();
    IRNXmlNode* pB = pChildren->GetItem(0);
    // The second element starts without children and attributes, so any node that slipped into it
    // would show up in the dump.
    CRNXmlElement* pOther = document.CreateElement("o");
    pRoot->AppendChild(pOther);
    CRNXmlAttribute* pA = pRoot->GetAttributeNode("a");
    const std::string strBefore = dump(pRoot);
    // The lambdas capture by reference and run later in the loop. They cover append, prepend,
    // replace and insert for a child, and both ways of setting an attribute. The third moves b
    // within its own list, which is refused too.
    const std::function<void()> calls[] = {
        [&] { pOther->AppendChild(pB); },
        [&] { pOther->PrependChild(pB); },
        [&] { pChildren->Replace(pB, pChildren->GetItem(1)); },
        [&] { pOther->GetChildNodes()->GetIterator().Insert(pB); },
        [&] { pOther->SetAttributeNode(pA); },
        [&] { pOther->GetAttributes()->SetNamedItem("x", pA); },
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i)
    {
        EXPECT_EQ(4u, xmlErrorOf(calls[i])) << i;
        // Comparing after each call, not once at the end, shows which call changed the tree.
        EXPECT_EQ(strBefore, dump(pRoot)) << i;
    }

    // A list that only refers to its nodes may hold any node, even twice, and destroys none.
    CRNXmlNodeList refs(false);
    // The list goes from b, b to o, b, b by the prepend. Remove takes out one b, leaving o, b, and
    // Replace turns that into o, o. Both return the node that left, which is still alive here.
    refs.Append(pB);
    refs.Append(pB);
    refs.Prepend(pOther);
    EXPECT_EQ(pB, refs.Remove(pB));
    EXPECT_EQ(pB, refs.Replace(pOther, pB));
    CRNXmlNodeIterator it = refs.GetIterator();
    // Erasing the first o leaves the iterator on the second, and b is inserted before it: b, o.
    it.Erase();
    it.Insert(pB);
    EXPECT_EQ(2, refs.GetLength());
    EXPECT_EQ(pB, refs.GetItem(0));
    EXPECT_EQ(pOther, refs.GetItem(1));
    refs.Clear();
    EXPECT_EQ(strBefore, dump(pRoot));

    // So does a named map that does not own, under any names.
    CRNXmlNamedNodeMap names(false);
    // One attribute now stands under two names, "one" and its own name "a". Giving "one" to pB
    // returns the displaced pA, while "a" still leads to pA, so the entries are independent of
    // each other.
    EXPECT_EQ(nullptr, names.SetNamedItem("one", pA));
    EXPECT_EQ(nullptr, names.SetNamedItemNode(pA));
    EXPECT_EQ(pA, names.GetNamedItem("one"));
    EXPECT_EQ(pA, names.GetNamedItem("a"));
    EXPECT_EQ(pA, names.SetNamedItem("one", pB));
    EXPECT_EQ(pB, names.GetNamedItem("one"));
    EXPECT_EQ(pA, names.RemoveNamedItem("a"));
    names.Clear();
    EXPECT_EQ(strBefore, dump(pRoot));
}

TEST(RNXmlElementTest, MapKeepsTheNameANodeWasEnteredUnder)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r a='1' b='2'/>");
    // A renamed attribute is still found under its old name, and written with its new one.
    pRoot->GetAttributeNode("a")->SetNodeName("z");
    EXPECT_NE(nullptr, pRoot->GetAttributeNode("a"));
    EXPECT_EQ(nullptr, pRoot->GetAttributeNode("z"));
    EXPECT_EQ("<r z=\"1\" b=\"2\"/>", text(pRoot->ToString(false)));
    // The lookup goes by the entered names a and b. It finds no z, so a new attribute is added at
    // the end instead of changing the renamed one.
    pRoot->SetAttribute("z", "3");
    EXPECT_EQ("<r z=\"1\" b=\"2\" z=\"3\"/>", text(pRoot->ToString(false)));
    // A loose element's names are its own.
    CRNXmlElement loose("loose");
    // No document or map is needed to rename an element.
    loose.SetTagName("other");
    EXPECT_EQ("other", text(loose.GetTagName()));
}

TEST(RNXmlElementTest, DeepTreesGoWithoutDeepRecursion)
{
    // Far deeper than any stack would take one call per level.
    const int nDepth = 100000;
    CRNXmlDocument document;
    IRNXmlNode* pParent = &document;
    for (int i = 0; i < nDepth; ++i)
    {
        CRNXmlElement* pElement = document.CreateElement("d");
        // The attribute gives each level a map entry besides its child, so both kinds of content
        // are torn down at depth.
        pElement->SetAttribute("n", "1");
        pParent->AppendChild(pElement);
        pParent = pElement;
    }
    // A subtree destroyed on its own, then the rest with the document.
    CRNXmlElement* pMiddle = document.GetDocumentElement();
    // The root is the first of 100000 levels. After 50000 steps pMiddle is level 50001, and the
    // Clear below destroys the 49999 levels under it. The other 50001 go when the document leaves
    // scope; there a recursion per level would end the test run rather than fail an expectation.
    for (int i = 0; i < nDepth / 2; ++i)
        pMiddle = static_cast<CRNXmlElement*>(pMiddle->GetChildNodes()->GetItem(0));
    pMiddle->GetChildNodes()->Clear();
    EXPECT_EQ(0, pMiddle->GetChildNodes()->GetLength());
}

TEST(RNXmlElementTest, TextContent)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r>one<x/>two</r>");
    // GetText reads the first text child and doesn't join the texts around x: "one", not "onetwo".
    // SetText likewise changes that first text and leaves the element and the later text in place.
    EXPECT_EQ("one", text(pRoot->GetText()));
    pRoot->SetText("new");
    EXPECT_EQ("r\n  #text \"new\"\n  x\n  #text \"two\"\n", dump(pRoot));
    // After an empty text is set, GetText no longer stops at the first place but finds "two".
    pRoot->SetText("");
    EXPECT_EQ("two", text(pRoot->GetText()));
    CRNXmlElement* pEmpty = pRoot->FindChildElement("x");
    EXPECT_EQ(nullptr, pEmpty->GetFirstTextNode());
    // An element without a text child gets one made for it.
    pEmpty->SetText("t");
    EXPECT_EQ("t", text(pEmpty->GetText()));
    CRNXmlElement loose("loose");
    // Making a text node takes an owner document. Without one SetText quietly does nothing, unlike
    // SetAttribute, which raises error 4 on a loose element.
    loose.SetText("lost");
    EXPECT_EQ(0, loose.GetChildNodes()->GetLength());
}

TEST(RNXmlElementTest, ChildOperationsOnLeavesDoNothing)
{
    CRNXmlDocument document;
    CRNXmlText* pText = document.CreateTextNode("t");
    CRNXmlElement* pElement = document.CreateElement("e");
    // A text node can have no children, so the operations give null and raise no error. The
    // element is not taken over, which is why the test destroys it at the end.
    EXPECT_EQ(nullptr, pText->AppendChild(pElement));
    EXPECT_EQ(nullptr, pText->PrependChild(pElement));
    EXPECT_EQ(nullptr, pText->RemoveChild(pElement));
    EXPECT_EQ(nullptr, pText->ReplaceChild(pElement, pElement));
    EXPECT_EQ(nullptr, pText->GetChildNodes());
    EXPECT_EQ(nullptr, pText->GetAttributes());
    EXPECT_EQ("#text", text(pText->GetNodeName()));
    pText->Clear();
    EXPECT_EQ("", text(pText->GetNodeValue()));
    // An element has no value of its own: setting one is ignored and it reads as empty.
    pElement->SetNodeValue("ignored");
    EXPECT_EQ("", text(pElement->GetNodeValue()));
    pText->SetUserValue(7);
    EXPECT_EQ(7u, pText->GetUserValue());
    pText->Destroy();
    pElement->Destroy();
}

TEST(RNXmlElementTest, PathsFindAndCreate)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<r/>");
    // With false the path is only looked up. With true the missing steps are created, here both a
    // and b, and the last one is returned. The later lookup gives the same node, so nothing is
    // created twice.
    EXPECT_EQ(nullptr, pRoot->FindElementByPath("a/b", false));
    CRNXmlElement* pB = pRoot->FindElementByPath("a/b", true);
    ASSERT_NE(nullptr, pB);
    EXPECT_EQ("b", text(pB->GetTagName()));
    EXPECT_EQ(pB, pRoot->FindElementByPath("a/b", false));
    // A slash at the end adds no further step: "a/" is a itself.
    EXPECT_EQ(pRoot->FindChildElement("a"), pRoot->FindElementByPath("a/", false));
    // An empty segment is part of a name.
    EXPECT_EQ(nullptr, pRoot->FindElementByPath("a//b", false));
    EXPECT_EQ("/b", text(pRoot->FindElementByPath("a//b", true)->GetTagName()));
    // An empty path names no element and gives null even when creating is allowed.
    EXPECT_EQ(nullptr, pRoot->FindElementByPath("", true));
    EXPECT_EQ("r\n  a\n    b\n    /b\n", dump(pRoot));
    CRNXmlElement loose("loose");
    EXPECT_EQ(nullptr, loose.FindElementByPath("a", true));
}

TEST(RNXmlElementTest, ElementsByTagNameInDocumentOrder)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<x><x id='1'><y><x id='2'/></y></x><x id='3'/></x>");
    CRNXmlNodeList found(false);
    // The search covers all levels below the element but leaves out the element itself, though the
    // root is an x too. A parent comes before its descendants, hence 1, 2, 3.
    pRoot->GetElementsByTagName("x", &found);
    ASSERT_EQ(3, found.GetLength());
    EXPECT_EQ("1", text(static_cast<CRNXmlElement*>(found.GetItem(0))->GetAttribute("id")));
    EXPECT_EQ("2", text(static_cast<CRNXmlElement*>(found.GetItem(1))->GetAttribute("id")));
    EXPECT_EQ("3", text(static_cast<CRNXmlElement*>(found.GetItem(2))->GetAttribute("id")));
    CRNXmlNodeList all(false);
    // Searched from the document, the root is a descendant like the others: four hits, with the
    // root first.
    document.GetElementsByTagName("x", &all);
    EXPECT_EQ(4, all.GetLength());
    EXPECT_EQ(pRoot, all.GetItem(0));
    EXPECT_EQ(pRoot->FindChildElementByAttribute("x", "id", "3"), found.GetItem(2));
    // FindChildElementByAttribute looks at direct children. The element with id 2 sits below y and
    // is not found.
    EXPECT_EQ(nullptr, pRoot->FindChildElementByAttribute("x", "id", "2"));
}

TEST(RNXmlElementTest, MergeByTagAndByKey)
{
    const char* szSource = "<s a='2'><b k='k1' n='new'><i/></b><c/>src</s>";
    CRNXmlDocument target;
    CRNXmlDocument source;
    loadText(source, szSource);
    CRNXmlElement* pRoot = rootOf(target, "<t a='1' only='t'><b k='k0'/><b k='k1'/>tgt</t>");
    // The key k pairs the source's b with the second b of the target, which gains n and the child
    // i. Attribute a is overwritten, "only" is kept, and c and the text have no partner and are
    // appended. The source is used again below, so merging must leave it whole.
    pRoot->MergeFrom(*source.GetDocumentElement(), "k");
    EXPECT_EQ("t a=\"2\" only=\"t\"\n"
              "  b k=\"k0\"\n"
              "  b k=\"k1\" n=\"new\"\n"
              "    i\n"
              "  #text \"tgt\"\n"
              "  c\n"
              "  #text \"src\"\n",
              dump(pRoot));
    EXPECT_EQ("tgt", text(pRoot->GetText()));

    // Without a key the first child of the same tag name takes the merge.
    pRoot = rootOf(target, "<t><b k='k0'/><b k='k1'/></t>");
    // The first b takes over k='k1' as an ordinary attribute, so both now carry the same key
    // value.
    pRoot->MergeFrom(*source.GetDocumentElement(), "");
    EXPECT_EQ("t a=\"2\"\n  b k=\"k1\" n=\"new\"\n    i\n  b k=\"k1\"\n  c\n  #text \"src\"\n", dump(pRoot));

    // A source child without the key attribute never matches.
    pRoot = rootOf(target, "<t><b/></t>");
    CRNXmlDocument keyless;
    loadText(keyless, "<s><b x='1'/></s>");
    pRoot->MergeFrom(*keyless.GetDocumentElement(), "k");
    EXPECT_EQ("t\n  b\n  b x=\"1\"\n", dump(pRoot));

    // Merging into itself copies its texts once and ends.
    pRoot = rootOf(target, "<t><b/>x</t>");
    // The b is paired with itself and gains nothing, while the text is appended as for any source.
    // The copy must not be visited in turn, or the merge would never end.
    pRoot->MergeFrom(*pRoot, "");
    EXPECT_EQ("t\n  b\n  #text \"x\"\n  #text \"x\"\n", dump(pRoot));
}

TEST(RNXmlElementTest, RemoveElementsByAttributeKinds)
{
    const char* szDocument =
        "<r><e v='0'><e v='5'/></e><e><e v='0'/><e v='2'/></e><e v='9'><e v='0'/></e>t</r>";
    struct Case
    {
        int nKind;
        const char* szText;
        const char* szLeft;
    };
    // Left: the v attributes that stay, in document order ("-" for an element without one).
    const Case cases[] = {
        {RN_XML_COMPARE_EQUAL, "0", "- 2 9"},
        {RN_XML_COMPARE_NOT_EQUAL, "0", "0 - 0"},
        {RN_XML_COMPARE_LESS, "2", "- 2 9"},
        {RN_XML_COMPARE_GREATER, "2", "0 - 0 2"},
        {RN_XML_COMPARE_LESS_EQUAL, "2", "- 9"},
        {RN_XML_COMPARE_GREATER_EQUAL, "5", "0 - 0 2"},
        {17, "0", "0 5 - 0 2 9 0"},
    };
    for (const Case& c : cases)
    {
        // Removal changes the tree, so each case loads its own document.
        CRNXmlDocument document;
        loadText(document, szDocument);
        document.RemoveElementsByAttribute("v", c.szText, c.nKind);
        CRNXmlNodeList all(false);
        document.GetElementsByTagName("e", &all);
        std::string strLeft;
        for (CRNXmlNodeConstIterator it = all.GetConstIterator(); !it.IsEnd(); it.Next())
        {
            const CRNXmlElement* p = static_cast<const CRNXmlElement*>(it.Get());
            // GetAttribute alone would give an empty string for the element without v. The node
            // lookup tells the cases apart and writes "-".
            strLeft += (strLeft.empty() ? "" : " ") +
                       (p->GetAttributeNode("v") != nullptr ? text(p->GetAttribute("v")) : std::string("-"));
        }
        EXPECT_EQ(c.szLeft, strLeft) << c.nKind << " " << c.szText;
        EXPECT_EQ("t", text(document.GetDocumentElement()->GetText()));
    }
}

TEST(RNXmlElementTest, EqualityCopyAndClear)
{
    CRNXmlDocument first;
    CRNXmlDocument second;
    loadText(first, "<r a='1' b='2'><c>t</c><!--x--></r>");
    loadText(second, "<r b='2' a='1'><c>t</c><!--x--></r>");
    EXPECT_FALSE(first.GetDocumentElement()->IsEqualNode(second.GetDocumentElement()))
        << "attribute order counts";
    CRNXmlElement* pCopy = second.CreateElement("other");
    // The copy is attached before it is filled, so the document destroys it and the test need not.
    second.GetDocumentElement()->AppendChild(pCopy);
    // CopyFrom takes over the tag name, attributes and children, so "other" becomes an r equal to
    // the source. The copied children belong to the target's document, not to the one they came
    // from.
    pCopy->CopyFrom(*first.GetDocumentElement());
    pCopy->SetUserValue(3);
    EXPECT_TRUE(pCopy->IsEqualNode(first.GetDocumentElement())) << "user values do not count";
    EXPECT_EQ(&second, static_cast<CRNXmlElement*>(pCopy->GetChildNodes()->GetItem(0))->GetOwnerDocument());
    // With false the two copied children are added to the two already there, giving four. Copying
    // a node onto itself must keep them, so it can't clear its children before reading them.
    pCopy->CopyChildren(*first.GetDocumentElement(), false);
    EXPECT_EQ(4, pCopy->GetChildNodes()->GetLength());
    pCopy->CopyFrom(*pCopy);
    EXPECT_EQ(4, pCopy->GetChildNodes()->GetLength());
    // Clear empties name, attributes and children, but the node stays in its parent and remains
    // usable.
    pCopy->Clear();
    EXPECT_EQ("", text(pCopy->GetTagName()));
    EXPECT_EQ(0, pCopy->GetAttributes()->GetLength());
    EXPECT_EQ(0, pCopy->GetChildNodes()->GetLength());
}

TEST(RNXmlElementTest, WriterLayout)
{
    CRNXmlDocument document;
    CRNXmlElement* pRoot = rootOf(document, "<a><b/><c x='1'/></a>");
    EXPECT_EQ("<a><b/><c x=\"1\"/></a>", text(pRoot->ToString(false)));
    // With true the element is written without its children, and so as an empty tag.
    EXPECT_EQ("<a/>", text(pRoot->ToString(true)));
    document.SetFormatOutput(true);
    EXPECT_EQ("<a>\r\n\t<b/>\r\n\t<c x=\"1\"/>\r\n</a>\r\n", text(pRoot->ToString(false)));
    // Without line breaks; the indent cache keeps the old indent text outside a Save.
    document.SetLineBreak(false);
    document.SetIndentString("  ");
    // Indenting goes on without line breaks, so the children still have their tab. The closing tag
    // is at depth 0 and gets none.
    EXPECT_EQ("<a>\t<b/>\t<c x=\"1\"/></a>", text(pRoot->ToString(false)));
    document.SetLineBreak(true);
    document.SetNewLine("\n");

    // Mixed content is written on one line; texts lose their outer tabs and line feeds.
    pRoot = rootOf(document, "<a>\n\tx <b>y</b>\n<!--c--></a>");
    // Spaces are no outer tabs or line feeds, so "\n\tx " becomes "x " and keeps its blank. The
    // text holding just a line feed vanishes. With formatting off, below, the content is written
    // as it was read.
    EXPECT_EQ("<a>x <b>y</b><!--c--></a>\n", text(pRoot->ToString(false)));
    document.SetFormatOutput(false);
    EXPECT_EQ("<a>\n\tx <b>y</b>\n<!--c--></a>", text(pRoot->ToString(false)));

    // Only texts of line feeds and tabs: an empty element; a text of one space is written.
    pRoot = rootOf(document, "<a><b>\n\t\n</b><c> </c></a>");
    EXPECT_EQ("<a><b/><c> </c></a>", text(pRoot->ToString(false)));

    // ToString writes values and texts unescaped; Save of the element escapes when asked.
    pRoot = rootOf(document, "<a v='a&lt;b'>&amp;&quot;</a>");
    EXPECT_EQ("<a v=\"a<b\">&\"</a>", text(pRoot->ToString(false)));
    CRNStringStream stream;
    // The stream was closed, so Save opens it and closes it again. In the second round it is
    // opened beforehand and must stay open; its text then holds just the second output.
    pRoot->Save(&stream, true);
    EXPECT_EQ("<a v=\"a&lt;b\">&amp;&quot;</a>", text(stream.GetString()));
    EXPECT_FALSE(stream.IsOpen());
    stream.Open(RN_OPEN_MODE_WRITE);
    pRoot->Save(&stream, false);
    EXPECT_TRUE(stream.IsOpen()) << "a stream that was open stays open";
    EXPECT_EQ("<a v=\"a<b\">&\"</a>", text(stream.GetString()));
    // An attribute writes its own leading blank, so the element can put attributes one after
    // another.
    EXPECT_EQ(" v=\"a<b\"", text(pRoot->GetAttributeNode("v")->ToString(false)));

    CRNXmlComment* pComment = document.CreateComment("note");
    EXPECT_EQ("<!--note-->", text(pComment->ToString(false)));
    // The comment was never put into the tree, so the test still owns it.
    pComment->Destroy();
}
