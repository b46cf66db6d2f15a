#!/usr/bin/env bash
# Checks what a Linux desktop gets from the project: installs a build into a temporary prefix and
# looks at the tree, renders the man pages, validates the desktop entry and the AppStream metainfo,
# then builds the Debian package (scripts/package.sh, hardened) and inspects its control fields and
# contents, verifies its systemd unit, runs lintian on it, checks the hardening of its binaries and
# builds it a second time in another folder to compare the bytes. Stops at the first fault.
# Usage: scripts/check-packaging.sh [BUILD_DIR [PACKAGE_BUILD_DIR]]
#   (default build/, already configured and built; the package is built in build-package/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
package_build=${2:-$root/build-package}
id=com.example.xdsltm
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "check-packaging: $*" >&2
    exit 1
}

echo "-- install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in xdsltm xdsltm-cli xdsltm-sim; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
for file in "$desktop" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
    "$prefix/share/doc/xdsltm/copyright" "$prefix/share/xdsltm/profiles/adsl2plus-8m.json" \
    "$prefix/lib/systemd/system/xdsltm-serve@.service" "$prefix/share/doc/xdsltm/prometheus/xdsltm-alerts.yml"; do
    [ -s "$file" ] || fail "${file#"$prefix"/} is not installed"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"
for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    [ -f "$png" ] && file -b "$png" | grep -q "^PNG image data, $size x $size," ||
        fail "share/icons/hicolor/${size}x$size/apps/$id.png is no $size px PNG"
done

echo "-- man pages"
command -v man >/dev/null || fail "man is missing (scripts/install-deps.sh installs man-db and groff-base)"
for program in xdsltm xdsltm-cli xdsltm-sim; do
    page=$prefix/share/man/man1/$program.1.gz
    [ -f "$page" ] && file -b "$page" | grep -q '^gzip compressed data' ||
        fail "share/man/man1/$program.1.gz is not installed gzip-compressed"
    # The pages must read cleanly on a plain terminal and on a UTF-8 one.
    for locale in C C.UTF-8; do
        text=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>"$prefix/man.err") ||
            fail "man -l cannot render $program.1: $(cat "$prefix/man.err")"
        [ ! -s "$prefix/man.err" ] || fail "$program.1 renders with warnings ($locale): $(cat "$prefix/man.err")"
        grep -q '^SYNOPSIS$' <<<"$text" || fail "$program.1 renders without a SYNOPSIS"
    done
done

echo "-- desktop entry and metainfo"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo" >/dev/null || appstreamcli validate --no-net "$metainfo" >&2 ||
    fail "the metainfo does not validate"
exec=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$prefix/bin/${exec%% *}" ] || fail "the desktop entry starts '$exec', which is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$id" ] || fail "the desktop entry names the icon '$icon'"
grep -q "^Terminal=false$" "$desktop" || fail "the desktop entry does not say Terminal=false"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name the desktop entry"
version=$("$prefix/bin/xdsltm" --version | sed -n '1s/^xdsltm (xDSL Test Management) //p')
[ -n "$version" ] || fail "xdsltm --version does not answer in the usual form"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
"$prefix/bin/xdsltm" --help | grep -q '^Environment:$' || fail "xdsltm --help lists no environment"
"$prefix/bin/xdsltm-cli" --help >/dev/null || fail "xdsltm-cli --help fails"
"$prefix/bin/xdsltm-sim" --help >/dev/null || fail "xdsltm-sim --help fails"

echo "-- Debian package"
deb=$("$root/scripts/package.sh" "$package_build" | tail -n 1)
info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = xdsltm ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version '$(field Version)', the program says $version"
[ "$(field Maintainer)" = "xDSL Test Management team <support@example.com>" ] || fail "maintainer '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no description"
depends=", $(field Depends),"
for package in qt6-qpa-plugins fonts-liberation2 libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    [[ $depends == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $(field Depends)"
done
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
expected=(./usr/bin/xdsltm ./usr/bin/xdsltm-cli ./usr/bin/xdsltm-sim
    "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" "./usr/share/icons/hicolor/48x48/apps/$id.png"
    ./usr/share/doc/xdsltm/copyright ./usr/share/doc/xdsltm/changelog.gz ./usr/share/man/man1/xdsltm.1.gz ./usr/share/man/man1/xdsltm-cli.1.gz
    ./usr/share/man/man1/xdsltm-sim.1.gz "./usr/lib/systemd/system/xdsltm-serve@.service"
    ./usr/share/doc/xdsltm/prometheus/xdsltm-alerts.yml ./usr/share/lintian/overrides/xdsltm)
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
echo "$info" | sed -n 's/^ \(Package\|Version\|Depends\): /  \1: /p'
unpacked=$prefix/deb
dpkg-deb --extract "$deb" "$unpacked"
changes=$(dpkg-parsechangelog -l "$root/packaging/changelog" -SVersion)
[ "$changes" = "$version" ] || fail "the latest entry of packaging/changelog is $changes, the program says $version"
# gzip -n: no file name (flag 0x08) and a zero time in the header.
for page in "$unpacked"/usr/share/doc/xdsltm/changelog.gz "$unpacked"/usr/share/man/man1/*.gz; do
    header=$(od -An -tx1 -N8 "$page" | tr -d ' \n')
    [ "${header:0:6}" = 1f8b08 ] && (((0x${header:6:2} & 8) == 0)) && [ "${header:8}" = 00000000 ] || fail "${page#"$unpacked"/} is not compressed with gzip -n (header $header)"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$unpacked/usr/share/doc/xdsltm/copyright" || fail "the copyright file is not in the machine-readable format"
grep -Eq '^Copyright: [0-9]{4}' "$unpacked/usr/share/doc/xdsltm/copyright" || fail "the copyright file has no year"

echo "-- systemd unit"
command -v systemd-analyze >/dev/null || fail "systemd-analyze is missing (apt-get install systemd)"
# An instance of the template as systemd would load it from the package, in a root that holds the
# package and the system's own units (which the unit's dependencies name); the man page named by
# Documentation= is looked up in the package too. Warnings fail as errors do.
unit_root=$prefix/unit-root
mkdir -p "$unit_root/usr/lib/systemd/system"
cp -a /usr/lib/systemd/system/. "$unit_root/usr/lib/systemd/system/"
cp -a "$unpacked/." "$unit_root/"
verified=$(MANPATH=$unit_root/usr/share/man systemd-analyze verify --root="$unit_root" xdsltm-serve@ttyUSB0.service 2>&1) ||
    fail "systemd-analyze verify fails on xdsltm-serve@ttyUSB0.service:"$'\n'"$verified"
[ -z "$verified" ] || fail "systemd-analyze verify warns on xdsltm-serve@ttyUSB0.service:"$'\n'"$verified"

echo "-- lintian"
command -v lintian >/dev/null || fail "lintian is missing (apt-get install lintian)"
# Every tag fails, the informational and pedantic ones too, unless the package overrides it. An
# override of machine-code bytes that read as a misspelt word may go unused after a rebuild: that
# one is no fault.
status=0
report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" 2>&1) || status=$?
report=$(grep -v -e '^running with root privileges' -e '^N: [0-9]* hints overridden' \
    -e '^I: xdsltm: unused-override spelling-error-in-binary ' <<<"$report" || true)
if [ "$status" -eq 2 ] && [ -z "$report" ]; then
    status=0
fi
[ "$status" -eq 0 ] && [ -z "$report" ] || fail "lintian (exit $status) reports:"$'\n'"$report"

echo "-- hardening"
# What Debian's hardening flags leave in a binary: a position-independent executable, relocations
# read-only and bound at start (full RELRO), the stack protector and the checked libc functions.
for program in xdsltm xdsltm-cli xdsltm-sim; do
    binary=$unpacked/usr/bin/$program
    readelf -h "$binary" | grep -q 'Type: *DYN' || fail "$program is not a position-independent executable"
    readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "$program has no RELRO segment"
    readelf -dW "$binary" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' || fail "$program is not bound at start (BIND_NOW)"
    readelf -dW "$binary" | grep -Eq '\(FLAGS_1\).* PIE' || fail "$program is not marked PIE"
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program is built without the stack protector"
    grep -Eq ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$program is built without _FORTIFY_SOURCE"
done

echo "-- reproducible"
# The same source built again in a folder of another name gives the same bytes.
second=$prefix/second-build
deb2=$("$root/scripts/package.sh" "$second" | tail -n 1)
if ! cmp -s "$deb" "$deb2"; then
    dpkg-deb --extract "$deb2" "$prefix/deb2"
    diff <(dpkg-deb --contents "$deb") <(dpkg-deb --contents "$deb2") >&2 || true
    diff -r "$unpacked" "$prefix/deb2" >&2 || true
    fail "a second build of the package differs (above) from $deb"
fi
echo "packaging checks passed: $(basename "$deb")"
