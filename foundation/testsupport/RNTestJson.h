// Test helper: RNTestJson, a JSON value read from the lines of the simulators of sim/ (ready lines, control answers, records).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct RNTestJson
{
    enum Kind
    {
        NUL,
        BOOL,
        NUMBER,
        STRING,
        ARRAY,
        OBJECT
    };
    Kind kind = NUL;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<RNTestJson> items;
    // The members of an object in the order of the text.
    std::vector<std::pair<std::string, RNTestJson>> members;

    bool Has(const std::string& strKey) const;
    // The member, or the item; a null value when there is none.
    const RNTestJson& operator[](const std::string& strKey) const;
    const RNTestJson& operator[](size_t nIndex) const;
    size_t Size() const { return kind == ARRAY ? items.size() : members.size(); }
    long long Int() const { return static_cast<long long>(n); }

    // The value of the whole text (blanks around it allowed); null, with the reason in
    // *pstrError when given, for a text that is not one JSON value. \u escapes become UTF-8.
    static RNTestJson Parse(const std::string& strText, std::string* pstrError = nullptr);
};
