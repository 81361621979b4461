#!/usr/bin/env bash
# Runs a command inside the test environment: a private virtual display, a private sound server
# with a null sink, and a private Wine prefix, so two runs on one machine never see each other's
# windows, files or Wine server. Ends only the processes it started.
set -u
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/vd-testenv.$$.XXXXXX")
# VD_TESTENV_PREFIX names a prefix made before to use instead (the sample's run does, to skip making one).
export WINEPREFIX="${VD_TESTENV_PREFIX:-$run_dir/wine}"
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# A prefix is mostly the system's libraries and tables (about 700 MB), which no program writes: a
# copy links them, which is quick and takes no room, and copies every other file (the registry,
# which the Wine server rewrites in place, and the settings files programs write).
copy_prefix() { # from, to
  # Links cannot cross file systems (a cache on the disk, temporary files in memory): a whole copy.
  cp -al "$1" "$2" 2>/dev/null || { rm -rf "$2"; cp -a "$1" "$2"; return; }
  (cd "$1" && find . -type f -not -regex '.*\.\(dll\|exe\|nls\|sys\|drv\|ocx\|cpl\|acm\|tlb\|ds\|msstyles\|manifest\)' \
    -print0 | xargs -0 -r cp --remove-destination --parents -t "$2")
}
# Wine's X11 driver makes a Vulkan instance to describe the display's GPU each time a Direct3D
# back end starts (twice a Direct3D 9 start), and the Vulkan loader then loads every driver
# installed and the device-selection layer. Under the virtual display only the software driver
# has a device: the others only cost their loading, 0.3 s of processor time a Direct3D 9 start
# (a ninth of it), measured. The sessions load the software driver alone; it gives the device the
# full list gave.
lvp_icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [ -z "${VK_ICD_FILENAMES:-}" ] && [ -z "${VK_DRIVER_FILES:-}" ] && [ -f "$lvp_icd" ]; then
  export VK_ICD_FILENAMES=$lvp_icd NODEVICE_SELECT=1
fi
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$run_dir"
}
trap cleanup EXIT

# An outer run starts from the prefix the test runs share, made once (the setup makes it).
if [ -z "${VD_TESTENV_PREFIX:-}" ] && [ -z "${VD_TESTENV_TEMPLATE:-}" ] &&
  "$(dirname "${BASH_SOURCE[0]}")/test-prefix.sh" && copy_prefix "$VD_CACHE/wine-x86_64-tests" "$run_dir/wine-template"; then
  export VD_TESTENV_TEMPLATE="$run_dir/wine-template"
fi

# The display, the sound server and the prefix's copy are made side by side: each takes a second
# or two on a busy machine, and a window test shard makes all three.
# The server picks a free display number itself and writes it to the pipe once it listens, so
# two runs starting together cannot pick the same one. The pipe is held open both ways here, so
# the server's end opens at once and the server starts while the rest is made.
mkfifo "$run_dir/displayfd"
exec 4<>"$run_dir/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run_dir/displayfd" 4<&- >"$run_dir/xvfb.log" 2>&1 &
pids+=($!)

mkdir -p "$run_dir/home" "$run_dir/xdg"; chmod 700 "$run_dir/xdg"
# The server hands its clients their sound through the socket, not shared memory: on a loaded
# machine its shared blocks' bookkeeping failed under a recording ("Cannot send block reference
# with non-registered memfd ID", then an assertion on the imported blocks' count, status 134), and
# every check that played or recorded after it failed. A few streams of sound cost little to copy.
HOME="$run_dir/home" XDG_RUNTIME_DIR="$run_dir/xdg" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  -L "module-null-sink sink_name=nullsink" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$run_dir/pulse.sock" 4<&- >"$run_dir/pulse.log" 2>&1 &
pids+=($!)
pulse_pid=$!
export PULSE_SERVER="unix:$run_dir/pulse.sock"

# A run inside another (a test that needs a display, a sound server and a Wine server of its own)
# starts from a copy of the outer run's fresh prefix instead of making one.
if [ -z "${VD_TESTENV_PREFIX:-}" ] && [ -n "${VD_TESTENV_TEMPLATE:-}" ] && [ -f "$VD_TESTENV_TEMPLATE/.vd-fonts" ]; then
  copy_prefix "$VD_TESTENV_TEMPLATE" "$WINEPREFIX"
fi

read -r -t 20 disp <&4 || { echo "test-env: the virtual display did not start" >&2; exit 1; }
exec 4<&-
export DISPLAY=":$disp"
for _ in $(seq 50); do [ -S "$run_dir/pulse.sock" ] && break; sleep 0.1; done

vd_wine_prefix
if [ -z "${VD_TESTENV_TEMPLATE:-}" ] && [ -z "${VD_TESTENV_PREFIX:-}" ]; then
  # Without the shared one (it could not be made), the run's own prefix is taken before any
  # program runs in it, so what the inner runs start from stays fresh.
  copy_prefix "$WINEPREFIX" "$run_dir/wine-template"
  export VD_TESTENV_TEMPLATE="$run_dir/wine-template"
fi
"$@"
rc=$?
# A sound server that ended under the run fails the programs that play or record through it in
# ways that do not name it: its status and the end of its log say why.
if ! kill -0 "$pulse_pid" 2>/dev/null; then
  wait "$pulse_pid"
  echo "test-env: the sound server ended during the run (exit status $?); the end of its log:" >&2
  tail -n 20 "$run_dir/pulse.log" >&2
fi
# Wine's server lingers a moment after its last program; let it go before the display does.
timeout 20 /usr/lib/wine/wineserver -w 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
exit $rc
