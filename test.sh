#!/usr/bin/env bash
# Builds both programs and runs every test, once in a plain build and once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
#   ./test.sh           both builds (what CI runs)
#   ./test.sh --quick   the plain build only, for day-to-day work
set -euo pipefail
cd "$(dirname "$0")"

quick=0
case "${1:-}" in
--quick) quick=1 ;;
"") ;;
*)
    echo "usage: $0 [--quick]" >&2
    exit 2
    ;;
esac

./scripts/ensure-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

status=0
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    cmake --build "$dir" --parallel "$jobs"
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs") || status=1
}

echo "== plain build =="
run_suite build
if [ $quick = 0 ]; then
    echo "== sanitizer build =="
    # The benchmarks are compiled by the plain build; they run no tests.
    run_suite build-asan -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_BENCHMARKS=OFF
fi

exit $status
