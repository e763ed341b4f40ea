#!/usr/bin/env bash
# Sets up what is missing, builds the optimised Questral and starts it with the given arguments.
# When Questral would find no game, offers to create a demo game folder with maps.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
cd "$root"
# Configured once: after that the build configures again by itself when a CMakeLists.txt changed,
# and a change of the presets is seen here.
if [[ ! -f build/release/build.ninja || CMakePresets.json -nt build/release/CMakeCache.txt ]]; then
  cmake --preset release >/dev/null
fi
cmake --build --preset release --target questral tintora qarnedit demo_game
bin="$root/build/release/questral/app"
# Which game Questral will use; a demo game folder is offered only when it would find none.
bash "$root/scripts/game-folder.sh" "$root/build/release"
# Started from the build tree, Questral claims no desktop handler at start (Tools > Options still
# registers on request); QUESTRAL_DESKTOP_REGISTRATION=on lets it.
export QUESTRAL_DESKTOP_REGISTRATION="${QUESTRAL_DESKTOP_REGISTRATION:-off}"
exec "$bin/questral" "$@"
