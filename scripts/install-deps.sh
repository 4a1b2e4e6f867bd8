#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing.
# Usage: scripts/install-deps.sh [test]   ("test" adds what the tests and benchmarks need)
set -euo pipefail

# Qt 6 Widgets for the user interface; the offscreen and xcb platform plugins come with it.
# libX11 for the XKB lock keys and the compositing-manager test.
# ccache: the build compiles through it when present (cmake/VaulderCompilerCache.cmake).
# lld: the build links with it when present (cmake/VaulderLinker.cmake).
# wamerican: the word list the spell-check dictionary is made from at build time.
# xdg-utils: xdg-open and xdg-email, through which the program opens documents and hands
# attachments to the desktop's mail program.
packages=(g++ cmake ninja-build pkg-config zlib1g-dev qt6-base-dev libx11-dev ccache lld
  wamerican xdg-utils)
if [[ "${1:-}" == "test" ]]; then
  # git lists the files the source checks read; clang compiles the engine library a second
  # time; clang-format is the format check.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libsqlite3-dev binutils
    xvfb xauth fonts-dejavu-core xdelta3 git clang clang-format)
  # ICU: the oracle of the engine's lower-case table, and its benchmark's peer.
  packages+=(libicu-dev)
  # xdotool drives the real archive program under Xvfb in its tests.
  packages+=(xdotool)
  # Proxy servers for the transport tests, which start their own instances from generated
  # configurations on free 127.0.0.1 ports: their system services are never started.
  packages+=(dante-server tinyproxy)
  # The SMTP sink of the mail tests and benchmark (aiosmtpd under the system python3), started
  # by them on free 127.0.0.1 ports.
  packages+=(python3-aiosmtpd)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # While installing, a policy that denies every service start (invoke-rc.d and
  # deb-systemd-invoke ask it), unless the machine already has one.
  policy=/usr/sbin/policy-rc.d
  if [[ ! -e "$policy" ]]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy"
    chmod 755 "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
  # Where systemd runs, keep the proxies' services off for later boots too.
  if [[ -d /run/systemd/system ]]; then
    for service in danted tinyproxy; do
      systemctl disable --now "$service" >/dev/null 2>&1 || true
    done
  fi
fi
