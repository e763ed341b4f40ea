#!/usr/bin/env bash
# Sets up what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
cd "$root"
cmake --preset dev
cmake --build --preset dev
cd build/dev

# Every test gets a home of its own (cmake/test-sandbox.sh). The run itself sees a stand-in for
# the user's home, read-only and empty, with the XDG folders, TMPDIR and Wine prefix inside it:
# a test that reaches past its own folders lands there, and the run fails.
guard="$PWD/test-guard"
chmod -R u+rwX "$guard" 2>/dev/null || true
rm -rf "$guard"
mkdir -p "$guard/home" "$guard/tmp"
touch "$guard/started"
chmod 0555 "$guard/home"
status=0
env HOME="$guard/home" XDG_CONFIG_HOME="$guard/home/.config" \
  XDG_DATA_HOME="$guard/home/.local/share" XDG_STATE_HOME="$guard/home/.local/state" \
  XDG_CACHE_HOME="$guard/home/.cache" XDG_RUNTIME_DIR="$guard/home/.run" WINEPREFIX="$guard/home/.wine" TMPDIR="$guard/tmp" \
  ctest --output-on-failure --no-tests=error -j "$(nproc)" || status=$?
touched=$(find "$guard/home" -mindepth 1; find "$guard/home" -maxdepth 0 -newer "$guard/started")
if [[ -n "$touched" ]]; then
  echo "test.sh: a test wrote into the user's home (a test must use the home it is given):" >&2
  find "$guard/home" -mindepth 1 >&2
  ls -ld --time-style=full-iso "$guard/home" "$guard/started" >&2
  status=1
fi
exit "$status"
