#!/usr/bin/env bash
# Prepares a Debian 12 machine to build, run and test the client:
# system packages, cross-built dependencies and the Wine prefix.
# Every step is skipped when already done, so running it again is cheap.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 xvfb xcompmgr x11-utils xdotool imagemagick
  # the class launcher of tools/run.sh signs its members in over HTTP, and
  # localcloud/send-message.sh signs its server API requests (jq reads the seed)
  curl jq
  # voice to text in the local service (PocketSphinx with its US English
  # model, libsamplerate) and the spoken voices of its tests (espeak-ng)
  pocketsphinx-en-us libpocketsphinx-dev libsphinxbase-dev libsamplerate0-dev espeak-ng
  cmake ninja-build ccache make perl tcl dpkg-dev gcc g++ libc6-dev pkg-config
  # the SIMD code of the cross-built libjpeg-turbo
  nasm
  fonts-wqy-microhei fonts-liberation locales
  # native packages of the local service
  # (cpp-httplib comes from Debian 13, see install_native_httplib below)
  libjsoncpp-dev libsqlite3-dev libssl-dev libasio-dev libgtest-dev libgmock-dev
  # document transcoding of the local service (PDF pages to images; slides
  # to PDF with LibreOffice, without its desktop parts)
  poppler-utils libreoffice-impress-nogui
  # the converters' sandbox (new namespaces: no network, no view of the data)
  bubblewrap
  # checking recorded calls (ffprobe)
  ffmpeg
  # profiling the clients and Wine's server under load (perf)
  linux-perf
  # remaking the client's sounds (tools/make-sounds.sh)
  sox libsox-fmt-mp3
  # a sound output for the clients that tests let play voice (a null sink:
  # nothing is heard, but playback runs at its real pace), and the sound rig
  # of the tests (tools/audio/): virtual microphones and speakers, played
  # into and recorded with pulseaudio-utils, a voice that speaks (Flite) and
  # PocketSphinx's program that hears it; Python reads speech onsets
  pulseaudio pulseaudio-utils flite pocketsphinx python3
  # the pinyin readings behind translation.bin (tools/pinyin/)
  golang-github-mozillazg-go-pinyin-dev
  # fuzzing (tools/fuzz.sh): clang with libFuzzer and the sanitizer runtimes;
  # libvpx and libopus behind the fuzzed picture and sound decoding and the
  # native relay benchmark
  clang libclang-rt-14-dev libvpx-dev libopus-dev
  # the school packages (tools/package/): the client's Windows installers and
  # the check of the service's Debian package
  nsis lintian
)

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

ensure_deb_src() {
  local list=/etc/apt/sources.list.d/velmora-deb-src.sources
  [ -f "$list" ] && return 0
  # Mirror the machine's own binary sources as source sources.
  local found=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q '^Types:.*deb-src' "$f" && found=1
  done
  if [ "$found" = 0 ]; then
    if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
      cat /etc/apt/sources.list.d/*.sources | sed -E 's/^Types:.*/Types: deb-src/' > "$list"
    elif [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' > /etc/apt/sources.list.d/velmora-deb-src.list
      touch "$list"
    fi
  fi
  APT_UPDATED=0
}

APT_UPDATED=1
ensure_deb_src
todo=$(missing_packages)
if [ -n "$todo" ] || [ "${APT_UPDATED}" = 0 ] || ! ls /var/lib/apt/lists/*Sources* >/dev/null 2>&1; then
  vel_log "installing system packages: ${todo:-none missing}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  [ -z "$todo" ] || apt-get install -y -qq --no-install-recommends $todo >/dev/null
fi

# Wine takes its code page from the locale: without a generated Chinese UTF-8
# locale it falls back to ASCII file names and an English default GUI font.
for loc in zh_CN en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$"; then
    vel_log "generating the $loc.UTF-8 locale"
    localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done

# The web API's HTTP server, cpp-httplib, from Debian 13 ("trixie") with its
# security fixes: Debian 12's 0.11.4 reads chunked bodies past the payload
# limit and takes any number of headers. Its source comes through apt with
# a sources file and package lists of its own (only for `apt-get source`),
# so the machine's own sources stay Debian 12's; apt checks it against the
# archive's signed index. Header-only: httplib.h goes to $VEL_DEPS/native.
install_native_httplib() {
  local prefix="$VEL_DEPS/native" apt="$VEL_CACHE/apt-trixie"
  local stamp="$prefix/.stamp-cpp-httplib"
  [ -f "$stamp" ] && [ -f "$prefix/include/httplib.h" ] && return 0
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$prefix/include" "$VEL_SRC"
  cat > "$apt/trixie-src.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local options=(-o "Dir::Etc::SourceList=$apt/trixie-src.sources" -o "Dir::Etc::SourceParts=$apt/none"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  vel_log "fetching cpp-httplib's source from Debian 13"
  apt-get "${options[@]}" update -qq >/dev/null || vel_die "apt-get update (trixie sources) failed"
  local tmp; tmp=$(mktemp -d "$VEL_SRC/.fetch.XXXXXX")
  (cd "$tmp" && apt-get "${options[@]}" source -qq cpp-httplib >/dev/null 2>&1) || vel_die "apt-get source cpp-httplib failed"
  local header; header=$(find "$tmp" -mindepth 2 -maxdepth 2 -name httplib.h | head -n1)
  local version; version=$(cd "$tmp" && ls ./*.dsc | head -n1 | sed -E 's/.*_(.*)\.dsc/\1/')
  # The fixes the service relies on: a bounded number of headers, chunk sizes
  # checked and chunked bodies held to the payload limit.
  grep -q 'header_count >= CPPHTTPLIB_HEADER_MAX_COUNT' "$header" && grep -q 'chunk_len == ULONG_MAX' "$header" \
    && grep -q 'payload_max_length - total_len < chunk_len' "$header" \
    || vel_die "cpp-httplib $version lacks the fixes for chunked bodies and header counts"
  cp "$header" "$prefix/include/httplib.h"
  rm -rf "$tmp"
  echo "$version" > "$stamp"
  vel_log "native: cpp-httplib $version ready"
}
install_native_httplib

"$VEL_ROOT/tools/deps/build-deps.sh" x86_64
"$VEL_ROOT/tools/deps/build-deps.sh" i686
"$VEL_ROOT/tools/wine/prepare-prefix.sh"
vel_log "setup complete (cache: $VEL_CACHE)"
