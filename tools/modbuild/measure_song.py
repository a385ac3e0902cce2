#!/usr/bin/env python3
"""Measures the show's music as the recorder wrote it.

    retrace-record --date 1999-06-01 --wav show.wav
    tools/modbuild/measure_song.py show.wav [--spectrum show.png] [--sections]

The recording holds 630 frames (1/70 s) per refresh and the music stops in the last refresh, so the
figures are taken over every refresh before it: integrated loudness and true peak (ffmpeg's
ebur128 filter), sample peak and clipped samples, the stereo image (side against mid, and the
correlation of left and right), and how far the last 100 ms before the stop lie below the median
of the song's 100 ms blocks. --spectrum draws the spectrogram (ffmpeg's showspectrumpic) to look at;
--sections prints the level of every scene of the plain show, bar by bar. Needs ffmpeg.
"""
import argparse
import array
import math
import re
import statistics
import subprocess
import sys
import wave

RATE = 44100
FRAMES_PER_REFRESH = 630
BLOCK = RATE // 10  # 100 ms

# Where the plain show's scenes begin (refreshes of the recorder's log).
SCENES = [
    ("title", 34), ("tumbling bar", 385), ("flower text", 668), ("figure zoom", 1022),
    ("twisting column", 1742), ("heart dissolve", 2189), ("hill landscape", 2268),
    ("closing banner", 2685),
]


def read_stereo(path):
    with wave.open(path) as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != RATE:
            sys.exit(f"{path}: 44,100 Hz 16-bit stereo expected")
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def ebur128(path, frames):
    """Integrated loudness (LUFS) and true peak (dBFS) of the first `frames` frames."""
    run = subprocess.run(
        ["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
         f"atrim=end_sample={frames},ebur128=peak=true", "-f", "null", "-"],
        capture_output=True, text=True, check=True)
    summary = run.stderr[run.stderr.rfind("Summary:"):]
    loudness = float(re.search(r"I:\s+(-?[\d.]+) LUFS", summary).group(1))
    peak = float(re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    return loudness, peak


def db(ratio):
    return 20.0 * math.log10(ratio) if ratio > 0 else float("-inf")


def rms(samples, start, end, step=1):
    """RMS of interleaved samples[start:end:step], as a fraction of full scale."""
    part = samples[start:end:step]
    return math.sqrt(sum(v * v for v in part) / max(1, len(part))) / 32768.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("wav")
    parser.add_argument("--spectrum", help="write a spectrogram PNG of the music here")
    parser.add_argument("--sections", action="store_true", help="level of every scene of the plain show")
    args = parser.parse_args()

    samples = read_stereo(args.wav)
    frames = len(samples) // 2
    if frames % FRAMES_PER_REFRESH != 0:
        sys.exit(f"{args.wav}: {frames} frames is not a whole number of refreshes")
    stop = frames - FRAMES_PER_REFRESH  # the music stops in the last refresh
    print(f"{frames // FRAMES_PER_REFRESH} refreshes; music until frame {stop} ({stop / RATE:.2f} s)")

    loudness, true_peak = ebur128(args.wav, stop)
    music = samples[:2 * stop]
    peak = max(max(music), -min(music))
    clipped = sum(1 for v in music if v >= 32767 or v <= -32767)
    print(f"integrated loudness {loudness:.1f} LUFS, true peak {true_peak:.1f} dBFS, "
          f"sample peak {db(peak / 32768.0):.1f} dBFS, {clipped} samples at full scale")

    left, right = music[0::2], music[1::2]
    ll = sum(v * v for v in left)
    rr = sum(v * v for v in right)
    lr = sum(a * b for a, b in zip(left, right))
    mid = (ll + rr + 2 * lr) / 4.0
    side = (ll + rr - 2 * lr) / 4.0
    print(f"side {db(math.sqrt(side / mid)):.1f} dB against mid, correlation {lr / math.sqrt(ll * rr):.2f}")

    blocks = [rms(music, 2 * at, 2 * (at + BLOCK)) for at in range(0, stop - BLOCK + 1, BLOCK)]
    median = statistics.median(blocks)
    last = rms(music, 2 * (stop - BLOCK), 2 * stop)
    print(f"median 100 ms block {db(median):.1f} dBFS; last 100 ms before the stop {db(last):.1f} dBFS, "
          f"{db(last / median):.1f} dB from the median")

    if args.sections:
        starts = [0] + [r * FRAMES_PER_REFRESH for _, r in SCENES] + [stop]
        names = ["dot wipe"] + [n for n, _ in SCENES]
        for name, start, end in zip(names, starts, starts[1:]):
            if start >= stop:
                break
            end = min(end, stop)
            mid_level = rms([a + b for a, b in zip(music[2 * start:2 * end:2], music[2 * start + 1:2 * end:2])], 0, None)
            side_level = rms([a - b for a, b in zip(music[2 * start:2 * end:2], music[2 * start + 1:2 * end:2])], 0, None)
            print(f"  {name:16} {start / RATE:6.2f} s  RMS {db(rms(music, 2 * start, 2 * end)):6.1f} dBFS  "
                  f"side {db(side_level / mid_level):6.1f} dB")

    if args.spectrum:
        subprocess.run(
            ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", args.wav, "-lavfi",
             f"atrim=end_sample={stop},showspectrumpic=s=1600x600:legend=1:scale=log:fscale=log",
             args.spectrum],
            check=True)
        print(f"spectrogram in {args.spectrum}")


if __name__ == "__main__":
    main()
