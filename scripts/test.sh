#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Extra arguments go to ctest (e.g. -R Variant); KVT_JOBS=N sets the number
# of build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=ON >/dev/null
jobs=${KVT_JOBS:-$(nproc)}
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LANG=C.UTF-8
# The set-up installed Xvfb, xdotool and xwd: the X smoke test must not skip here.
export KVT_REQUIRE_X11=1
# The set-up installed the sqlite3 shell: the tests that make files with it must not skip here.
export KVT_REQUIRE_SQLITE3=1
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
