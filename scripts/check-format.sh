#!/usr/bin/env bash
# Checks that every C++ file in the repository follows .clang-format, and names the
# files that do not. With --fix, reformats them instead.
#
#   scripts/check-format.sh          check (exit status 1 if a file is unformatted)
#   scripts/check-format.sh --fix    reformat in place
set -euo pipefail
cd "$(dirname "$0")/.."

# The output of clang-format changes between versions: the style is checked with 14,
# the one Debian 12 ships.
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
    echo "check-format: clang-format-14 is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    "$format" -i --style=file "${files[@]}"
    exit 0
fi

# One run over every file; each misformatted spot is reported as "<file>:<line>:<col>: error".
mapfile -t unformatted < <("$format" --style=file --dry-run -Werror "${files[@]}" 2>&1 \
    | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "These files do not follow .clang-format (fix with scripts/check-format.sh --fix):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
