#!/usr/bin/env -S fontforge -lang=py -script
"""Builds resources/fontaudio.ttf, the icon font of the editor.

Run:  fontforge -lang=py -script tools/make_icon_font.py
Needs Debian's fontforge, python3-fontforge, python3-fonttools and bootstrap-icons.

Each glyph comes from an MIT-licensed Bootstrap Icons SVG, except a few with no
fitting icon in that set (filter slopes, input modes), which are drawn here as
stroked paths in the same 16-unit grid and line weight. Every glyph is scaled
alike (the 16-unit grid to ICON_SIZE units), centred on the middle of the line
box and given the full em as advance, so an icon drawn as text sits in the
middle of whatever box the editor gives it.
"""
import math
import os
import sys

import fontforge
import psMat

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_resources as cr  # noqa: E402  (shared names and metrics)

SVG_DIR = "/usr/share/bootstrap-icons/svg"
OUT = os.path.normpath(os.path.join(HERE, "..", "resources", "fontaudio.ttf"))
LICENSE_OUT = os.path.normpath(os.path.join(HERE, "..", "resources", "licenses", "fontaudio.ttf.LICENSE.txt"))

EM, ASCENT, DESCENT = cr.ICON_EM, cr.ICON_ASCENT, cr.ICON_DESCENT
ICON_SIZE = 900          # the 16-unit icon grid in font units
UNIT = EM / 16.0         # fontforge maps an SVG's 16-unit view box onto the em
STROKE = 1.0             # line weight of the drawn icons, in grid units (as Bootstrap's)
FIXED_TIME = 1704067200  # 2024-01-01: fixed head timestamps keep the output reproducible

# Code point -> Bootstrap icon, or "@name" for an icon drawn below.
SOURCES = {
    0xF101: "arrows-collapse",        # comp: level squeezed towards a line
    0xF102: "arrow-repeat",           # sync
    0xF103: "power",                  # power
    0xF104: "arrow-left-right",       # delay_stereo: repeats bounce between sides
    0xF105: "speedometer2",           # rate
    0xF106: "cpu",                    # digital_delay
    0xF107: "chevron-left",           # prev
    0xF108: "save",                   # save
    0xF109: "x-lg",                   # delete (also the close cross)
    0xF10A: "check-lg",               # check
    0xF10B: "sliders",                # tone
    0xF10C: "@low_pass",              # low_pass: flat, then falling towards the highs
    0xF10D: "broadcast",              # room_reverb: waves spreading into a room
    0xF10E: "repeat-1",               # delay_mono: a single repeating line
    0xF10F: "clock-history",          # time_fx: the echo page
    0xF110: "volume-mute",            # mute
    0xF111: "arrow-counterclockwise", # feedback: the signal fed back
    0xF112: "activity",               # dynamic_control: playing dynamics
    0xF113: "file-earmark-music",     # ir_menu: choose an impulse-response file
    0xF114: "brightness-high",        # treble: brightness
    0xF115: "arrow-bar-left",         # mod_pre: early in the chain
    0xF116: "chevron-right",          # next
    0xF117: "arrow-bar-right",        # mod_post: late in the chain
    0xF118: "arrows-expand",          # depth: swing around the centre
    0xF119: "gear",                   # audio_settings
    0xF11A: "volume-up",              # volume_alt
    0xF11B: "search",                 # search
    0xF11C: "music-note-beamed",      # time_division: note values
    0xF11D: "folder2-open",           # open_folder
    0xF11E: "stopwatch",              # bpm
    0xF11F: "save2",                  # save_as
    0xF120: "box-arrow-up",           # export
    0xF121: "speaker",                # cab
    0xF122: "clipboard",              # copy_to_clipboard
    0xF123: "@high_pass",             # high_pass: rising from the lows, then flat
    0xF124: "soundwave",              # modulations: the modulation page
    0xF125: "volume-up-fill",         # volume
    0xF126: "lightning-charge",       # gain: drive
    0xF127: "door-closed",            # threshold: the gate's threshold
    0xF128: "cassette",               # analog_delay: tape echo
    0xF129: "house",                  # home
    0xF12A: "music-note",             # tuner
    0xF12B: "book",                   # manual_book
    0xF12C: "2-circle",               # ch_2
    0xF12D: "toggle2-on",             # od_switch
    0xF12E: "1-circle",               # ch_1
    0xF12F: "dot",                    # no named icon: a small neutral dot
    0xF130: "droplet",                # spillover: the tail spills over
    0xF131: "question-circle",        # question_mark
    0xF132: "@input_mix",             # input_mix: two inputs merged
    0xF133: "@input_mono",            # input_mono: one input
    0xF134: "@input_stereo",          # input_stereo: two separate inputs
}


# ------------------------------------------------------------ drawn icons
# Paths in the 16-unit grid with y pointing down, as in the SVGs.

def _curve(fn, x0, x1, steps=48):
    return [(x0 + (x1 - x0) * i / steps, fn(x0 + (x1 - x0) * i / steps)) for i in range(steps + 1)]


def _low_pass_y(x):
    # Flat pass band, then a slope that steepens past the corner.
    return 5.0 if x <= 7.0 else 5.0 + 8.5 * ((x - 7.0) / 7.5) ** 1.8


def _circle(cx, cy, r):
    return ("circle", cx, cy, r)


DRAWN = {
    "low_pass": [_curve(_low_pass_y, 1.5, 14.5)],
    "high_pass": [_curve(lambda x: _low_pass_y(16.0 - x), 1.5, 14.5)],
    "input_mono": [_circle(8.0, 8.0, 5.5)],
    "input_stereo": [_circle(4.25, 8.0, 3.25), _circle(11.75, 8.0, 3.25)],
    "input_mix": [_circle(5.5, 8.0, 4.25), _circle(10.5, 8.0, 4.25)],
}


def _to_font(x, y):
    return (x * UNIT, ASCENT - y * UNIT)


def draw_icon(glyph, name):
    pen = glyph.glyphPen()
    for item in DRAWN[name]:
        if item[0] == "circle":
            _, cx, cy, r = item
            k = 0.5522847498 * r  # handle length of a cubic quarter circle
            quarters = [((cx + r, cy + k), (cx + k, cy + r), (cx, cy + r)),
                        ((cx - k, cy + r), (cx - r, cy + k), (cx - r, cy)),
                        ((cx - r, cy - k), (cx - k, cy - r), (cx, cy - r)),
                        ((cx + k, cy - r), (cx + r, cy - k), (cx + r, cy))]
            pen.moveTo(_to_font(cx + r, cy))
            for c1, c2, end in quarters:
                pen.curveTo(_to_font(*c1), _to_font(*c2), _to_font(*end))
            pen.closePath()
        else:
            pen.moveTo(_to_font(*item[0]))
            for p in item[1:]:
                pen.lineTo(_to_font(*p))
            pen.endPath()
    pen = None
    glyph.stroke("circular", STROKE * UNIT, "round", "round")


# ------------------------------------------------------------ building

def place(glyph):
    """Scales the icon from the 16-unit grid and centres it in the line box."""
    glyph.transform(psMat.scale(ICON_SIZE / float(EM)))
    x0, y0, x1, y1 = glyph.boundingBox()
    mid_x, mid_y = EM / 2.0, (ASCENT - DESCENT) / 2.0
    glyph.transform(psMat.translate(round(mid_x - (x0 + x1) / 2.0), round(mid_y - (y0 + y1) / 2.0)))
    glyph.width = EM


def clean(glyph):
    # Orient by nesting first (even-odd and non-zero SVGs then agree), merge overlapping
    # parts, and orient again as TrueType wants (outer clockwise, holes counter-clockwise).
    glyph.correctDirection()
    glyph.removeOverlap()
    glyph.correctDirection()
    glyph.round()


def build():
    font = fontforge.font()
    font.em = EM
    font.ascent, font.descent = ASCENT, DESCENT
    font.familyname = cr.ICON_FAMILY
    font.fontname = cr.ICON_FAMILY
    font.fullname = cr.ICON_FAMILY
    font.weight = "Regular"
    font.version = "1.0"
    font.copyright = ("Icons from Bootstrap Icons, Copyright (c) 2019-2021 The Bootstrap Authors, MIT licence; "
                      "filter and input icons drawn for this font.")
    font.appendSFNTName("English (US)", "SubFamily", "Regular")
    font.appendSFNTName("English (US)", "UniqueID", cr.ICON_FAMILY + " Regular 1.0")
    # One line box for every platform: ascent + descent = em, no extra gap.
    font.os2_winascent_add = font.os2_windescent_add = False
    font.os2_typoascent_add = font.os2_typodescent_add = False
    font.hhea_ascent_add = font.hhea_descent_add = False
    font.os2_winascent, font.os2_windescent = ASCENT, DESCENT
    font.os2_typoascent, font.os2_typodescent, font.os2_typolinegap = ASCENT, -DESCENT, 0
    font.hhea_ascent, font.hhea_descent, font.hhea_linegap = ASCENT, -DESCENT, 0
    font.os2_use_typo_metrics = True

    notdef = font.createChar(-1, ".notdef")
    notdef.width = EM
    space = font.createChar(0x20, "space")
    space.width = EM

    for cp in range(cr.ICON_FIRST, cr.ICON_LAST + 1):
        source = SOURCES[cp]
        glyph = font.createChar(cp, cr.ICON_NAMES[cp])
        if source.startswith("@"):
            draw_icon(glyph, source[1:])
        else:
            glyph.importOutlines(os.path.join(SVG_DIR, source + ".svg"))
        clean(glyph)
        place(glyph)

    tmp = OUT[:-len(".ttf")] + ".tmp.ttf"  # fontforge picks the format by extension
    font.generate(tmp, flags=("omit-instructions", "no-FFTM-table", "opentype"))
    font.close()
    return tmp


def finish(tmp):
    # Fixed timestamps so that re-running the script gives the same bytes.
    from fontTools.ttLib import TTFont
    ft = TTFont(tmp, recalcTimestamp=False)
    from fontTools.misc.timeTools import epoch_diff
    ft["head"].created = ft["head"].modified = FIXED_TIME - epoch_diff
    ft.save(OUT, reorderTables=True)
    os.remove(tmp)


def write_license():
    with open("/usr/share/doc/bootstrap-icons/copyright") as f:
        debian_copyright = f.read()
    with open(LICENSE_OUT, "w") as f:
        f.write("fontaudio.ttf is built by tools/make_icon_font.py. Its glyphs are icons of\n"
                "Bootstrap Icons (Debian package bootstrap-icons), licensed under the MIT licence\n"
                "below, rescaled and converted to TrueType outlines; five glyphs (low pass, high\n"
                "pass, input mix, input mono, input stereo) are drawn by the script itself.\n\n"
                "Icons taken, by code point:\n")
        for cp in range(cr.ICON_FIRST, cr.ICON_LAST + 1):
            src = SOURCES[cp]
            f.write("  U+%04X %-30s %s\n" % (cp, cr.ICON_NAMES[cp],
                                           "(drawn by the script)" if src.startswith("@") else src + ".svg"))
        f.write("\nLicence and copyright, as given in /usr/share/doc/bootstrap-icons/copyright:\n\n")
        f.write(debian_copyright)


if __name__ == "__main__":
    finish(build())
    write_license()
    print("wrote", OUT)
    cr.check_icon_font()
