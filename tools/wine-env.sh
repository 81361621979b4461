# Environment for running the Windows programs under 64-bit Wine; sourced, never run.
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
export WINELOADER=/usr/lib/wine/wine64 WINEARCH=win64
export WINEPREFIX=${WINEPREFIX:-$VD_CACHE/wine-x86_64}
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop menus are made for the programs a prefix runs (nothing here has a desktop).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"}
export LANG=${VD_LANG:-${LANG_FOR_WINE:-en_US.UTF-8}}
VD_WINE=/usr/lib/wine/wine64

# Creates the prefix once; the crash dialog would block forever under a virtual display.
vd_wine_prefix() {
  if [ ! -f "$WINEPREFIX/.vd-ready" ]; then
    mkdir -p "$WINEPREFIX"
    "$VD_WINE" wineboot -i >/dev/null 2>&1 || true
    "$VD_WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    touch "$WINEPREFIX/.vd-ready"
  fi
  vd_wine_font_replacements
}

# The Japanese faces games and the player ask for by name are not installed under Wine: each
# spelling is mapped to VL Gothic (fonts-vlgothic), so Japanese text shows its kanji. Once per prefix.
vd_wine_font_replacements() {
  [ -f "$WINEPREFIX/.vd-fonts" ] && return 0
  local face
  for face in "ＭＳ ゴシック" "MS Gothic" "MS UI Gothic" "Meiryo"; do
    "$VD_WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "VL Gothic" /f \
      >/dev/null 2>&1
  done
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  touch "$WINEPREFIX/.vd-fonts"
}

# Wine's server kills the Unix process of a program that has not gone 1/64 s after its last
# thread ended; on a busy machine that is common, and the status is then 137 (SIGKILL) whatever
# the program returned. A caller that knows the outcome otherwise (a test program's report, the
# files a game wrote) takes 137 from a program it did not stop itself as an end, not a failure.
vd_killed_while_exiting() { [ "$1" = 137 ]; } # exit status

# Runs a Windows program with its output in a file (Wine's helper processes would hold a pipe
# open): vd_wine_run OUTPUT PROGRAM ARGS... Returns the program's exit status; a crash counts as a
# failure even when Wine reports 0. With VD_RUN_TIMEOUT (seconds) a program still running then is
# ended and 124 returned. Notes go to standard error.
vd_wine_run() {
  local out=$1; shift
  local limit=()
  [ -n "${VD_RUN_TIMEOUT:-}" ] && limit=(timeout -k 5 "$VD_RUN_TIMEOUT")
  local started=$SECONDS
  "${limit[@]}" "$VD_WINE" "$@" >"$out" 2>&1 </dev/null
  local rc=$?
  # 137 is also Wine's server ending a program that is slow to go (above): only a program that
  # ran the whole limit was stopped by it.
  if [ ${#limit[@]} -gt 0 ] && { [ "$rc" = 124 ] || [ "$rc" = 137 ]; } &&
    [ $((SECONDS - started)) -ge "$VD_RUN_TIMEOUT" ]; then
    echo "wine-run: $1 did not end within ${VD_RUN_TIMEOUT} s and was stopped" >&2
    return 124
  fi
  # A program that ran prints something (a test program always does); a failure without a word
  # is Wine not starting it, which is reported (the test shard runner starts it once more).
  if [ "$rc" != 0 ] && [ ! -s "$out" ]; then
    echo "wine-run: Wine did not start $1 (exit status $rc, no output)" >&2
  fi
  if grep -q 'wine: Unhandled' "$out"; then
    echo "wine-run: $1 crashed" >&2
    [ "$rc" = 0 ] && rc=1
  fi
  return "$rc"
}
