#!/usr/bin/env bash
# Makes the Wine prefix every test run starts from, unless it is there and was made by the Wine
# installed: test runs only copy it, so each starts from the same fresh state and none waits for
# Wine to make one. The setup makes it while the libraries build; a test run makes it if missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
dest=$VD_CACHE/wine-x86_64-tests
version=$("$VD_WINE" --version 2>/dev/null || true)
if [ -f "$dest/.vd-test" ] && [ "$(cat "$dest/.vd-test")" = "$version" ]; then exit 0; fi
mkdir -p "$VD_CACHE"
new=$(mktemp -d "$VD_CACHE/wine-x86_64-tests.new.XXXXXX")
trap 'rm -rf "$new"' EXIT
# Made on a display of its own, as the runs that copy it have one. Wine's Direct3D runs its
# command stream on a thread of its own by default, and the program's thread waits for that one
# by spinning: with a session on every core, a third of a device test's processor time went to
# spinning. The tests' prefix runs the command stream on the program's own thread; the device
# draws the same.
VD_TESTENV_PREFIX="$new/prefix" "$here/test-env.sh" \
  "$VD_WINE" reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1
[ -f "$new/prefix/.vd-fonts" ] || { echo "test-prefix: Wine did not make the prefix" >&2; exit 1; }
printf '%s\n' "$version" >"$new/prefix/.vd-test"
# Another run may have made one meanwhile; one made by another Wine goes first.
if [ -e "$dest" ] && [ "$(cat "$dest/.vd-test" 2>/dev/null)" != "$version" ]; then
  mv -T "$dest" "$new/old" 2>/dev/null || true
fi
mv -T "$new/prefix" "$dest" 2>/dev/null || true
