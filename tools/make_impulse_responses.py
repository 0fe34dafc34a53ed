#!/usr/bin/python3
"""Synthesises the five factory cabinet impulse responses into resources/.

Run:  /usr/bin/python3 tools/make_impulse_responses.py
Needs Debian's python3-numpy and python3-scipy. Output is the same on every run
(fixed seeds, no clock): mono, 48000 Hz, 24-bit PCM WAV, 9600 samples each.

Each cabinet is a designed magnitude response (speaker low resonance above a
high-pass, mid voicing, presence, a top that stays open to about 8 kHz and
then falls as a close-miked speaker's does, and a seeded ripple for cone
break-up) turned into a minimum-phase response by the real-cepstrum
method, then passed through a short seeded excitation (a couple of early
reflections and a faint diffuse decay). That excitation starts with a unit
impulse that outweighs everything after it, so the result stays minimum phase.
The tail is faded and the peak set to -1 dBFS.

The program loads these with energy normalisation (gain 0.125 / sqrt(sum of
squares)), so the script also measures what a guitar-like signal comes out at
after that normalisation and requires all five to agree within 2 dB.
"""
import os
import struct
import sys

import numpy as np
from scipy.signal import fftconvolve

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_resources as cr  # noqa: E402

RATE = cr.IR_RATE
LENGTH = cr.IR_SAMPLES
PEAK = 10.0 ** (cr.IR_PEAK_DB / 20.0)
NFFT = 1 << 16          # design grid, far longer than the response to keep cepstral aliasing negligible
FADE_START = 4800       # the last half is faded out with a raised cosine
SEED = 20240601
NORMALISE_GAIN = 0.125  # the loader's energy normalisation target
MAX_SPREAD_DB = 2.0
JUNK_BYTES = 28

# Voicings. peaks: (centre Hz, gain dB, Q). reflections: (delay ms, gain).
CABINETS = [
    dict(name="CHP_AmericanModern.wav",  # tight lows, scooped mids, bright presence
         hp=(82.0, 2), peaks=[(115.0, 5.0, 1.6), (550.0, -5.0, 0.7), (3200.0, 4.5, 1.3)],
         lp=(7200.0, 6), ripple_db=1.2, reflections=[(0.45, 0.22), (1.3, -0.10)], diffuse=0.0015),
    dict(name="CHP_AmericanClassic.wav",  # balanced, sparkly top
         hp=(78.0, 2), peaks=[(105.0, 3.5, 1.2), (700.0, -1.5, 0.8), (2600.0, 3.0, 1.0), (4300.0, 2.0, 2.0)],
         lp=(7600.0, 6), ripple_db=1.0, reflections=[(0.6, 0.18), (1.7, 0.08)], diffuse=0.0015),
    dict(name="CHP_BritClassic.wav",  # mid-forward, strong 2-3 kHz
         hp=(82.0, 2), peaks=[(100.0, 4.0, 1.4), (300.0, -2.0, 1.0), (1200.0, 2.0, 1.0), (2400.0, 6.5, 1.1)],
         lp=(6800.0, 6), ripple_db=1.5, reflections=[(0.35, 0.25), (1.1, -0.12)], diffuse=0.0018),
    dict(name="CHP_TweedClassic.wav",  # warm, broad soft presence, earliest and steepest top roll-off
         hp=(85.0, 3), peaks=[(105.0, 2.0, 1.2), (300.0, 1.0, 0.8), (2500.0, 5.0, 0.8)],
         lp=(6200.0, 7), ripple_db=1.0, reflections=[(0.8, 0.20), (2.2, 0.09)], diffuse=0.0020),
    dict(name="CHP_VocsClassic.wav",  # chiming upper mids around 3-4 kHz
         hp=(88.0, 2), peaks=[(125.0, 3.0, 1.5), (900.0, -2.5, 0.9), (3600.0, 5.5, 1.6)],
         lp=(7200.0, 6), ripple_db=1.3, reflections=[(0.5, 0.20), (1.5, 0.10)], diffuse=0.0015),
]


# ------------------------------------------------------------ design

def peaking(f, f0, gain_db, q):
    """Magnitude of an analogue peaking section (the bilinear-free prototype)."""
    a = 10.0 ** (gain_db / 40.0)
    w, w0 = f, f0
    num = (w0 * w0 - w * w) + 1j * w * w0 * a / q
    den = (w0 * w0 - w * w) + 1j * w * w0 / (a * q)
    return np.abs(num / den)


def butter_hp(f, fc, order):
    x = f / fc
    return x ** order / np.sqrt(1.0 + x ** (2 * order))


def butter_lp(f, fc, order):
    return 1.0 / np.sqrt(1.0 + (f / fc) ** (2 * order))


def ripple(f, rng, depth_db):
    """Smooth random deviations over log frequency, growing in above ~1 kHz (cone break-up)."""
    octaves = np.linspace(np.log2(20.0), np.log2(RATE / 2.0), 400)
    noise = rng.standard_normal(octaves.size)
    kernel = np.hanning(9)
    smooth = np.convolve(noise, kernel / kernel.sum(), mode="same")
    smooth *= depth_db / smooth.std()
    lf = np.log2(np.maximum(f, 20.0))
    weight = 0.5 * (1.0 + np.tanh((lf - np.log2(1200.0)) * 2.5))
    return np.interp(lf, octaves, smooth) * weight


def design_magnitude(cab, rng):
    f = np.fft.rfftfreq(NFFT, 1.0 / RATE)
    mag = butter_hp(f, *cab["hp"]) * butter_lp(f, *cab["lp"])
    for f0, g, q in cab["peaks"]:
        mag *= peaking(f, f0, g, q)
    mag *= 10.0 ** (ripple(f, rng, cab["ripple_db"]) / 20.0)
    return np.maximum(mag, 1e-6)  # -120 dB floor keeps the logarithm finite


def minimum_phase(mag):
    """Minimum-phase impulse response with the given magnitude (real-cepstrum folding)."""
    cep = np.fft.irfft(np.log(mag), NFFT)
    fold = np.zeros(NFFT)
    fold[0] = 1.0
    fold[1:NFFT // 2] = 2.0
    fold[NFFT // 2] = 1.0
    return np.fft.irfft(np.exp(np.fft.rfft(cep * fold)), NFFT)


def excitation(cab, rng):
    """Unit impulse, early reflections and a faint diffuse decay, all after sample 0."""
    e = np.zeros(LENGTH)
    e[0] = 1.0
    for ms, g in cab["reflections"]:
        e[int(round(ms * 1e-3 * RATE))] += g
    start = int(1e-3 * RATE)
    t = np.arange(LENGTH - start) / RATE
    e[start:] += cab["diffuse"] * rng.standard_normal(t.size) * np.exp(-t / 0.004)
    # A leading 1 that outweighs the sum of all later magnitudes has no zeros outside
    # the unit circle, so convolving with it keeps the response minimum phase.
    assert np.abs(e[1:]).sum() < 0.9, "%s: excitation would break minimum phase" % cab["name"]
    return e


def synthesise(cab, index):
    rng = np.random.default_rng(SEED + index)
    h = minimum_phase(design_magnitude(cab, rng))
    h = fftconvolve(h[:LENGTH], excitation(cab, rng))[:LENGTH]
    fade = np.ones(LENGTH)
    n = LENGTH - FADE_START
    fade[FADE_START:] = 0.5 * (1.0 + np.cos(np.pi * np.arange(n) / (n - 1)))
    h *= fade
    return h * (PEAK / np.max(np.abs(h)))


# ------------------------------------------------------------ file

def to_pcm24(x):
    q = np.clip(np.round(x * 8388608.0), -8388608, 8388607).astype(np.int32)
    b = q.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3]
    return b.tobytes()


def wav_bytes(x, junk):
    data = to_pcm24(x)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 3, 3, 24)
    chunks = b""
    if junk:
        chunks += b"JUNK" + struct.pack("<I", JUNK_BYTES) + bytes(JUNK_BYTES)
    chunks += b"fmt " + struct.pack("<I", len(fmt)) + fmt
    chunks += b"data" + struct.pack("<I", len(data)) + data
    body = b"WAVE" + chunks
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ------------------------------------------------------------ level check

def guitar_like_noise(seconds=6.0):
    """Seeded pink noise limited to 80 Hz - 5 kHz, roughly a guitar's spectrum."""
    n = int(seconds * RATE)
    rng = np.random.default_rng(SEED - 1)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    shape = np.where((f >= 80.0) & (f <= 5000.0), 1.0 / np.sqrt(np.maximum(f, 1.0)), 0.0)
    x = np.fft.irfft(spectrum * shape, n)
    return x / np.sqrt(np.mean(x * x))


def normalised_level_db(ir, signal):
    ir = ir * (NORMALISE_GAIN / np.sqrt(np.sum(ir * ir)))
    y = fftconvolve(signal, ir)[LENGTH:len(signal)]  # steady part only
    return 20.0 * np.log10(np.sqrt(np.mean(y * y)) / np.sqrt(np.mean(signal * signal)))


def band_profile(ir, freqs=(100, 250, 500, 1000, 2500, 3500, 5000, 6500, 8000, 10000, 12000)):
    spectrum = np.abs(np.fft.rfft(ir, NFFT))
    f = np.fft.rfftfreq(NFFT, 1.0 / RATE)
    at = lambda hz: 20.0 * np.log10(np.mean(spectrum[(f > hz / 2 ** (1 / 6)) & (f < hz * 2 ** (1 / 6))]))
    ref = at(1000)
    return " ".join("%g:%+.1f" % (hz, at(hz) - ref) for hz in freqs)


def main():
    out_dir = os.path.normpath(os.path.join(HERE, "..", "resources"))
    signal = guitar_like_noise()
    levels = {}
    for index, cab in enumerate(CABINETS):
        ir = synthesise(cab, index)
        path = os.path.join(out_dir, cab["name"])
        with open(path, "wb") as f:
            f.write(wav_bytes(ir, junk=(cab["name"] == cr.IR_WITH_JUNK)))
        # Measure what was written, not the floating-point design.
        _, _, samples, _ = cr.read_wav_24(path)
        stored = np.array(samples)
        levels[cab["name"]] = normalised_level_db(stored, signal)
        energy_5ms = np.sum(stored[:240] ** 2) / np.sum(stored ** 2)
        print("%-24s level after normalisation %6.2f dB, energy in first 5 ms %4.1f %%, dB re 1 kHz %s"
              % (cab["name"], levels[cab["name"]], 100 * energy_5ms, band_profile(stored)))
    spread = max(levels.values()) - min(levels.values())
    print("spread of normalised levels: %.2f dB (limit %.1f dB)" % (spread, MAX_SPREAD_DB))
    assert spread <= MAX_SPREAD_DB, "normalised levels differ by %.2f dB" % spread
    cr.check_irs()


if __name__ == "__main__":
    main()
