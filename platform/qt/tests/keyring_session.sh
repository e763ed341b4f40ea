#!/bin/sh
# Runs the keyring test program ($1) inside a private D-Bus session with gnome-keyring unlocked
# in a throw-away home folder. The keyring daemon ends with the session.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/qarn-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config"
export XDG_RUNTIME_DIR="$root/run" QARN_KEYRING_HOME="$root/home"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0" --gtest_filter=Keyring.ThePasswordRoundTripsThroughTheSecretService
' "$1"
