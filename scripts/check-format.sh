#!/usr/bin/env bash
# Fails when a C++ source of the tree (inline files included) differs from
# the committed clang-format settings (.clang-format).
set -euo pipefail
trap 'echo "check-format.sh: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' '*.inl' | xargs -0 clang-format --dry-run -Werror
