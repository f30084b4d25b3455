#!/usr/bin/env bash
# Installs what Belvane needs, builds it and starts it in a demo program
# folder whose default table holds a bell a minute from now.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

demo="$top/demo"
mkdir -p "$demo/music"
[ -f "$demo/music/bell.wav" ] ||
  sox -q -n -r 44100 -c 1 -b 16 "$demo/music/bell.wav" synth 4 sine 880 sine 1320 remix - fade 0 4 3.5
rm -f "$demo/list.mdb"
due=$(date -d '+60 seconds' +%H:%M:%S)
sqlite3 "$demo/list.mdb" <<SQL
CREATE TABLE ttry ([time] TEXT, [title] TEXT, [long] TEXT, [off] TEXT, [file1] TEXT, [file2] TEXT,
  [file3] TEXT, [file4] TEXT, [dir] TEXT, [FileOrDir] TEXT, [WaitToEnd] TEXT, [BFSX] TEXT);
INSERT INTO ttry VALUES ('$due', 'Demo bell', '8', '0', '$demo/music/bell.wav', '', '', '', '', '0', '0', '1');
SQL

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting Belvane on Qt's offscreen platform (the broadcast still runs)."
  export QT_QPA_PLATFORM=offscreen
fi
echo "run: program folder $demo; the demo bell is due at $due."
cd "$demo"
exec "$top/build/belvane"
