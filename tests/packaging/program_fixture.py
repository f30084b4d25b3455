#!/usr/bin/env python3
"""What the install test puts into a program folder and listens for.

  table PATH TIME TITLE SECONDS FILE [TIME TITLE SECONDS FILE ...]
      writes a program table (SQLite, table ttry) with one file item each
  tone PATH HZ SECONDS
      writes a mono 16-bit 44.1 kHz WAV file of a sine at half full scale
  heard RAW FROM_MS DUE_MS HZ
      reads a raw recording (mono, s16le, 44.1 kHz) whose first sample was
      taken at FROM_MS (ms since the epoch) and checks that a tone of HZ
      starts in it within three seconds after DUE_MS
"""
import array
import math
import sqlite3
import sys
import wave

RATE = 44100
LOUD = 0.05  # RMS of a 10 ms window, full scale 1; the tone is at 0.5
WINDOW = RATE // 100


def write_table(path, rows):
    db = sqlite3.connect(path)
    db.execute(
        "CREATE TABLE ttry ([time] TEXT, [title] TEXT, [long] TEXT, [off] TEXT, [file1] TEXT,"
        " [file2] TEXT, [file3] TEXT, [file4] TEXT, [dir] TEXT, [FileOrDir] TEXT,"
        " [WaitToEnd] TEXT, [BFSX] TEXT)")
    for time, title, seconds, file in rows:
        db.execute("INSERT INTO ttry VALUES (?, ?, ?, '0', ?, '', '', '', '', '0', '0', '1')",
                   (time, title, seconds, file))
    db.commit()
    db.close()


def write_tone(path, hz, seconds):
    samples = array.array("h", (int(16383 * math.sin(2 * math.pi * hz * i / RATE))
                                for i in range(int(seconds * RATE))))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def heard(raw, from_ms, due_ms, hz):
    samples = array.array("h")
    with open(raw, "rb") as data:
        body = data.read()
    samples.frombytes(body[:len(body) - len(body) % 2])
    onset = None
    for start in range(0, len(samples) - WINDOW, WINDOW):
        power = sum(s * s for s in samples[start:start + WINDOW]) / WINDOW
        if math.sqrt(power) / 32768 > LOUD:
            onset = start
            break
    seconds = len(samples) / RATE
    if onset is None:
        return f"nothing was heard in {seconds:.1f} s of recording"
    after_due = from_ms + onset * 1000 / RATE - due_ms
    # Zero crossings over most of a second of the tone give its pitch.
    part = samples[onset + RATE // 10:onset + RATE * 9 // 10]
    crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
    pitch = crossings / 2 / (len(part) / RATE) if part else 0
    print(f"heard {after_due:.0f} ms after its time, at {pitch:.0f} Hz")
    if not 0 <= after_due <= 3000:
        return f"the tone was heard {after_due:.0f} ms after its time"
    if abs(pitch - hz) > 20:
        return f"what was heard is at {pitch:.0f} Hz, not {hz} Hz"
    return None


def main(args):
    if len(args) >= 5 and args[0] == "table" and (len(args) - 2) % 4 == 0:
        write_table(args[1], [tuple(args[i:i + 4]) for i in range(2, len(args), 4)])
    elif len(args) == 4 and args[0] == "tone":
        write_tone(args[1], float(args[2]), float(args[3]))
    elif len(args) == 5 and args[0] == "heard":
        failure = heard(args[1], int(args[2]), int(args[3]), float(args[4]))
        if failure:
            print(failure, file=sys.stderr)
            return 1
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
