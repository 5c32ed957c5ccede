/*
 * Answers the engine's calls on a script machine that holds no script: lookups and runs end in an
 * error code, while address resolution and string copying work on memory the caller supplies.
 */
#include "amx.h"

int amx_FindPublic(AMX* amx, const char* name, int* index) {
  if (!amx || !name || !index) return AMX_ERR_PARAMS;
  return AMX_ERR_NOTFOUND;  // a machine without a script has no publics
}

int amx_Exec(AMX* amx, cell* retval, int index, int numparams) {
  if (retval) *retval = 0;
  if (!amx) return AMX_ERR_PARAMS;
  amx->error = amx->base ? AMX_ERR_INDEX : AMX_ERR_INIT;  // nothing to run either way
  return amx->error;
}

int amx_GetAddr(AMX* amx, cell amxAddress, cell** physicalAddress) {
  if (!amx || !physicalAddress) return AMX_ERR_PARAMS;
  *physicalAddress = nullptr;
  // The bound leaves room for a whole cell: with dataSize 16 the last valid address is 12.
  if (!amx->data || amxAddress < 0 || amxAddress % cell(sizeof(cell)) != 0 ||
      amxAddress > amx->dataSize - cell(sizeof(cell)))
    return AMX_ERR_MEMACCESS;
  *physicalAddress = reinterpret_cast<cell*>(amx->data + amxAddress);
  return AMX_ERR_NONE;
}

int amx_GetString(char* dest, const cell* source) {
  if (!dest || !source) return AMX_ERR_PARAMS;
  // Compared unsigned, so a packed cell whose first character is 0x80 or above, negative as a
  // cell, still counts as packed. 0x41424300 exceeds 0x00FFFFFF; a lone 0x41 does not.
  if (ucell(*source) > ucell(UNPACKEDMAX)) {
    // Packed: four characters a cell, the first in the highest byte.
    int i = 0;
    for (const cell* c = source;; ++c) {
      ucell v = ucell(*c);
      for (int shift = int(sizeof(cell) - 1) * 8; shift >= 0; shift -= 8) {
        char ch = char((v >> shift) & 0xff);
        dest[i++] = ch;
        if (ch == '\0') return AMX_ERR_NONE;
      }
    }
  }
  int i = 0;
  for (; source[i] != 0; ++i) dest[i] = char(source[i]);
  dest[i] = '\0';
  return AMX_ERR_NONE;
}
