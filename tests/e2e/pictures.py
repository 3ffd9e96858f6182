"""What the scene's client area shows, for the tests that look at it (the
Linux build's under X11 and Wayland, and the Windows build's under Wine): the
three bitmaps read back by the one BMP reader here (not the program's), and
a Picture (one screenshot of the client area) in which to find the scroll
offset, the frame number it gives, the ships, the shot's disc, or the whole
frame they make together; picture_scroll finds the unscaled picture in a
larger drawing area; scaled_down and blocks_problem read a picture shown
larger.

The scroll moves one column a frame from offset 0, so the frame numbered n
(the first is 1) shows offset -n modulo 800: the background column at the
picture's left edge is its frame number modulo 800.
"""

import os
import random
import struct

from x_connection import Shot

CLIENT_W, CLIENT_H = 800, 600
MAGENTA = 0xFF00FF
# Rows the ships never reach before the fall: the bad ship's top wobbles
# between 120 and 140 and it is 250 rows high; the good ship ends higher still.
FREE_ROWS = range(400, CLIENT_H)
# Where the scroll offset is read: a free row, left of every column the
# falling bad ship can cover.
SCROLL_ROW = 500
SCROLL_COLUMNS = 470
# Top-left corners the wobble can give each ship: base +-5 in x, +-10 in y.
GOOD_CORNERS = [(x, y) for x in range(55, 66) for y in range(100, 121)]
BAD_CORNERS = [(x, y) for x in range(475, 486) for y in range(120, 141)]

# The shot: it leaves from (260, 280) plus the good ship's wobble, +-5 in x
# and +-10 in y, in the frame that sees the space bar; each later frame adds
# 15 to x and, with one unit of gravity, -4, -3, -2, ... to y.
SHOT_X, SHOT_Y = 260, 280
SHOT_VX = 15
# The first frame with the shot past the bad ship's base x of 480 is the hit:
# from then on the shot is not drawn and the bad ship falls 3 rows a frame,
# from a base of 130, until the frame that takes it to 600 ends the run.
FRAMES_FROM_KEY_TO_HIT = 15
FALL_STEP = 3
BAD_BASE_Y = 130
FRAMES_FROM_KEY_TO_END = 171
DISC_HALF_WIDTHS = [8, 8, 8, 7, 7, 6, 5, 4, 2]  # of a radius-8 disc, by |dy|


def shot_rise(k):
    """How far the shot's centre is below its start after k frames of flight."""
    return k * (k + 1) // 2 - 5 * k


def read_bmp(path):
    """Rows (top first) of 0xRRGGBB values of an uncompressed 8, 24 or 32-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    header, width, height, _, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    assert compression == 0 and bpp in (8, 24, 32), (path, bpp, compression)
    palette = []
    if bpp == 8:
        count, = struct.unpack_from("<I", data, 46)
        base = 14 + header
        for i in range(count or 256):
            b, g, r = data[base + 4 * i: base + 4 * i + 3]
            palette.append((r << 16) | (g << 8) | b)
    stride = (width * bpp // 8 + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        file_row = abs(height) - 1 - y if height > 0 else y
        o = offset + file_row * stride
        if bpp == 8:
            rows.append([palette[data[o + x]] for x in range(width)])
        else:
            step = bpp // 8
            rows.append([(data[o + step * x + 2] << 16) | (data[o + step * x + 1] << 8)
                         | data[o + step * x] for x in range(width)])
    return rows


def bgr(pixels):
    """0xRRGGBB values as bytes, blue, green and red for each, as a Picture holds them."""
    return bytes(v for p in pixels for v in (p & 0xFF, (p >> 8) & 0xFF, p >> 16))


class Scenery:
    """The three pictures from an assets folder."""

    def __init__(self, assets):
        self.background = read_bmp(os.path.join(assets, "background.bmp"))
        self.good = read_bmp(os.path.join(assets, "goodship.bmp"))
        self.bad = read_bmp(os.path.join(assets, "badship.bmp"))
        # Each row twice, so any scroll offset is one slice.
        self._doubled = [bgr(line) * 2 for line in self.background]

    def frame_number(self, picture):
        """The frame number modulo 800 the picture's scroll offset gives, or None
        where its free row is not the background at one offset."""
        row = self._doubled[SCROLL_ROW]
        start = SCROLL_ROW * CLIENT_W * 3
        segment = picture.bgr[start:start + SCROLL_COLUMNS * 3]
        found = []
        at = row.find(segment)
        while 0 <= at < CLIENT_W * 3:
            if at % 3 == 0:
                found.append(at // 3)
            at = row.find(segment, at + 1)
        # Client column c shows background column (c - offset) mod 800, so
        # column 0 shows column -offset, which is the frame number.
        return found[0] if len(found) == 1 else None

    def expected(self, frame, ships, magenta=False):
        """The frame's background (all magenta where it could not be read),
        then each (ship picture, corner), magenta left out."""
        if magenta:
            rows = [bytearray(bgr([MAGENTA]) * CLIENT_W) for _ in range(CLIENT_H)]
        else:
            start = (frame % CLIENT_W) * 3
            rows = [bytearray(line[start:start + CLIENT_W * 3]) for line in self._doubled]
        for ship, (cx, cy) in ships:
            for j, line in enumerate(ship):
                if not 0 <= cy + j < CLIENT_H:
                    continue
                for i, p in enumerate(line):
                    if p != MAGENTA and 0 <= cx + i < CLIENT_W:
                        rows[cy + j][3 * (cx + i):3 * (cx + i) + 3] = bgr([p])
        return b"".join(rows)


class Picture:
    """The client area in one screenshot, 3 bytes (blue, green, red) a pixel."""

    def __init__(self, shot, origin):
        self.bgr = shot.bgr(origin[0], origin[1], CLIENT_W, CLIENT_H)

    def pixel(self, c, r):
        o = (r * CLIENT_W + c) * 3
        d = self.bgr
        return (d[o + 2] << 16) | (d[o + 1] << 8) | d[o]

    def is_black(self):
        return self.bgr.count(0) == len(self.bgr)

    def colours(self, rows):
        """The set of colours in whole rows."""
        d = self.bgr
        return {(d[o + 2] << 16) | (d[o + 1] << 8) | d[o]
                for r in rows for o in range(r * CLIENT_W * 3, (r + 1) * CLIENT_W * 3, 3)}


def scaled_down(shot, left, top, width, height):
    """The picture shown at left, top stretched to width x height, read back
    at 800x600: each picture pixel from the middle of the block it covers,
    whatever way the scaling rounds the blocks' edges."""
    data = bytearray(CLIENT_W * CLIENT_H * 4)
    for r in range(CLIENT_H):
        y = top + (2 * r + 1) * height // (2 * CLIENT_H)
        line = shot.bgr(left, y, width, 1)
        for c in range(CLIENT_W):
            x = 3 * ((2 * c + 1) * width // (2 * CLIENT_W))
            data[4 * (r * CLIENT_W + c):4 * (r * CLIENT_W + c) + 3] = line[x:x + 3]
    return Picture(Shot(0, 0, CLIENT_W, CLIENT_H, bytes(data), CLIENT_W * 4), (0, 0))


def blocks_problem(shot, left, top, scale):
    """Why the picture shown at left, top at a whole-number scale is not
    made of uniform scale x scale blocks, or None."""
    width = CLIENT_W * scale
    rows = [shot.bgr(left, top + y, width, 1) for y in range(CLIENT_H * scale)]
    for y, row in enumerate(rows):
        if y % scale and row != rows[y - y % scale]:
            return f"row {y} differs from row {y - y % scale} above it"
        stride = 3 * scale
        for offset in range(3, stride):
            if row[offset::stride] != row[offset % 3::stride]:
                at = next(i for i in range(offset, len(row), stride) if row[i] != row[i - offset + offset % 3])
                return f"row {y}: column {at // 3} differs from the first of its block"
    return None


def opaque_points(ship, count=300):
    """A fixed sample of the ship picture's non-magenta pixels."""
    points = [(i, j) for j, line in enumerate(ship) for i, p in enumerate(line) if p != MAGENTA]
    return random.Random(5).sample(points, min(count, len(points)))


def find_ship(picture, ship, corners):
    """The corner among `corners` where the ship's sampled pixels all show, or None."""
    sample = opaque_points(ship)
    for cx, cy in corners:
        shown = [(i, j) for i, j in sample if 0 <= cy + j < CLIENT_H]
        if len(shown) >= 30 and all(picture.pixel(cx + i, cy + j) == ship[j][i] for i, j in shown):
            return cx, cy
    return None


# Where the shot's disc can be seen: its way from the good ship to the bad one.
SHOT_WAY = (240, 250, 500, 340)


def find_disc(picture, area=SHOT_WAY):
    """Centre of a whole radius-8 black disc with its centre in area (left,
    top, right, bottom of the picture), or None; picture.pixel(c, r) reads it."""
    left, top, right, bottom = area

    def black(c, r):
        return picture.pixel(c, r) == 0

    for cy in range(top, bottom):
        for cx in range(left, right):
            if black(cx, cy) and all(black(cx + dx, cy + dy) for dy in range(-8, 9)
                                     for dx in range(-DISC_HALF_WIDTHS[abs(dy)],
                                                     DISC_HALF_WIDTHS[abs(dy)] + 1)):
                return cx, cy
    return None


def picture_scroll(pixel, left, top, background):
    """The background's scroll offset if the free rows of an unscaled picture
    whose top-left corner is (left, top) show it, else None; pixel(x, y) reads
    the screenshot as 0xRRGGBB, background is Scenery.background."""
    row = FREE_ROWS[len(FREE_ROWS) // 2]
    probe = range(0, CLIENT_W, 7)
    line = [pixel(left + c, top + row) for c in probe]
    for scroll in range(CLIENT_W):
        if all(line[i] == background[row][(c - scroll) % CLIENT_W] for i, c in enumerate(probe)):
            break
    else:
        return None
    for r in FREE_ROWS[::8]:
        for c in range(0, CLIENT_W, 3):
            if pixel(left + c, top + r) != background[r][(c - scroll) % CLIENT_W]:
                return None
    return scroll


def frame_problem(scenery, picture, ships=True, magenta=False):
    """Why the picture is not a whole frame of the scene, or None: the
    background at one scroll offset (or all magenta), then each ship where its
    wobble can put it."""
    frame = 0
    if not magenta:
        frame = scenery.frame_number(picture)
        if frame is None:
            return "the free rows do not show the background at one scroll offset"
    placed = []
    if ships:
        for ship, corners in ((scenery.good, GOOD_CORNERS), (scenery.bad, BAD_CORNERS)):
            corner = find_ship(picture, ship, corners)
            if corner is None:
                return "a ship is not where its wobble can put it"
            placed.append((ship, corner))
    expected = scenery.expected(frame, placed, magenta)
    if picture.bgr != expected:
        wrong = sum(1 for o in range(0, len(expected), 3) if picture.bgr[o:o + 3] != expected[o:o + 3])
        return f"{wrong} pixels differ from the frame"
    return None

