#!/usr/bin/python3
"""Checks screenshots of Selvane's progress window (one window on a plain desktop each).

Usage: screenshot_check.py BANNER_BMP REFERENCE_PNG SHOT_PNG...

In every picture (the reference, a window of the normal layout, included) the banner bitmap
must be found unmirrored at the client area's top left, filling it to the right edge; a
window of the same size as the reference must show the very same banner pixels. Below the
banner the client area must show text above the progress bar (the status line) and below it
(the percentage line), and the caption text must be there. Prints one line per picture;
exits 1 with the reason on the first picture that fails.
"""

import subprocess
import sys
from collections import Counter

INK = 100  # the summed channel distance from the background that counts as drawn
MIN_INK = 20  # pixels of a text, however short: a few strokes of one character


class Picture:
    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        magic, size, _, pixels = data.split(b"\n", 3)
        if magic != b"P6":
            raise SystemExit(f"{path}: not read as a PPM picture")
        self.width, self.height = map(int, size.split())
        self.pixels = pixels
        self.path = path

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.pixels[i : i + 3]

    def row(self, y, x0, x1):
        return self.pixels[(y * self.width + x0) * 3 : (y * self.width + x1) * 3]


def distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


def fail(picture, text):
    print(f"{picture.path}: {text}", file=sys.stderr)
    sys.exit(1)


def window_box(picture):
    """The bounding box (left, top, right, bottom; right and bottom exclusive) of what is not desktop."""
    desktop = picture.at(0, 0)
    rows = [y for y in range(picture.height) if picture.row(y, 0, picture.width) != desktop * picture.width]
    if not rows:
        fail(picture, "no window on the desktop")
    columns = [
        x for x in range(picture.width) if any(picture.at(x, y) != desktop for y in range(rows[0], rows[-1] + 1, 4))
    ]
    return columns[0], rows[0], columns[-1] + 1, rows[-1] + 1


def find_banner(picture, banner, box):
    """Where the bitmap's top left corner shows unmirrored, and how many of its columns follow."""
    head = banner.row(0, 0, 24)
    left, top, right, bottom = box
    for y in range(top, bottom - banner.height + 1):
        line = picture.row(y, left, right)
        x = line.find(head)
        while x >= 0:
            if x % 3 == 0:
                x0 = left + x // 3
                width = 0
                while width < banner.width and x0 + width < right and all(
                    picture.at(x0 + width, y + r) == banner.at(width, r) for r in range(banner.height)
                ):
                    width += 1
                if width >= 24:
                    return x0, y, width
            x = line.find(head, x + 1)
    return None


def ink(picture, x0, x1, y0, y1, background):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if distance(picture.at(x, y), background) > INK)


def check(picture, banner, reference):
    box = window_box(picture)
    left, top, right, bottom = box
    found = find_banner(picture, banner, box)
    if found is None:
        fail(picture, "the banner picture is nowhere shown as it is (mirrored, or not drawn)")
    x, y, width = found
    # The caption, above the banner, begins below the window's frame, which is as wide on
    # every side: the banner must begin and end at the client area's edges.
    middle = (top + y) // 2
    caption = Counter(picture.at(c, middle) for c in range(left, right)).most_common(1)[0][0]
    frame = next(r for r in range(top, y) if picture.at((left + right) // 2, r) == caption) - top
    if x - left != frame:
        fail(picture, f"the banner begins {x - left - frame} px right of the client area's left edge")
    if right - (x + width) > frame + 1:
        fail(picture, f"the banner ends {right - (x + width) - frame} px before the client area's right edge")
    if reference is not None and (right - left, bottom - top) == reference["size"]:
        rx, ry, rwidth = reference["banner"]
        ref = reference["picture"]
        differing = sum(
            1
            for r in range(banner.height)
            for c in range(rwidth)
            if picture.at(left + rx + c, top + ry + r) != ref.at(reference["box"][0] + rx + c, reference["box"][1] + ry + r)
        )
        if differing:
            fail(picture, f"the banner region differs from the reference window's in {differing} pixels")

    # Below the banner: the progress bar's border lines are rows drawn across most of the width.
    client_bottom = bottom - frame
    y_below = y + banner.height
    background = Counter(picture.row(y_below, x, x + width)[i : i + 3] for i in range(0, width * 3, 3)).most_common(1)[0][0]
    drawn_across = [
        r for r in range(y_below, client_bottom) if ink(picture, x, x + width, r, r + 1, background) > width * 0.7
    ]
    if len(drawn_across) < 2:
        fail(picture, "no progress bar below the banner")
    texts = {
        "status line": ink(picture, x, x + width, y_below, drawn_across[0], background),
        "percentage line": ink(picture, x, x + width, drawn_across[-1] + 1, client_bottom, background),
    }
    # The caption: between the frame and the banner, without the system button at either end.
    caption_top, caption_bottom = top + frame, y - 1
    button = caption_bottom - caption_top + 4
    texts["title"] = ink(picture, x + button, x + width - button, caption_top, caption_bottom, caption)
    for name, count in texts.items():
        if count < MIN_INK:
            fail(picture, f"the {name} shows no text ({count} drawn pixels)")
    print(f"{picture.path}: banner unmirrored at the top left, {width} px wide; drawn pixels: "
          + ", ".join(f"{name} {count}" for name, count in texts.items()))
    return {"picture": picture, "box": box, "size": (right - left, bottom - top), "banner": (x - left, y - top, width)}


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    banner = Picture(sys.argv[1])
    reference = check(Picture(sys.argv[2]), banner, None)
    for path in sys.argv[3:]:
        check(Picture(path), banner, reference)


if __name__ == "__main__":
    main()
