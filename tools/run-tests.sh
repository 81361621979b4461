#!/usr/bin/env bash
# Sets the machine up, builds both targets and runs every test under Wine (x86_64 build only:
# this machine cannot run 32-bit programs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/setup.sh" tests x86_64 i686
"$here/build.sh" x86_64 i686
cd "$here/../build/x86_64"
# Direct3D tests must not outnumber the cores.
"$here/test-env.sh" ctest --output-on-failure -j "$(nproc)" "$@"
