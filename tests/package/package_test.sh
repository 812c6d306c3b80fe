#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it: the files it
# installs, that the unpacked programs run and print the version, that its
# desktop entry and metainfo validate, and that every package it names is a
# Debian one. Usage: package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1
version=$2
source=$3
work=$(mktemp -d /tmp/parlovox-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
# Outputs are captured before grep -q reads them: it stops reading early, which
# fails the writer with SIGPIPE under pipefail.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack did not build the package" >&2
  exit 1
fi
deb="$work/out/parlovox_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  ls -l "$work/out" >&2
  echo "FAIL: no $deb" >&2
  exit 1
fi

# Exactly these files, nothing of the build or the tests.
files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sort)
expected=$(sort <<'LIST'
./usr/bin/parlovox
./usr/bin/parlovox-ctl
./usr/libexec/parlovox/RederiVidava
./usr/share/applications/parlovox.desktop
./usr/share/icons/hicolor/scalable/apps/parlovox.svg
./usr/share/metainfo/org.parlovox.Parlovox.metainfo.xml
LIST
)
[ "$files" = "$expected" ] || fail "the package holds:
$files
instead of:
$expected"

root="$work/root"
dpkg -x "$deb" "$root"
[ "$("$root/usr/bin/parlovox" --version)" = "parlovox $version" ] || fail "parlovox --version: $("$root/usr/bin/parlovox" --version 2>&1)"
[ "$("$root/usr/bin/parlovox-ctl" --version)" = "parlovox-ctl $version" ] || fail "parlovox-ctl --version: $("$root/usr/bin/parlovox-ctl" --version 2>&1)"
"$root/usr/libexec/parlovox/RederiVidava" --help >/dev/null || fail "RederiVidava --help did not run"
# Stripped, so the package stays small.
sections=$(readelf -S "$root/usr/bin/parlovox")
grep -qF '.symtab' <<<"$sections" && fail "parlovox is not stripped"

desktop-file-validate "$root/usr/share/applications/parlovox.desktop" || fail "desktop-file-validate"
metainfo="$root/usr/share/metainfo/org.parlovox.Parlovox.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not name release $version"
[ "$(grep -c '<screenshot[ >]' "$metainfo")" = 3 ] || fail "the metainfo does not show the three windows"
# Each picture it names is one of data/screenshots.
for image in $(sed -nE 's|.*<image>.*/([^/<]+)</image>.*|\1|p' "$metainfo"); do
  [ -f "$source/data/screenshots/$image" ] || fail "the metainfo names $image, which data/screenshots lacks"
done

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
description=$(dpkg-deb -f "$deb" Description)
grep -q 'Claude Code' <<<"$description" || fail "the description does not name Claude Code"

# Every package named is one Debian knows: installed here, in the archive, or a
# virtual package that one provides.
known() {
  dpkg-query -W "$1" >/dev/null 2>&1 && return 0
  apt-cache show "$1" >/dev/null 2>&1 && return 0
  local record
  record=$(apt-cache showpkg "$1" 2>/dev/null | sed -n '/^Reverse Provides:/,$p')
  grep -q '^[a-z0-9]' <<<"$record"
}
depends=$(dpkg-deb -f "$deb" Depends)
for program in libqt6svg6 tmux espeak-ng pulseaudio-utils pocketsphinx-en-us procps libqt6core6 libc6; do
  grep -qE "(^|, )$program( |,|$)" <<<"$depends" || fail "Depends lacks $program: $depends"
done
for field in Depends Recommends Suggests; do
  value=$(dpkg-deb -f "$deb" "$field")
  [ -n "$value" ] || fail "no $field field"
  for name in $(tr ',|' '\n\n' <<<"$value" | sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | sort -u); do
    known "$name" || fail "$field names $name, which is no Debian package"
  done
done

# apt-get would install it with what it depends on (a simulation: nothing changes here).
if simulated=$(apt-get -s --no-install-recommends install "$deb" 2>&1); then
  grep -q '^Inst parlovox ' <<<"$simulated" || fail "apt-get would not install it: $simulated"
else
  fail "apt-get cannot install it: $simulated"
fi

if ((failures > 0)); then
  dpkg-deb -I "$deb" >&2
  exit 1
fi
echo "package_test: $(basename "$deb") ok ($(du -h "$deb" | cut -f1))"
