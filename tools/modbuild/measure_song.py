#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Measures the show's music as the recorder wrote it.

    retrace-record --date 1999-06-01 --wav show.wav
    tools/modbuild/measure_song.py show.wav [--spectrum show.png] [--sections]

    retrace-record --date 1999-06-01 --keys hidden.keys --max-refreshes 9000 --wav hidden.wav
    tools/modbuild/measure_song.py hidden.wav --hidden

The recording holds 630 frames (1/70 s) per refresh and the music stops in the last refresh, so the
figures are taken over every refresh before it: integrated loudness and true peak (ffmpeg's
ebur128 filter), sample peak and clipped samples, the stereo image (side against mid, and the
correlation of left and right), how far the last 100 ms before the stop lie below the median of the
song's 100 ms blocks, and the energy of the band 17.5-22 kHz against the band under it,
14.5-17.5 kHz (what lies up there is mostly the mirror images of samples played without
interpolation, heard as fizz).

Of the plain show (no keys) it also gives the level of the breakdown (the heart dissolve's
refreshes) and of the hills after it against the median block. --sections prints the level of
every scene, how alike the hi-hat band's pattern is from one scene to the next (the correlation of
its energy in the sixteenths of a bar, averaged over each scene's first 4 s) and how alike the
harmony of the hills' first bars is to the flower text's (cosine of their pitch-class energy).
--hidden takes a recording of the hidden sequence typed at the start (a press every 2 refreshes
from refresh 60, each released on the next) and gives the quietest 300 ms of the mono mix (stepped
by 150 ms) from 46 s on, where the hidden part's own loop plays, the longest stretch under -40 dBFS
between the finale's last chord and the loop (from 42 s), and the range of the loop's level over
4 s spans. --spectrum draws the spectrogram (ffmpeg's showspectrumpic) to look at. Needs ffmpeg.
"""
import argparse
import array
import cmath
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
HIDDEN_LOOP_FROM = 46.0  # seconds: the hidden part hears only its own loop from here on
HIDDEN_ENTRY_FROM = 42.0  # seconds: the finale's last chord, before the hidden part's own music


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
        ["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path, "-af",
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


def mono(samples, start, end):
    """The mono mix of frames [start, end), as a fraction of full scale."""
    return [(samples[2 * i] + samples[2 * i + 1]) / 65536.0 for i in range(start, end)]


def fft(x):
    """Radix-2 transform of a list whose length is a power of two."""
    n = len(x)
    x = [complex(v) for v in x]
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j ^= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    length = 2
    while length <= n:
        half = length // 2
        turns = [cmath.exp(-2j * math.pi * k / length) for k in range(half)]
        for start in range(0, n, length):
            for k in range(half):
                a = x[start + k]
                b = turns[k] * x[start + k + half]
                x[start + k] = a + b
                x[start + k + half] = a - b
        length <<= 1
    return x


def power_spectra(samples, start, end, size, hop):
    """Hann-windowed power spectra of the mono mix, one per `hop` frames in [start, end)."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / size) for i in range(size)]
    for at in range(start, end - size + 1, hop):
        x = mono(samples, at, at + size)
        spectrum = fft([a * w for a, w in zip(x, window)])
        yield [abs(v) ** 2 for v in spectrum[:size // 2]]


def band_ratio(samples, start, end, low, high, under_low):
    """Energy of [low, high) Hz against [under_low, low) Hz, in dB, over frames [start, end)."""
    size = 4096
    top = sum_under = 0.0
    k_low, k_high, k_under = (round(f * size / RATE) for f in (low, high, under_low))
    for power in power_spectra(samples, start, end, size, size):
        top += sum(power[k_low:k_high])
        sum_under += sum(power[k_under:k_low])
    return 10.0 * math.log10(max(top, 1e-30) / max(sum_under, 1e-30))


def high_band_energy(samples, start, end, cutoff, hop):
    """Energy of the mono mix above `cutoff` Hz (two second-order high passes), per `hop` frames."""
    w = 2 * math.pi * cutoff / RATE
    alpha = math.sin(w) / math.sqrt(2.0)
    a0 = 1 + alpha
    b = [(1 + math.cos(w)) / 2 / a0, -(1 + math.cos(w)) / a0, (1 + math.cos(w)) / 2 / a0]
    a = [-2 * math.cos(w) / a0, (1 - alpha) / a0]
    states = [[0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0]]
    energies, energy = [], 0.0
    for n, x in enumerate(mono(samples, start, end)):
        for s in states:
            y = b[0] * x + b[1] * s[0] + b[2] * s[1] - a[0] * s[2] - a[1] * s[3]
            s[1], s[0], s[3], s[2] = s[0], x, s[2], y
            x = y
        energy += x * x
        if (n + 1) % hop == 0:
            energies.append(energy)
            energy = 0.0
    return energies


def bar_template(samples, start, end):
    """The hi-hat band's energy in each sixteenth of the bar, averaged over the bars in [start, end)
    of a scene that starts on a downbeat at `start`; the beat is where the envelope's
    autocorrelation peaks between 0.35 and 0.75 s."""
    hop = 64
    envelope = high_band_energy(samples, start, end, 7000, hop)
    mean = sum(envelope) / len(envelope)
    centred = [e - mean for e in envelope]
    lags = range(int(0.35 * RATE / hop), int(0.75 * RATE / hop) + 1)
    beat = max(lags, key=lambda lag: sum(x * y for x, y in zip(centred, centred[lag:])) / (len(centred) - lag))
    template, counts = [0.0] * 16, [0] * 16
    for i, e in enumerate(envelope):
        step = int(16 * i / (4 * beat)) % 16
        template[step] += e
        counts[step] += 1
    return [t / max(1, c) for t, c in zip(template, counts)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va > 0 and vb > 0 else 0.0


def chroma(samples, start, frames):
    """Energy of the 12 pitch classes (A = 0) from 55 Hz to 2 kHz over `frames` frames."""
    size = 8192
    classes = [0.0] * 12
    for power in power_spectra(samples, start, start + frames, size, size // 2):
        for k in range(round(55 * size / RATE), round(2000 * size / RATE)):
            frequency = k * RATE / size
            classes[round(12 * math.log2(frequency / 440.0)) % 12] += power[k]
    return classes


def cosine(a, b):
    return sum(x * y for x, y in zip(a, b)) / math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("wav")
    parser.add_argument("--spectrum", help="write a spectrogram PNG of the music here")
    parser.add_argument("--sections", action="store_true", help="level and likeness of every scene of the plain show")
    parser.add_argument("--hidden", action="store_true", help="the recording is the hidden sequence's run")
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
    print(f"17.5-22 kHz {band_ratio(music, 0, stop, 17500, 22000, 14500):+.1f} dB against 14.5-17.5 kHz")

    starts = [0] + [r * FRAMES_PER_REFRESH for _, r in SCENES] + [stop]
    names = ["dot wipe"] + [n for n, _ in SCENES]
    scene_at = dict(zip(names, zip(starts, starts[1:])))
    if not args.hidden:
        heart = scene_at["heart dissolve"]
        hill = scene_at["hill landscape"]
        print(f"heart dissolve (the breakdown) {db(rms(music, 2 * heart[0], 2 * heart[1]) / median):+.1f} dB "
              f"against the median block, hill landscape {db(rms(music, 2 * hill[0], 2 * min(hill[1], stop)) / median):+.1f} dB")

    if args.sections and not args.hidden:
        for name, start, end in zip(names, starts, starts[1:]):
            if start >= stop:
                break
            end = min(end, stop)
            mid_level = rms([a + b for a, b in zip(music[2 * start:2 * end:2], music[2 * start + 1:2 * end:2])], 0, None)
            side_level = rms([a - b for a, b in zip(music[2 * start:2 * end:2], music[2 * start + 1:2 * end:2])], 0, None)
            print(f"  {name:16} {start / RATE:6.2f} s  RMS {db(rms(music, 2 * start, 2 * end)):6.1f} dBFS  "
                  f"side {db(side_level / mid_level):6.1f} dB")
        drummed = ["tumbling bar", "flower text", "figure zoom", "twisting column", "hill landscape", "closing banner"]
        templates = {n: bar_template(music, scene_at[n][0], min(scene_at[n][1], stop, scene_at[n][0] + 4 * RATE))
                     for n in drummed}
        pairs = ", ".join(f"{a} / {b} {correlation(templates[a], templates[b]):.2f}" for a, b in zip(drummed, drummed[1:]))
        print(f"hi-hat band (above 7 kHz) bar pattern correlation: {pairs}")
        span = int(3.9 * RATE)
        likeness = cosine(chroma(music, scene_at["hill landscape"][0], span), chroma(music, scene_at["flower text"][0], span))
        print(f"pitch-class likeness of the first 3.9 s, hill landscape / flower text: {likeness:.3f}")

    if args.hidden:
        window, step = int(0.3 * RATE), int(0.15 * RATE)
        quietest = min(((math.sqrt(sum(v * v for v in mono(music, at, at + window)) / window), at)
                        for at in range(int(HIDDEN_LOOP_FROM * RATE), stop - window + 1, step)), default=None)
        if quietest is None:
            print(f"the recording ends before {HIDDEN_LOOP_FROM:.0f} s")
        else:
            level, at = quietest
            print(f"quietest 300 ms of the mono mix from {HIDDEN_LOOP_FROM:.0f} s on: {db(level):.1f} dBFS "
                  f"at {at / RATE:.2f} s")
        # Between the show's last chord and the loop: the longest run of 100 ms blocks under -40 dBFS.
        run = longest = 0
        for at in range(int(HIDDEN_ENTRY_FROM * RATE), min(stop, int(HIDDEN_LOOP_FROM * RATE)) - BLOCK + 1, BLOCK):
            run = run + 1 if db(rms(music, 2 * at, 2 * (at + BLOCK))) < -40.0 else 0
            longest = max(longest, run)
        print(f"longest stretch under -40 dBFS from {HIDDEN_ENTRY_FROM:.0f} to {HIDDEN_LOOP_FROM:.0f} s: "
              f"{longest / 10:.1f} s")
        # How the loop's level moves: the RMS of each 4 s from 46 s on.
        levels = [db(rms(music, 2 * at, 2 * (at + 4 * RATE)))
                  for at in range(int(HIDDEN_LOOP_FROM * RATE), stop - 4 * RATE + 1, 4 * RATE)]
        if levels:
            print(f"level of each 4 s from {HIDDEN_LOOP_FROM:.0f} s on: {min(levels):.1f} to {max(levels):.1f} dBFS")

    if args.spectrum:
        subprocess.run(
            ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", args.wav, "-lavfi",
             f"atrim=end_sample={stop},showspectrumpic=s=1600x600:legend=1:scale=log:fscale=log",
             args.spectrum],
            check=True)
        print(f"spectrogram in {args.spectrum}")


if __name__ == "__main__":
    main()
