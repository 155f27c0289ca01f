// The token table of the script language and the lexer's character sets, built once at start.
#include "RNScriptToken.h"

#include <cstring>

namespace
{
// Turns source text into tokens by table lookup. A static table gives each fixed spelling its
// opcode, id and class, and a map built from it on first use finds a row by its text. Tokens
// without a fixed spelling, and the second meanings of four operators, have standalone rows that
// the map doesn't hold, so a caller has to pick those by context. Character tests read one flag
// table that is filled during static initialisation, and a separate test decides whether two
// operator characters belong together.
const RNScriptTokenRow s_rows[] = {
    {"void", 0, RN_SCRIPT_TOKEN_VOID, RN_SCRIPT_CLASS_KEYWORD},
    {"int", 1, 6, RN_SCRIPT_CLASS_TYPE},
    {"uint", 1, 7, RN_SCRIPT_CLASS_TYPE},
    {"long", 1, 8, RN_SCRIPT_CLASS_TYPE},
    {"ulong", 1, 9, RN_SCRIPT_CLASS_TYPE},
    {"int64", 1, 10, RN_SCRIPT_CLASS_TYPE},
    {"uint64", 1, 11, RN_SCRIPT_CLASS_TYPE},
    {"short", 1, 4, RN_SCRIPT_CLASS_TYPE},
    {"ushort", 1, 5, RN_SCRIPT_CLASS_TYPE},
    {"bool", 1, 1, RN_SCRIPT_CLASS_TYPE},
    {"char", 1, 2, RN_SCRIPT_CLASS_TYPE},
    {"byte", 1, 3, RN_SCRIPT_CLASS_TYPE},
    {"float", 1, 12, RN_SCRIPT_CLASS_TYPE},
    {"double", 1, 13, RN_SCRIPT_CLASS_TYPE},
    {"string", 1, 14, RN_SCRIPT_CLASS_TYPE},
    {"object", 1, 20, RN_SCRIPT_CLASS_TYPE},
    {"binary", 1, 15, RN_SCRIPT_CLASS_TYPE},
    {"true", 100, RN_SCRIPT_TOKEN_TRUE, RN_SCRIPT_CLASS_LITERAL},
    {"false", 101, RN_SCRIPT_TOKEN_FALSE, RN_SCRIPT_CLASS_LITERAL},
    {"NULL", 102, RN_SCRIPT_TOKEN_NULL, RN_SCRIPT_CLASS_LITERAL},
    {"if", 0, RN_SCRIPT_TOKEN_IF, RN_SCRIPT_CLASS_KEYWORD},
    {"else", 0, RN_SCRIPT_TOKEN_ELSE, RN_SCRIPT_CLASS_KEYWORD},
    {"for", 0, RN_SCRIPT_TOKEN_FOR, RN_SCRIPT_CLASS_KEYWORD},
    {"break", 0, RN_SCRIPT_TOKEN_BREAK, RN_SCRIPT_CLASS_KEYWORD},
    {"return", 0, RN_SCRIPT_TOKEN_RETURN, RN_SCRIPT_CLASS_KEYWORD},
    {"//", 0, RN_SCRIPT_TOKEN_COMMENT, RN_SCRIPT_CLASS_KEYWORD},
    {"{", 0, RN_SCRIPT_TOKEN_BLOCK_START, RN_SCRIPT_CLASS_BRACE},
    {"}", 0, RN_SCRIPT_TOKEN_BLOCK_END, RN_SCRIPT_CLASS_BRACE},
    {"(", 0, RN_SCRIPT_TOKEN_OPEN, RN_SCRIPT_CLASS_PARENTHESIS},
    {")", 0, RN_SCRIPT_TOKEN_CLOSE, RN_SCRIPT_CLASS_PARENTHESIS},
    {"++", 84, RN_SCRIPT_TOKEN_PRE_INCREMENT, RN_SCRIPT_CLASS_INCREMENT},
    {"--", 85, RN_SCRIPT_TOKEN_PRE_DECREMENT, RN_SCRIPT_CLASS_INCREMENT},
    {"!", 86, RN_SCRIPT_TOKEN_NOT, RN_SCRIPT_CLASS_PREFIX},
    {"~", 87, RN_SCRIPT_TOKEN_COMPLEMENT, RN_SCRIPT_CLASS_PREFIX},
    {"*", 16, 500, RN_SCRIPT_CLASS_BINARY},
    {"/", 17, 501, RN_SCRIPT_CLASS_BINARY},
    {"%", 18, 502, RN_SCRIPT_CLASS_BINARY},
    {"+", 19, RN_SCRIPT_TOKEN_PLUS, RN_SCRIPT_CLASS_BINARY},
    {"-", 20, RN_SCRIPT_TOKEN_MINUS, RN_SCRIPT_CLASS_BINARY},
    {"<<", 67, 550, RN_SCRIPT_CLASS_BINARY},
    {">>", 68, 551, RN_SCRIPT_CLASS_BINARY},
    {"<", 48, 600, RN_SCRIPT_CLASS_BINARY},
    {">", 49, 601, RN_SCRIPT_CLASS_BINARY},
    {"<=", 50, 602, RN_SCRIPT_CLASS_BINARY},
    {">=", 51, 603, RN_SCRIPT_CLASS_BINARY},
    {"==", 52, 604, RN_SCRIPT_CLASS_BINARY},
    {"!=", 53, 605, RN_SCRIPT_CLASS_BINARY},
    {"&", 64, 650, RN_SCRIPT_CLASS_BINARY},
    {"^", 65, 651, RN_SCRIPT_CLASS_BINARY},
    {"|", 66, 652, RN_SCRIPT_CLASS_BINARY},
    {"&&", 54, 653, RN_SCRIPT_CLASS_BINARY},
    {"||", 55, 654, RN_SCRIPT_CLASS_BINARY},
    {"=", 32, RN_SCRIPT_TOKEN_ASSIGN, RN_SCRIPT_CLASS_ASSIGNMENT},
    {";", 0, RN_SCRIPT_TOKEN_SEMICOLON, RN_SCRIPT_CLASS_SEPARATOR},
    {",", 11, RN_SCRIPT_TOKEN_COMMA, RN_SCRIPT_CLASS_SEPARATOR},
    {"", 0, RN_SCRIPT_CLASS_END, RN_SCRIPT_CLASS_END},
};

// The four character sets as one table of flags.
enum : RN_BYTE
{
    // Each set has its own bit, so one byte can be in several: '7' carries 4 | 8 = 12, while 'a'
    // carries only 8.
    CHAR_SPACE = 1,
    CHAR_OPERATOR = 2,
    CHAR_DECIMAL = 4,
    CHAR_HEX = 8,
};

struct CharSets
{
    RN_BYTE anFlags[256];
    // The empty initialiser zeroes the flags, which mark() needs because it only ORs bits in.
    CharSets() : anFlags()
    {
        mark(" \t\n\r", CHAR_SPACE);
        // Quotes, the dot and the underscore are in none of the four sets.
        mark("(){}+-*/%&|!=<>:;~^,", CHAR_OPERATOR);
        mark("1234567890", CHAR_DECIMAL);
        mark("1234567890abcdefABCDEF", CHAR_HEX);
    }
    void mark(const char* szChars, RN_BYTE nFlag)
    {
        // The cast keeps a char that is negative on signed-char platforms from indexing before the
        // array. The loop stops at the terminator, so byte 0 belongs to no set.
        for (const char* p = szChars; *p != 0; ++p)
            anFlags[static_cast<RN_BYTE>(*p)] |= nFlag;
    }
};

// Static initialisers in other source files may run before this one; until it is built the flags
// are zero and the character tests answer false.
const CharSets s_charSets;

struct KeywordMap
{
    // The values point into s_rows, which lives as long as the program, so nothing here is owned
    // or freed.
    std::map<std::string, const RNScriptTokenRow*> map;
    KeywordMap()
    {
        for (const RNScriptTokenRow& row : s_rows)
        {
            // Leaving out the end row means that looking up an empty text finds nothing.
            if (row.nClass != RN_SCRIPT_CLASS_END)
                map[row.szText] = &row;
        }
    }
};
} // namespace

// Opcodes 96, 97 and 98 are the pushes whose number RNScriptStep keeps as signed, unsigned and
// double.
const RNScriptTokenRow RN_SCRIPT_ROW_DECIMAL = {"", 96, RN_SCRIPT_TOKEN_DECIMAL, RN_SCRIPT_CLASS_LITERAL};
const RNScriptTokenRow RN_SCRIPT_ROW_HEX = {"", 97, RN_SCRIPT_TOKEN_HEX, RN_SCRIPT_CLASS_LITERAL};
const RNScriptTokenRow RN_SCRIPT_ROW_REAL = {"", 98, RN_SCRIPT_TOKEN_REAL, RN_SCRIPT_CLASS_LITERAL};
const RNScriptTokenRow RN_SCRIPT_ROW_STRING = {"", 99, RN_SCRIPT_TOKEN_STRING, RN_SCRIPT_CLASS_LITERAL};
const RNScriptTokenRow RN_SCRIPT_ROW_NAME = {"", 103, RN_SCRIPT_TOKEN_NAME, RN_SCRIPT_CLASS_NAME};
const RNScriptTokenRow RN_SCRIPT_ROW_CALL = {"", 104, RN_SCRIPT_TOKEN_CALL, RN_SCRIPT_CLASS_NAME};
// The map answers "+" with the binary row, opcode 19. As ids are precedence levels, 404 and 405
// bind tighter than the binary operators from 500 up: in -a * b the minus applies to a first.
const RNScriptTokenRow RN_SCRIPT_ROW_UNARY_PLUS = {"+", 80, RN_SCRIPT_TOKEN_UNARY_PLUS,
                                                   RN_SCRIPT_CLASS_BINARY};
const RNScriptTokenRow RN_SCRIPT_ROW_UNARY_MINUS = {"-", 81, RN_SCRIPT_TOKEN_UNARY_MINUS,
                                                    RN_SCRIPT_CLASS_BINARY};
// The map answers "++" and "--" with the prefix rows, 84 and 85. The postfix ids 400 and 401 come
// before the prefix ones, 402 and 403, and so bind tighter.
const RNScriptTokenRow RN_SCRIPT_ROW_POST_INCREMENT = {"++", 82, RN_SCRIPT_TOKEN_POST_INCREMENT,
                                                       RN_SCRIPT_CLASS_INCREMENT};
const RNScriptTokenRow RN_SCRIPT_ROW_POST_DECREMENT = {"--", 83, RN_SCRIPT_TOKEN_POST_DECREMENT,
                                                       RN_SCRIPT_CLASS_INCREMENT};

// Matching is exact and case-sensitive: "NULL" is found, "null" is not.
const std::map<std::string, const RNScriptTokenRow*>& RNScriptKeywordMap()
{
    static const KeywordMap s_map;
    return s_map.map;
}

bool RNScriptIsSpace(RN_BYTE c)
{
    return (s_charSets.anFlags[c] & CHAR_SPACE) != 0;
}

bool RNScriptIsOperatorChar(RN_BYTE c)
{
    return (s_charSets.anFlags[c] & CHAR_OPERATOR) != 0;
}

bool RNScriptIsDecimalDigit(RN_BYTE c)
{
    return (s_charSets.anFlags[c] & CHAR_DECIMAL) != 0;
}

// The 'x' of a 0x prefix is not in this set.
bool RNScriptIsHexDigit(RN_BYTE c)
{
    return (s_charSets.anFlags[c] & CHAR_HEX) != 0;
}

// Order counts: '<' then '=' matches, '=' then '<' does not. Each pair listed here also has a row
// in s_rows; a pair added to only one of the two places would be joined without a row, or never
// joined.
bool RNScriptIsOperatorPair(RN_BYTE cFirst, RN_BYTE cSecond)
{
    static const char* const s_pairs[] = {"!=", "==", "&&", "++", "--", "//", "||", "<<", "<=", ">>", ">="};
    for (const char* szPair : s_pairs)
    {
        if (static_cast<RN_BYTE>(szPair[0]) == cFirst && static_cast<RN_BYTE>(szPair[1]) == cSecond)
            return true;
    }
    return false;
}
