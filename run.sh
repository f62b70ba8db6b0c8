#!/usr/bin/env bash
# Installs what is missing, builds both programs and starts orvanta-colored.
# Every argument goes to the program, which passes it to Qt (for example
# -style fusion); the program itself asks for the project folder.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/ensure-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build --parallel "$jobs" --target orvanta-colored orvanta-colorless
exec ./build/orvanta-colored "$@"
