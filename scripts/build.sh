#!/usr/bin/env bash
# Configures (once) and builds the project into ./build. Incremental: a second run with nothing
# changed does no work.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"
if [ ! -f "$build/build.ninja" ]; then
    # A compiler cache, where the machine has one, makes rebuilds in fresh trees cheap.
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
cmake --build "$build" -- -j"$(nproc)"
