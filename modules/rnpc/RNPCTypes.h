// Module ids and shared constants of the RNPC module.
#pragma once

#include "RNCMTypes.h"

// The module id of the module library, the instance, the definitions and the packet.
#define RN_MODULE_RNPC "RNMDRNPC"
// The module id of the ARC4 cipher.
#define RN_MODULE_RNPC_ENCRYPT "RNMDRNPCEncrypt"

// The fixed 14-byte header in front of every payload, and the packet's whole capacity.
const int RNPC_HEADER_SIZE = 14;
const int RNPC_PACKET_CAPACITY = 512;
