#pragma once
// The script runner: calls a public function of the loaded Small script by name. The engine
// calls it every frame with "Update", "Pre3DRender" and "Render". No script is ever loaded
// here, so every call returns 0 at once.

#include "amx.h"

extern AMX g_ScriptMachine;   // the one abstract machine, never initialised
extern int g_bScriptLoaded;   // never set
extern int g_bScriptBusy;     // set while a run is in progress
extern cell g_nScriptResult;  // the last run's return value

// 0 without a script; 1 while a run is in progress; otherwise runs "Main" (any letter case)
// or the public of that name and gives 1 when the run ended without error, else 0. A
// missing public is logged.
int CallScriptFunction(const char* name);
