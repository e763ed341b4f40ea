#!/usr/bin/env bash
# Takes away what `cmake --install` put into a prefix, as the list the install left there names
# it, and what came of it: the desktop's caches of that prefix are brought up to date, or removed
# when nothing is left for them to list, and the folders the files leave empty go too, all but
# the prefix's bin/, share/ and share/man/, which every prefix has.
#   scripts/uninstall.sh [prefix]        (by default ~/.local)
set -euo pipefail
prefix=${1:-$HOME/.local}
[[ "$prefix" == / ]] || prefix=${prefix%/}
share="$prefix/share"
record="$share/questral/installed-files.txt"
if [[ ! -f "$record" ]]; then
  echo "Nothing to uninstall in $prefix: $record, the list an install leaves, is not there." >&2
  exit 1
fi

folders=()
while IFS= read -r file; do
  # Only files inside the prefix, whatever the list says.
  [[ "$file" == "$prefix"/* && "$file" != */../* ]] || continue
  rm -f -- "$file"
  folders+=("$(dirname -- "$file")")
done <"$record"

# The MIME database is built from packages/ alone: with no package left it lists nothing.
if [[ -d "$share/mime" ]]; then
  if ! compgen -G "$share/mime/packages/*.xml" >/dev/null; then
    rm -rf -- "$share/mime"
  elif command -v update-mime-database >/dev/null; then
    update-mime-database "$share/mime"
  fi
fi
if [[ -d "$share/applications" ]]; then
  if [[ -z "$(find "$share/applications" -name '*.desktop' -print -quit)" ]]; then
    rm -f -- "$share/applications/mimeinfo.cache"
  elif command -v update-desktop-database >/dev/null; then
    update-desktop-database "$share/applications"
  fi
fi
hicolor="$share/icons/hicolor"
if [[ -d "$hicolor" ]]; then
  if [[ -z "$(find "$hicolor" -type f ! -name icon-theme.cache -print -quit)" ]]; then
    rm -f -- "$hicolor/icon-theme.cache"
  elif command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t "$hicolor"
  fi
fi

# Each folder a file left, and those above it, while they are empty.
for folder in "${folders[@]}" "$share/mime/packages" "$share/applications" "$hicolor"; do
  while [[ "$folder" == "$prefix"/* && "$folder" != "$prefix/bin" && "$folder" != "$share" &&
    "$folder" != "$share/man" ]] && rmdir -- "$folder" 2>/dev/null; do
    folder=$(dirname -- "$folder")
  done
done
echo "Uninstalled from $prefix."
