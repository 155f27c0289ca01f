// CRNPropertyObjectIF, the property's side as a value provider, under names of its own.
#pragma once

#include "RNVariantObjectIF.h"

// A property is a variant and a value provider at once, and both bases name GetType and
// SetValue. This layer answers the provider's operations through operations of other
// names, so that the property keeps the variant's own GetType and SetValue unchanged.
class CRNPropertyObjectIF : public IRNVariantObjectIF
{
public:
    RNVariantType GetType() const final { return getObjectType(); }
    void SetValue(const CRNVariant& value) final { setObjectValue(value); }
    void GetValue(CRNVariant& out) const final { getObjectValue(out); }

protected:
    virtual RNVariantType getObjectType() const = 0;
    virtual void setObjectValue(const CRNVariant& value) = 0;
    virtual void getObjectValue(CRNVariant& out) const = 0;
};
