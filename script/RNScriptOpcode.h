// The opcodes of compiled script code with their operand sizes, and the constants of the image format.
#pragma once

#include "RNTypes.h"

#include <cstdint>

// One row per opcode: X(name, opcode byte, operand bytes). The compiler, the image
// decoder's checks and the machine all take their opcodes and operand sizes from here.
#define RN_SCRIPT_OPCODES(X)                                                                                 \
    X(DECLARE, 1, 5)                                                                                         \
    X(JUMP, 2, 4)                                                                                            \
    X(JUMP_FALSE, 3, 4)                                                                                      \
    X(ARGS_OPEN, 10, 0)                                                                                      \
    X(ARG_ADD, 11, 0)                                                                                        \
    X(RETURN_VALUE, 14, 0)                                                                                   \
    X(END, 15, 0)                                                                                            \
    X(MULTIPLY, 16, 0)                                                                                       \
    X(DIVIDE, 17, 0)                                                                                         \
    X(MODULO, 18, 0)                                                                                         \
    X(ADD, 19, 0)                                                                                            \
    X(SUBTRACT, 20, 0)                                                                                       \
    X(ASSIGN, 32, 0)                                                                                         \
    X(LESS, 48, 0)                                                                                           \
    X(GREATER, 49, 0)                                                                                        \
    X(LESS_EQUAL, 50, 0)                                                                                     \
    X(GREATER_EQUAL, 51, 0)                                                                                  \
    X(EQUAL, 52, 0)                                                                                          \
    X(NOT_EQUAL, 53, 0)                                                                                      \
    X(LOGICAL_AND, 54, 0)                                                                                    \
    X(LOGICAL_OR, 55, 0)                                                                                     \
    X(BIT_AND, 64, 0)                                                                                        \
    X(BIT_XOR, 65, 0)                                                                                        \
    X(BIT_OR, 66, 0)                                                                                         \
    X(SHIFT_LEFT, 67, 0)                                                                                     \
    X(SHIFT_RIGHT, 68, 0)                                                                                    \
    X(PLUS, 80, 0)                                                                                           \
    X(MINUS, 81, 0)                                                                                          \
    X(POST_INCREMENT, 82, 0)                                                                                 \
    X(POST_DECREMENT, 83, 0)                                                                                 \
    X(PRE_INCREMENT, 84, 0)                                                                                  \
    X(PRE_DECREMENT, 85, 0)                                                                                  \
    X(NOT, 86, 0)                                                                                            \
    X(COMPLEMENT, 87, 0)                                                                                     \
    X(PUSH_DECIMAL, 96, 4)                                                                                   \
    X(PUSH_HEX, 97, 4)                                                                                       \
    X(PUSH_REAL, 98, 8)                                                                                      \
    X(PUSH_STRING, 99, 4)                                                                                    \
    X(PUSH_TRUE, 100, 0)                                                                                     \
    X(PUSH_FALSE, 101, 0)                                                                                    \
    X(PUSH_NULL, 102, 0)                                                                                     \
    X(PUSH_VARIABLE, 103, 4)                                                                                 \
    X(CALL, 104, 4)

enum RNScriptOpcode : uint8_t
{
#define RN_SCRIPT_OPCODE_ENUM(name, code, size) RN_SCRIPT_OP_##name = code,
    RN_SCRIPT_OPCODES(RN_SCRIPT_OPCODE_ENUM)
#undef RN_SCRIPT_OPCODE_ENUM
};

// Whether the opcode is one of the table; unlisted opcodes carry no operand.
bool RNScriptIsListedOpcode(RN_BYTE nOpcode);
// The operand bytes that follow the opcode: 0 for an unlisted one.
int RNScriptOperandSize(RN_BYTE nOpcode);

// Every byte of a string literal is stored combined with this mask by exclusive or. It is
// part of the image format: the compiler, the machine and every stored image share it.
const RN_BYTE RN_SCRIPT_LITERAL_MASK = 0xFF;

// The fixed header of an image; all its numbers are big-endian.
const RN_SIZE_T RN_SCRIPT_HEADER_SIZE = 58;
const char RN_SCRIPT_MAGIC[8] = {'R', 'N', 'S', 'C', 'R', 'I', 'P', 'T'};
const RN_BYTE RN_SCRIPT_VERSION = 1;
enum : RN_SIZE_T
{
    RN_SCRIPT_AT_VERSION = 8,
    RN_SCRIPT_AT_SIZE = 9,
    RN_SCRIPT_AT_RETURN_TYPE = 13,
    RN_SCRIPT_AT_POOL = 14,
    RN_SCRIPT_AT_PARAMS = 18,
    RN_SCRIPT_AT_CODE = 22,
    RN_SCRIPT_AT_LINES = 26,
};
// One parameter entry: kind (1 byte), pool offset of the name (4 bytes).
const RN_SIZE_T RN_SCRIPT_PARAM_ENTRY_SIZE = 5;
// One line-table pair: code offset (4 bytes), source line (4 bytes).
const RN_SIZE_T RN_SCRIPT_LINE_PAIR_SIZE = 8;
