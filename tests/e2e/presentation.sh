#!/usr/bin/env bash
# The presentation settings a game writes, and what a load sets up again, seen in the software
# frames of a fixture game (presentation_fixture.py): a save made with a thin message font and the
# red icon 1 is loaded after the font was made bold and icon 1 was replaced on disk; the loaded game
# draws its message thin again with the new icon and reads system variable 24 as 1. Then the shadow
# distance, the ruby size, the choice cursor's blend mode and the string pictures' typing speed
# follow the system variables the events write.
#   presentation.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-presentation
measure() { python3 "$e2e_here/presentation_check.py" "$@"; }

d="$work/game"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
python3 "$e2e_here/presentation_fixture.py" "$d/Data" >/dev/null
printf 'Start=0\nSoftModeFlag=1\nWindowModeFlag=1\n' >"$d/Game.ini"
start_game "$d"
game_window 120
check "the game window appears" [ -n "$id" ]
# One process plays every step: it takes the frame again until it shows what the step waits for
# (the game types and fades at its own pace, slower on a loaded machine), keeps it for the
# measurements below and answers with Enter. Between the first step and the next it puts a blue
# icon 1 in place on disk, which only a set-up after the load reads.
played=""
if [ -n "$id" ]; then
  played=$(measure RUN "$id" "$d")
  close_window "$id"
fi
wait_game 30
reached() { grep -qx "ok $1" <<<"$played"; }
check "the first message shows the red icon and thin text" reached first
check "the bold message follows the save" reached bold
check "the loaded game shows its message" reached loaded
check "the message without a shadow" reached plain
check "the message with a shadow" reached shadow
check "the message with a ruby" reached ruby
check "the choice whose cursor adds" reached choice
check "the choice whose cursor subtracts" reached taller-choice
check "the string pictures" reached strings

read -r thin bold loaded red_bold blue_loaded red_loaded red_text dark_plain offset ruby add subtract slow fast \
  <<<"$(measure MEASURE "$d" 2>/dev/null)"
number() { [ "${1:-x}" -eq "${1:-x}" ] 2>/dev/null; }
check "the bold font draws more than the thin one (white pixels thin $thin, bold $bold)" \
  eval 'number "$thin" && [ "$bold" -gt $(( thin + 20 )) ]'
check "after the load the message is thin again (white pixels thin $thin, after the load $loaded)" \
  eval 'number "$thin" && [ "$loaded" = "$thin" ]'
check "the save was made with the red icon ($red_bold pixels)" eval 'number "$red_bold" && [ "$red_bold" -gt 200 ]'
check "after the load icon 1 is the new blue one ($blue_loaded pixels)" \
  eval 'number "$blue_loaded" && [ "$blue_loaded" -gt 300 ]'
check "after the load the red icon is gone ($red_loaded pixels)" [ "${red_loaded:-x}" = 0 ]
check "system variable 24 reads 1 after the load (red text pixels $red_text)" [ "${red_text:-x}" = 0 ]
check "without a shadow distance no shadow is drawn (dark pixels $dark_plain)" [ "${dark_plain:-x}" = 0 ]
check "the shadow lies 4 pixels right and down of its glyphs (got $offset)" [ "${offset:-}" = "4,4" ]
# The ruby in the message font's size (21), one glyph over one: the same glyph 21 pixels higher.
check "the ruby is its base's glyph one font size higher (got $ruby)" [ "${ruby:-}" = "21,0,0,0" ]
check "the adding cursor brightens its line, the subtracting one darkens it (mean $add, $subtract)" \
  eval 'number "$add" && number "$subtract" && [ "$add" -gt $(( subtract + 10 )) ]'
check "a string picture shown with typing speed 0 shows nothing yet (white pixels $slow)" [ "${slow:-x}" = 0 ]
check "one shown with the default speed shows at once (white pixels $fast)" eval 'number "$fast" && [ "$fast" -gt 50 ]'
check "Game_ErrorLog.txt stays empty" [ ! -s "$d/Game_ErrorLog.txt" ]
e2e_report presentation
