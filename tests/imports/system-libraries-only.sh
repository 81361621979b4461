#!/usr/bin/env bash
# The executables that ship import only libraries that Windows always takes from the system folder
# (its known-libraries set). Any other library is looked for beside the executable first, where a
# planted copy would be loaded at start; such functions are bound by name from the system folder.
#   system-libraries-only.sh OBJDUMP EXECUTABLE...
set -u
objdump=$1; shift
allowed=" kernel32.dll user32.dll gdi32.dll msvcrt.dll shell32.dll advapi32.dll ole32.dll "
failures=0
for exe in "$@"; do
  name=$(basename "$exe")
  libraries=$("$objdump" -p "$exe" | awk '/DLL Name:/{print tolower($3)}')
  # Every Windows program imports kernel32: without it the table was not read at all.
  if ! grep -qx kernel32.dll <<<"$libraries"; then
    echo "FAIL: $name: no import table read"; failures=$((failures + 1)); continue
  fi
  for library in $libraries; do
    case $allowed in
      *" $library "*) ;;
      *) echo "FAIL: $name imports $library, which Windows may load from the program's folder"
         failures=$((failures + 1)) ;;
    esac
  done
  echo "$name: $(echo $libraries)"
done
[ "$failures" = 0 ]
