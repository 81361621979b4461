#!/usr/bin/env bash
# Makes the Wine prefix every test run starts from, unless it is there and was made by the Wine
# installed: test runs only copy it, so each starts from the same fresh state and none waits for
# Wine to make one. The setup makes it while the libraries build; a test run makes it if missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
dest=$VD_CACHE/wine-x86_64-tests
# The stamp names the Wine that made the prefix and the settings below, so that a prefix made by
# another Wine or with other settings is made anew.
version="$("$VD_WINE" --version 2>/dev/null || true) csmt=0 winebus-sdl=0"
if [ -f "$dest/.vd-test" ] && [ "$(cat "$dest/.vd-test")" = "$version" ]; then exit 0; fi
mkdir -p "$VD_CACHE"
new=$(mktemp -d "$VD_CACHE/wine-x86_64-tests.new.XXXXXX")
trap 'rm -rf "$new"' EXIT
# Made on a display of its own, as the runs that copy it have one. Wine's Direct3D runs its
# command stream on a thread of its own by default, and the program's thread waits for that one
# by spinning: with a session on every core, a third of a device test's processor time went to
# spinning. The tests' prefix runs the command stream on the program's own thread; the device
# draws the same.
# Wine's device service looks for game controllers through SDL, which it asks every millisecond or
# so: about a fifth of a core in every session, when no controller is ever plugged into a test
# machine (a run's sessions on eight cores spent a fifteenth of its processor time there). The
# tests' prefix has that bus switched off; the controller checks of the library stand on their own.
VD_TESTENV_PREFIX="$new/prefix" "$here/test-env.sh" bash -c '
  "$1" reg add "HKCU\Software\Wine\Direct3D" /v csmt /t REG_DWORD /d 0 /f &&
    "$1" reg add "HKLM\System\CurrentControlSet\Services\winebus" /v "Enable SDL" /t REG_DWORD /d 0 /f' \
  _ "$VD_WINE" >/dev/null 2>&1
[ -f "$new/prefix/.vd-fonts" ] || { echo "test-prefix: Wine did not make the prefix" >&2; exit 1; }
printf '%s\n' "$version" >"$new/prefix/.vd-test"
# Another run may have made one meanwhile; one made by another Wine goes first.
if [ -e "$dest" ] && [ "$(cat "$dest/.vd-test" 2>/dev/null)" != "$version" ]; then
  mv -T "$dest" "$new/old" 2>/dev/null || true
fi
mv -T "$new/prefix" "$dest" 2>/dev/null || true
