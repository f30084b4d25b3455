#!/usr/bin/env bash
# Installs the package built from this build tree into a clean Debian 12 root
# as its users do (apt install ./belvane_*.deb, without recommended packages,
# so that what it declares it depends on is shown to be enough), then runs
# the installed service there as a plain user, on a program folder with an
# item due a few seconds ahead. The service's sound goes to a private
# PulseAudio on this machine whose output is recorded: the item's tone must be
# heard at its time. belvanectl, run in the root on a private session bus,
# must report what plays and what comes next, and that nothing answers once
# the service has ended.
#
# Needs root (bootstrap, chroot, mounts) and Debian's mirror deb.debian.org,
# which apt on a Debian machine uses (BELVANE_DEBIAN_MIRROR and
# BELVANE_DEBIAN_SECURITY_MIRROR name another); a mirror that cannot be
# reached fails the test. Everything it makes lies under the build tree and
# is removed again; mounts are made in a mount namespace of the test's own, so
# that not even a killed test leaves one behind.
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
mirror=${BELVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${BELVANE_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || { echo "SKIP: bootstrapping a Debian root needs root" >&2; exit 77; }
for tool in mmdebstrap chroot unshare cpack pulseaudio pactl parec dbus-daemon python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
if [ -z "${BELVANE_IN_OWN_MOUNT_NAMESPACE:-}" ]; then
  BELVANE_IN_OWN_MOUNT_NAMESPACE=1 exec unshare --mount --propagation private -- "$0" "$@"
fi

cd "$build"
work=$build/package-install
root=$work/root
logs=$work/logs
started_at=$SECONDS
mounts=()
pids=()
service=
step_pid=
exec 9>&2  # for the clean-up, whatever a step had redirected when a signal came

stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}
mounted_under_root() { grep -qF " $root/" /proc/self/mountinfo; }
clean_up() {
  local status=$?
  set +e
  [ -z "$step_pid" ] || stop_pid "$step_pid"
  [ -z "$service" ] || stop_pid "$service"
  for pid in "${pids[@]}"; do stop_pid "$pid"; done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" || umount -l "${mounts[i]}"; done
  # Never remove a root that still has something mounted in it: that would
  # reach into the machine's own files.
  if mounted_under_root; then
    echo "clean-up: something is still mounted under $root; left in place" >&9
  else
    rm -rf --one-file-system "$root"
  fi
  echo "took $((SECONDS - started_at)) s; logs in $logs" >&9
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT TERM HUP

mounted_under_root && fail "$root still has mounts of an earlier run"
rm -rf --one-file-system "$work"
mkdir -p "$work/out" "$work/tmp" "$logs"
export TMPDIR=$work/tmp  # mmdebstrap's and apt's scratch files stay in the build tree too

# Runs a long step in the background with its output in the log $1, so that
# a signal to the test is acted on at once, not when the step is over.
run_logged() {
  local log=$1 rc=0
  shift
  "$@" >"$log" 2>&1 </dev/null &
  step_pid=$!
  wait "$step_pid" || rc=$?
  step_pid=
  return "$rc"
}
step() { echo "[$((SECONDS - started_at)) s] $*"; }
show_log() {
  echo "--- $1" >&2
  tail -n "${2:-30}" "$1" >&2
}

# belvanectl in the root, as the user of the service, on its session bus;
# what it printed is in the file $1, its exit code the function's.
belvanectl_status() {
  local rc=0
  "${as_bells[@]}" belvanectl --folder /srv/bells status >"$1" 2>&1 || rc=$?
  sed 's/^/  | /' "$1"
  return "$rc"
}
check_status_while_playing() {
  local out=$logs/status-playing.txt rc=0
  belvanectl_status "$out" || rc=$?
  [ "$rc" -eq 0 ] || fail "belvanectl status exited $rc while the service broadcast"
  grep -qx "Folder: /srv/bells" "$out" || fail "belvanectl status does not name the folder"
  grep -qxE "Playing: Install bell( \(/srv/bells/bell\.wav\))?" "$out" ||
    fail "belvanectl status does not say that \"Install bell\" plays"
  grep -qx "Next: Later bell at $later_text" "$out" ||
    fail "belvanectl status does not say that \"Later bell\" comes next at $later_text"
}
check_status_when_ended() {
  local out=$logs/status-ended.txt rc=0
  belvanectl_status "$out" || rc=$?
  [ "$rc" -eq 3 ] || fail "belvanectl status exited $rc with no broadcaster running, not 3"
}
# Sleeps until $1 seconds after the item's time.
sleep_until() {
  local left=$((due + $1 - $(date +%s)))
  [ "$left" -le 0 ] || run_logged /dev/null sleep "$left"
}

step "building the package"
run_logged "$logs/cpack.log" cpack -G DEB -B "$work/out" ||
  { show_log "$logs/cpack.log"; fail "cpack did not build the package"; }
deb=$(ls "$work"/out/belvane_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no belvane_*.deb was made"

step "making a Debian 12 root from $mirror"
run_logged "$logs/mirror.log" /usr/lib/apt/apt-helper -o Acquire::http::Timeout=20 \
  -o Acquire::Retries=0 -o APT::Sandbox::User=root \
  download-file "$mirror/dists/bookworm/InRelease" "$work/InRelease" ||
  { show_log "$logs/mirror.log"; fail "Debian's mirror $mirror cannot be reached"; }
# The lists stay, for the apt install below. A mirror that is a dated
# snapshot serves Release files past their Valid-Until; this root lives for
# one test.
run_logged "$logs/mmdebstrap.log" mmdebstrap --variant=minbase --mode=root \
  --skip=cleanup/apt/lists --aptopt='Acquire::Check-Valid-Until "false"' \
  --dpkgopt=force-unsafe-io bookworm "$root" "deb $mirror bookworm main" \
  "deb $mirror bookworm-updates main" "deb $security_mirror bookworm-security main" ||
  { show_log "$logs/mmdebstrap.log"; fail "mmdebstrap could not make a Debian 12 root from $mirror"; }

mounts+=("$root/proc")
mount -t proc proc "$root/proc" || fail "cannot mount /proc in the root"
mounts+=("$root/dev/shm")
mount -t tmpfs -o mode=1777 shm "$root/dev/shm" || fail "cannot mount /dev/shm in the root"
in_root() { chroot "$root" "$@"; }

step "installing $(basename "$deb") with apt"
cp "$deb" "$root/tmp/"
run_logged "$logs/apt.log" chroot "$root" env DEBIAN_FRONTEND=noninteractive sh -c \
  "cd /tmp && exec apt-get install -y --no-install-recommends ./$(basename "$deb")" ||
  { show_log "$logs/apt.log"; fail "apt could not install the package"; }
for file in /usr/bin/belvane /usr/bin/belvane-service /usr/bin/belvanectl \
            /usr/lib/systemd/user/belvane.service; do
  [ -e "$root$file" ] || fail "the installed package has no $file"
done

step "preparing the program folder, the sound server and the session bus"
in_root useradd --create-home --shell /bin/sh bells
uid=$(in_root id -u bells)
gid=$(in_root id -g bells)
mkdir -p "$root/run/user/$uid" "$root/run/belvane-test/pulse" "$root/srv/bells"
chmod 0700 "$root/run/user/$uid"
chown "$uid:$gid" "$root/run/user/$uid" "$root/run/belvane-test" "$root/srv/bells"

# The sound server runs on this machine, its socket where the root sees it.
# So does the session bus, as the root's user: a session bus accepts only its
# own user.
pulse=$work/pulse
mkdir -p "$pulse/home" "$pulse/runtime" "$pulse/state"
cat >"$pulse/rig.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$root/run/belvane-test/pulse/native
load-module module-null-sink sink_name=belvane_out
set-default-sink belvane_out
EOF
env -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER HOME="$pulse/home" XDG_RUNTIME_DIR="$pulse/runtime" \
  PULSE_STATE_PATH="$pulse/state" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --use-pid-file=no --disable-shm=yes --high-priority=no --realtime=no --log-target=stderr \
  -F "$pulse/rig.pa" >"$logs/pulseaudio.log" 2>&1 </dev/null &
pids+=($!)
server=unix:$root/run/belvane-test/pulse/native
for _ in $(seq 100); do
  pactl --server="$server" info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl --server="$server" info >/dev/null 2>&1 ||
  { show_log "$logs/pulseaudio.log"; fail "the private PulseAudio did not start"; }

setpriv --reuid="$uid" --regid="$gid" --clear-groups \
  dbus-daemon --session --nofork --address="unix:path=$root/run/belvane-test/bus" \
  >"$logs/dbus-daemon.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$root/run/belvane-test/bus" ] && break
  sleep 0.1
done
[ -S "$root/run/belvane-test/bus" ] || { show_log "$logs/dbus-daemon.log"; fail "no session bus"; }

# Raw samples, read from the moment the first ones arrived: a monitor
# delivers silence too, so nothing played from then on is missed.
recording=$work/output.raw
parec --server="$server" --device=belvane_out.monitor --raw --rate=44100 --channels=1 \
  --format=s16le --latency-msec=20 >"$recording" 2>"$logs/parec.log" </dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$recording" ] && break
  sleep 0.1
done
[ -s "$recording" ] || { show_log "$logs/parec.log"; fail "parec does not record the output"; }
recorded_from_ms=$(date +%s%3N)
recorded_from_byte=$(stat -c %s "$recording")
recorded_from_byte=$((recorded_from_byte - recorded_from_byte % 2))

# The root's own clock and time zone decide when an item is due there.
as_bells=(chroot --userspec="$uid:$gid" "$root" env -i HOME=/home/bells USER=bells LOGNAME=bells
  PATH=/usr/bin:/bin LANG=C.UTF-8 ${TZ:+TZ=$TZ} XDG_RUNTIME_DIR=/run/user/$uid
  PULSE_SERVER=unix:/run/belvane-test/pulse/native
  DBUS_SESSION_BUS_ADDRESS=unix:path=/run/belvane-test/bus)
while [ "$("${as_bells[@]}" date +%H%M)" -ge 2358 ]; do sleep 1; done  # the day must not end mid-test
due=$(($(date +%s) + 10))
due_text=$("${as_bells[@]}" date -d "@$due" +%H:%M:%S)
later_text=$("${as_bells[@]}" date -d "@$((due + 90))" +%H:%M:%S)
python3 "$here/program_fixture.py" tone "$root/srv/bells/bell.wav" 660 6
python3 "$here/program_fixture.py" table "$root/srv/bells/list.mdb" \
  "$due_text" "Install bell" 6 /srv/bells/bell.wav \
  "$later_text" "Later bell" 6 /srv/bells/bell.wav
chown -R "$uid:$gid" "$root/srv/bells"

step "running the installed belvane --headless, an item due at $due_text"
"${as_bells[@]}" QT_LOGGING_RULES='belvane.*.info=true' \
  /usr/bin/belvane --headless --folder /srv/bells >"$logs/service.log" 2>&1 </dev/null &
service=$!
for _ in $(seq 200); do
  grep -q "broadcasting from" "$logs/service.log" && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
grep -q "broadcasting from /srv/bells" "$logs/service.log" ||
  { show_log "$logs/service.log"; fail "the service did not start broadcasting"; }
[ "$(date +%s)" -lt "$((due - 1))" ] ||
  { show_log "$logs/service.log"; fail "the service took until its item's time to start"; }

sleep_until 3  # the item plays from its time's next second
check_status_while_playing

sleep_until 5
kill -0 "$service" 2>/dev/null || { show_log "$logs/service.log"; fail "the service ended by itself"; }
tail -c +"$((recorded_from_byte + 1))" "$recording" >"$work/heard.raw"
python3 "$here/program_fixture.py" heard "$work/heard.raw" "$recorded_from_ms" "$((due * 1000))" 660 ||
  { show_log "$logs/service.log"; fail "the item's tone was not heard at its time"; }

kill -TERM "$service"
service_rc=0
wait "$service" || service_rc=$?
service=
[ "$service_rc" -eq 0 ] || { show_log "$logs/service.log"; fail "the service exited $service_rc on SIGTERM"; }
check_status_when_ended

echo "PASS: $(basename "$deb") installs into Debian 12 and broadcasts there"
