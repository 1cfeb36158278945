#!/usr/bin/env bash
# Installs, from Debian's packages, what Tarvex needs to build, run and test.
# Run as root; installs only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache dpkg-dev
  clang libfuzzer-14-dev clang-format-14
  qt6-base-dev
  libminizip-dev zlib1g-dev
  libasound2-dev libespeak-ng-dev espeak-ng-data libx11-dev
  libcurl4-openssl-dev curl
  libcpp-httplib-dev
  libsystemd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-pyftpdlib python3-openssl openssl
  xvfb xauth x11-utils x11-apps netpbm
  mawk
  systemd prometheus
  chromium
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
