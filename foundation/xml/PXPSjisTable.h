// The Shift_JIS double-byte table of the XML parser's translater (data in PXPSjisTable.cpp).
#pragma once

#include <cstdint>

#define PXP_SJIS_LEAD_COUNT 60
#define PXP_SJIS_TRAIL_COUNT 189
#define PXP_SJIS_INVALID 0xFFFE

// UTF-16 value of every code with a lead byte in 81-9F or E0-FC and a trail byte in
// 40-FC; codes without a character hold PXP_SJIS_INVALID.
extern const uint16_t g_PXPSjisTable[PXP_SJIS_LEAD_COUNT * PXP_SJIS_TRAIL_COUNT];
