#!/usr/bin/env bash
# Takes away what `cmake --install` put into a prefix, as the list the install left there names
# it, and what came of it: the desktop's caches of that prefix are brought up to date, or the files
# they are made of removed when nothing is left for them to list, and the folders left empty go
# too, the prefix itself included; a prefix of the system's or the user's own (/usr/local, /usr,
# /opt, ~/.local, ~) keeps itself and its bin/, share/ and share/man/.
#   scripts/uninstall.sh [prefix]        (by default ~/.local)
# The prefix may be spelt any way that names the same folder (./p, p/, p/., a/../p, a link).
# Paths are never read as patterns: the user's folders may hold *, ? or [ ] in their names.
set -euo pipefail
# Without HOME there is no ~/.local to take by default, nor a home whose folders to keep.
home=${HOME:-}
if [[ "$home" != /* ]]; then home=""; fi
given=${1:-}
if [[ -z "$given" ]]; then
  if [[ -z "$home" ]]; then
    echo "HOME is not set to a folder, so there is no ~/.local to uninstall from:" \
      "name the prefix (scripts/uninstall.sh PREFIX)." >&2
    exit 1
  fi
  given=$home/.local
fi
prefix=$(realpath -m -- "$given")
base=${prefix%/} # joins without a double slash when the prefix is /
share="$base/share"
own=share/questral/installed-files.txt
record="$base/$own"
if [[ ! -f "$record" ]]; then
  echo "Nothing to uninstall in $given: $record, the list an install leaves, is not there." >&2
  exit 1
fi

# The list names each file as the install spelt the prefix; its own line shows that spelling.
# A file is taken away below the prefix as given now, by its place inside the prefix.
spelt=""
while IFS= read -r file; do
  if [[ "$file" == */"$own" ]]; then spelt=${file%/"$own"}; fi
done <"$record"
inside() { # the path of $1 inside the prefix, or nothing
  local from
  for from in "$spelt" "$base"; do
    [[ -n "$from" && "$1" == "$from"/* ]] || continue
    local rel=${1#"$from"/}
    case "/$rel/" in */../* | */./* | *//*) return ;; esac
    printf '%s\n' "$rel"
    return
  done
}

# A file, or a link that names no folder: what the install puts, and all that is taken away. A
# folder (or a link to one) put in a file's place is someone's own and stays.
is_file() { [[ (-f "$1" || -L "$1") && ! -d "$1" ]]; }

folders=()
removed=0
while IFS= read -r file; do
  rel=$(inside "$file")
  [[ -n "$rel" && "$rel" != "$own" ]] || continue
  target="$base/$rel"
  [[ -e "$target" || -L "$target" ]] || continue
  if ! is_file "$target"; then
    echo "Left $target: the install put a file there, and it is no file now." >&2
    continue
  fi
  rm -f -- "$target"
  removed=$((removed + 1))
  folders+=("$(dirname -- "$target")")
done <"$record"
if ((removed == 0)); then
  echo "Nothing was removed from $given: none of the files $record names is there." >&2
  exit 1
fi
rm -f -- "$record"
folders+=("$(dirname -- "$record")")

# True when the folder holds something that matches the tests after it. Links are followed, the
# folder's own included: a share/applications kept in another folder still lists its entries.
holds() {
  local folder=$1
  shift
  [[ -n "$(find -L "$folder/" -mindepth 1 "$@" -print -quit 2>/dev/null || true)" ]]
}

# The MIME database is built from packages/ alone: with no package left it lists nothing, and the
# files update-mime-database made go, the media folders' type files among them; anything else
# in those folders stays, and so do they.
mime="$share/mime"
if [[ -d "$mime" ]]; then
  if holds "$mime/packages" -maxdepth 1 -name '*.xml'; then
    if command -v update-mime-database >/dev/null; then update-mime-database "$mime"; fi
  else
    for made in XMLnamespaces aliases generic-icons globs globs2 icons magic mime.cache \
      subclasses treemagic types version; do
      if is_file "$mime/$made"; then rm -f -- "$mime/$made"; fi
    done
    while IFS= read -r -d '' media; do
      find "$media/" -maxdepth 1 -type f -name '*.xml' -delete
      folders+=("$media")
    done < <(find "$mime/" -mindepth 1 -maxdepth 1 -type d ! -name packages -print0)
  fi
fi
applications="$share/applications"
if [[ -d "$applications" ]]; then
  if ! holds "$applications" -name '*.desktop'; then
    if is_file "$applications/mimeinfo.cache"; then rm -f -- "$applications/mimeinfo.cache"; fi
  elif command -v update-desktop-database >/dev/null; then
    update-desktop-database "$applications"
  fi
fi
hicolor="$share/icons/hicolor"
if [[ -d "$hicolor" ]]; then
  if ! holds "$hicolor" ! -type d ! -name icon-theme.cache; then
    if is_file "$hicolor/icon-theme.cache"; then rm -f -- "$hicolor/icon-theme.cache"; fi
  elif command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t "$hicolor"
  fi
fi

# Each folder a file left, and those above it, while they are empty; a link is never followed up.
kept=()
systems=(/ /usr /usr/local /opt)
if [[ -n "$home" ]]; then systems+=("$home" "$home/.local"); fi
for system in "${systems[@]}"; do
  if [[ "$prefix" == "$(realpath -m -- "$system")" ]]; then
    kept=("$base" "$base/bin" "$share" "$share/man")
  fi
done
for folder in "${folders[@]}" "$mime/packages" "$mime" "$applications" "$hicolor" \
  "$base/bin" "$share/man"; do
  while [[ "$folder" == "$base"/* || "$folder" == "$base" ]]; do
    for k in "${kept[@]}"; do [[ "$folder" != "$k" ]] || break 2; done
    if [[ -L "$folder" ]] || ! rmdir -- "$folder" 2>/dev/null; then break; fi
    folder=$(dirname -- "$folder")
  done
done
if [[ "$prefix" != / && ! -e "$prefix" ]]; then
  echo "Uninstalled from $prefix, and removed the folder: nothing else was in it."
else
  echo "Uninstalled from $prefix."
fi
