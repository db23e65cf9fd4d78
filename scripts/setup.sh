#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine and
# builds the static Windows libraries (c-ares, libcurl over Windows' own TLS,
# minizip, liblzma's decoder) for both targets from Debian's sources. Results are cached by version outside the
# checkout, so a second run takes seconds. With --native it prepares only the native
# fuzz build: the packages and minizip's sources (MINIZIP_SRC).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/deps-env.sh"

PACKAGES=(
  cmake ninja-build make perl python3 dpkg-dev pkg-config
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  libz-mingw-w64-dev googletest
  wine wine64 xvfb xdotool x11-utils imagemagick fonts-noto-cjk
  liblnk-utils zip unzip p7zip-full openssl ca-certificates zopfli
  osslsigncode python3-cryptography tinyproxy
  clang libclang-rt-14-dev zlib1g-dev liblzma-dev libssl-dev
  libboost-dev libsqlite3-dev libpq-dev postgresql chromium slowhttptest testssl.sh
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

apt_updated=0
apt_update() {
  if [ "$apt_updated" = 0 ]; then
    apt-get update -qq
    apt_updated=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_update
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian source packages: deb-src entries that mirror the machine's own binary
# entries (same URIs, suites, components and keyring), so the set-up follows
# whatever mirror this machine is configured with.
ensure_deb_src() {
  SRC_LIST=/etc/apt/sources.list.d/vexaro-deb-src.sources
  if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
    python3 "$ROOT/scripts/deb_src_entries.py" > "$SRC_LIST.new"
    if [ ! -s "$SRC_LIST.new" ]; then
      echo "setup: no Debian binary entry found in apt's sources" >&2
      rm -f "$SRC_LIST.new"; exit 1
    fi
    mv "$SRC_LIST.new" "$SRC_LIST"
    apt_updated=0
  fi
  apt_update
}

# Fetches the newest source version of a package and moves its folder into
# $2; a mirror that lacks one file of a version (seen for security updates)
# falls back to the next version.
fetch_source() {
  local pkg="$1" dest="$2" ver fetch
  fetch="$(mktemp -d)"
  for ver in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -rV | uniq); do
    if (cd "$fetch" && apt-get source -qq "$pkg=$ver" >/dev/null 2>&1); then
      find "$fetch" -mindepth 1 -maxdepth 1 -type d -exec mv {} "$dest/" \;
      rm -rf "$fetch"
      return 0
    fi
    rm -rf "$fetch" && mkdir -p "$fetch"
  done
  rm -rf "$fetch"
  echo "setup: no source of $pkg could be fetched" >&2
  return 1
}

if [ "${1:-}" = "--native" ]; then
  # minizip's reader compiled with the sanitizers, from zlib's Debian sources.
  if [ ! -f "$MINIZIP_SRC/unzip.c" ]; then
    ensure_deb_src
    tmp="$(mktemp -d)"
    fetch_source zlib "$tmp"
    mkdir -p "$MINIZIP_SRC.new"
    cp "$tmp"/zlib-*/contrib/minizip/{unzip.c,unzip.h,ioapi.c,ioapi.h,crypt.h} "$MINIZIP_SRC.new/"
    rm -rf "$tmp" "$MINIZIP_SRC" && mv "$MINIZIP_SRC.new" "$MINIZIP_SRC"
  fi
  exit 0
fi

# liblzma from xz-utils' sources, for the package's LZMA entries: the raw LZMA1
# decoder and nothing else (no encoders, no .xz container, no tools, no threads).
build_liblzma() {
  local work="$DEPS_CACHE/work-$LZMA_KEY" arch triple src log
  rm -rf "$work" "$LZMA_PREFIX"
  mkdir -p "$work/src"
  fetch_source xz-utils "$work/src"
  src="$(ls -d "$work"/src/xz-utils-5.*/ | head -1)"
  log="$work/build.log"
  for arch in x86_64 i686; do
    case "$arch" in
      i686) triple=i686-w64-mingw32 ;;
      x86_64) triple=x86_64-w64-mingw32 ;;
    esac
    echo "setup: building liblzma for $arch (once per machine)"
    mkdir -p "$work/$arch"
    if ! (cd "$work/$arch" &&
          "$src/configure" --host="$triple" CC="$triple-gcc-posix" AR="$triple-gcc-ar-posix" \
            RANLIB="$triple-gcc-ranlib-posix" CFLAGS="-O2 -ffunction-sections -fdata-sections" \
            --prefix="$LZMA_PREFIX/$arch" --disable-shared --enable-static \
            --disable-encoders --enable-decoders=lzma1 --enable-checks=crc32 \
            --disable-microlzma --disable-lzip-decoder --disable-threads \
            --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo \
            --disable-lzma-links --disable-scripts --disable-doc --disable-nls &&
          make -j"$(nproc)" -C src/liblzma && make -C src/liblzma install) >>"$log" 2>&1; then
      echo "setup: failed: liblzma for $arch" >&2
      tail -40 "$log" >&2
      exit 1
    fi
  done
  basename "$src" > "$LZMA_STAMP"
  rm -rf "$work"
}

if [ ! -f "$LZMA_STAMP" ]; then
  ensure_deb_src
  build_liblzma
fi

if [ -f "$DEPS_STAMP" ]; then
  echo "setup: dependency cache $DEPS_PREFIX is ready"
  exit 0
fi

ensure_deb_src

# A work folder per key, so that a set-up of another recipe never touches this one.
WORK="$DEPS_CACHE/work-$DEPS_KEY"
rm -rf "$WORK" "$DEPS_PREFIX"
mkdir -p "$WORK/src"
cd "$WORK/src"
for pkg in c-ares curl zlib; do
  fetch_source "$pkg" "$WORK/src"
done
CARES_SRC="$(ls -d "$WORK"/src/c-ares-1.*/ | head -1)"
CURL_SRC="$(ls -d "$WORK"/src/curl-7.*/ | head -1)"
ZLIB_SRC="$(ls -d "$WORK"/src/zlib-1.*/ | head -1)"
JOBS="$(nproc)"
LOG="$WORK/build.log"

# Runs one build step with its output in the log; a failure stops the set-up
# and shows the end of the log.
run() {
  if ! "$@" >>"$LOG" 2>&1; then
    echo "setup: failed: $*" >&2
    tail -40 "$LOG" >&2
    exit 1
  fi
}

build_target() {
  local arch="$1" triple
  case "$arch" in
    i686) triple=i686-w64-mingw32 ;;
    x86_64) triple=x86_64-w64-mingw32 ;;
  esac
  local prefix="$DEPS_PREFIX/$arch"
  local toolchain="$ROOT/cmake/toolchain-$arch.cmake"
  # Each function in its own section, so that the link drops what the installer never
  # calls; the Microsoft runtime's printf and scanf instead of mingw's larger ones.
  local size_flags="-ffunction-sections -fdata-sections -D__USE_MINGW_ANSI_STDIO=0"
  mkdir -p "$prefix"

  # c-ares: so that the download's DNS-server choice is honoured.
  # The Windows configuration lacks INADDRSZ, which Debian's patched sources use.
  run cmake -S "$CARES_SRC" -B "$WORK/cares-$arch" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_FLAGS="-DINADDRSZ=4 $size_flags" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_BUILD_TOOLS=OFF -DCARES_BUILD_TESTS=OFF \
    -DCARES_STATIC_PIC=OFF
  run cmake --build "$WORK/cares-$arch"
  run cmake --install "$WORK/cares-$arch"

  # libcurl: HTTP and HTTPS only, TLS from Windows (Schannel), c-ares resolver,
  # no CA path: the server certificate is checked by Windows' chain engine. What the
  # installer does not use is left out: authentication (the system proxy settings
  # carry no credentials), cookies, alt-svc, HSTS, MIME, netrc, DoH, date parsing,
  # the option table, the header API and the built-in progress meter.
  run cmake -S "$CURL_SRC" -B "$WORK/curl-$arch" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="-DCARES_STATICLIB -DCURL_DISABLE_HEADERS_API $size_flags" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=ON \
    -DENABLE_ARES=ON -DCARES_INCLUDE_DIR="$prefix/include" -DCARES_LIBRARY="$prefix/lib/libcares.a" \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_WINDOWS_SSPI=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_COOKIES=ON \
    -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_NTLM=ON \
    -DCURL_DISABLE_MIME=ON \
    -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_HTTP_AUTH=ON \
    -DCURL_DISABLE_CRYPTO_AUTH=ON -DCURL_DISABLE_PARSEDATE=ON -DCURL_DISABLE_GETOPTIONS=ON \
    -DCURL_DISABLE_PROGRESS_METER=ON -DCURL_DISABLE_SHUFFLE_DNS=ON \
    -DCURL_DISABLE_SOCKETPAIR=ON -DENABLE_WEBSOCKETS=OFF
  run cmake --build "$WORK/curl-$arch"
  run cmake --install "$WORK/curl-$arch"

  # minizip's unzip reader from zlib's sources, over the mingw zlib.
  local mz="$WORK/minizip-$arch"
  mkdir -p "$mz" "$prefix/include/minizip"
  for f in unzip ioapi; do
    run "$triple-gcc-posix" -O2 $size_flags -c "$ZLIB_SRC/contrib/minizip/$f.c" -o "$mz/$f.o"
  done
  run "$triple-gcc-ar-posix" rcs "$prefix/lib/libminizip.a" "$mz/unzip.o" "$mz/ioapi.o"
  cp "$ZLIB_SRC/contrib/minizip/unzip.h" "$ZLIB_SRC/contrib/minizip/ioapi.h" "$prefix/include/minizip/"
}

for arch in x86_64 i686; do
  echo "setup: building dependencies for $arch (once per machine)"
  build_target "$arch"
done

basename -a "$CARES_SRC" "$CURL_SRC" "$ZLIB_SRC" > "$DEPS_STAMP"
rm -rf "$WORK"
echo "setup: dependencies ready in $DEPS_PREFIX"
