# Shared settings of the project's scripts; sourced, never run.
VD_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Built libraries and the Wine prefix live outside the checkout so a clean clone reuses them.
VD_CACHE=${VD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vaded-player}
VD_TARGETS=${VD_TARGETS:-"x86_64-w64-mingw32 i686-w64-mingw32"}
export VD_ROOT VD_CACHE VD_TARGETS
# Compiled objects are kept across clean checkouts; paths below the checkout are hashed relative
# to it, so another clone or work tree of the same sources reuses them.
export CCACHE_DIR=${CCACHE_DIR:-$VD_CACHE/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$VD_ROOT}
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# A compile ccache has not seen runs once: the object's hash is taken from the dependency list the
# compiler writes anyway, not from a second pass of the preprocessor (a first build's largest cost
# after the compiles themselves).
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
# The programs the set-up installs from Debian's packages come first: the tests and the build were
# made with those, not with another Python or image tool a user's PATH names first (a version
# manager's Python shim started a dozen shell processes for each Python a test started, about half
# a second of processor time each).
case ":$PATH:" in :/usr/bin:/bin:*) ;; *) export PATH="/usr/bin:/bin:$PATH" ;; esac
