#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian 12.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  cmake g++ make libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 wine64 xvfb xauth
  locales python3 file clang-format clang-tidy
  # Authenticode signing on install, and the throw-away certificate of its test.
  osslsigncode openssl
  # Wine's own fonts (caption buttons, dialog font) and Japanese glyphs, for
  # the pictures of the message boxes.
  fonts-wine fonts-vlgothic
)
locales_wanted=(ja_JP.UTF-8 de_DE.UTF-8)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

regen=0
for l in "${locales_wanted[@]}"; do
  short=$(echo "$l" | sed 's/UTF-8/utf8/')
  if ! locale -a 2>/dev/null | grep -qx "$short"; then
    as_root sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    regen=1
  fi
done
if [ $regen -eq 1 ]; then as_root locale-gen >/dev/null; fi
