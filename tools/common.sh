# Shared settings for the project's shell tools. Source it; do not run it.
# Everything built from outside the checkout (dependencies, the Wine prefix)
# lives in one cache folder so that fresh clones on the same machine reuse it.
VEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VEL_CACHE="${VEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-classroom}"
VEL_DEPS="$VEL_CACHE/deps"          # per-arch install trees: $VEL_DEPS/x86_64, $VEL_DEPS/i686
VEL_SRC="$VEL_CACHE/src"            # unpacked Debian source packages
VEL_WINEPREFIX="${VEL_WINEPREFIX:-$VEL_CACHE/wineprefix}"
VEL_JOBS="${VEL_JOBS:-$(nproc)}"
export VEL_ROOT VEL_CACHE VEL_DEPS VEL_SRC VEL_WINEPREFIX VEL_JOBS

vel_log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
vel_die() { vel_log "error: $*"; exit 1; }

# Compiler cache shared by every build folder of the checkout (and by fresh
# clones on the same machine): paths are hashed relative to the checkout.
if command -v ccache >/dev/null 2>&1; then
  VEL_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$VEL_ROOT" CCACHE_NOHASHDIR=1
  export CCACHE_DIR="${CCACHE_DIR:-$VEL_CACHE/ccache}"
else
  VEL_LAUNCHER=()
fi

# The program's version ("1.0.3"), as app/res/app_version.cmake sets it.
vel_app_version() {
  local part out=
  for part in MAJOR MINOR BUILD; do
    out="$out${out:+.}$(sed -n "s/^set(VEL_APP_VERSION_$part \([0-9]*\))/\1/p" "$VEL_ROOT/app/res/app_version.cmake")"
  done
  echo "$out"
}
