#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libyaml-dev libtomlplusplus-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev
  libcurl4-openssl-dev libssl-dev ca-certificates curl tar
  libsecret-1-dev gnome-keyring dbus
  libglib2.0-dev libfontconfig-dev libgtk-3-dev libgdk-pixbuf-2.0-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libxdo-dev libxtst-dev libwayland-dev
  xvfb xauth imagemagick stress-ng fonts-noto-color-emoji
  clang-14 libclang-rt-14-dev clang-format-14
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's scripts and the test peers come from the npm registry, pinned by package-lock.json.
if [[ -f package-lock.json ]]; then
  stamp=node_modules/.lock-stamp
  if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json "$stamp"
  fi
fi
