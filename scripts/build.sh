#!/usr/bin/env bash
# Configures and builds the program into build/ (binaries in build/bin). A compiler
# warning fails the build (QEL3_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache share objects between checkouts of the project in different folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL3_WERROR=ON >/dev/null
cmake --build build "$@"
