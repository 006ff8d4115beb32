#!/usr/bin/env bash
# Fails when a C++ source of the tree differs from the committed
# clang-format settings (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' | xargs -0 clang-format --dry-run -Werror
