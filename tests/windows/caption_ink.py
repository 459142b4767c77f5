#!/usr/bin/env python3
"""Compares the ink of the window's bold captions in two screenshots at 96 dpi.

Where the window's design sets a caption in bold ("Broj ", the number in the
field, "?"), the strokes of the Windows window must carry as much ink as the
Linux window's, where the built-in bold face is drawn as designed. A caption
drawn in the regular weight carries about a quarter less. Ink is counted
against the caption's own background, so the two platforms' different
button and window colours do not count.

    caption_ink.py WINDOWS.png LINUX.png
"""
import subprocess
import sys

# Inside each widget (logical pixels, window coordinates): clear of its frame.
CAPTIONS = {
    "Label2 \"Broj \"": (16, 96, 31, 25),
    "Text1, the number": (51, 99, 147, 19),
    "Command3 \"?\"": (212, 188, 17, 17),
}
# The Windows caption's ink may differ from the Linux one's by this share.
TOLERANCE = 0.12


def grey(path):
    """The screenshot as rows of 8-bit grey values (through ImageMagick)."""
    pgm = subprocess.run(["convert", path, "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                         check=True, capture_output=True).stdout
    fields = pgm.split(maxsplit=4)
    assert fields[0] == b"P5", path
    width, height = int(fields[1]), int(fields[2])
    data = fields[4]
    return [data[y * width:(y + 1) * width] for y in range(height)]


def ink(rows, box):
    """Darkness under the row's lightest pixel, summed: a button's background
    shades from top to bottom, never along a row."""
    x, y, w, h = box
    total = 0
    for row in rows[y:y + h]:
        values = row[x:x + w]
        total += sum(max(values) - v for v in values)
    return total / 255


def main(windows, linux):
    win, lin = grey(windows), grey(linux)
    failed = []
    for name, box in CAPTIONS.items():
        a, b = ink(win, box), ink(lin, box)
        ratio = a / b if b else float("inf")
        verdict = "ok" if abs(ratio - 1) <= TOLERANCE else "FAIL"
        print(f"{verdict} - {name}: ink {a:.1f} under Wine, {b:.1f} on Linux, ratio {ratio:.2f}")
        if verdict != "ok":
            failed.append(name)
    if failed:
        print(f"FAIL: not drawn with the Linux window's weight: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
