#!/usr/bin/env bash
# Sets up what is missing, builds the optimised Questral and starts it with the given arguments.
# When no game folder is configured yet, offers to create a demo game folder with maps.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target questral tintora qarnedit demo_game
bin="$root/build/release/questral/app"

# The settings live beside the program when its folder is writable, else in the XDG folder.
if [[ -w "$bin" ]]; then
  settings="$bin/stowly.ini"
else
  settings="${XDG_CONFIG_HOME:-$HOME/.config}/questral/stowly.ini"
fi
configured=""
if [[ -f "$settings" ]]; then
  configured=$(awk -F= 'tolower($0) ~ /^\[/ { s = tolower($0) } s == "[folders]" && tolower($1) ~ /^ *qarn *$/ { sub(/^[^=]*=/, ""); print; exit }' "$settings")
fi
if [[ -z "$configured" && -t 0 ]]; then
  demo="$root/build/demo-game"
  read -r -p "No game folder is configured. Create a demo game folder in $demo and use it? [Y/n] " answer
  if [[ ! "$answer" =~ ^[Nn] ]]; then
    mkdir -p "$(dirname "$settings")"
    # The demo's game: the simulated game built for Windows, run by wine, where both are there;
    # else the native simulated game, started by a runner script in the demo folder.
    tools="$root/build/release/tools"
    game=(--simulated-game "$tools/qarn_simgame")
    if command -v wine >/dev/null && [[ -f "$tools/win32/qarn_simgame.exe" ]]; then
      game=(--game-program "$tools/win32/qarn_simgame.exe")
    fi
    "$tools/make_fixture_game" "$demo" --settings "$settings" "${game[@]}" >/dev/null
    mkdir -p "$demo/styles"
    cp "$root/build/release/styles/"*.stl "$demo/styles/"
    echo "Demo game folder ready: $demo (maps in $demo/maps, styles in $demo/styles)"
  fi
fi
# Started from the build tree, Questral claims no desktop handler at start (Tools > Options still
# registers on request); QUESTRAL_DESKTOP_REGISTRATION=on lets it.
export QUESTRAL_DESKTOP_REGISTRATION="${QUESTRAL_DESKTOP_REGISTRATION:-off}"
exec "$bin/questral" "$@"
