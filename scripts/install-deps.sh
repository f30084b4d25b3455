#!/usr/bin/env bash
# Installs everything Belvane needs to build, run and test on Debian 12.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  g++ cmake pkg-config ninja-build git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa gstreamer1.0-pulseaudio
  gstreamer1.0-tools fluid-soundfont-gm
  libasound2-dev libasound2-plugins
  libsodium-dev libssl-dev
  libpulse-dev libsystemd-dev libical-dev
  qt6-httpserver-dev qt6-websockets-dev
  chromium chromium-driver python3-selenium
  pulseaudio pulseaudio-utils faketime dbus python3-dbusmock sox
  snapserver snapclient
  xvfb procps fonts-dejavu-core
  dpkg-dev file desktop-file-utils appstream mmdebstrap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: these packages are missing and I am neither root nor able to sudo: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# The tests run a snapserver and snapclients of their own. The packages'
# services would have snapserver listen on every address and snapclient play
# to the speakers at every boot: switch them off when they come in.
if [[ " ${missing[*]} " =~ \ snap(server|client)\  ]] && [ -d /run/systemd/system ]; then
  "${as_root[@]}" systemctl disable --now snapserver.service snapclient.service >/dev/null 2>&1 || true
fi
