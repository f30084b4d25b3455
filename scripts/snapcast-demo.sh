#!/usr/bin/env bash
# Zones tried on one computer: a snapserver of this user's with the streams
# North and South, and two snapclients, "north" playing North on the left
# speaker and "south" playing South on the right. Each client plays into a
# sink of its own on the sound server (belvane_zone_north, belvane_zone_south),
# so that each can also be recorded alone:
#   parec -d belvane_zone_north.monitor --file-format=wav north.wav
# Prints what to enter in Belvane's System option › Zones, and stops
# everything it started on Ctrl-C.
#
#   scripts/snapcast-demo.sh [folder]   (the pipes and logs; by default
#                                        $XDG_RUNTIME_DIR/belvane-snapcast-demo)
set -euo pipefail

for program in snapserver snapclient pactl; do
  command -v "$program" >/dev/null || {
    echo "snapcast-demo: $program is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

dir=${1:-${XDG_RUNTIME_DIR:-/tmp}/belvane-snapcast-demo}
control_port=${SNAPCAST_CONTROL_PORT:-1705}
stream_port=${SNAPCAST_STREAM_PORT:-1704}
buffer_ms=1000
mkdir -p "$dir/home" "$dir/server-data"
dir=$(cd "$dir" && pwd)

modules=()
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for module in "${modules[@]}"; do pactl unload-module "$module" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 0' INT TERM

master=$(pactl get-default-sink)
asoundrc=""
for zone in north:front-left south:front-right; do
  name=${zone%%:*}
  sink=belvane_zone_$name
  modules+=("$(pactl load-module module-remap-sink sink_name="$sink" master="$master" \
    channels=1 channel_map=mono master_channel_map="${zone#*:}" remix=no)")
  asoundrc+="pcm.$sink {
  type pulse
  device \"$sink\"
}
"
done
# snapclient plays through ALSA; its ALSA devices are these sinks.
printf '%s' "$asoundrc" >"$dir/home/.asoundrc"

cat >"$dir/snapserver.conf" <<EOF
[server]
datadir = $dir/server-data

[http]
enabled = false

[tcp]
enabled = true
bind_to_address = 127.0.0.1
port = $control_port

[stream]
bind_to_address = 127.0.0.1
port = $stream_port
buffer = $buffer_ms
source = pipe://$dir/north.fifo?name=North&sampleformat=48000:16:2
source = pipe://$dir/south.fifo?name=South&sampleformat=48000:16:2

[logging]
sink = stderr
EOF
snapserver -c "$dir/snapserver.conf" 2>"$dir/snapserver.log" &
pids+=($!)

# One JSON-RPC call to the server; prints its result.
rpc() {
  /usr/bin/python3 - "$control_port" "$1" "$2" <<'PY'
import json, socket, sys, time
port, method, params = int(sys.argv[1]), sys.argv[2], json.loads(sys.argv[3])
for attempt in range(100):
    try:
        connection = socket.create_connection(("127.0.0.1", port), timeout=3)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("the snapserver does not answer on port %d" % port)
connection.sendall((json.dumps({"id": 1, "jsonrpc": "2.0", "method": method,
                                "params": params}) + "\r\n").encode())
# The server also sends its notifications on the connection: the answer is
# the line that carries the call's id.
received = b""
reply = None
while reply is None:
    chunk = connection.recv(65536)
    if not chunk:
        sys.exit("the snapserver closed the connection")
    received += chunk
    *lines, received = received.split(b"\n")
    for line in lines:
        message = json.loads(line) if line.strip() else {}
        if message.get("id") == 1:
            reply = message
if "error" in reply:
    sys.exit("the snapserver refused %s: %s" % (method, reply["error"]))
print(json.dumps(reply["result"]))
PY
}

group_of() {
  rpc Server.GetStatus '{}' | /usr/bin/python3 -c '
import json, sys
for group in json.load(sys.stdin)["server"]["groups"]:
    if any(client["id"] == sys.argv[1] for client in group["clients"]):
        print(group["id"])' "$1"
}

for client in north south; do
  HOME="$dir/home" snapclient --host 127.0.0.1 --port "$stream_port" --hostID "$client" \
    --player alsa --soundcard "belvane_zone_$client" --logsink stderr 2>"$dir/snapclient-$client.log" &
  pids+=($!)
done
for client in north south; do
  group=""
  for attempt in $(seq 100); do
    group=$(group_of "$client")
    [ -n "$group" ] && break
    sleep 0.1
  done
  [ -n "$group" ] || { echo "snapcast-demo: the client $client did not connect (see $dir)" >&2; exit 1; }
  stream=North
  [ "$client" = south ] && stream=South
  rpc Group.SetStream "{\"id\": \"$group\", \"stream_id\": \"$stream\"}" >/dev/null
done

cat <<EOF
A snapserver and two snapclients are running (logs in $dir).
In Belvane's System option › Zones (Snapcast), enter:
  Server 127.0.0.1, Control port $control_port, Buffer $buffer_ms ms
  zone North: Snapcast stream North, pipe $dir/north.fifo   (heard on the left)
  zone South: Snapcast stream South, pipe $dir/south.fifo   (heard on the right)
and, if this computer's own speakers are to be a zone too, a zone without
a stream (e.g. Office). Ctrl-C stops the server and the clients.
EOF
wait
