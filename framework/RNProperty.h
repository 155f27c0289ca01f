// CRNProperty, one node of a property tree: a named variant value with uniquely named children.
#pragma once

#include "RNApiObject.h"
#include "RNCMTypes.h"
#include "RNPropertyIterator.h"
#include "RNPropertyObjectIF.h"
#include "RNVariant.h"

#include <string>

class CRNPropertyCollection;
class CRNXmlElement;

// Selects the property's own Clear (see there); it carries nothing.
struct RNPropertyTreeTag
{
};

// Nodes are addressed by dotted paths of child names below the node a path is resolved
// on (exact, case-sensitive parts; an empty part names nothing; a trailing "." is
// ignored). A node built from a "Property" definition element keeps it: "variable" nodes
// get their children at run time, "auto" nodes build theirs on the first path lookup
// through them. Properties are made and deleted only through the controller's factories
// and end through Release; a child ends only through its parent's collection. The tree
// has no lock: callers hold the owning target's lock (CRNTargetLock).
class CRNProperty : public CRNVariant, public CRNApiObject, public CRNPropertyObjectIF
{
public:
    CRNProperty(CRNCMApi* pApi, CRNProperty* pParent);
    // Releases the children with their subtrees; the parent's collection is not told.
    ~CRNProperty() override;

    // The value layer keeps its own meaning of these names (see CRNPropertyObjectIF).
    using CRNVariant::Assign;
    using CRNVariant::GetType;
    using CRNVariant::SetValue;
    using CRNApiObject::CopyFrom;

    // Hands the property to the controller's DeleteProperty (onDelete, then the deleter).
    virtual void Release();
    virtual CRNString* GetName();
    virtual void SetName(RN_CONST_STR szName);
    virtual bool IsVariable() const;
    virtual void SetVariable(bool bVariable);
    // True when neither the node nor a node below holds a value.
    virtual bool IsEmpty() const;
    // True when the modified flag is set on the node or a node below.
    virtual bool IsModified() const;
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    // The tree's clear: values emptied and modified flags cleared down the tree; variable
    // nodes lose their children. It is not the value layer's Clear, which the variant's own
    // setters call and which empties only this node's value: the tag parameter keeps the two
    // apart, so that assigning an empty value never reaches the children. Call it as Clear().
    virtual void Clear(RNPropertyTreeTag = RNPropertyTreeTag());
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // Modified flags cleared down the tree; values stay.
    virtual void ResetModified();
    // The child of exactly that name; never builds children.
    virtual CRNProperty* FindChild(RN_CONST_STR szName);
    // A new empty child; a null or empty name becomes the number of children. A name in
    // use raises ERNInvalidParamException.
    virtual CRNProperty* AddChild(RN_CONST_STR szName);
    virtual void RemoveChild(RN_CONST_STR szName);
    virtual void RemoveAllChildren();
    virtual CRNPropertyIterator GetChildIterator();
    virtual CRNPropertyConstIterator GetChildConstIterator() const;
    virtual int GetChildCount() const;
    // The node reached by the dotted path; null for an empty or malformed path, or for a
    // missing part when bCreate is false (with bCreate the missing parts are added).
    virtual CRNProperty* FindByPath(RN_CONST_STR szPath, bool bCreate);
    // The names from the root down to this node joined by "." (the root's too, even empty).
    virtual CRNString GetFullPath() const;
    // The source laid over this node: node data copied, each source child merged into the
    // child of its name (made when missing); children the source lacks stay.
    virtual void MergeFrom(CRNProperty* pSource);
    virtual CRNProperty* Assign(CRNProperty* pSource);
    // This node becomes a copy of the source with all its children, then onCopy(source).
    virtual void CopyFrom(CRNProperty* pSource);
    virtual CRNProperty* GetThis();
    // One line a node: indent tabs, "name=" and the value's debug text (an unnamed node
    // gives the root name, "<root>" for null), a line feed; the children one tab deeper.
    virtual CRNString Dump(int nIndent, RN_CONST_STR szRootName) const;
    virtual void onDelete();
    virtual void onCopy(CRNProperty* pSource);

    // Keeps the definition element and reads "variable" and "auto" from it; builds the
    // declared children at once when neither is set.
    void SetDefinition(CRNXmlElement* pElement);
    // One child per "Property" element below the definition, recursively.
    void BuildChildren();
    // Value with its modified flag, name, both flags and the definition; children untouched.
    void CopyNodeData(CRNProperty* pSource);

protected:
    RNVariantType getObjectType() const override;
    void setObjectValue(const CRNVariant& value) override;
    void getObjectValue(CRNVariant& out) const override;

private:
    // The definition element while the define data it belongs to is still loaded, else null.
    CRNXmlElement* liveDefinition() const;
    // The collection, made on first use.
    CRNPropertyCollection* children();
    void dumpTo(std::string& strText, int nIndent, const char* szRootName) const;
    // Whether other is this node, lies below it, or lies above it.
    bool isRelatedTo(const CRNProperty* pOther) const;
    // A detached copy of the source, for copies between related nodes.
    CRNProperty* snapshot(CRNProperty* pSource);
    void copyFromUnrelated(CRNProperty* pSource);
    void mergeFromUnrelated(CRNProperty* pSource);

    CRNString m_strName;
    CRNPropertyCollection* m_pChildren;
    CRNProperty* m_pParent;
    bool m_bVariable;
    bool m_bAuto;
    CRNXmlElement* m_pDefinition;
    // The controller's define generation in which the definition was taken.
    unsigned m_nDefinitionGeneration;
};
