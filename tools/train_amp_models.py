#!/usr/bin/python3
"""Trains the two neural amplifier channel models and writes the LSTM golden fixture.

Run from anywhere with Debian's python3-torch (no GPU, no network):

    /usr/bin/python3 tools/train_amp_models.py            # both channels + golden fixture
    /usr/bin/python3 tools/train_amp_models.py --golden-only

Outputs (relative to the repository root):
    resources/TORVA_CH_1.json, resources/TORVA_CH_2.json   the channel models
    tests/data/lstm_golden.json                            a tiny seeded model with PyTorch's outputs

What it does:
  * synthesises seeded guitar-like audio (Karplus-Strong plucked strings: single notes, strummed chords,
    palm mutes, varied levels and decays, a little hiss and hum) at 48 kHz;
  * runs it through the same path that precedes the network in the amplifier stage (negative half
    +0.7 dB, the asymmetric diode clipper with anti-derivative anti-aliasing and its 20 Hz DC blocker,
    -0.35 dB, clamp to +-1), so the network learns on what it will actually see;
  * defines a reference amplifier (pre-emphasis, asymmetric soft clipping whose drive follows the
    conditioning value 0..1, post filtering): channel 1 goes from clean to crunch, channel 2 from crunch
    to high gain;
  * trains nn.LSTM(2, 20) + nn.Linear(20, 1) with a skip connection (output = input + lin(h)) by
    truncated back-propagation through time with Adam, keeps the best model on validation audio and
    reports the error-to-signal ratio on held-out test audio.

Everything is seeded; the two channels train in parallel processes of two threads each.
"""

import argparse
import json
import math
import multiprocessing as mp
import os
import sys
import time

import numpy as np
import scipy.signal as sig
import torch

FS = 48000
HIDDEN = 20
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ----------------------------------------------------------------------------------------------
# The path in front of the network (must match the C++ amplifier stage sample for sample in spirit:
# the arithmetic below is the same, in the same precisions).
# ----------------------------------------------------------------------------------------------

NEGATIVE_GAIN = np.float32(10.0 ** 0.035)
CLIP_GAIN = np.float32(10.0 ** -0.0175)


def wright_omega(x):
    """Wright omega function: one polynomial/logarithmic estimate and one correction step."""
    x = np.asarray(x, dtype=np.float64)
    small = x <= -3.34145955276862
    big = x >= 8.0
    xs = np.where(big, 8.0, x)                       # keeps log() away from invalid values
    w = np.where(big, x - np.log(np.where(big, x, 8.0)),
                 ((0.04775931364975583 - 0.0013142931498778 * xs) * xs + 0.3631952663804445) * xs
                 + 0.6313183464296682)
    w = w - (w - np.exp(x - w)) / (w + 1.0)
    return np.where(small, np.exp(np.minimum(x, 0.0)), w)


class DiodeClipperRef:
    """Resistor-diode clipper solved through the Wright omega function, anti-aliased with the
    difference quotient of its antiderivative. Each branch's antiderivative is taken relative to its
    own value at u = 0, so that F is continuous when the two ideality factors differ (otherwise the
    quotient jumps whenever the signal crosses zero by a tiny step). The negative branch carries
    -R*Is*u so that F' = f on both branches."""

    def __init__(self, n_pos, n_neg, fs=FS):
        self.rIs = 1000.0 * 1e-12
        vt = 0.026
        self.c = float(np.float32(n_pos)) * vt
        self.cn = float(np.float32(n_neg)) * vt
        self.L = math.log(self.rIs / self.c) + self.rIs / self.c
        self.Ln = math.log(self.rIs / self.cn) + self.rIs / self.cn
        self.F0 = self._F_pos_raw(np.array([0.0]))[0]
        self.F0n = self._F_neg_raw(np.array([0.0]))[0]
        k = 2.0 * math.pi * 20.0 / fs
        self.dc_b = np.array([2.0 / (k + 2.0), -2.0 / (k + 2.0)])
        self.dc_a = np.array([1.0, -(2.0 - k) / (k + 2.0)])

    def _F_pos_raw(self, u):
        w = wright_omega(u / self.c + self.L)
        return -(self.c * self.c * 0.5) * w * (w + 2.0) + self.rIs * u + 0.5 * u * u

    def _F_neg_raw(self, u):
        w = wright_omega(self.Ln - u / self.cn)
        return -(self.cn * self.cn * 0.5) * w * (w + 2.0) - self.rIs * u + 0.5 * u * u

    def f(self, u, positive):
        return np.where(positive,
                        u + self.rIs - self.c * wright_omega(u / self.c + self.L),
                        u - self.rIs + self.cn * wright_omega(self.Ln - u / self.cn))

    def F(self, u):
        pos = u >= 0.0
        return np.where(pos, self._F_pos_raw(u) - self.F0, self._F_neg_raw(u) - self.F0n)

    def clip(self, u):
        """Clips a whole signal that starts from the reset state (previous input 0, F(0) = 0)."""
        u = np.asarray(u, dtype=np.float64)
        prev = np.concatenate(([0.0], u[:-1]))
        Fu = self.F(u)
        Fprev = np.concatenate(([0.0], Fu[:-1]))
        du = u - prev
        near = np.abs(du) < 1e-12
        safe = np.where(near, 1.0, du)
        quotient = (Fu - Fprev) / safe
        mid = 0.5 * (u + prev)
        return np.where(near, self.f(mid, u >= 0.0), quotient)

    def dc_block(self, y):
        return sig.lfilter(self.dc_b, self.dc_a, y)


_CLIPPER = DiodeClipperRef(1.97, 1.94)


def pre_model_path(x):
    """float32 signal -> float32 network input, exactly as the amplifier stage's first pass."""
    x = np.asarray(x, dtype=np.float32)
    x = np.where(x < 0, x * NEGATIVE_GAIN, x).astype(np.float32)
    y = _CLIPPER.dc_block(_CLIPPER.clip(x.astype(np.float64))).astype(np.float32)
    return np.clip(y * CLIP_GAIN, -1.0, 1.0).astype(np.float32)


# ----------------------------------------------------------------------------------------------
# Reference amplifier
# ----------------------------------------------------------------------------------------------

AMPS = {
    # drive in dB at conditioning 0 and 1; pre-emphasis (treble boost amount, low cut amount);
    # clipping bias (asymmetry) at conditioning 0 and 1; post low-pass corner; mid scoop; output scale;
    # level_tilt: the share of the drive (in dB) taken back at the output, so that the level only rises
    # gently with the gain knob instead of by the whole drive range.
    1: dict(drive_db=(-8.0, 20.0), treble=0.5, lowcut=0.25, bias=(0.0, 0.35), lp=6500.0, scoop_db=0.0,
            out=5.5, level_tilt=0.55, symmetric_in=True),
    2: dict(drive_db=(16.0, 34.0), treble=0.9, lowcut=0.55, bias=(0.25, 0.25), lp=5000.0, scoop_db=-4.0,
            out=0.197, level_tilt=0.0, symmetric_in=False),
}


def _one_pole(fc, kind):
    return sig.butter(1, fc / (FS / 2), btype=kind)


def _peak(f0, q, gain_db):
    a = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * f0 / FS
    al = math.sin(w0) / (2 * q)
    b = np.array([1 + al * a, -2 * math.cos(w0), 1 - al * a])
    aa = np.array([1 + al / a, -2 * math.cos(w0), 1 - al / a])
    return b / aa[0], aa / aa[0]


def _resonant_lowpass(fc, q):
    """2nd-order low-pass with a resonance of quality q at fc: a pickup loaded by its cable."""
    w0 = 2 * math.pi * fc / FS
    al = math.sin(w0) / (2 * q)
    b = np.array([(1 - math.cos(w0)) / 2, 1 - math.cos(w0), (1 - math.cos(w0)) / 2])
    a = np.array([1 + al, -2 * math.cos(w0), 1 - al])
    return b / a[0], a / a[0]


def reference_amp(x, cond, channel):
    """A gain-conditioned tube-like stage. x: network input (float32), cond: 0..1 (scalar or array)."""
    p = AMPS[channel]
    x = np.asarray(x, dtype=np.float64)
    cond = np.broadcast_to(np.asarray(cond, dtype=np.float64), x.shape)
    if p["symmetric_in"]:
        # the clean channel hears both half-waves alike: it takes back the stage's fixed +0.7 dB on the
        # negative half, so that at low gain nothing but the (small) drive shapes the wave
        x = np.where(x < 0.0, x / float(NEGATIVE_GAIN), x)
    # pre-emphasis: more treble into the clipper, less bass (tighter with more of it)
    hb, ha = _one_pole(700.0, "highpass")
    lb, la = _one_pole(180.0, "lowpass")
    v = x + p["treble"] * sig.lfilter(hb, ha, x) - p["lowcut"] * sig.lfilter(lb, la, x)
    # asymmetric soft clipping; the drive and the asymmetry follow the conditioning value
    lo, hi = p["drive_db"]
    drive_db = lo + (hi - lo) * cond
    g = 10.0 ** (drive_db / 20.0)
    b = p["bias"][0] + (p["bias"][1] - p["bias"][0]) * cond
    s = (np.tanh(g * v + b) - np.tanh(b)) * 10.0 ** (-p["level_tilt"] * (drive_db - lo) / 20.0)
    # post filtering: speaker-ish top cut and, on the high-gain channel, a mid scoop
    pb, pa = sig.butter(2, p["lp"] / (FS / 2), btype="lowpass")
    y = sig.lfilter(pb, pa, s)
    if p["scoop_db"] != 0.0:
        kb, ka = _peak(650.0, 0.8, p["scoop_db"])
        y = sig.lfilter(kb, ka, y)
    return (p["out"] * y).astype(np.float32)


# ----------------------------------------------------------------------------------------------
# Guitar-like audio
# ----------------------------------------------------------------------------------------------

def pluck(rng, f0, n, decay_s, brightness, mute=False):
    """Karplus-Strong string: noise burst into a delay loop with a damping average."""
    period = FS / f0
    N = max(2, int(period))
    frac = period - N
    rho = 0.5 + 0.45 * brightness                      # weight of the newer sample in the loop filter
    if mute:
        decay_s = min(decay_s, rng.uniform(0.06, 0.2))
    g = 10 ** (-3.0 / (decay_s * f0))                  # 60 dB after decay_s seconds
    shape = rng.choice(["noise", "pick", "finger"])
    if shape == "pick":                                 # a sharp plectrum: a narrow bump plus a little noise
        width = max(2, int(N * rng.uniform(0.05, 0.3)))
        burst = np.zeros(N)
        burst[:width] = np.sin(np.pi * np.arange(width) / width)
        burst += 0.2 * rng.uniform(-1, 1, N)
    else:
        burst = rng.uniform(-1, 1, N)
    cutoff = 0.15 + 0.8 * brightness if not mute else 0.1
    if shape == "finger":                               # the flesh of a finger: duller, rounder
        cutoff *= 0.4
    bb, ba = sig.butter(1, min(cutoff, 0.95))
    burst = sig.lfilter(bb, ba, burst)
    pos = rng.uniform(0.08, 0.3)                       # picking position comb
    d = max(1, int(pos * N))
    burst[d:] -= burst[:-d].copy()
    exc = np.zeros(n)
    exc[:N] = burst[: min(N, n)]
    a = np.zeros(N + 2)
    a[0] = 1.0
    a[N] = -g * rho * (1 - frac)
    a[N + 1] = -g * (1 - rho * (1 - frac))
    y = sig.lfilter([1.0], a, exc)
    if mute:                                            # the palm damps the top and chokes the ring
        mb, ma = sig.butter(2, rng.uniform(600.0, 2000.0) / (FS / 2))
        y = sig.lfilter(mb, ma, y) * np.exp(-np.arange(n) / (rng.uniform(0.03, 0.15) * FS))
    return y


CHORDS = [[0, 7, 12, 16, 19, 24], [0, 7, 12, 15, 19, 24], [0, 7, 12], [0, 5, 10, 15], [0, 4, 7, 12],
          [0, 7, 10, 16], [0, 3, 7, 10], [0, 7]]


def guitar_segment(rng, n):
    """One segment of n samples: chords, riffs, palm mutes, single notes or near silence."""
    y = np.zeros(n)
    kind = rng.choice(["chord", "riff", "mute", "notes", "clean", "held", "quiet"],
                      p=[0.25, 0.15, 0.2, 0.1, 0.15, 0.1, 0.05])
    t = int(rng.uniform(0.0, 0.05) * FS)
    while t < n:
        mute = kind == "mute" or (kind == "riff" and rng.random() < 0.5)
        decay = rng.uniform(0.3, 4.0)
        bright = rng.uniform(0.0, 1.0)
        if kind in ("chord", "mute") or (kind == "riff" and rng.random() < 0.4):
            root = rng.integers(40, 60)
            shape = CHORDS[rng.integers(len(CHORDS))]
            strum = rng.uniform(0.003, 0.035) * FS
            down = rng.random() < 0.6
            order = shape if down else shape[::-1]
            for i, iv in enumerate(order):
                on = t + int(i * strum)
                if on >= n:
                    break
                amp = rng.uniform(0.5, 1.0)
                y[on:] += amp * pluck(rng, 440 * 2 ** ((root + iv - 69) / 12), n - on, decay, bright, mute)
        elif kind == "held":
            # a sustained, nearly pure tone: the few partials of a neck pickup on a long-held note
            note = rng.integers(40, 76)
            f0, tt = 440 * 2 ** ((note - 69) / 12), np.arange(n - t) / FS
            ring = np.exp(-tt / rng.uniform(2.0, 8.0)) * np.minimum(1.0, tt / 0.005)
            for k in range(1, int(rng.integers(1, 4)) + 1):
                y[t:] += rng.uniform(0.05, 1.0) ** (k - 1) * ring * np.sin(2 * np.pi * k * f0 * tt + rng.uniform(0, 6.3))
        elif kind != "quiet":
            note = rng.integers(40, 86)
            y[t:] += pluck(rng, 440 * 2 ** ((note - 69) / 12), n - t, decay, bright, mute)
        step = {"chord": (0.4, 1.2), "riff": (0.08, 0.3), "mute": (0.1, 0.3), "notes": (0.15, 0.6),
                "clean": (0.2, 0.5), "held": (10.0, 10.0), "quiet": (10.0, 10.0)}[kind]
        t += int(rng.uniform(*step) * FS)
    if rng.random() < 0.8:                              # the pickup's resonance with the cable
        fc, q = rng.uniform(2000.0, 7000.0), rng.uniform(0.7, 3.0)
        y = sig.lfilter(*_resonant_lowpass(fc, q), y)
    peak = np.max(np.abs(y)) + 1e-12
    level_db = {"quiet": (-70.0, -40.0), "clean": (-30.0, -8.0), "held": (-30.0, -6.0)}.get(kind, (-36.0, 1.0))
    level_db = rng.uniform(*level_db)
    y *= 10 ** (level_db / 20) / peak
    # pickup hiss and, sometimes, mains hum
    y += rng.normal(0, 10 ** (rng.uniform(-85, -60) / 20), n)
    if rng.random() < 0.3:
        hum = 10 ** (rng.uniform(-70, -50) / 20)
        f = rng.choice([50.0, 60.0])
        tt = np.arange(n) / FS
        y += hum * (np.sin(2 * np.pi * f * tt) + 0.3 * np.sin(2 * np.pi * 3 * f * tt))
    return y.astype(np.float32)


def draw_conditioning(rng):
    r = rng.random()
    if r < 0.12:
        return 0.0
    if r < 0.24:
        return 1.0
    return float(rng.uniform(0.0, 1.0))


def make_set(seed, count, n, channel):
    """count segments of n samples: network inputs (count, n, 2) and targets (count, n)."""
    rng = np.random.default_rng(seed)
    xs = np.zeros((count, n, 2), np.float32)
    ys = np.zeros((count, n), np.float32)
    for i in range(count):
        audio = guitar_segment(rng, n)
        cond = draw_conditioning(rng)
        x = pre_model_path(audio)
        xs[i, :, 0] = x
        xs[i, :, 1] = cond
        ys[i] = reference_amp(x, cond, channel)
    return xs, ys


# ----------------------------------------------------------------------------------------------
# A second, independent guitar: additive strings, for validation only. Nothing here shares code or
# seeds with the Karplus-Strong generator above, so its error figures say how the models fit playing
# they were not trained on.
# ----------------------------------------------------------------------------------------------

def additive_note(rng, f0, n, ring_s, pick, pickup, mute=False, vibrato=0.0):
    """A string as a sum of slightly inharmonic partials: each partial's level follows the picking and
    pickup positions, higher partials die faster, a palm mute shortens everything and dulls the top."""
    length = min(n, int((0.25 if mute else min(ring_s, 3.0)) * FS * 1.5) + 1)
    t = np.arange(length) / FS
    inharm = 10 ** rng.uniform(-4.5, -3.5)
    wobble = 1.0 + vibrato * np.sin(2 * np.pi * rng.uniform(4.5, 6.5) * t) * np.minimum(t / 0.3, 1.0)
    phase = 2 * np.pi * f0 * np.cumsum(wobble) / FS
    y = np.zeros(length)
    k = 1
    while True:
        fk = k * f0 * math.sqrt(1 + inharm * k * k)
        if fk > 11000.0 or k > 48:
            break
        level = abs(math.sin(math.pi * k * pick)) * abs(math.sin(math.pi * k * pickup)) / k ** 1.3
        tau = ring_s / 6.9 / (1.0 + (fk / 3000.0) ** 1.5)
        if mute:
            tau = min(tau, rng.uniform(0.03, 0.09)) / (1.0 + fk / 700.0)
        y += level * np.exp(-t / tau) * np.sin(phase * fk / f0 + rng.uniform(0, 2 * np.pi))
        k += 1
    y *= np.minimum(t / rng.uniform(0.0005, 0.003), 1.0)        # pick attack
    out = np.zeros(n)
    out[:length] = y[:n]
    return out


def independent_di(rng, n):
    """One phrase of n samples: strummed chords, palm-muted chugs, a lead line, a held note or a quiet
    arpeggio, through a resonant pickup, at -6 dBFS peak (about -18 dBFS RMS for the busy phrases)."""
    kind = rng.choice(["chords", "chugs", "lead", "held", "arpeggio"])
    y = np.zeros(n)
    t = 0
    root = int(rng.integers(40, 52))
    tempo_s = 60.0 / rng.uniform(90, 170)
    while t < n:
        pick, pickup = rng.uniform(0.06, 0.25), rng.uniform(0.05, 0.3)
        if kind == "chords":
            shape = [[0, 7, 12, 16, 19, 24], [0, 7, 12, 15, 19], [0, 5, 10, 14, 19], [0, 4, 9, 12]][rng.integers(4)]
            base = root + int(rng.choice([0, 3, 5, 7, 10]))
            for i, iv in enumerate(shape if rng.random() < 0.6 else shape[::-1]):
                on = t + int(i * rng.uniform(0.006, 0.03) * FS)
                if on < n:
                    y[on:] += rng.uniform(0.6, 1.0) * additive_note(
                        rng, 440 * 2 ** ((base + iv - 69) / 12), n - on, rng.uniform(1.5, 4), pick, pickup)
            t += int(2 * tempo_s * FS)
        elif kind == "chugs":
            accent = rng.random() < 0.15
            for iv in (0, 7, 12):
                y[t:] += additive_note(rng, 440 * 2 ** ((root + iv - 69) / 12), n - t, 2.0, pick, pickup,
                                       mute=not accent) * (1.0 if accent else rng.uniform(0.6, 0.9))
            t += int(tempo_s / 2 * FS)
        elif kind == "lead":
            note = root + 12 + int(rng.choice([0, 3, 5, 7, 10, 12, 15]))
            y[t:] += additive_note(rng, 440 * 2 ** ((note - 69) / 12), n - t, rng.uniform(1, 3), pick, pickup,
                                   vibrato=rng.choice([0.0, 0.004, 0.01]))
            t += int(rng.choice([0.5, 1.0, 1.5]) * tempo_s * FS)
        elif kind == "held":
            y[t:] += additive_note(rng, 440 * 2 ** ((root + 12 - 69) / 12), n - t, 4.0, pick, pickup,
                                   vibrato=0.003)
            t = n
        else:
            note = root + int(rng.choice([0, 7, 12, 16, 19]))
            y[t:] += additive_note(rng, 440 * 2 ** ((note - 69) / 12), n - t, 3.0, pick, pickup)
            t += int(tempo_s / 2 * FS)
    # pickup: a resonant low-pass with the cable's capacitance
    fc, q = rng.uniform(2500, 5500), rng.uniform(1.0, 3.0)
    y = sig.lfilter(*_resonant_lowpass(fc, q), y)
    peak_db = -6.0 if kind != "arpeggio" else rng.uniform(-20.0, -10.0)
    y *= 10 ** (peak_db / 20) / (np.max(np.abs(y)) + 1e-12)
    y += rng.normal(0, 10 ** (-80 / 20), n)
    return y.astype(np.float32)


INDEPENDENT_CONDITIONING = (0.0, 0.25, 0.5, 0.75, 1.0)


def make_independent_set(seed, count, n, channel):
    """count phrases, each at every conditioning value: inputs (len(c) * count, n, 2), targets, conditioning."""
    rng = np.random.default_rng(seed)
    phrases = [pre_model_path(independent_di(rng, n)) for _ in range(count)]
    xs, ys, cs = [], [], []
    for c in INDEPENDENT_CONDITIONING:
        for x in phrases:
            xs.append(np.stack([x, np.full(n, c, np.float32)], axis=-1))
            ys.append(reference_amp(x, c, channel))
            cs.append(c)
    return np.array(xs, np.float32), np.array(ys, np.float32), np.array(cs)


# ----------------------------------------------------------------------------------------------
# Network
# ----------------------------------------------------------------------------------------------

class SimpleRNN(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(input_size=2, hidden_size=HIDDEN, batch_first=True)
        self.lin = torch.nn.Linear(HIDDEN, 1)

    def forward(self, x, state=None):
        h, state = self.rec(x, state)
        return x[..., 0] + self.lin(h)[..., 0], state


def esr(y, yhat):
    return float(np.sum((y - yhat) ** 2) / (np.sum(y ** 2) + 1e-12))


@torch.no_grad()
def evaluate(model, xs, ys, batch=8):
    out = np.concatenate([model(torch.from_numpy(xs[i:i + batch]))[0].numpy() for i in range(0, len(xs), batch)])
    return esr(ys, out), out


def model_json(model):
    sd = model.state_dict()

    def rows(t):
        return [[float("%.9g" % v) for v in row] for row in t.tolist()]

    def flat(t):
        return [float("%.9g" % v) for v in t.tolist()]

    return {
        "model_data": {"model": "SimpleRNN", "input_size": 2, "skip": 1, "output_size": 1,
                       "unit_type": "LSTM", "num_layers": 1, "hidden_size": HIDDEN, "bias_fl": True},
        "state_dict": {
            "rec.weight_ih_l0": rows(sd["rec.weight_ih_l0"]),
            "rec.weight_hh_l0": rows(sd["rec.weight_hh_l0"]),
            "rec.bias_ih_l0": flat(sd["rec.bias_ih_l0"]),
            "rec.bias_hh_l0": flat(sd["rec.bias_hh_l0"]),
            "lin.weight": rows(sd["lin.weight"]),
            "lin.bias": flat(sd["lin.bias"]),
        },
    }


def write_json(path, obj):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(obj, f, separators=(",", ":"))
        f.write("\n")


def log(channel, text):
    print("[ch%d %s] %s" % (channel, time.strftime("%H:%M:%S"), text), flush=True)


def time_cycle_lr(peak, done):
    """One-cycle learning rate at the fraction done: 5 % warm-up from peak/25, then cosine down to peak/1250."""
    if done < 0.05:
        return peak / 25 + (peak - peak / 25) * done / 0.05
    return peak / 1250 + (peak - peak / 1250) * 0.5 * (1 + math.cos(math.pi * (done - 0.05) / 0.95))


# The high-gain channel has more to learn and keeps improving long after the clean one has settled.
DEFAULT_EPOCHS = {1: 40, 2: 45}


def train_channel(channel, args):
    torch.set_num_threads(args.threads)
    epochs = args.epochs or DEFAULT_EPOCHS[channel]
    torch.manual_seed(1000 + channel)
    warm, chunk, n_chunks = args.warmup, args.chunk, args.chunks
    seg = warm + chunk * n_chunks
    t0 = time.time()
    train_x, train_y = make_set(10 * channel + 1, args.train_segments, seg, channel)
    val_x, val_y = make_set(10 * channel + 2, args.val_segments, FS, channel)
    test_x, test_y = make_set(10 * channel + 3, args.test_segments, FS, channel)
    other_x, other_y, other_c = make_independent_set(900 + channel, args.independent_phrases, 2 * FS, channel)
    log(channel, "data ready in %.0f s: %d train segments of %d samples" % (time.time() - t0, len(train_x), seg))

    model = SimpleRNN()
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    total_updates = epochs * (len(train_x) // args.batch) * n_chunks
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=total_updates,
                                                pct_start=0.05, final_div_factor=50)
    gen = torch.Generator().manual_seed(2000 + channel)
    best, best_state = float("inf"), None
    tx, ty = torch.from_numpy(train_x), torch.from_numpy(train_y)
    t_train, out_of_time = time.time(), False
    for epoch in range(epochs):
        perm = torch.randperm(len(tx), generator=gen)
        running = []
        for b in range(len(tx) // args.batch):
            idx = perm[b * args.batch:(b + 1) * args.batch]
            bx, by = tx[idx], ty[idx]
            with torch.no_grad():
                _, state = model(bx[:, :warm])
            for k in range(n_chunks):
                s = warm + k * chunk
                out, state = model(bx[:, s:s + chunk], state)
                target = by[:, s:s + chunk]
                loss = torch.sum((target - out) ** 2) / (torch.sum(target ** 2) + 1e-9)
                opt.zero_grad()
                loss.backward()
                opt.step()
                if args.minutes:
                    # on a wall-time budget the same one-cycle shape runs over the budget instead of the epochs
                    done = (time.time() - t_train) / (60 * args.minutes)
                    out_of_time = done >= 1.0
                    for group in opt.param_groups:
                        group["lr"] = time_cycle_lr(args.lr, min(done, 1.0))
                else:
                    sched.step()
                state = (state[0].detach(), state[1].detach())
                running.append(loss.item())
                if out_of_time:
                    break
            if out_of_time:
                break
        val, _ = evaluate(model, val_x, val_y)
        if val < best:
            best = val
            best_state = {k: v.clone() for k, v in model.state_dict().items()}
        log(channel, "epoch %d/%d train ESR %.4f  val ESR %.4f  (%.0f s)"
            % (epoch + 1, epochs, float(np.mean(running)), val, time.time() - t0))
        if out_of_time:
            log(channel, "time budget used up")
            break
    model.load_state_dict(best_state)
    test, out = evaluate(model, test_x, test_y)
    by_cond = []
    for lo, hi in ((0.0, 0.34), (0.34, 0.67), (0.67, 1.01)):
        m = (test_x[:, 0, 1] >= lo) & (test_x[:, 0, 1] < hi)
        if m.any():
            by_cond.append("cond %.2f-%.2f: %.4f" % (lo, min(hi, 1.0), esr(test_y[m], out[m])))
    log(channel, "held-out test ESR %.4f (best val %.4f); %s" % (test, best, "; ".join(by_cond)))
    independent, out = evaluate(model, other_x, other_y)
    per_value = ["c=%.2f: %.4f" % (c, esr(other_y[other_c == c], out[other_c == c]))
                 for c in INDEPENDENT_CONDITIONING]
    log(channel, "independent DI ESR %.4f; %s" % (independent, "; ".join(per_value)))
    path = os.path.join(args.out, "resources", "TORVA_CH_%d.json" % channel)
    write_json(path, model_json(model))
    log(channel, "wrote %s (%d bytes)" % (path, os.path.getsize(path)))
    return test


# ----------------------------------------------------------------------------------------------
# Golden fixture for the C++ step: a small seeded model, input samples and PyTorch's outputs
# ----------------------------------------------------------------------------------------------

def write_golden(out_dir):
    torch.manual_seed(4242)
    model = SimpleRNN().double()
    with torch.no_grad():
        for p in model.parameters():                     # wider weights so the gates really saturate
            p.copy_(torch.empty_like(p).uniform_(-0.8, 0.8))
        for p in model.parameters():                     # the C++ model holds single precision
            p.copy_(p.float().double())
    rng = np.random.default_rng(4242)
    n = 400
    t = np.arange(n) / FS
    x = 0.7 * np.sin(2 * np.pi * 440 * t) * np.exp(-t * 60) + 0.25 * rng.uniform(-1, 1, n)
    x[300:] = 0.0                                         # a silent tail shows the bias response
    x = x.astype(np.float32).astype(np.float64)
    conds = [0.2, 0.85]
    outputs = []
    with torch.no_grad():
        for c in conds:
            inp = torch.tensor(np.stack([x, np.full(n, np.float32(c))], axis=-1)[None])
            out, _ = model(inp)
            outputs.append(out[0].tolist())
    doc = model_json(model)
    doc["input"] = [float("%.9g" % v) for v in x]
    doc["cases"] = [{"conditioning": c, "output": [float("%.12g" % v) for v in o]}
                    for c, o in zip(conds, outputs)]
    doc["about"] = ("out[n] = x[n] + lin(h[n]), h from nn.LSTM(2, 20) fed [x[n], conditioning], "
                    "zero initial state, 48 kHz plain recurrence, computed in double precision "
                    "from the single-precision weights")
    path = os.path.join(out_dir, "tests", "data", "lstm_golden.json")
    write_json(path, doc)
    print("wrote %s (%d bytes)" % (path, os.path.getsize(path)), flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--channels", type=int, nargs="*", default=[1, 2])
    ap.add_argument("--out", default=REPO, help="repository root to write into")
    ap.add_argument("--epochs", type=int, default=0, help="epochs for every channel (default: 40 for channel 1, 45 for 2)")
    ap.add_argument("--minutes", type=float, default=0,
                    help="train on a wall-time budget per channel (the learning-rate cycle follows the clock; "
                         "the result then depends on the machine's speed)")
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--warmup", type=int, default=1024)
    ap.add_argument("--chunk", type=int, default=1024)
    ap.add_argument("--chunks", type=int, default=24)
    ap.add_argument("--lr", type=float, default=5e-3)
    ap.add_argument("--train-segments", type=int, default=192)
    ap.add_argument("--val-segments", type=int, default=16)
    ap.add_argument("--test-segments", type=int, default=24)
    ap.add_argument("--independent-phrases", type=int, default=8)
    ap.add_argument("--golden-only", action="store_true")
    args = ap.parse_args()

    write_golden(args.out)
    if args.golden_only:
        return 0
    if len(args.channels) > 1:
        with mp.get_context("fork").Pool(len(args.channels)) as pool:
            results = pool.starmap(train_channel, [(c, args) for c in args.channels])
    else:
        results = [train_channel(args.channels[0], args)]
    for c, r in zip(args.channels, results):
        print("channel %d: held-out ESR %.4f" % (c, r), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
