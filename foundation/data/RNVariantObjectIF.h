// IRNVariantObjectIF, a provider of a value kept outside the variant that refers to it.
#pragma once

#include "RNVariantType.h"

class CRNVariant;

// A variant of kind RN_VARIANT_OBJECT reads the provider's value only through GetValue
// and writes it only through SetValue; the variant never owns the provider.
class IRNVariantObjectIF
{
public:
    virtual ~IRNVariantObjectIF() {}

    // The kind of the value that the provider holds.
    virtual RNVariantType GetType() const = 0;
    // Stores the value into the provider.
    virtual void SetValue(const CRNVariant& value) = 0;
    // Copies the provider's current value into out.
    virtual void GetValue(CRNVariant& out) const = 0;
};
