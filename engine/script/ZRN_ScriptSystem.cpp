/*
 * Finds a script function by name in one shared machine and runs it to its end within a single
 * call, resuming it as long as it reports sleep.
 */
#include "ZRN_ScriptSystem.h"

#include <cstdio>
#include <strings.h>

#include "ZRN_LogFile.h"

AMX g_ScriptMachine = {};
int g_bScriptLoaded = 0;
int g_bScriptBusy = 0;
cell g_nScriptResult = 0;

namespace {
// A script that keeps reporting "sleep" is continued at most this many times in one call.
const int kMaxContinues = 100000;
} // namespace

int CallScriptFunction(const char* name)
{
  if (!g_bScriptLoaded)
    return 0;
  if (g_bScriptBusy)
    return 1;
  if (!name)
    return 0;

  // "Main" skips the lookup below through the short circuit and so keeps this index.
  int index = AMX_EXEC_MAIN;
  if (strcasecmp(name, "Main") != 0 && amx_FindPublic(&g_ScriptMachine, name, &index) != AMX_ERR_NONE) {
    static const char kMissing[] = "Public function is not present";
    std::printf("%s\n", kMissing);
    ZRN_LOG_ERROR(LOG_UNKNOWN, "%s", kMissing);
    return 0;
  }

  g_bScriptBusy = 1;
  int err = amx_Exec(&g_ScriptMachine, &g_nScriptResult, index, 0);
  // The bound keeps a script that sleeps forever from hanging the caller: one start plus at most
  // 100000 continues.
  for (int i = 0; err == AMX_ERR_SLEEP && i < kMaxContinues; ++i)
    err = amx_Exec(&g_ScriptMachine, &g_nScriptResult, AMX_EXEC_CONT, 0);
  if (err == AMX_ERR_SLEEP)
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Script %s still asleep after %d continues", name, kMaxContinues);
  g_bScriptBusy = 0;
  return err == AMX_ERR_NONE ? 1 : 0;
}
