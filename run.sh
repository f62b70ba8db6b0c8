#!/usr/bin/env bash
# Installs what is missing, builds both programs and starts orvanta-colored.
# The programs participants use are built optimised, in a folder of their
# own; the tests use the Debug build in build/.
# Every argument goes to the program, which passes it to Qt (for example
# -style fusion); the program itself asks for the project folder.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/ensure-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DORVANTA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-release --parallel "$jobs" --target orvanta-colored orvanta-colorless
exec ./build-release/orvanta-colored "$@"
