#!/usr/bin/env bash
# Sets up what is missing, builds the optimised Questral and starts it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target questral
exec "$root/build/release/questral/app/questral" "$@"
