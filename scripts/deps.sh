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
  libglib2.0-bin libx11-dev libxtst-dev
  php-cli curl libcurl4-openssl-dev libbrotli-dev openssl
  qtkeychain-qt6-dev gnome-keyring dbus dbus-daemon
  wine64 wine g++-mingw-w64-x86-64 g++-mingw-w64-i686 openbox
  man-db librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  $cmd" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
