#!/usr/bin/python3
"""Re-reads the generated fonts and cabinet impulse responses and the user
guide, and asserts the properties the program relies on. Run on its own (checks
everything) or with the group names "fonts", "icons", "irs" or "guide"; the
maker scripts call it at the end.

Needs Debian's python3-fonttools for the font checks; the WAV and guide checks
use only the standard library, so they read the files exactly as bytes on disk.
"""
import html
import html.parser
import math
import os
import re
import struct
import sys

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

IR_FILES = [
    "CHP_AmericanModern.wav",
    "CHP_AmericanClassic.wav",
    "CHP_BritClassic.wav",
    "CHP_TweedClassic.wav",
    "CHP_VocsClassic.wav",
]
IR_WITH_JUNK = "CHP_BritClassic.wav"
IR_RATE = 48000
IR_SAMPLES = 9600
IR_PEAK_DB = -1.0

ICON_FAMILY = "fontaudio_TORVA"
ICON_FIRST, ICON_LAST = 0xF101, 0xF134

# Code point -> glyph name; U+F12F has no named icon and carries a plain dot.
ICON_NAMES = {
    0xF101: "zelk-1000_comp", 0xF102: "zelk-1001_sync", 0xF103: "zelk-1002_power",
    0xF104: "zelk-1003_delay_stereo", 0xF105: "zelk-1004_rate", 0xF106: "zelk-1005_digital_delay",
    0xF107: "zelk-1006_prev", 0xF108: "zelk-1007_save", 0xF109: "zelk-1008_delete",
    0xF10A: "zelk-1009_check", 0xF10B: "zelk-1010_tone", 0xF10C: "zelk-1011_low_pass",
    0xF10D: "zelk-1012_room_reverb", 0xF10E: "zelk-1013_delay_mono", 0xF10F: "zelk-1014_time_fx",
    0xF110: "zelk-1015_mute", 0xF111: "zelk-1016_feedback", 0xF112: "zelk-1017_dynamic_control",
    0xF113: "zelk-1018_ir_menu", 0xF114: "zelk-1019_treble", 0xF115: "zelk-1020_mod_pre",
    0xF116: "zelk-1021_next", 0xF117: "zelk-1022_mod_post", 0xF118: "zelk-1023_depth",
    0xF119: "zelk-1024_audio_settings", 0xF11A: "zelk-1025_volume_alt", 0xF11B: "zelk-1026_search",
    0xF11C: "zelk-1027_time_division", 0xF11D: "zelk-1028_open_folder", 0xF11E: "zelk-1029_bpm",
    0xF11F: "zelk-1030_save_as", 0xF120: "zelk-1031_export", 0xF121: "zelk-1032_cab",
    0xF122: "zelk-1033_copy_to_clipboard", 0xF123: "zelk-1034_high_pass", 0xF124: "zelk-1035_modulations",
    0xF125: "zelk-1036_volume", 0xF126: "zelk-1037_gain", 0xF127: "zelk-1038_threshold",
    0xF128: "zelk-1039_analog_delay", 0xF129: "zelk-1040_home", 0xF12A: "zelk-1041_tuner",
    0xF12B: "zelk-1042_manual_book", 0xF12C: "zelk-1043_ch_2", 0xF12D: "zelk-1044_od_switch",
    0xF12E: "zelk-1045_ch_1", 0xF12F: "zelk-1046_dot", 0xF130: "zelk-1047_spillover",
    0xF131: "zelk-1048_question_mark", 0xF132: "zelk-1049_input_mix", 0xF133: "zelk-1050_input_mono",
    0xF134: "zelk-1051_input_stereo",
}

# Shared metrics of the icon font: em square, line box and where icons sit in it.
ICON_EM = 1000
ICON_ASCENT = 800
ICON_DESCENT = 200


def _path(name):
    return os.path.normpath(os.path.join(RESOURCES, name))


# ---------------------------------------------------------------- WAV files

def read_wav_chunks(data):
    """Returns [(id, offset of payload, size)] of a RIFF/WAVE byte string."""
    assert data[0:4] == b"RIFF", "not a RIFF file"
    assert data[8:12] == b"WAVE", "not a WAVE file"
    riff_size = struct.unpack_from("<I", data, 4)[0]
    assert riff_size == len(data) - 8, "RIFF size %d does not match file (%d)" % (riff_size, len(data) - 8)
    chunks, pos = [], 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        chunks.append((cid.decode("ascii"), pos + 8, size))
        pos += 8 + size + (size & 1)
    assert pos == len(data), "trailing bytes after the last chunk"
    return chunks


def read_wav_24(path):
    """Reads a mono 24-bit PCM WAV; returns (chunk ids, fmt fields, samples as floats)."""
    with open(path, "rb") as f:
        data = f.read()
    chunks = read_wav_chunks(data)
    by_id = {cid: (off, size) for cid, off, size in chunks}
    off, size = by_id["fmt "]
    assert size == 16, "fmt chunk is %d bytes" % size
    fmt = struct.unpack_from("<HHIIHH", data, off)
    off, size = by_id["data"]
    raw = data[off:off + size]
    samples = []
    for i in range(0, len(raw), 3):
        v = raw[i] | (raw[i + 1] << 8) | (raw[i + 2] << 16)
        if v & 0x800000:
            v -= 1 << 24
        samples.append(v / 8388608.0)
    return [c[0] for c in chunks], fmt, samples, len(data)


def check_irs():
    for name in IR_FILES:
        ids, fmt, samples, size = read_wav_24(_path(name))
        expected = ["JUNK", "fmt ", "data"] if name == IR_WITH_JUNK else ["fmt ", "data"]
        assert ids == expected, "%s: chunk order %s, expected %s" % (name, ids, expected)
        tag, channels, rate, byte_rate, block_align, bits = fmt
        assert (tag, channels, rate, bits) == (1, 1, IR_RATE, 24), "%s: fmt %s" % (name, fmt)
        assert block_align == 3 and byte_rate == IR_RATE * 3, "%s: fmt %s" % (name, fmt)
        assert len(samples) == IR_SAMPLES, "%s: %d samples" % (name, len(samples))
        peak = max(abs(s) for s in samples)
        peak_db = 20.0 * math.log10(peak)
        assert abs(peak_db - IR_PEAK_DB) <= 0.05, "%s: peak %.3f dBFS" % (name, peak_db)
        assert 28000 <= size <= 29999, "%s: %d bytes" % (name, size)
        # A faded tail: the last 1 % of the response is far below the peak.
        tail = max(abs(s) for s in samples[-IR_SAMPLES // 100:])
        assert tail < peak * 1e-3, "%s: tail not faded (%.2e)" % (name, tail)
        print("ok  %-24s %d bytes, chunks %s, %d samples, peak %.3f dBFS"
              % (name, size, "/".join(ids), len(samples), peak_db))


# ---------------------------------------------------------------- fonts

def _name_record(font, name_id):
    rec = font["name"].getName(name_id, 3, 1, 0x409) or font["name"].getName(name_id, 1, 0, 0)
    return rec.toUnicode() if rec else None


def check_text_fonts():
    from fontTools.ttLib import TTFont

    riviera = TTFont(_path("Riviera.otf"))
    assert riviera.sfntVersion == "OTTO" and "CFF " in riviera, "Riviera.otf must carry CFF outlines"
    vds = TTFont(_path("VDS.ttf"))
    assert vds.sfntVersion == "\x00\x01\x00\x00" and "glyf" in vds, "VDS.ttf must carry TrueType outlines"
    for name, font in (("Riviera.otf", riviera), ("VDS.ttf", vds)):
        cmap = font.getBestCmap()
        missing = [c for c in "AZaz09 .,:%-+" if ord(c) not in cmap]
        assert not missing, "%s lacks %r" % (name, missing)
        assert _name_record(font, 2) == "Regular", "%s is not the Regular style" % name
        assert os.path.exists(_path(os.path.join("licenses", name + ".LICENSE.txt")))
        print("ok  %-24s family %r, %d glyphs" % (name, _name_record(font, 1), len(font.getGlyphOrder())))


def check_icon_font():
    from fontTools.ttLib import TTFont
    from fontTools.pens.boundsPen import BoundsPen

    font = TTFont(_path("fontaudio.ttf"))
    assert font.sfntVersion == "\x00\x01\x00\x00" and "glyf" in font, "fontaudio.ttf must be TrueType"
    assert _name_record(font, 1) == ICON_FAMILY, "family is %r" % _name_record(font, 1)
    assert _name_record(font, 2) == "Regular"
    assert font["head"].unitsPerEm == ICON_EM
    hhea, os2 = font["hhea"], font["OS/2"]
    assert (hhea.ascent, hhea.descent, hhea.lineGap) == (ICON_ASCENT, -ICON_DESCENT, 0)
    assert (os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap) == (ICON_ASCENT, -ICON_DESCENT, 0)
    assert (os2.usWinAscent, os2.usWinDescent) == (ICON_ASCENT, ICON_DESCENT)

    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    mid_x, mid_y = ICON_EM / 2.0, (ICON_ASCENT - ICON_DESCENT) / 2.0
    for cp in range(ICON_FIRST, ICON_LAST + 1):
        assert cp in cmap, "U+%04X is not mapped" % cp
        gname = cmap[cp]
        assert gname == ICON_NAMES[cp], "U+%04X maps to %r, expected %r" % (cp, gname, ICON_NAMES[cp])
        glyph = font["glyf"][gname]
        assert glyph.numberOfContours > 0, "U+%04X (%s) has no outline" % (cp, gname)
        assert font["hmtx"][gname][0] == ICON_EM, "%s advance is not the em" % gname
        pen = BoundsPen(glyphs)
        glyphs[gname].draw(pen)
        x0, y0, x1, y1 = pen.bounds
        assert x1 - x0 > 50 and y1 - y0 > 50, "%s is degenerate" % gname
        assert abs((x0 + x1) / 2 - mid_x) <= 2 and abs((y0 + y1) / 2 - mid_y) <= 2, \
            "%s is not centred: %s" % (gname, pen.bounds)
        assert y0 >= -ICON_DESCENT and y1 <= ICON_ASCENT and x0 >= 0 and x1 <= ICON_EM, \
            "%s leaves the line box: %s" % (gname, pen.bounds)
    assert os.path.exists(_path(os.path.join("licenses", "fontaudio.ttf.LICENSE.txt")))
    print("ok  %-24s family %r, U+%04X..U+%04X all drawn and centred"
          % ("fontaudio.ttf", ICON_FAMILY, ICON_FIRST, ICON_LAST))


# ---------------------------------------------------------------- user guide

GUIDE_FILE = "UserGuide.html"
GUIDE_REVISION_META = "torva-user-guide"
SOURCE_FOLDERS = ("editor", "standalone", "processor")
VOID_ELEMENTS = {"meta", "br", "hr", "img", "link", "input"}
FORBIDDEN_ELEMENTS = {"script", "link", "img", "iframe", "object", "embed", "base", "form", "audio", "video"}


class GuideReader(html.parser.HTMLParser):
    """Collects what the guide checks need: open elements, links, the revision and the on-screen names."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open_elements, self.elements, self.links, self.ui_names = [], set(), [], []
        self.revision = None
        self._in_ui = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.elements.add(tag)
        for name, value in attrs.items():
            assert not name.startswith("on"), "script attribute %s on <%s>" % (name, tag)
            if name in ("href", "src", "action", "srcset", "background"):
                self.links.append(value or "")
        if tag == "meta" and attrs.get("name") == GUIDE_REVISION_META:
            self.revision = attrs.get("content")
        if tag == "b" and attrs.get("class") == "ui":
            self._in_ui = ""
        if tag not in VOID_ELEMENTS:
            self.open_elements.append(tag)

    def handle_endtag(self, tag):
        assert self.open_elements and self.open_elements[-1] == tag, \
            "</%s> closes <%s>" % (tag, self.open_elements[-1] if self.open_elements else "nothing")
        self.open_elements.pop()
        if tag == "b" and self._in_ui is not None:
            self.ui_names.append(" ".join(self._in_ui.split()))
            self._in_ui = None

    def handle_data(self, data):
        if self._in_ui is not None:
            self._in_ui += data


def source_string_literals():
    """Every C++ string literal of the program's own sources, unescaped enough to compare texts."""
    root = os.path.normpath(os.path.join(RESOURCES, ".."))
    literals = []
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(directory, name), encoding="utf-8") as f:
                        text = f.read()
                    literals += [re.sub(r'\\(.)', r'\1', m) for m in re.findall(r'"((?:[^"\\\n]|\\.)*)"', text)]
    return literals


def check_guide():
    with open(_path(GUIDE_FILE), "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    reader = GuideReader()
    reader.feed(text)
    reader.close()
    assert not reader.open_elements, "unclosed elements %s" % reader.open_elements
    # Self-contained: no scripts, nothing fetched, no links out of the page.
    assert not (reader.elements & FORBIDDEN_ELEMENTS), "forbidden elements %s" % (reader.elements & FORBIDDEN_ELEMENTS)
    assert all(link.startswith("#") for link in reader.links), "links out of the page: %s" % reader.links
    lowered = text.lower()
    for fetch in ("url(", "@import", "javascript:", "http://", "https://", "//cdn"):
        assert fetch not in lowered, "%s in the guide" % fetch
    assert reader.revision is not None and reader.revision.isdigit(), "no %s revision" % GUIDE_REVISION_META
    # Every name written as on screen is a text of the program's own sources, whole words of a literal.
    literals = source_string_literals()

    def shown(name):
        pattern = re.compile(r"(?<![A-Za-z0-9])" + re.escape(name) + r"(?![A-Za-z0-9])")
        return any(pattern.search(literal) for literal in literals)

    missing = sorted({n for n in reader.ui_names if not shown(n)})
    assert not missing, "on-screen names the program does not show: %s" % missing
    print("ok  %-24s %d bytes, revision %s, self-contained, %d on-screen names all found in the sources"
          % (GUIDE_FILE, len(data), reader.revision, len(set(reader.ui_names))))


CHECKS = {"fonts": check_text_fonts, "icons": check_icon_font, "irs": check_irs, "guide": check_guide}

if __name__ == "__main__":
    for group in sys.argv[1:] or list(CHECKS):
        CHECKS[group]()
