#!/usr/bin/env bash
# Installs what is needed, builds everything, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

preset=${TR_TEST_PRESET:-release}
cmake --preset "$preset" >/dev/null
case "$preset" in
    release) build_dir=build ;;
    *) build_dir=build-$preset ;;
esac

# A German locale for the tests that run under decimal commas too.
if [ ! -e "$build_dir/locale/de_DE.UTF-8/LC_NUMERIC" ]; then
    mkdir -p "$build_dir/locale"
    localedef -i de_DE -f UTF-8 "$build_dir/locale/de_DE.UTF-8" 2>/dev/null || true
fi

cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600
