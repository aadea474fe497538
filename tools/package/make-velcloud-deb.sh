#!/usr/bin/env bash
# Builds the Debian package of the service from a built velcloud program:
# the program, its man page, the systemd unit running it as the user
# velcloud with its data in /var/lib/velcloud, and its configuration and
# seed in /etc/velcloud.
#   tools/package/make-velcloud-deb.sh [velcloud program] [output folder]
# Prints the package's path.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
program="${1:-$VEL_ROOT/build/native/bin/velcloud}"
out="${2:-$VEL_ROOT/build/package}"
files="$VEL_ROOT/tools/package/velcloud"
[ -x "$program" ] || vel_die "no velcloud program at $program (tools/build-native.sh builds it)"

version="$(vel_app_version)"
arch="$(dpkg --print-architecture)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
install -d "$root/DEBIAN" "$root/usr/sbin" "$root/etc/velcloud" "$root/lib/systemd/system" \
  "$root/usr/share/doc/velcloud" "$root/usr/share/man/man8"
install -m 0755 "$program" "$root/usr/sbin/velcloud"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/sbin/velcloud"
install -m 0644 "$files/seed.json" "$root/etc/velcloud/seed.json"
install -m 0644 "$files/velcloud.conf" "$root/etc/velcloud/velcloud.conf"
install -m 0644 "$files/velcloud.service" "$root/lib/systemd/system/velcloud.service"
install -m 0644 "$files/copyright" "$root/usr/share/doc/velcloud/copyright"
sed "s/@VERSION@/$version/" "$files/changelog" | gzip -9n >"$root/usr/share/doc/velcloud/changelog.gz"
sed "s/@VERSION@/$version/" "$files/velcloud.8" | gzip -9n >"$root/usr/share/man/man8/velcloud.8.gz"
chmod 0644 "$root/usr/share/doc/velcloud/changelog.gz" "$root/usr/share/man/man8/velcloud.8.gz"
install -m 0755 "$files/postinst" "$files/prerm" "$files/postrm" "$root/DEBIAN/"

# Every file under /etc is the administrator's to change.
(cd "$root" && find etc -type f -printf '/%p\n' | sort) >"$root/DEBIAN/conffiles"
# The shared libraries the program needs, as Debian packages.
mkdir -p "$work/debian"
printf 'Source: velcloud\n\nPackage: velcloud\nArchitecture: any\n' >"$work/debian/control"
shlibs="$(cd "$work" && dpkg-shlibdeps -O "$root/usr/sbin/velcloud" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || vel_die "dpkg-shlibdeps found no libraries for $program"
size_kb="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size_kb/" -e "s/@SHLIBS@/$shlibs/" \
  "$files/control.in" >"$root/DEBIAN/control"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/velcloud_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
