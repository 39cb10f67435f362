#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package in build/package/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/ensure-packages.sh"
"$top/scripts/build.sh"
rm -rf "$top/build/package"
cmake --build "$top/build" --target package
