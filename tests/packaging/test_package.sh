#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks what a machine
# installing it gets: the files where the desktop looks for them, valid
# desktop and AppStream metadata, declared dependencies, and a program whose
# libraries all resolve.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
deb=$(ls "$work"/out/belvane_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no belvane_*.deb was made"

[ "$(dpkg-deb -f "$deb" Package)" = belvane ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libgstreamer1.0-0 libsqlite3-0 libsodium23 libpulse0 libasound2 libical3 \
              libqt6httpserver6 libssl3 \
              gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav \
              gstreamer1.0-pulseaudio fluid-soundfont-gm; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
id=org.example.belvane.Belvane
for file in usr/bin/belvane usr/bin/belvane-service usr/lib/systemd/user/belvane.service \
            usr/share/applications/$id.desktop \
            usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/metainfo/$id.metainfo.xml \
            usr/share/doc/belvane/readme.htm usr/share/doc/belvane/readme_files/form1.png; do
  [ -e "$root/$file" ] || fail "the package does not install /$file"
done
[ -x "$root/usr/bin/belvane" ] || fail "/usr/bin/belvane is not executable"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "AppStream metadata"
grep -q 'release version="[0-9]' "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata's release has no version"
for program in belvane belvane-service; do
  if ldd "$root/usr/bin/$program" | grep -q "not found"; then
    ldd "$root/usr/bin/$program" >&2
    fail "libraries of the installed $program do not resolve"
  fi
done
# The service runs where there is no display: it must not even load the
# window toolkit.
if ldd "$root/usr/bin/belvane-service" | grep -q "libQt6Widgets"; then
  fail "the service links Qt Widgets"
fi
grep -q '^ExecStart=/usr/bin/belvane --headless' "$root/usr/lib/systemd/user/belvane.service" ||
  fail "the unit does not start the installed program"
echo "PASS: $(basename "$deb")"
