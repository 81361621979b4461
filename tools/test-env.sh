#!/usr/bin/env bash
# Runs a command inside the test environment: a private virtual display, a private sound server
# with a null sink, and a private Wine prefix, so two runs on one machine never see each other's
# windows, files or Wine server. Ends only the processes it started.
set -u
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/vd-testenv.$$.XXXXXX")
# VD_TESTENV_PREFIX names a prefix made before to use instead (the sample's run does, to skip making one).
export WINEPREFIX="${VD_TESTENV_PREFIX:-$run_dir/wine}"
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$run_dir"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to the pipe once it listens, so
# two runs starting together cannot pick the same one.
mkfifo "$run_dir/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run_dir/displayfd" >"$run_dir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 disp <"$run_dir/displayfd" || { echo "test-env: the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$disp"

mkdir -p "$run_dir/home" "$run_dir/xdg"; chmod 700 "$run_dir/xdg"
HOME="$run_dir/home" XDG_RUNTIME_DIR="$run_dir/xdg" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  -L "module-null-sink sink_name=nullsink" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$run_dir/pulse.sock" >"$run_dir/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$run_dir/pulse.sock"
for _ in $(seq 50); do [ -S "$run_dir/pulse.sock" ] && break; sleep 0.1; done

vd_wine_prefix
"$@"
rc=$?
# Wine's server lingers a moment after its last program; let it go before the display does.
timeout 20 /usr/lib/wine/wineserver -w 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
exit $rc
