# Where the dependency cache lives; sourced by the scripts. The key names the
# source series and the build recipe, so a change of either builds anew.
DEPS_KEY="schannel-cares1.18-curl7.88-zlib1.2.13-r3"
DEPS_CACHE="${DEPS_CACHE:-$HOME/.cache/vexaro-setup-deps}"
DEPS_PREFIX="$DEPS_CACHE/$DEPS_KEY"
DEPS_STAMP="$DEPS_PREFIX/.complete"
# liblzma (decoder only) has an entry of its own, so that a change of its recipe
# never rebuilds the others.
LZMA_KEY="liblzma-xz5.4-decoder-r1"
LZMA_PREFIX="$DEPS_CACHE/$LZMA_KEY"
LZMA_STAMP="$LZMA_PREFIX/.complete"
# minizip's reader sources for the native fuzz build (scripts/setup.sh --native).
MINIZIP_SRC="$DEPS_CACHE/minizip-src-zlib1.2.13"
