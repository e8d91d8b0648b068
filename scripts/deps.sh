#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Quick when everything is already there: apt-get runs only for what is missing.
# --list prints the list and installs nothing.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config
      qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev libqt6sql6-sqlite qt6-translations-l10n
      libsqlite3-dev sqlite3 postgresql-15 postgresql-client-15 libpq-dev libqt6sql6-psql libsodium-dev libxlsxwriter-dev
      libzip-dev libqrencode-dev libzbar-dev
      fonts-arphic-uming fonts-wqy-zenhei poppler-utils python3-openpyxl unrtf libreoffice-writer-nogui
      zlib1g-dev dpkg-dev file lintian clang libclang-rt-14-dev clang-format-14 ccache)
if [ "${1:-}" = --list ]; then printf '%s\n' "${pkgs[@]}"; exit 0; fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
