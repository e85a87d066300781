#!/usr/bin/env python3
"""Generates the game's sound effects as small WAV files (mono, 16-bit, 22050 Hz).

Every sound is synthesised from sines, filtered noise and envelopes with a fixed random
seed, so running the script again writes the same files. Standard library only.

    python3 tools/make_sounds.py [--out assets/Audio]
"""

import argparse
import math
import os
import random
import struct
import wave

RATE = 22050


def seconds(n):
    return int(round(n * RATE))


def envelope(i, attack, decay_tau):
    """Linear attack over `attack` samples, then exponential decay with time constant decay_tau (s)."""
    if i < attack:
        return i / attack
    return math.exp(-(i - attack) / (decay_tau * RATE))


def fade_edges(samples, fade_in=0.004, fade_out=0.01):
    """Short linear fades at both ends so that no sound starts or stops with a click."""
    n = len(samples)
    a, b = seconds(fade_in), seconds(fade_out)
    for i in range(min(a, n)):
        samples[i] *= i / a
    for i in range(min(b, n)):
        samples[n - 1 - i] *= i / b
    return samples


def normalise(samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


class BandPass:
    """A state-variable filter; `process` returns the band-pass output."""

    def __init__(self, q):
        self.low = 0.0
        self.band = 0.0
        self.damp = 1.0 / q

    def process(self, x, freq):
        f = 2.0 * math.sin(math.pi * min(freq, RATE / 6) / RATE)
        self.low += f * self.band
        high = x - self.low - self.damp * self.band
        self.band += f * high
        return self.band


def click():
    """A soft button click: a quick high tick over a small low thump."""
    n = seconds(0.045)
    out = []
    for i in range(n):
        t = i / RATE
        tick = math.sin(2 * math.pi * 1750 * t) * envelope(i, seconds(0.0008), 0.006)
        thump = math.sin(2 * math.pi * 260 * t) * envelope(i, seconds(0.002), 0.012)
        out.append(0.55 * tick + 0.45 * thump)
    return fade_edges(normalise(out, 0.5), 0.0005, 0.005)


def pop():
    """A round bloop whose pitch rises quickly."""
    n = seconds(0.14)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        freq = 380 + 620 * (1 - math.exp(-t / 0.025))
        phase += 2 * math.pi * freq / RATE
        out.append(math.sin(phase) * envelope(i, seconds(0.003), 0.035))
    return fade_edges(normalise(out, 0.6))


def whoosh(rng):
    """Air rushing past: band-passed noise sweeping up and down under a swell."""
    n = seconds(0.5)
    bp = BandPass(q=2.5)
    out = []
    for i in range(n):
        u = i / n
        centre = 350 + 2200 * math.sin(math.pi * u) ** 2
        swell = math.sin(math.pi * u) ** 1.5
        out.append(bp.process(rng.uniform(-1, 1), centre) * swell)
    return fade_edges(normalise(out, 0.45))


def sparkle(rng):
    """Glittering pings on a pentatonic scale, staggered and fading."""
    n = seconds(0.75)
    out = [0.0] * n
    notes = [2093.0, 2349.3, 2637.0, 3136.0, 3520.0, 4186.0]
    start = 0
    for k in range(9):
        freq = rng.choice(notes) * (1 + rng.uniform(-0.003, 0.003))
        amp = 0.9 - 0.07 * k
        for i in range(start, n):
            j = i - start
            t = j / RATE
            shimmer = 1 + 0.25 * math.sin(2 * math.pi * 11 * t)
            out[i] += amp * shimmer * math.sin(2 * math.pi * freq * t) * envelope(j, seconds(0.002), 0.07)
        start += seconds(rng.uniform(0.035, 0.075))
        if start >= n:
            break
    return fade_edges(normalise(out, 0.4))


def pour(rng):
    """Liquid poured into a tray: low gurgling noise with rising bubbles."""
    n = seconds(1.2)
    bp = BandPass(q=1.2)
    out = []
    for i in range(n):
        u = i / n
        body = bp.process(rng.uniform(-1, 1), 420 + 160 * math.sin(2 * math.pi * 3.1 * u))
        level = min(1.0, u / 0.12) * min(1.0, (1 - u) / 0.25)
        out.append(0.6 * body * level)
    t0 = seconds(0.05)
    while t0 < n - seconds(0.1):
        length = seconds(rng.uniform(0.025, 0.05))
        base = rng.uniform(280, 650)
        phase = 0.0
        for j in range(length):
            i = t0 + j
            if i >= n:
                break
            freq = base * (1 + 1.6 * j / length)
            phase += 2 * math.pi * freq / RATE
            out[i] += 0.35 * math.sin(phase) * math.sin(math.pi * j / length)
        t0 += seconds(rng.uniform(0.03, 0.09))
    return fade_edges(normalise(out, 0.45), 0.02, 0.05)


def write_wav(path, samples):
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "assets", "Audio")))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    sounds = {
        "click": click,
        "pop": pop,
        "whoosh": lambda: whoosh(random.Random(11)),
        "sparkle": lambda: sparkle(random.Random(23)),
        "pour": lambda: pour(random.Random(37)),
    }
    for name, make in sounds.items():
        path = os.path.join(args.out, name + ".wav")
        samples = make()
        write_wav(path, samples)
        print(f"{path}: {len(samples) / RATE:.3f} s")


if __name__ == "__main__":
    main()
