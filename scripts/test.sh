#!/usr/bin/env bash
# Sets up, builds and runs every test. Window tests need an X server: a virtual one is
# started when none is given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build=${ZRN_BUILD_DIR:-build}
export ZRN_NO_MESSAGEBOX=1
ctest_args=(--test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300)
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ctest "${ctest_args[@]}"
else
  ctest "${ctest_args[@]}"
fi
