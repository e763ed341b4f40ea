#!/usr/bin/env bash
# Run by scripts/run.sh once the build is done: says which game Questral will use, found as
# Questral finds it (its settings, then a game installed under Wine through App Paths), and only
# when it would find none offers to create a demo game folder.
#   scripts/game-folder.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
bin="$build/questral/app"
tools="$build/tools"

# The settings live beside the program when its folder is writable, else in the XDG folder.
if [[ -w "$bin" ]]; then
  settings="$bin/stowly.ini"
else
  settings="${XDG_CONFIG_HOME:-$HOME/.config}/questral/stowly.ini"
fi
status=0
found=$("$tools/find_game_folder" "$bin" "$settings") || status=$?
how=${found%%$'\t'*}
folder=${found#*$'\t'}
if ((status == 0)); then
  echo "Questral will use the game in $folder ($how)."
  exit 0
fi
((status == 1)) || exit "$status"
if [[ "$how" == gone ]]; then
  situation="The game folder $folder named in $settings no longer exists, and no installed game was found."
else
  situation="No game folder is configured, and no game installed under Wine was found."
fi
if [[ ! -t 0 ]]; then
  echo "$situation Questral will ask for the game folder." >&2
  exit 0
fi
demo="$root/build/demo-game"
# The end of input (Ctrl-D) is a no: Questral starts all the same and asks for the folder.
if ! read -r -p "$situation Create a demo game folder in $demo and use it? [Y/n] " answer; then
  echo
  answer=n
fi
if [[ "$answer" =~ ^[Nn] ]]; then
  echo "No demo game folder was made: Questral will ask for the game folder."
  exit 0
fi
mkdir -p "$(dirname "$settings")"
# The demo's game: the simulated game built for Windows, run by wine, where both are there;
# else the native simulated game, started by a runner script in the demo folder.
game=(--simulated-game "$tools/qarn_simgame")
if command -v wine >/dev/null && [[ -f "$tools/win32/qarn_simgame.exe" ]]; then
  game=(--game-program "$tools/win32/qarn_simgame.exe")
fi
"$tools/make_fixture_game" "$demo" --settings "$settings" "${game[@]}" >/dev/null
mkdir -p "$demo/styles"
cp "$build/styles/"*.stl "$demo/styles/"
echo "Demo game folder ready: $demo (maps in $demo/maps, styles in $demo/styles)"
