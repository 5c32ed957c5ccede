// The Small abstract machine as the engine's script binding uses it: the machine record,
// cells, natives, error codes and the four operations it calls. The engine never loads a
// script, so a machine here holds none: publics are never found, execution reports that the
// machine is not initialised, and only addresses inside a data block the caller attached
// resolve.
#pragma once

#include <cstdint>

#include "windef.h"

typedef int32_t cell;
typedef uint32_t ucell;

struct tagAMX;
typedef cell (*AMX_NATIVE)(struct tagAMX* amx, cell* params);  // params[0]: argument bytes

typedef struct tagAMX_NATIVE_INFO {
  const char* name;
  AMX_NATIVE func;
} AMX_NATIVE_INFO;

typedef struct tagAMX {
  unsigned char* base;  // the loaded script image; null: no script
  unsigned char* data;  // the data segment (cells), or null
  cell dataSize;        // bytes in the data segment
  cell pri, alt;        // registers
  int flags;
  int error;            // the last run's result
} AMX;

// Results.
enum {
  AMX_ERR_NONE = 0,
  AMX_ERR_EXIT = 1,
  AMX_ERR_ASSERT = 2,
  AMX_ERR_STACKERR = 3,
  AMX_ERR_BOUNDS = 4,
  AMX_ERR_MEMACCESS = 5,
  AMX_ERR_INVINSTR = 6,
  AMX_ERR_STACKLOW = 7,
  AMX_ERR_HEAPLOW = 8,
  AMX_ERR_CALLBACK = 9,
  AMX_ERR_NATIVE = 10,
  AMX_ERR_DIVIDE = 11,
  AMX_ERR_SLEEP = 12,  // the script paused: continue with AMX_EXEC_CONT
  AMX_ERR_MEMORY = 16,
  AMX_ERR_FORMAT = 17,
  AMX_ERR_VERSION = 18,
  AMX_ERR_NOTFOUND = 19,
  AMX_ERR_INDEX = 20,
  AMX_ERR_DEBUG = 21,
  AMX_ERR_INIT = 22,
  AMX_ERR_USERDATA = 23,
  AMX_ERR_INIT_JIT = 24,
  AMX_ERR_PARAMS = 25,
  AMX_ERR_DOMAIN = 26,
};

#define AMX_EXEC_MAIN -1  // amx_Exec index: the script's main entry
#define AMX_EXEC_CONT -2  // amx_Exec index: continue after AMX_ERR_SLEEP

// A string cell holding a value above this is packed (four characters per cell, the first
// in the highest byte); otherwise the string is unpacked, one character per cell.
#define UNPACKEDMAX ((1 << ((sizeof(cell) - 1) * 8)) - 1)

int amx_FindPublic(AMX* amx, const char* name, int* index);
int amx_Exec(AMX* amx, cell* retval, int index, int numparams);
// The address of a cell of the data segment; AMX_ERR_MEMACCESS outside it.
int amx_GetAddr(AMX* amx, cell amxAddress, cell** physicalAddress);
// Copies a zero-terminated script string (packed or unpacked) into dest.
int amx_GetString(char* dest, const cell* source);
