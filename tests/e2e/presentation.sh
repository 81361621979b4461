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
count() { measure COUNT "$1" "$2"; } # PNG, kind

more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; } # PNG, kind, pixels
none_of() { [ "$(count "$1" "$2")" = 0 ]; } # PNG, kind
# The game types and fades at its own pace, slower on a loaded machine: a step's frame is taken
# again until it shows what the step waits for.
step() { # description, PNG, step name of presentation_check.py
  check "$1" measure WAIT "$id" "$d/$2" "$3"
}

d="$work/game"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
python3 "$e2e_here/presentation_fixture.py" "$d/Data" >/dev/null
printf 'Start=0\nSoftModeFlag=1\nWindowModeFlag=1\n' >"$d/Game.ini"
start_game "$d"
id=$(game_window 40)
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  step "the first message shows the red icon and thin text" thin.png first
  # Icon 1 is replaced on disk: only a set-up after the load reads it.
  cp "$d/blue-icon.png" "$d/Data/BasicData/icon001.png"
  press "$id" Return
  step "the bold message follows the save" bold.png bold
  press "$id" Return
  step "the loaded game shows its message" loaded.png loaded
  press "$id" Return
  step "the message without a shadow" plain.png plain
  press "$id" Return
  step "the message with a shadow" shadow.png shadow
  press "$id" Return
  step "the message with a ruby" ruby.png ruby
  press "$id" Return
  step "the choice whose cursor adds" add.png choice
  press "$id" Return
  step "the choice whose cursor subtracts" subtract.png taller-choice
  press "$id" Return
  step "the string pictures" strings.png strings
  close_window "$id"
fi
wait_game 30

thin=$(count "$d/thin.png" white) bold=$(count "$d/bold.png" white) loaded=$(count "$d/loaded.png" white)
check "the bold font draws more than the thin one (white pixels thin $thin, bold $bold)" [ "$bold" -gt $(( thin + 20 )) ]
check "after the load the message is thin again (white pixels thin $thin, after the load $loaded)" [ "$loaded" = "$thin" ]
check "the save was made with the red icon" more_than "$d/bold.png" red-icon 200
check "after the load icon 1 is the new blue one" more_than "$d/loaded.png" blue-icon 300
check "after the load the red icon is gone" none_of "$d/loaded.png" red-icon
check "system variable 24 reads 1 after the load" none_of "$d/loaded.png" red-text
check "without a shadow distance no shadow is drawn" none_of "$d/plain.png" dark
offset=$(measure SHADOW "$d/shadow.png")
check "the shadow lies 4 pixels right and down of its glyphs (got $offset)" [ "$offset" = "4 4" ]
ruby=$(measure RUBY "$d/ruby.png")
# The ruby in the message font's size (21), one glyph over one: the same glyph 21 pixels higher.
check "the ruby is its base's glyph one font size higher (got $ruby)" [ "$ruby" = "21 0 0 0" ]
add=$(measure WINDOW "$d/add.png" | cut -d' ' -f1) subtract=$(measure WINDOW "$d/subtract.png" | cut -d' ' -f1)
check "the adding cursor brightens its line, the subtracting one darkens it (mean $add, $subtract)" \
  [ "${add:-0}" -gt $(( ${subtract:-0} + 10 )) ]
slow=$(measure AREA "$d/strings.png" 90 50 200 50 white) fast=$(measure AREA "$d/strings.png" 90 140 200 50 white)
check "a string picture shown with typing speed 0 shows nothing yet (white pixels $slow)" [ "$slow" = 0 ]
check "one shown with the default speed shows at once (white pixels $fast)" [ "$fast" -gt 50 ]
check "Game_ErrorLog.txt stays empty" [ ! -s "$d/Game_ErrorLog.txt" ]
e2e_report presentation
