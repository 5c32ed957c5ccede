#!/usr/bin/env bash
# Sets up, builds and runs every test. Window tests need an X server: a virtual one is
# started when none is given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build=${ZRN_BUILD_DIR:-build}
export ZRN_NO_MESSAGEBOX=1
run_ctest() { ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300; }
if [ -z "${DISPLAY:-}" ]; then
  export -f run_ctest
  export build
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c run_ctest
else
  run_ctest
fi
