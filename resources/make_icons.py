#!/usr/bin/env python3
"""Writes the command icons: one folder per command id with 16x16.png and 32x32.png (and @2x copies).

Each icon is a rounded square in the command's colour with a light mark, drawn pixel by pixel so that no
image library is needed. Run it again after changing a colour; the PNGs are committed.
"""
import os
import struct
import zlib

COMMANDS = {
    "Kelvane_Main_v1": ((32, 96, 176), "K"),
    "Kelvane_HoleSearcher_v1": ((40, 140, 90), "O"),
    "Kelvane_MaterialManager_v1": ((176, 112, 32), "M"),
    "Kelvane_Setting_v1": ((96, 96, 112), "S"),
    "Kelvane_Remover_v1": ((176, 48, 48), "R"),
}

# 5x5 marks, scaled to the icon size.
MARKS = {
    "K": ["X...X", "X..X.", "XXX..", "X..X.", "X...X"],
    "O": [".XXX.", "X...X", "X...X", "X...X", ".XXX."],
    "M": ["X...X", "XX.XX", "X.X.X", "X...X", "X...X"],
    "S": [".XXXX", "X....", ".XXX.", "....X", "XXXX."],
    "R": ["XXXX.", "X...X", "XXXX.", "X..X.", "X...X"],
}


def png(size, colour, mark):
    rows = []
    pad = size // 4
    cell = (size - 2 * pad) / 5.0
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            corner = min(x, size - 1 - x) + min(y, size - 1 - y) < size // 8
            if corner:
                row += bytes((0, 0, 0, 0))
                continue
            mx, my = int((x - pad) // cell), int((y - pad) // cell)
            on = 0 <= mx < 5 and 0 <= my < 5 and x >= pad and y >= pad and MARKS[mark][my][mx] == "X"
            row += bytes((245, 245, 245, 255)) if on else bytes(colour + (255,))
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for command, (colour, mark) in COMMANDS.items():
        folder = os.path.join(here, command)
        os.makedirs(folder, exist_ok=True)
        for name, size in (("16x16.png", 16), ("32x32.png", 32), ("16x16@2x.png", 32), ("32x32@2x.png", 64)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(png(size, colour, mark))


if __name__ == "__main__":
    main()
