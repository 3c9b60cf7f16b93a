#!/bin/sh
# Runs a cross-built test program under Wine in a prefix made for this run
# alone ($WINEPREFIX, which must not exist yet or is replaced), with a warm
# wineserver, and removes the prefix afterwards.
#
# Run as root, it runs Wine as the unprivileged user nobody in a temporary
# folder instead: Wine run by root writes to read-only files, which Windows
# refuses, and the tests pin that refusal.
#
# The prefix is Japanese where the system has the locale, so that cases of
# double-byte text run as well. A console of its own gets a title only on a
# screen, so Wine gets an Xvfb display of its own.
set -eu

program=$1
shift
: "${WINEPREFIX:?WINEPREFIX names the throw-away prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win32
# Mono and Gecko installers would wait for an answer nobody gives.
export WINEDLLOVERRIDES="mscoree,mshtml="

if locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
else
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
fi

as_user=""
if [ "$(id -u)" -eq 0 ]; then
  work=$(mktemp -d -t contract-wine.XXXXXX)
  chown 65534:65534 "$work"
  cp "$program" "$work/"
  program="$work/$(basename "$program")"
  chmod a+r "$program"
  export WINEPREFIX="$work/prefix" HOME="$work"
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
else
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  work=$(mktemp -d -t contract-wine.XXXXXX)
fi
logs="$work/logs"
$as_user mkdir -p "$logs" "$WINEPREFIX"

xvfb=""
cleanup() {
  $as_user wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
  [ -n "$as_user" ] || rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

$as_user Xvfb -displayfd 9 -nolisten tcp -screen 0 640x480x24 \
  9>"$logs/display" >"$logs/xvfb.log" 2>&1 </dev/null &
xvfb=$!
tries=0
until [ -s "$logs/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    cat "$logs/xvfb.log"
    echo "Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
export DISPLAY=":$(cat "$logs/display")"

# Every Wine call writes to a file: its helper processes may keep a pipe
# open long after the call returned.
if ! $as_user wineserver -p >"$logs/wineserver.log" 2>&1; then
  cat "$logs/wineserver.log"
  echo "wineserver did not start" >&2
  exit 1
fi
if ! $as_user timeout 180 wineboot -i >"$logs/wineboot.log" 2>&1; then
  cat "$logs/wineboot.log"
  echo "wineboot failed" >&2
  exit 1
fi

status=0
$as_user timeout 240 wine "$program" "$@" >"$logs/output.log" 2>&1 || status=$?
cat "$logs/output.log"
exit $status
