# Environment for running the Windows programs under 64-bit Wine; sourced, never run.
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
export WINELOADER=/usr/lib/wine/wine64 WINEARCH=win64
export WINEPREFIX=${WINEPREFIX:-$VD_CACHE/wine-x86_64}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winedbg.exe=d"}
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
