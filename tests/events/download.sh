#!/usr/bin/env bash
# Runs the download tests of the events suite against loopback servers: a plain HTTP one and an
# HTTPS one with a certificate made here (signed by nobody the system trusts).
#   download.sh EVENTS_TESTS_EXE
set -u
exe=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vd-download.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
wait_file() { for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }

python3 "$here/download_server.py" "$work/http.port" & pids+=($!)
secure=""
if openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout "$work/key.pem" \
     -out "$work/cert.pem" >/dev/null 2>&1; then
  python3 "$here/download_server.py" "$work/https.port" "$work/cert.pem" "$work/key.pem" & pids+=($!)
  wait_file "$work/https.port" && secure=$(cat "$work/https.port")
fi
wait_file "$work/http.port" || { echo "the HTTP server did not start"; exit 1; }
cd "$work"
VD_DOWNLOAD_PORT=$(cat "$work/http.port") VD_DOWNLOAD_SECURE_PORT=$secure \
  "$here/../../tools/wine-run.sh" "$exe" --gtest_filter='Download*'
