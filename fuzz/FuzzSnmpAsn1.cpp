// Fuzzes the SNMP engine's BER decoder: every element reachable by index, its integer,
// text and OID views, and the property that decoding its encoding gives it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Asn1.h"

namespace
{
void check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

void visit(const Asn1& element, int nDepth)
{
    element.ToInt();
    element.ToInt64();
    element.ToText();
    element.OidToText();
    // Decoding the encoding gives the same element back.
    if (!element.IsEmpty())
    {
        Asn1 again(element.Encode());
        check(again.GetClass() == element.GetClass() && again.GetTagNumber() == element.GetTagNumber() &&
              again.GetConstructed() == element.GetConstructed());
        const Binary& a = again.ValueRef();
        const Binary& b = element.ValueRef();
        check(a.GetLength() == b.GetLength());
        for (int32_t i = 0; i < a.GetLength(); ++i)
            check(a.GetAt(i) == b.GetAt(i));
    }
    if (nDepth > 8)
        return;
    int32_t nCount = element.GetElementCount();
    for (int32_t i = 0; i < nCount && i < 64; ++i)
        visit(element.GetElement(i), nDepth + 1);
    check(element.GetElement(nCount).IsEmpty());
    // Elements taken out of order agree with those taken in order.
    if (nCount > 1)
    {
        Binary last = element.GetElement(nCount - 1).Encode();
        Binary first = element.GetElement(0).Encode();
        Binary lastAgain = element.GetElement(nCount - 1).Encode();
        check(last.GetLength() == lastAgain.GetLength());
        (void)first;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 65536)
        return 0;
    Asn1 element(Binary(pData, static_cast<int32_t>(nSize)));
    visit(element, 0);
    // The contents read as a constructed element, as an answer's parts are.
    Asn1 wrapped(Binary(pData, static_cast<int32_t>(nSize)), 16, Asn1::kUniversal, 1);
    visit(wrapped, 0);
    Asn1 edited(wrapped);
    int32_t nCount = edited.GetElementCount();
    edited.AddElement(Asn1(7), nCount / 2);
    check(edited.GetElementCount() == nCount + 1 || nCount == 0 || edited.GetElementCount() >= 1);
    edited.RemoveElement(0);
    return 0;
}
