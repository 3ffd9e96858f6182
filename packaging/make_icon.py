"""Draws the launcher's icon from the good ship's picture: its colour-keyed
magenta made transparent, scaled to fit a square and centred in it.
    python3 make_icon.py goodship.bmp scene.png 128"""

import sys

from PIL import Image

MAGENTA = (255, 0, 255)


def main(source, target, size):
    ship = Image.open(source).convert("RGBA")
    ship.putdata([(0, 0, 0, 0) if p[:3] == MAGENTA else p for p in ship.getdata()])
    scale = size / max(ship.size)
    width, height = (max(1, round(side * scale)) for side in ship.size)
    ship = ship.resize((width, height), Image.LANCZOS)
    icon = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    icon.paste(ship, ((size - width) // 2, (size - height) // 2))
    icon.save(target, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
