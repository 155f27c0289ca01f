// CRNFakeVariantObject, a value provider for variant tests, and a reader of the modified flag.
#pragma once

#include "RNVariant.h"

// Keeps its value in a variant of its own and counts how often it is read and written,
// as a property of a target does through the object interface.
class CRNFakeVariantObject : public IRNVariantObjectIF
{
public:
    RNVariantType GetType() const override { return m_value.GetType(); }
    void SetValue(const CRNVariant& value) override
    {
        ++m_nWrites;
        m_value.Assign(value);
    }
    void GetValue(CRNVariant& out) const override
    {
        ++m_nReads;
        out.Assign(m_value);
    }

    CRNVariant m_value;
    mutable int m_nReads = 0;
    int m_nWrites = 0;
};

// Reads the protected modified flag of any variant.
struct RNModifiedFlag : CRNVariant
{
    static bool Of(const CRNVariant& value) { return value.*(&RNModifiedFlag::m_bModified); }
};
