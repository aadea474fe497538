#!/usr/bin/env bash
# Writes a copy of a Windows program or library without its symbols and
# debugging information, keeping the time its linker wrote into it, so the
# same file always strips to the same bytes.
#   tools/package/strip-windows-binary.sh x86_64|i686 <file> <copy>
set -euo pipefail
arch="$1" in="$2" out="$3"
case "$arch" in x86_64 | i686) ;; *) echo "unknown architecture $arch" >&2; exit 2 ;; esac
# The PE header's TimeDateStamp, 8 bytes after the signature e_lfanew points to.
pe="$(od -An -t u4 -j 60 -N 4 "$in" | tr -d ' ')"
stamp="$(od -An -t u4 -j $((pe + 8)) -N 4 "$in" | tr -d ' ')"
SOURCE_DATE_EPOCH="$stamp" "$arch-w64-mingw32-strip" --strip-all -o "$out" "$in"
