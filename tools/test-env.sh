#!/usr/bin/env bash
# Runs a command inside the test environment: a private virtual display, a private sound server
# with a null sink, and the build's Wine prefix. Ends only the processes it started.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
vd_wine_prefix

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/vd-testenv.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$run_dir"
}
trap cleanup EXIT

# A display number nobody uses yet.
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }
done
Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.1; done
export DISPLAY=":$disp"

mkdir -p "$run_dir/home" "$run_dir/xdg"; chmod 700 "$run_dir/xdg"
HOME="$run_dir/home" XDG_RUNTIME_DIR="$run_dir/xdg" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  -L "module-null-sink sink_name=nullsink" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$run_dir/pulse.sock" >"$run_dir/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$run_dir/pulse.sock"
for _ in $(seq 50); do [ -S "$run_dir/pulse.sock" ] && break; sleep 0.1; done

"$@"
rc=$?
# Wine's server lingers a moment after its last program; let it go before the display does.
timeout 20 /usr/lib/wine/wineserver -w 2>/dev/null || true
exit $rc
