#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need, only when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev qt6-declarative-dev qt6-multimedia-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  zlib1g-dev libdeflate-dev libjpeg-dev libjpeg-turbo-progs
  zip unzip p7zip-full imagemagick netpbm python3
  fonts-dejavu-core xvfb xauth xdg-utils shared-mime-info desktop-file-utils
  libglib2.0-bin libx11-dev libxtst-dev libxi-dev libice-dev
  php-cli curl libcurl4-openssl-dev libssl-dev libbrotli-dev libzstd-dev openssl
  qtkeychain-qt6-dev gnome-keyring dbus dbus-daemon
  wine64 wine g++-mingw-w64-x86-64 g++-mingw-w64-i686 openbox
  man-db librsvg2-bin locales
)

# Whether this kernel runs 32-bit x86 programs: a Debian kernel does, one built without IA-32
# emulation or whose host switched it off (ia32_emulation=0) does not. The game is one, and so is
# the 32-bit simulated game the Wine tests run. The probe is a 96-byte static i386 program that
# only exits with status 42.
runs_i386() {
  [[ "$(dpkg --print-architecture)" == amd64 ]] || return 1
  local probe status=0
  probe=$(mktemp "${TMPDIR:-/tmp}/i386-probe.XXXXXX") || return 1
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$probe"
  # ELF header: executable, i386, entry 0x8048054, one program header at 52.
  printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' >>"$probe"
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' >>"$probe"
  printf '\x00\x00\x00\x00' >>"$probe"
  # One loadable segment: the whole file at 0x8048000, readable and executable.
  printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' >>"$probe"
  printf '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' >>"$probe"
  # mov ebx, 42; mov eax, 1 (exit); int 0x80
  printf '\xbb\x2a\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80' >>"$probe"
  chmod 0700 "$probe"
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  [[ $status -eq 42 ]]
}

# Every package asked about in one dpkg-query call (one per package took seconds): the names
# installed, plain for this machine's architecture or "all", and qualified ("wine32:i386").
# Installed is "ok installed" whatever the package is wanted as: "hold" (kept at its version)
# and "deinstall" (to be removed) are installed still.
declare -A is_installed=()
native=$(dpkg --print-architecture)
while read -r name arch status; do
  [[ "$status" == *" ok installed" ]] || continue
  is_installed["$name:$arch"]=1
  [[ "$arch" == "$native" || "$arch" == all ]] && is_installed["$name"]=1
done < <(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' "${packages[@]}" wine32:i386 \
  2>/dev/null || true)

installed() {
  [[ -n "${is_installed[$1]:-}" ]]
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

# Wine's 32-bit part, from the i386 architecture, only where the kernel can run it.
add_i386=false
if runs_i386 && ! installed wine32:i386; then
  missing+=(wine32:i386)
  dpkg --print-foreign-architectures | grep -qx i386 || add_i386=true
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if $add_i386; then
  cmd="dpkg --add-architecture i386 && $cmd"
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  $cmd" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
if $add_i386; then
  dpkg --add-architecture i386
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
