#!/usr/bin/env python3
"""Makes page.wav, the page-turn sound: a short burst of band-limited noise shaped like
a sheet of paper swept over (a rustle that swells, then a soft flap), 16-bit PCM mono.

    tools/make-page-wav.py [output]     default: resources/delivered/page.wav

The noise comes from a fixed seed, so the file is the same on every run.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.22  # seconds
PEAK = 0.5  # of full scale


def envelope(t):
    # The sweep: a quick swell and a decay ...
    swell = min(t / 0.012, 1.0) * math.exp(-max(t - 0.012, 0.0) / 0.05)
    # ... and the flap as the sheet lands, a little later and lower.
    flap_t = t - 0.11
    flap = 0.0
    if flap_t > 0:
        flap = 0.7 * min(flap_t / 0.004, 1.0) * math.exp(-flap_t / 0.025)
    return swell + flap


def make(path):
    rng = random.Random(3001)
    count = int(RATE * LENGTH)
    samples = []
    low = high_in = high_out = 0.0
    for i in range(count):
        t = i / RATE
        noise = rng.uniform(-1.0, 1.0)
        # Band-limit the noise: a one-pole low-pass whose corner falls over the sweep
        # (bright rustle first, duller flap), then a one-pole high-pass near 300 Hz.
        corner = 5200.0 - 3600.0 * min(t / LENGTH, 1.0)
        a = 1.0 - math.exp(-2.0 * math.pi * corner / RATE)
        low += a * (noise - low)
        b = math.exp(-2.0 * math.pi * 300.0 / RATE)
        high_out = b * (high_out + low - high_in)
        high_in = low
        samples.append(high_out * envelope(t))
    # Fade the last 10 ms to silence so the end does not click.
    fade = int(RATE * 0.01)
    for i in range(fade):
        samples[count - fade + i] *= 1.0 - (i + 1) / fade
    scale = PEAK * 32767 / max(abs(s) for s in samples)
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    make(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources/delivered/page.wav"))
