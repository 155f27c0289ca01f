// The token rows of the script language, its keyword map and the lexer's character sets.
#pragma once

#include "RNTypes.h"

#include <map>
#include <string>

// Token classes.
enum RNScriptTokenClass : int
{
    RN_SCRIPT_CLASS_END = 1000, // end of the table; also the wildcard and the start of an expression
    RN_SCRIPT_CLASS_KEYWORD = 1001,
    RN_SCRIPT_CLASS_TYPE = 1002,
    RN_SCRIPT_CLASS_BRACE = 1003,
    RN_SCRIPT_CLASS_PARENTHESIS = 1004,
    RN_SCRIPT_CLASS_SEPARATOR = 1005,
    RN_SCRIPT_CLASS_PREFIX = 1006,
    RN_SCRIPT_CLASS_BINARY = 1007,
    RN_SCRIPT_CLASS_ASSIGNMENT = 1008,
    RN_SCRIPT_CLASS_INCREMENT = 1009,
    RN_SCRIPT_CLASS_LITERAL = 1100,
    RN_SCRIPT_CLASS_NAME = 1101,
};

// Token ids. A type keyword's id is the variant kind it stands for; the operator ids
// are also the precedence levels of the expression compiler, tighter first.
enum RNScriptTokenId : int
{
    RN_SCRIPT_TOKEN_VOID = 0,
    RN_SCRIPT_TOKEN_IF = 100,
    RN_SCRIPT_TOKEN_ELSE = 101,
    RN_SCRIPT_TOKEN_FOR = 102,
    RN_SCRIPT_TOKEN_BREAK = 103,
    RN_SCRIPT_TOKEN_RETURN = 104,
    RN_SCRIPT_TOKEN_COMMENT = 105,
    RN_SCRIPT_TOKEN_BLOCK_START = 200,
    RN_SCRIPT_TOKEN_BLOCK_END = 201,
    RN_SCRIPT_TOKEN_OPEN = 202,
    RN_SCRIPT_TOKEN_DECIMAL = 300,
    RN_SCRIPT_TOKEN_HEX = 301,
    RN_SCRIPT_TOKEN_REAL = 302,
    RN_SCRIPT_TOKEN_STRING = 303,
    RN_SCRIPT_TOKEN_TRUE = 304,
    RN_SCRIPT_TOKEN_FALSE = 305,
    RN_SCRIPT_TOKEN_NULL = 306,
    RN_SCRIPT_TOKEN_NAME = 307,
    RN_SCRIPT_TOKEN_CALL = 308,
    RN_SCRIPT_TOKEN_POST_INCREMENT = 400,
    RN_SCRIPT_TOKEN_POST_DECREMENT = 401,
    RN_SCRIPT_TOKEN_PRE_INCREMENT = 402,
    RN_SCRIPT_TOKEN_PRE_DECREMENT = 403,
    RN_SCRIPT_TOKEN_UNARY_PLUS = 404,
    RN_SCRIPT_TOKEN_UNARY_MINUS = 405,
    RN_SCRIPT_TOKEN_NOT = 450,
    RN_SCRIPT_TOKEN_COMPLEMENT = 451,
    RN_SCRIPT_TOKEN_PLUS = 503,
    RN_SCRIPT_TOKEN_MINUS = 504,
    RN_SCRIPT_TOKEN_ASSIGN = 700,
    RN_SCRIPT_TOKEN_CLOSE = 800,
    RN_SCRIPT_TOKEN_COMMA = 900,
    RN_SCRIPT_TOKEN_SEMICOLON = 901,
    RN_SCRIPT_TOKEN_WILDCARD = 1000,
};

struct RNScriptTokenRow
{
    const char* szText;
    RN_BYTE nOpcode;
    int nId;
    int nClass;
};

// The rows of the tokens that have no fixed text.
extern const RNScriptTokenRow RN_SCRIPT_ROW_DECIMAL;
extern const RNScriptTokenRow RN_SCRIPT_ROW_HEX;
extern const RNScriptTokenRow RN_SCRIPT_ROW_REAL;
extern const RNScriptTokenRow RN_SCRIPT_ROW_STRING;
extern const RNScriptTokenRow RN_SCRIPT_ROW_NAME;
extern const RNScriptTokenRow RN_SCRIPT_ROW_CALL;
// The second meanings that the expression compiler gives "+", "-", "++" and "--".
extern const RNScriptTokenRow RN_SCRIPT_ROW_UNARY_PLUS;
extern const RNScriptTokenRow RN_SCRIPT_ROW_UNARY_MINUS;
extern const RNScriptTokenRow RN_SCRIPT_ROW_POST_INCREMENT;
extern const RNScriptTokenRow RN_SCRIPT_ROW_POST_DECREMENT;

// The keyword and operator rows by their text.
const std::map<std::string, const RNScriptTokenRow*>& RNScriptKeywordMap();

// The lexer's character sets.
bool RNScriptIsSpace(RN_BYTE c);
bool RNScriptIsOperatorChar(RN_BYTE c);
bool RNScriptIsDecimalDigit(RN_BYTE c);
bool RNScriptIsHexDigit(RN_BYTE c);
// Whether the two operator characters form one token ("!=", "==", "&&", "++", "--",
// "//", "||", "<<", "<=", ">>", ">=").
bool RNScriptIsOperatorPair(RN_BYTE cFirst, RN_BYTE cSecond);
