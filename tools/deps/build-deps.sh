#!/usr/bin/env bash
# Cross-builds the client's third-party libraries for one Windows architecture
# from Debian's own source packages into $VEL_DEPS/<arch>.
# Each library is stamped with its source version and skipped when current.
set -euo pipefail
source "$(dirname "$0")/../common.sh"

arch="${1:?usage: build-deps.sh x86_64|i686 [library...]}"
shift
only=("$@")   # e.g. "libvpx opus": build just these
host="$arch-w64-mingw32"
prefix="$VEL_DEPS/$arch"
work="$VEL_CACHE/build/$arch"
toolchain="$VEL_ROOT/cmake/toolchain-$host.cmake"
mkdir -p "$prefix/lib" "$prefix/include" "$work" "$VEL_SRC"

# Unpacks a Debian source package once into $VEL_SRC/<pkg>; prints its version.
# A second name is tried when the first is not in the archive (security
# updates sometimes lack their source there).
fetch_source() {
  local pkg="$1" fallback="${2:-}" dir="$VEL_SRC/$1"
  if [ ! -f "$dir/.version" ]; then
    local tmp; tmp=$(mktemp -d "$VEL_SRC/.fetch.XXXXXX")
    if ! (cd "$tmp" && apt-get source -qq "$pkg" >/dev/null 2>&1); then
      [ -n "$fallback" ] || vel_die "apt-get source $pkg failed"
      rm -rf "$tmp"; tmp=$(mktemp -d "$VEL_SRC/.fetch.XXXXXX")
      (cd "$tmp" && apt-get source -qq "$fallback" >/dev/null 2>&1) || vel_die "apt-get source $fallback failed"
    fi
    local unpacked; unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
    local version; version=$(cd "$tmp" && ls ./*.dsc | head -n1 | sed -E 's/.*_(.*)\.dsc/\1/')
    rm -rf "$dir"; mv "$unpacked" "$dir"; echo "$version" > "$dir/.version"; rm -rf "$tmp"
  fi
  cat "$dir/.version"
}

is_current() { [ -f "$prefix/.stamp-$1" ] && [ "$(cat "$prefix/.stamp-$1")" = "$2" ]; }
stamp() { echo "$2" > "$prefix/.stamp-$1"; vel_log "$arch: $1 $2 ready"; }
fresh_copy() { rm -rf "$work/$1"; cp -a "$VEL_SRC/$1" "$work/$1"; echo "$work/$1"; }

cmake_lib() { # name srcdir extra-args...
  local name="$1" src="$2"; shift 2
  rm -rf "$work/$name-build"
  cmake -S "$src" -B "$work/$name-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 \
    || { tail -30 "$work/$name.log"; vel_die "$name: configure failed"; }
}

# libcrypto for the client's encryption, libssl for the stand-in libraries'
# TLS links. The stamp names both, so a tree built with libcrypto alone is
# built again.
build_openssl() {
  local v; v=$(fetch_source openssl openssl/bookworm)
  is_current openssl "$v+ssl" && return 0
  vel_log "$arch: building OpenSSL $v"
  local src; src=$(fresh_copy openssl)
  local target=mingw64
  if [ "$arch" = i686 ]; then
    target=mingw
    # Debian's PIC patch breaks the 32-bit assembly for Windows.
    [ -f "$src/debian/patches/pic.patch" ] && (cd "$src" && patch -R -p1 -s < debian/patches/pic.patch)
  fi
  (cd "$src" && ./Configure "$target" --cross-compile-prefix="$host-" no-shared no-module no-tests \
      enable-md2 --prefix="$prefix" --libdir=lib >"$work/openssl.log" 2>&1 \
    && make -j"$VEL_JOBS" build_generated >>"$work/openssl.log" 2>&1 \
    && make -j"$VEL_JOBS" libcrypto.a libssl.a >>"$work/openssl.log" 2>&1) \
    || { tail -30 "$work/openssl.log"; vel_die "OpenSSL build failed"; }
  # An unchanged libcrypto keeps its time, so builds that use it do not relink.
  cmp -s "$src/libcrypto.a" "$prefix/lib/libcrypto.a" || cp "$src/libcrypto.a" "$prefix/lib/"
  cp "$src/libssl.a" "$prefix/lib/"
  if ! diff -rq "$src/include/openssl" "$prefix/include/openssl" >/dev/null 2>&1; then
    rm -rf "$prefix/include/openssl"; cp -r "$src/include/openssl" "$prefix/include/"
  fi
  rm -rf "$src"
  stamp openssl "$v+ssl"
}

build_sqlite() {
  local v; v=$(fetch_source sqlite3)
  is_current sqlite3 "$v" && return 0
  vel_log "$arch: building SQLite $v"
  local src; src=$(fresh_copy sqlite3)
  # The amalgamation is generated natively (it needs tclsh and a host compiler).
  (cd "$src" && ./configure --disable-tcl >"$work/sqlite3.log" 2>&1 && make -j"$VEL_JOBS" sqlite3.c >>"$work/sqlite3.log" 2>&1) \
    || { tail -30 "$work/sqlite3.log"; vel_die "SQLite amalgamation failed"; }
  # Keep the amalgamation and the speed test: the client compiles its own
  # SQLite from them so that the page codec can live beside the pager.
  rm -rf "$prefix/sqlite"; mkdir -p "$prefix/sqlite"
  cp "$src/sqlite3.c" "$src/sqlite3.h" "$src/sqlite3ext.h" "$src/test/speedtest1.c" "$prefix/sqlite/"
  cp "$src/sqlite3.h" "$prefix/include/"
  rm -rf "$src"
  stamp sqlite3 "$v"
}

build_jsoncpp() {
  local v; v=$(fetch_source libjsoncpp)
  is_current jsoncpp "$v" && return 0
  vel_log "$arch: building jsoncpp $v"
  cmake_lib jsoncpp "$VEL_SRC/libjsoncpp" -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF
  cmake --build "$work/jsoncpp-build" --target install >>"$work/jsoncpp.log" 2>&1 || { tail -30 "$work/jsoncpp.log"; vel_die "jsoncpp build failed"; }
  stamp jsoncpp "$v"
}

build_tinyxml() {
  local v; v=$(fetch_source tinyxml)
  is_current tinyxml "$v" && return 0
  vel_log "$arch: building TinyXML $v"
  local src="$VEL_SRC/tinyxml" obj="$work/tinyxml-obj"
  rm -rf "$obj"; mkdir -p "$obj"
  local f
  for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    "$host-g++-posix" -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$obj/$f.o"
  done
  rm -f "$prefix/lib/libtinyxml.a"
  "$host-ar" rcs "$prefix/lib/libtinyxml.a" "$obj"/*.o
  cp "$src/tinyxml.h" "$src/tinystr.h" "$prefix/include/"
  stamp tinyxml "$v"
}

build_libyuv() {
  local v; v=$(fetch_source libyuv)
  is_current libyuv "$v" && return 0
  vel_log "$arch: building libyuv $v"
  cmake_lib libyuv "$VEL_SRC/libyuv" -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON
  cmake --build "$work/libyuv-build" --target yuv >>"$work/libyuv.log" 2>&1 || { tail -30 "$work/libyuv.log"; vel_die "libyuv build failed"; }
  cp "$work/libyuv-build/libyuv.a" "$prefix/lib/"
  rm -rf "$prefix/include/libyuv"; cp -r "$VEL_SRC/libyuv/include/libyuv" "$VEL_SRC/libyuv/include/libyuv.h" "$prefix/include/"
  stamp libyuv "$v"
}

# libjpeg-turbo (static, with its SIMD code): the image viewer decodes large
# photos at the size it shows them.
build_libjpeg_turbo() {
  local v; v=$(fetch_source libjpeg-turbo)
  is_current libjpeg-turbo "$v" && return 0
  vel_log "$arch: building libjpeg-turbo $v"
  cmake_lib libjpeg-turbo "$VEL_SRC/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
  cmake --build "$work/libjpeg-turbo-build" --target install >>"$work/libjpeg-turbo.log" 2>&1 \
    || { tail -30 "$work/libjpeg-turbo.log"; vel_die "libjpeg-turbo build failed"; }
  stamp libjpeg-turbo "$v"
}

build_googletest() {
  local v; v=$(fetch_source googletest)
  is_current googletest "$v" && return 0
  vel_log "$arch: building GoogleTest $v"
  cmake_lib googletest "$VEL_SRC/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF
  cmake --build "$work/googletest-build" --target install >>"$work/googletest.log" 2>&1 || { tail -30 "$work/googletest.log"; vel_die "GoogleTest build failed"; }
  stamp googletest "$v"
}

# FFmpeg with only what call recording needs: the MPEG-4 part 2 video
# encoder (no patent-encumbered H.264), FFmpeg's own AAC encoder for the
# call's sound, the MP4 muxer and files; static, without programs, assembly
# or outside libraries (libyuv scales). The stamp names the encoders, so a
# build without the sound one is redone.
build_ffmpeg() {
  local v; v="$(fetch_source ffmpeg)+aac"
  is_current ffmpeg "$v" && return 0
  vel_log "$arch: building FFmpeg $v (recording subset, a few minutes)"
  local ffarch="$arch" build="$work/ffmpeg-build"
  [ "$arch" = i686 ] && ffarch=x86
  rm -rf "$build"; mkdir -p "$build"
  (cd "$build" && "$VEL_SRC/ffmpeg/configure" --prefix="$prefix" --enable-cross-compile --cross-prefix="$host-" \
      --cc="$host-gcc-posix" --cxx="$host-g++-posix" --arch="$ffarch" --target-os=mingw32 --pkg-config=false \
      --enable-static --disable-shared --disable-everything --disable-autodetect --disable-programs --disable-doc \
      --disable-network --disable-debug --disable-avdevice --disable-avfilter --disable-swresample --disable-swscale \
      --disable-postproc --disable-x86asm --disable-pthreads --enable-w32threads \
      --enable-encoder=mpeg4,aac --enable-muxer=mp4 --enable-protocol=file >"$work/ffmpeg.log" 2>&1 \
    && make -j"$VEL_JOBS" >>"$work/ffmpeg.log" 2>&1 && make install >>"$work/ffmpeg.log" 2>&1) \
    || { tail -30 "$work/ffmpeg.log"; vel_die "FFmpeg build failed"; }
  rm -rf "$build"
  stamp ffmpeg "$v"
}

# libvpx with only VP8 (the call and class pictures), for real-time use:
# static, with its SIMD assembly (nasm), without programs or tests.
build_libvpx() {
  local v; v=$(fetch_source libvpx)
  is_current libvpx "$v" && return 0
  vel_log "$arch: building libvpx $v (VP8 only, a few minutes)"
  local target=x86_64-win64-gcc build="$work/libvpx-build"
  [ "$arch" = i686 ] && target=x86-win32-gcc
  rm -rf "$build"; mkdir -p "$build"
  (cd "$build" && CROSS="$host-" CC="$host-gcc-posix" CXX="$host-g++-posix" LD="$host-gcc-posix" AS=nasm \
      "$VEL_SRC/libvpx/configure" --target="$target" --prefix="$prefix" --as=nasm \
      --enable-static --disable-shared --enable-vp8 --disable-vp9 --enable-realtime-only --enable-multithread \
      --disable-examples --disable-tools --disable-docs --disable-unit-tests --disable-install-bins \
      --disable-install-srcs >"$work/libvpx.log" 2>&1 \
    && make -j"$VEL_JOBS" >>"$work/libvpx.log" 2>&1 && make install >>"$work/libvpx.log" 2>&1) \
    || { tail -30 "$work/libvpx.log"; vel_die "libvpx build failed"; }
  rm -rf "$build"
  stamp libvpx "$v"
}

# libopus (the calls' and classes' sound), static. The stamp names the
# build options, so that a build made without them is redone.
build_opus() {
  local v; v="$(fetch_source opus)+nossp"
  is_current opus "$v" && return 0
  vel_log "$arch: building Opus $v"
  local build="$work/opus-build"
  rm -rf "$build"; mkdir -p "$build"
  # mingw's stack protector and fortified string calls need libssp, which
  # the client does not link; configure adds the fortification whatever it
  # is told, so it leaves the Makefile.
  (cd "$build" && "$VEL_SRC/opus/configure" --host="$host" --prefix="$prefix" CC="$host-gcc-posix" \
      --enable-static --disable-shared --disable-doc --disable-extra-programs --disable-stack-protector \
      --disable-hardening \
      >"$work/opus.log" 2>&1 \
    && sed -i 's/-D_FORTIFY_SOURCE=2//' Makefile \
    && make -j"$VEL_JOBS" >>"$work/opus.log" 2>&1 && make install >>"$work/opus.log" 2>&1) \
    || { tail -30 "$work/opus.log"; vel_die "Opus build failed"; }
  rm -rf "$build"
  stamp opus "$v"
}

# SpeexDSP's echo canceller and noise suppressor (the microphone's sound
# cleaned of what the speaker plays), static, with its SSE code.
build_speexdsp() {
  local v; v=$(fetch_source speexdsp)
  is_current speexdsp "$v" && return 0
  vel_log "$arch: building SpeexDSP $v"
  local build="$work/speexdsp-build"
  rm -rf "$build"; mkdir -p "$build"
  (cd "$build" && "$VEL_SRC/speexdsp/configure" --host="$host" --prefix="$prefix" CC="$host-gcc-posix" \
      --enable-static --disable-shared --disable-examples >"$work/speexdsp.log" 2>&1 \
    && make -j"$VEL_JOBS" >>"$work/speexdsp.log" 2>&1 && make install >>"$work/speexdsp.log" 2>&1) \
    || { tail -30 "$work/speexdsp.log"; vel_die "SpeexDSP build failed"; }
  rm -rf "$build"
  stamp speexdsp "$v"
}

all=(openssl sqlite jsoncpp tinyxml libyuv libjpeg_turbo googletest ffmpeg libvpx opus speexdsp)
[ "${#only[@]}" -gt 0 ] || only=("${all[@]}")
for lib in "${only[@]}"; do
  "build_${lib//-/_}"
done
