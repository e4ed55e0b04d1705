#!/usr/bin/env bash
# Builds the program and its Debian package: build/qel3reader_<version>_<arch>.deb.
# Install it with: sudo apt install ./build/qel3reader_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
cpack -G DEB
ls -1 "$PWD"/qel3reader_*.deb
