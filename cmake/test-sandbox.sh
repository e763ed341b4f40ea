#!/bin/sh
# Runs one test program with a home of its own:
#   test-sandbox.sh <folder for the homes> <program> [arguments...]
# HOME, the XDG folders (the runtime folder too), TMPDIR and WINEPREFIX point into a new empty folder, removed afterwards,
# so nothing a test or a program it starts resolves through the user's environment (settings,
# logs, the desktop's handlers, the App Paths of an installed game) reaches the user's files.
set -u
base=$1
shift
mkdir -p "$base" || exit 1
dir=$(mktemp -d "$base/XXXXXXXX") || exit 1
HOME="$dir/home"
XDG_CONFIG_HOME="$HOME/.config"
XDG_DATA_HOME="$HOME/.local/share"
XDG_STATE_HOME="$HOME/.local/state"
XDG_CACHE_HOME="$HOME/.cache"
XDG_RUNTIME_DIR="$dir/run"
WINEPREFIX="$HOME/.wine"
TMPDIR="$dir/tmp"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR WINEPREFIX
export TMPDIR
mkdir -p "$HOME" "$TMPDIR" || exit 1
mkdir -m 0700 "$XDG_RUNTIME_DIR" || exit 1
"$@"
status=$?
# Tests leave read-only files and folders behind on purpose; make them removable first.
chmod -R u+rwX "$dir" 2>/dev/null
rm -rf "$dir"
exit "$status"
