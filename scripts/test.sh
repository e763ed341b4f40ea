#!/usr/bin/env bash
# Sets up what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
cd "$root"
cmake --preset dev
cmake --build --preset dev
cd build/dev
ctest --output-on-failure --no-tests=error -j "$(nproc)"
