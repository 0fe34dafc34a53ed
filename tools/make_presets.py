#!/usr/bin/env python3
"""Generates the presets and the stage-mode file that are compiled into TORVA.

Writes into resources/ (next to this tools/ folder):
  Default.xml and the eleven factory presets - state blocks exactly as the
      processor's state writer produces them: "VC2!", little-endian uint32 n,
      n bytes of single-line UTF-8 XML, one zero byte;
  StageMode.json - the default stage-mode bindings and scenes, in the
      multi-line layout the processor's own save produces (CRLF, two-space
      indentation), so loading and saving it unchanged is byte-identical.

Usage: python3 tools/make_presets.py [--out DIR] [--check]
  --out DIR   write somewhere else (default: <repo>/resources)
  --check     write nothing; fail if the files on disk differ from what
              this script would generate

Only the standard library is used. Running it twice gives identical files.
"""

import argparse
import json
import os
import struct
import sys

VERSION = "1.4.0"
ROOT_TAG = "TORVA_STATE"
MAGIC = b"VC2!"
XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'

# --------------------------------------------------------------------------
# Parameter table: identifier, minimum, maximum, default, is_switch.
# Order is the processor's layout order; the host sees the same order.
# --------------------------------------------------------------------------

# Dynamic-control rows: target, minimum, maximum, rhythm default, lead default.
DYN_ROWS = [
    ("gain_1", 0.0, 1.0, 0.25, 0.75),
    ("volume_1", -12.0, 12.0, -3.0, 1.0),
    ("gain_2", 0.0, 1.0, 0.25, 0.75),
    ("volume_2", -12.0, 12.0, -3.0, 1.0),
    ("odDrive", 0.0, 1.0, 0.25, 0.75),
    ("odLevel", 0.0, 1.0, 0.5, 0.8),
    ("chorusLevel", 0.0, 1.0, 0.2, 0.9),
    ("phaserLevel", 0.0, 1.0, 0.2, 0.9),
    ("delayLevel", 0.0, 1.0, 0.1, 0.5),
    ("reverbLevel", 0.0, 1.0, 0.1, 0.5),
]


def _switch(ident, default_on):
    return (ident, 0.0, 1.0, 1.0 if default_on else 0.0, True)


def _float(ident, lo, hi, default):
    return (ident, float(lo), float(hi), float(default), False)


def _build_parameter_table():
    table = [
        _float("inputGaindB", -20, 20, 0),
        _float("outputGaindB", -20, 20, 0),
        _float("fxVisible", 0, 3, 1),
        _switch("isTunerMuted", True),
        _float("tunerPitch", 432, 445, 440),
        _switch("isDynControlOn", True),
        _float("dynBal", 0, 1, 0.5),
        _float("dynSmooth", 0, 1, 0.5),
    ]
    for n, (_, lo, hi, rhythm, lead) in enumerate(DYN_ROWS):
        table += [
            _switch("isDynOn_%d" % n, False),
            _float("dynRhytmVal_%d" % n, lo, hi, rhythm),
            _float("dynLeadVal_%d" % n, lo, hi, lead),
        ]
    table += [
        _switch("isLowCutOn", False),
        _float("lowCutFreq", 50, 150, 60),
        _switch("isHighCutOn", False),
        _float("highCutFreq", 6000, 20000, 16000),
        _switch("isGateOn", False),
        _float("gateThreshold", -90, -40, -80),
        _switch("isCompOn", False),
        _float("compCompression", 0, 1, 0.6),
        _switch("isOverdriveOn", False),
        _float("odDrive", 0, 1, 0.5),
        _float("odTone", 0, 1, 0.5),
        _float("odLevel", 0, 1, 0.5),
        _switch("isAmpOn", False),
        _switch("ch1orCh2", False),
        _float("gain_1", 0, 1, 0.5),
        _float("volume_1", -12, 12, 0),
        _float("treble_1", -9, 9, 0),
        _float("middle_1", -9, 9, 0),
        _float("bass_1", -9, 9, 0),
        _float("gain_2", 0, 1, 0.5),
        _float("volume_2", -12, 12, 0),
        _float("treble_2", -9, 9, 0),
        _float("middle_2", -9, 9, 0),
        _float("bass_2", -9, 9, 0),
        _switch("isCabOn", False),
        _switch("isChorusOn", False),
        _float("isChorusMonoStereo", 0, 2, 0),
        _float("chorusLevel", 0, 1, 0.8),
        _float("chorusRate", 0, 1, 0.3),
        _float("chorusDepth", 0, 1, 0.4),
        _switch("isPhaserOn", False),
        _float("isPhaserMonoStereo", 0, 2, 0),
        _float("phaserLevel", 0, 1, 0.8),
        _float("phaserRate", 0, 1, 0.5),
        _float("phaserDepth", 0, 1, 0.5),
        _switch("isDelayOn", False),
        _switch("isDelaySyncOn", True),
        _switch("isDelayDigitalAnalog", False),
        _switch("isDelayMonoStereo", True),
        _switch("isDelaySpillOverOn", False),
        _float("delayLevel", 0, 1, 0.2),
        _float("delayFeedback", 0, 1, 0.25),
        _float("delayTimeDivision", 0, 14, 8),
        _float("delayBpm", 40, 180, 80),
        _switch("isReverbOn", False),
        _switch("isReverbSpillOverOn", False),
        _float("reverbLevel", 0, 1, 0.25),
    ]
    return table


PARAMETERS = _build_parameter_table()
PARAM_BY_ID = {p[0]: p for p in PARAMETERS}

GLOBAL_IDS = ["inputGaindB", "outputGaindB", "fxVisible", "isTunerMuted", "tunerPitch"]


def _check_parameter_table():
    assert len(PARAMETERS) == 85, len(PARAMETERS)
    assert len(PARAM_BY_ID) == 85, "duplicate identifier"
    ids = [p[0] for p in PARAMETERS]
    # Landmarks of the layout (1-based positions as the host numbers them).
    landmarks = {1: "inputGaindB", 5: "tunerPitch", 6: "isDynControlOn", 8: "dynSmooth",
                 9: "isDynOn_0", 10: "dynRhytmVal_0", 11: "dynLeadVal_0",
                 36: "isDynOn_9", 38: "dynLeadVal_9", 39: "isLowCutOn",
                 43: "isGateOn", 45: "isCompOn", 47: "isOverdriveOn", 51: "isAmpOn",
                 52: "ch1orCh2", 53: "gain_1", 58: "gain_2", 62: "bass_2", 63: "isCabOn",
                 64: "isChorusOn", 69: "isPhaserOn", 74: "isDelayOn", 81: "delayTimeDivision",
                 82: "delayBpm", 83: "isReverbOn", 85: "reverbLevel"}
    for pos, ident in landmarks.items():
        assert ids[pos - 1] == ident, (pos, ids[pos - 1], ident)
    assert ids[:5] == GLOBAL_IDS
    switches_on = sorted(p[0] for p in PARAMETERS if p[4] and p[3] == 1.0)
    assert switches_on == sorted(["isTunerMuted", "isDynControlOn", "isDelaySyncOn",
                                  "isDelayMonoStereo"]), switches_on
    for ident, lo, hi, default, is_switch in PARAMETERS:
        assert lo < hi, ident
        assert lo <= default <= hi, ident
        assert _on_grid(default, lo), ident
        if is_switch:
            assert (lo, hi) == (0.0, 1.0), ident
    # Each dynamic row takes its target's range.
    for n, (target, lo, hi, _, _) in enumerate(DYN_ROWS):
        t = PARAM_BY_ID[target]
        assert (t[1], t[2]) == (lo, hi), target
        for prefix in ("dynRhytmVal_", "dynLeadVal_"):
            p = PARAM_BY_ID[prefix + str(n)]
            assert (p[1], p[2]) == (lo, hi), p[0]


def _check_against_parameter_ids():
    """The program spells every identifier once, in dsp/common/ParameterIds.h: this table must hold the same
    85, and the same globals."""
    import re
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(repo, "dsp", "common", "ParameterIds.h"), encoding="utf-8") as f:
        header = re.sub(r"//[^\n]*", "", f.read())
    header_ids = re.findall(r'"(\w+)"', header)
    assert len(header_ids) == len(set(header_ids)) == 85, len(header_ids)
    assert sorted(header_ids) == sorted(PARAM_BY_ID), \
        sorted(set(header_ids).symmetric_difference(PARAM_BY_ID))
    header_globals = re.search(r"globals\[\]\s*=\s*\{([^}]*)\}", header).group(1)
    assert [g.strip() for g in header_globals.split(",")] == GLOBAL_IDS, header_globals


def _on_grid(value, minimum):
    steps = (value - minimum) * 100.0
    return abs(steps - round(steps)) < 1e-6


# --------------------------------------------------------------------------
# Presets. Each is a dict of the values that differ from the parameter
# defaults; everything else (including the five global parameters) is left
# at its default.
# --------------------------------------------------------------------------

# Every sound needs the amplifier and the cabinet; both are off by default.
BASE = {"isAmpOn": 1, "isCabOn": 1}

# Delays in presets keep their own tempo, so sync is switched off wherever
# the delay is on: the preset's echo time should not depend on the host.

PRESETS = [
    ("Default", "CHP_AmericanClassic.wav", {"volume_1": -9.2}),

    # Tweed cab, bright clean channel, squashed for funk, slow stereo phaser.
    ("Funky_Clean", "CHP_TweedClassic.wav", {
        "isLowCutOn": 1, "lowCutFreq": 80,
        "isCompOn": 1, "compCompression": 0.3,
        "gain_1": 0.3, "volume_1": -9.3, "treble_1": 2.5, "middle_1": -1.5, "bass_1": -1.0,
        "isPhaserOn": 1, "isPhaserMonoStereo": 2, "phaserLevel": 0.45, "phaserRate": 0.3,
        "phaserDepth": 0.55,
        "isReverbOn": 1, "reverbLevel": 0.15,
    }),

    # Overdrive into the clean channel; picking harder / playing single
    # notes pushes drive, level and amp gain up through dynamic control.
    ("Dynamic_Overdrive", "CHP_AmericanClassic.wav", {
        "isDynControlOn": 1,
        "isDynOn_0": 1, "dynRhytmVal_0": 0.45, "dynLeadVal_0": 0.65,
        "isDynOn_4": 1, "dynRhytmVal_4": 0.25, "dynLeadVal_4": 0.7,
        "isDynOn_5": 1, "dynRhytmVal_5": 0.6, "dynLeadVal_5": 0.85,
        "isGateOn": 1, "gateThreshold": -78,
        "isOverdriveOn": 1, "odDrive": 0.25, "odTone": 0.55, "odLevel": 0.6,
        "gain_1": 0.45, "volume_1": -12.0, "treble_1": 1.0, "middle_1": 1.5, "bass_1": 0.0,
        "isReverbOn": 1, "reverbLevel": 0.18,
    }),

    # Low gain, treble down, bass up, a roomy reverb and a gentle high cut.
    ("Jazz_Clean", "CHP_AmericanModern.wav", {
        "isHighCutOn": 1, "highCutFreq": 7000,
        "gain_1": 0.2, "volume_1": -5.4, "treble_1": -4.0, "middle_1": 1.0, "bass_1": 2.0,
        "isReverbOn": 1, "reverbLevel": 0.3,
    }),

    # Channel 2 at medium-high gain, mids forward, a small room.
    ("Hard_Rock_Rhythm", "CHP_BritClassic.wav", {
        "isLowCutOn": 1, "lowCutFreq": 70,
        "isGateOn": 1, "gateThreshold": -70,
        "ch1orCh2": 1,
        "gain_2": 0.5, "volume_2": -10.0, "treble_2": 1.5, "middle_2": 2.0, "bass_2": 1.0,
        "isReverbOn": 1, "reverbLevel": 0.1,
    }),

    # Channel 2 pushed by a clean boost, mid hump, analogue echo and reverb
    # with tails that ring on when switched off.
    ("Hard_Rock_Lead", "CHP_AmericanModern.wav", {
        "isLowCutOn": 1, "lowCutFreq": 70,
        "isGateOn": 1, "gateThreshold": -70,
        "isOverdriveOn": 1, "odDrive": 0.2, "odTone": 0.55, "odLevel": 0.85,
        "ch1orCh2": 1,
        "gain_2": 0.72, "volume_2": -9.3, "treble_2": 1.0, "middle_2": 3.0, "bass_2": 0.5,
        "isDelayOn": 1, "isDelaySyncOn": 0, "isDelayDigitalAnalog": 1, "isDelaySpillOverOn": 1,
        "delayLevel": 0.3, "delayFeedback": 0.35, "delayTimeDivision": 7, "delayBpm": 120,
        "isReverbOn": 1, "isReverbSpillOverOn": 1, "reverbLevel": 0.3,
    }),

    # Channel 2 a good step above the hard-rock rhythm, full bass, dry apart from a touch of room.
    ("Heavy_Crunch", "CHP_AmericanModern.wav", {
        "isLowCutOn": 1, "lowCutFreq": 65,
        "isGateOn": 1, "gateThreshold": -68,
        "ch1orCh2": 1,
        "gain_2": 0.68, "volume_2": -9.9, "treble_2": 1.0, "middle_2": 1.0, "bass_2": 2.0,
        "isReverbOn": 1, "reverbLevel": 0.1,
    }),

    # High gain tightened by a low-drive, full-level boost and a low cut,
    # mids scooped, gate firm, fizz trimmed by the high cut, no ambience.
    ("Modern_Metal", "CHP_AmericanModern.wav", {
        "isLowCutOn": 1, "lowCutFreq": 100,
        "isHighCutOn": 1, "highCutFreq": 7000,
        "isGateOn": 1, "gateThreshold": -58,
        "isOverdriveOn": 1, "odDrive": 0.1, "odTone": 0.65, "odLevel": 1.0,
        "ch1orCh2": 1,
        "gain_2": 0.85, "volume_2": -11.1, "treble_2": 0.5, "middle_2": -3.0, "bass_2": 2.0,
    }),

    # One sound for both: chords get moderate gain and no echo; single
    # notes get more gain, more volume, an echo and a bigger reverb.
    ("Rhytm_and_Lead", "CHP_AmericanModern.wav", {
        "isDynControlOn": 1,
        "isDynOn_2": 1, "dynRhytmVal_2": 0.45, "dynLeadVal_2": 0.7,
        "isDynOn_3": 1, "dynRhytmVal_3": -9.0, "dynLeadVal_3": -5.5,
        "isDynOn_8": 1, "dynRhytmVal_8": 0.0, "dynLeadVal_8": 0.35,
        "isDynOn_9": 1, "dynRhytmVal_9": 0.12, "dynLeadVal_9": 0.35,
        "isLowCutOn": 1, "lowCutFreq": 80,
        "isGateOn": 1, "gateThreshold": -70,
        "ch1orCh2": 1,
        "gain_2": 0.45, "volume_2": -9.0, "treble_2": 1.5, "middle_2": 1.5, "bass_2": 1.0,
        "isDelayOn": 1, "isDelaySyncOn": 0, "isDelaySpillOverOn": 1,
        "delayLevel": 0.0, "delayFeedback": 0.35, "delayTimeDivision": 7, "delayBpm": 120,
        "isReverbOn": 1, "isReverbSpillOverOn": 1, "reverbLevel": 0.12,
    }),

    # Bright crunch through a wide stereo chorus, ping-pong echo and plate.
    ("Eighties_Vibez", "CHP_BritClassic.wav", {
        "isLowCutOn": 1, "lowCutFreq": 70,
        "isGateOn": 1, "gateThreshold": -70,
        "ch1orCh2": 1,
        "gain_2": 0.55, "volume_2": -9.3, "treble_2": 2.0, "middle_2": 1.0, "bass_2": 0.0,
        "isChorusOn": 1, "isChorusMonoStereo": 2, "chorusLevel": 0.6, "chorusRate": 0.35,
        "chorusDepth": 0.55,
        "isDelayOn": 1, "isDelaySyncOn": 0, "isDelaySpillOverOn": 1,
        "delayLevel": 0.3, "delayFeedback": 0.4, "delayTimeDivision": 7, "delayBpm": 120,
        "isReverbOn": 1, "isReverbSpillOverOn": 1, "reverbLevel": 0.3,
    }),

    # Channel 1 barely driven, a little sparkle, some reverb.
    ("Very_Clean", "CHP_AmericanClassic.wav", {
        "gain_1": 0.08, "volume_1": -4.8, "treble_1": 1.0, "middle_1": 0.0, "bass_1": 0.0,
        "isReverbOn": 1, "reverbLevel": 0.2,
    }),

    # Warm overdrive into a pushed clean channel, mids up, analogue echo
    # and reverb with ringing tails.
    ("Bluesy_Solo", "CHP_AmericanClassic.wav", {
        "isGateOn": 1, "gateThreshold": -75,
        "isOverdriveOn": 1, "odDrive": 0.45, "odTone": 0.45, "odLevel": 0.75,
        "gain_1": 0.6, "volume_1": -12.0, "treble_1": 0.5, "middle_1": 2.0, "bass_1": 0.0,
        "isDelayOn": 1, "isDelaySyncOn": 0, "isDelayDigitalAnalog": 1, "isDelaySpillOverOn": 1,
        "delayLevel": 0.25, "delayFeedback": 0.3, "delayTimeDivision": 7, "delayBpm": 90,
        "isReverbOn": 1, "isReverbSpillOverOn": 1, "reverbLevel": 0.3,
    }),
]

# Impulse response of each preset, as the resource table installs them.
EXPECTED_IRS = {
    "Default": "CHP_AmericanClassic.wav",
    "Dynamic_Overdrive": "CHP_AmericanClassic.wav",
    "Very_Clean": "CHP_AmericanClassic.wav",
    "Bluesy_Solo": "CHP_AmericanClassic.wav",
    "Funky_Clean": "CHP_TweedClassic.wav",
    "Hard_Rock_Rhythm": "CHP_BritClassic.wav",
    "Eighties_Vibez": "CHP_BritClassic.wav",
    "Jazz_Clean": "CHP_AmericanModern.wav",
    "Hard_Rock_Lead": "CHP_AmericanModern.wav",
    "Heavy_Crunch": "CHP_AmericanModern.wav",
    "Modern_Metal": "CHP_AmericanModern.wav",
    "Rhytm_and_Lead": "CHP_AmericanModern.wav",
}


def preset_values(overrides):
    """All 85 values in layout order, checked against ranges and grid."""
    merged = dict(BASE)
    merged.update(overrides)
    for ident in merged:
        assert ident in PARAM_BY_ID, "unknown parameter %s" % ident
        assert ident not in GLOBAL_IDS, "presets keep global %s at its default" % ident
    values = []
    for ident, lo, hi, default, is_switch in PARAMETERS:
        v = round(float(merged.get(ident, default)), 2)
        assert lo <= v <= hi, (ident, v)
        assert _on_grid(v, lo), (ident, v)
        if is_switch:
            assert v in (0.0, 1.0), (ident, v)
        values.append((ident, v))
    return values


def format_value(v):
    # The parameter tree writes doubles this way: shortest text, and a
    # trailing ".0" for whole numbers ("0.25", "1.0", "-3.0", "120.0").
    text = repr(v)
    assert "e" not in text and "inf" not in text and "nan" not in text, text
    if text == "-0.0":
        text = "0.0"
    return text


def xml_attr(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;")
                .replace("<", "&lt;").replace(">", "&gt;"))


def make_state_block(ir_name, values):
    parts = ['<%s cab_IRid="%s" verId="%s">' % (ROOT_TAG, xml_attr(ir_name), VERSION)]
    for ident, v in values:
        parts.append('<PARAM id="%s" value="%s"/>' % (ident, format_value(v)))
    parts.append("</%s>" % ROOT_TAG)
    xml_text = (XML_DECLARATION + " " + "".join(parts)).encode("utf-8")
    return MAGIC + struct.pack("<I", len(xml_text)) + xml_text + b"\x00"


def check_state_block(block, ir_name, values):
    """Parses the block back as the processor's reader would."""
    import xml.etree.ElementTree as ET

    assert len(block) >= 9
    assert block[:4] == MAGIC
    (n,) = struct.unpack("<I", block[4:8])
    assert n > 0 and len(block) == n + 9, (n, len(block))
    assert block[-1] == 0
    text = block[8:8 + n]
    assert b"\x00" not in text and b"\n" not in text and b"\r" not in text
    decoded = text.decode("utf-8")
    assert decoded.startswith(XML_DECLARATION + " <" + ROOT_TAG + " ")
    root = ET.fromstring(decoded[len(XML_DECLARATION) + 1:])
    assert root.tag == ROOT_TAG
    assert list(root.attrib.items()) == [("cab_IRid", ir_name), ("verId", VERSION)]
    children = list(root)
    assert len(children) == 85, len(children)
    for child, (ident, v), param in zip(children, values, PARAMETERS):
        assert child.tag == "PARAM"
        assert list(child.attrib.keys()) == ["id", "value"]
        assert child.attrib["id"] == ident == param[0]
        parsed = float(child.attrib["value"])
        assert parsed == v and param[1] <= parsed <= param[2], (ident, parsed)
        assert _on_grid(parsed, param[1]), (ident, parsed)


def check_preset_character(name, values):
    """Keeps the values honest to the preset names."""
    p = dict(values)
    for g in GLOBAL_IDS:
        assert p[g] == PARAM_BY_ID[g][3], (name, g)
    assert p["isAmpOn"] == 1.0 and p["isCabOn"] == 1.0, name
    dyn_rows = [n for n in range(10) if p["isDynOn_%d" % n] == 1.0]
    # A row that is on overwrites its target, so the stored target value
    # starts at the row's rhythm value, which lies inside the target range.
    for n in dyn_rows:
        assert p[DYN_ROWS[n][0]] == p["dynRhytmVal_%d" % n], (name, n)
    if name == "Default":
        # the parameter defaults with amplifier and cabinet on, trimmed only by channel 1's volume
        changed = [i for i, v in values if v != PARAM_BY_ID[i][3]]
        assert sorted(set(changed) - {"volume_1"}) == ["isAmpOn", "isCabOn"], changed
    if name in ("Jazz_Clean", "Very_Clean"):
        assert p["ch1orCh2"] == 0.0 and p["isOverdriveOn"] == 0.0
        assert p["gain_1"] <= (0.1 if name == "Very_Clean" else 0.3)
    if name == "Jazz_Clean":
        assert p["treble_1"] < 0 and p["isReverbOn"] == 1.0
    if name == "Modern_Metal":
        assert p["ch1orCh2"] == 1.0 and p["gain_2"] >= 0.8
        assert p["isGateOn"] == 1.0 and p["isLowCutOn"] == 1.0
        assert p["isOverdriveOn"] == 1.0 and p["odDrive"] <= 0.2 and p["odLevel"] >= 0.9
        assert p["middle_2"] < 0
        # the cabinets stay open to about 8 kHz: a high cut above that would trim nothing
        assert p["isHighCutOn"] == 1.0 and p["highCutFreq"] <= 8000
    if name in ("Hard_Rock_Lead", "Bluesy_Solo"):
        assert p["isDelayOn"] == 1.0 and p["isReverbOn"] == 1.0
    if name == "Rhytm_and_Lead":
        assert p["isDynControlOn"] == 1.0 and len(dyn_rows) >= 3
    if name == "Dynamic_Overdrive":
        assert p["isOverdriveOn"] == 1.0 and p["isDynControlOn"] == 1.0
        assert {0, 4} <= set(dyn_rows)
    if name == "Eighties_Vibez":
        assert p["isChorusOn"] == 1.0 and p["isDelayOn"] == 1.0
    if name == "Funky_Clean":
        assert p["isCompOn"] == 1.0 and p["ch1orCh2"] == 0.0
    if name == "Heavy_Crunch":
        assert p["ch1orCh2"] == 1.0 and 0.55 <= p["gain_2"] <= 0.75
    if p["isDelayOn"] == 1.0:
        assert p["isDelaySyncOn"] == 0.0, name


# --------------------------------------------------------------------------
# Stage-mode file
# --------------------------------------------------------------------------

STAGE_ACTIONS = (["next_scene", "prev_scene"] + ["slot_%d" % k for k in range(1, 7)]
                 + ["next_slot", "prev_slot", "tuner", "compressor", "overdrive", "amp_ch",
                    "delay", "reverb", "chorus", "phaser", "dyn_control", "tap_tempo"])
SCENE_COUNT = 64
SLOT_COUNT = 6
SCENE_1_PRESETS = ["Funky_Clean", "Dynamic_Overdrive", "Jazz_Clean", "Hard_Rock_Rhythm",
                   "Hard_Rock_Lead", "Modern_Metal"]


def stage_mode_data():
    assert len(STAGE_ACTIONS) == 20
    midi = [(a, "PC %d" % (i + 1)) for i, a in enumerate(STAGE_ACTIONS[:19])]
    midi.append(("tap_tempo", "CC ON 64"))
    osc = [(a, "/" + a) for a in STAGE_ACTIONS]
    scenes = []
    for n in range(1, SCENE_COUNT + 1):
        members = [("name", "SCENE %d" % n)]
        for k in range(1, SLOT_COUNT + 1):
            preset = SCENE_1_PRESETS[k - 1] if n == 1 else ""
            members += [("slot_%d_name" % k, "SLOT %d" % k), ("slot_%d_preset" % k, preset)]
        scenes.append(("scene_%d" % n, members))
    return [("MIDI", midi), ("OSC", osc), ("scenes", scenes)]


def json_string(s):
    # Only plain ASCII without quotes or backslashes occurs here; keep it so.
    assert all(0x20 <= ord(c) < 0x7F and c not in '"\\' for c in s), s
    return '"' + s + '"'


def write_json_object(members, indent, out):
    """Multi-line layout: '{' on the key's line, one member per line,
    two spaces per level, '}' at the parent's indentation."""
    out.append("{\r\n")
    for i, (key, value) in enumerate(members):
        out.append(" " * (indent + 2) + json_string(key) + ": ")
        if isinstance(value, list):
            write_json_object(value, indent + 2, out)
        else:
            out.append(json_string(value))
        out.append(",\r\n" if i < len(members) - 1 else "\r\n")
    out.append(" " * indent + "}")


def make_stage_mode_file():
    out = []
    write_json_object(stage_mode_data(), 0, out)
    return "".join(out).encode("utf-8")


def check_stage_mode_file(data):
    text = data.decode("utf-8")
    assert not text.endswith("\n") and text.endswith("}")
    assert "\n" not in text.replace("\r\n", "") and "\r" not in text.replace("\r\n", "")
    parsed = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    assert [k for k, _ in parsed] == ["MIDI", "OSC", "scenes"]
    midi, osc, scenes = (dict(v) for _, v in parsed)
    assert [k for k, _ in parsed[0][1]] == STAGE_ACTIONS
    assert [k for k, _ in parsed[1][1]] == STAGE_ACTIONS
    for i, a in enumerate(STAGE_ACTIONS):
        assert midi[a] == ("PC %d" % (i + 1) if i < 19 else "CC ON 64"), a
        assert osc[a] == "/" + a
    assert [k for k, _ in parsed[2][1]] == ["scene_%d" % n for n in range(1, 65)]
    slot_keys = ["name"] + [f for k in range(1, 7)
                            for f in ("slot_%d_name" % k, "slot_%d_preset" % k)]
    for n in range(1, 65):
        members = scenes["scene_%d" % n]
        assert [k for k, _ in members] == slot_keys
        scene = dict(members)
        assert scene["name"] == "SCENE %d" % n
        for k in range(1, 7):
            assert scene["slot_%d_name" % k] == "SLOT %d" % k
            expected = SCENE_1_PRESETS[k - 1] if n == 1 else ""
            assert scene["slot_%d_preset" % k] == expected
    # Every line: indentation in steps of two, CRLF between lines.
    for line in text.split("\r\n"):
        stripped = line.lstrip(" ")
        assert (len(line) - len(stripped)) % 2 == 0 and stripped, repr(line)


# --------------------------------------------------------------------------

def generate():
    _check_parameter_table()
    _check_against_parameter_ids()
    files = {}
    names = [name for name, _, _ in PRESETS]
    assert names[0] == "Default" and len(set(names)) == 12, names
    assert sorted(names) == sorted(EXPECTED_IRS), names
    for k in SCENE_1_PRESETS:
        assert k in names, k
    preset_gains = {}
    for name, ir_name, overrides in PRESETS:
        assert ir_name == EXPECTED_IRS[name], name
        values = preset_values(overrides)
        check_preset_character(name, values)
        preset_gains[name] = dict(values)["gain_2"]
        block = make_state_block(ir_name, values)
        check_state_block(block, ir_name, values)
        files[name + ".xml"] = block
    # A heavy crunch is heavier than a hard-rock rhythm.
    assert preset_gains["Heavy_Crunch"] >= preset_gains["Hard_Rock_Rhythm"] + 0.1, preset_gains
    stage = make_stage_mode_file()
    check_stage_mode_file(stage)
    files["StageMode.json"] = stage
    return files


def main():
    if not __debug__:
        sys.exit("make_presets.py checks its output with asserts; run it without -O")
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.join(repo, "resources"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    files = generate()
    stale = []
    for file_name, data in files.items():
        path = os.path.join(args.out, file_name)
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(file_name)
            except OSError:
                stale.append(file_name)
            continue
        os.makedirs(args.out, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("%-24s %6d bytes" % (file_name, len(data)))
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
