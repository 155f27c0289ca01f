// Operand sizes of the opcodes, looked up in a table built from the opcode list.
#include "RNScriptOpcode.h"

namespace
{
// Operand size + 1 for listed opcodes, 0 for unlisted ones.
struct OperandTable
{
    uint8_t anSize[256];
    constexpr OperandTable() : anSize()
    {
#define RN_SCRIPT_OPCODE_SIZE(name, code, size) anSize[code] = size + 1;
        RN_SCRIPT_OPCODES(RN_SCRIPT_OPCODE_SIZE)
#undef RN_SCRIPT_OPCODE_SIZE
    }
};

constexpr OperandTable s_table;
} // namespace

bool RNScriptIsListedOpcode(RN_BYTE nOpcode)
{
    return s_table.anSize[nOpcode] != 0;
}

int RNScriptOperandSize(RN_BYTE nOpcode)
{
    return s_table.anSize[nOpcode] == 0 ? 0 : s_table.anSize[nOpcode] - 1;
}
