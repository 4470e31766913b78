#!/usr/bin/env python3
"""wavcompare.py WAV REFERENCE_RAW: places a decode (a 16-bit PCM WAV file) against a reference
decode of the same stream (raw 16-bit samples, as mpg123 -s writes them, same channel count)
and says whether they match: the offset where they line up and the largest sample difference
over everything they share. Exits 0 on a match, 1 otherwise."""
import array
import sys
import wave

TOLERANCE = 8  # LSB; Wine's decoder and mpg123 round differently by a step or two
WINDOW = 1024  # frames used to line the two up


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit("wavcompare: %s is not 16-bit PCM" % path)
        samples = array.array("h", w.readframes(w.getnframes()))
        return samples, w.getnchannels(), w.getframerate()


def first_loud(samples, channels):
    for i, s in enumerate(samples):
        if abs(s) > 512:
            return i // channels
    return None


def line_up(got, ref, channels, start):
    """The reference frame where got's window at start fits best (least largest difference)."""
    piece = got[start * channels:(start + WINDOW) * channels]
    n = len(piece)
    best, best_at = None, None
    last = len(ref) // channels - WINDOW
    for at in range(0, max(last, 0) + 1):
        base = at * channels
        worst = 0
        for i in range(0, n, 7):  # a sparse first look, exact check below
            d = abs(piece[i] - ref[base + i])
            if d > worst:
                worst = d
                if best is not None and worst >= best:
                    break
        if best is None or worst < best:
            best, best_at = worst, at
    return best_at


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    got, channels, rate = read_wav(sys.argv[1])
    ref = array.array("h")
    with open(sys.argv[2], "rb") as f:
        ref.frombytes(f.read())
    if sys.byteorder != "little":
        ref.byteswap()
    start = first_loud(got, channels)
    if start is None or len(got) < (start + WINDOW) * channels:
        print("  decoded audio: no match (the WAV holds no audible audio)")
        return 1
    at = line_up(got, ref, channels, start)
    offset = at - start  # got frame i is reference frame i + offset
    first = max(0, -offset)
    frames = min(len(got) // channels, len(ref) // channels - offset) - first
    worst, over = 0, 0
    for i in range(first * channels, (first + frames) * channels):
        d = abs(got[i] - ref[i + offset * channels])
        if d > worst:
            worst = d
        if d > TOLERANCE:
            over += 1
    seconds = frames / rate
    covered = frames / (len(got) // channels)
    if worst <= TOLERANCE and covered > 0.95:
        verdict = "match"
    else:
        verdict = "no match"
    print("  decoded audio: %s with mpg123's decode: max difference %d LSB over %.2f s "
          "(aligned at offset %d frames, %d samples beyond %d LSB)"
          % (verdict, worst, seconds, offset, over, TOLERANCE))
    return 0 if verdict == "match" else 1


if __name__ == "__main__":
    sys.exit(main())
