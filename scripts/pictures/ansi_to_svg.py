#!/usr/bin/env python3
"""Renders a terminal capture (`tmux capture-pane -e -p`: text with SGR
colour sequences) as an SVG picture of the screen, one cell per character.
Usage: ansi_to_svg.py COLUMNS ROWS TITLE < capture > picture.svg"""
import html
import re
import sys

# The PC's sixteen colours, as the door's view shows them.
PALETTE = [
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
]
CELL_W, CELL_H = 9, 18
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-ln-z]|\][^\x07]*\x07|[()][0-9A-B])")


def colour_256(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    level = 8 + (n - 232) * 10
    return "#%02x%02x%02x" % (level, level, level)


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.reverse = None, None, False, False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = PALETTE[c - 30]
            elif 90 <= c <= 97:
                self.fg = PALETTE[c - 90 + 8]
            elif 40 <= c <= 47:
                self.bg = PALETTE[c - 40]
            elif 100 <= c <= 107:
                self.bg = PALETTE[c - 100 + 8]
            elif c == 39:
                self.fg = None
            elif c == 49:
                self.bg = None
            elif c in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    value = colour_256(codes[i + 2])
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    value = "#%02x%02x%02x" % tuple(codes[i + 2:i + 5])
                    i += 4
                else:
                    value = None
                if c == 38:
                    self.fg = value
                else:
                    self.bg = value
            i += 1

    def colours(self):
        fg = self.fg or PALETTE[7]
        if self.bold and fg in PALETTE[:8]:
            fg = PALETTE[PALETTE.index(fg) + 8]
        bg = self.bg or PALETTE[0]
        return (bg, fg) if self.reverse else (fg, bg)


def cells_of(text, columns, rows):
    """The screen as rows of (character, foreground, background)."""
    pen = Pen()
    screen = []
    for line in text.split("\n")[:rows]:
        line = OTHER_ESCAPE.sub("", line)
        row = []
        at = 0
        for match in SGR.finditer(line + "\x1b[m"):
            for ch in line[at:match.start()]:
                if len(row) < columns:
                    fg, bg = pen.colours()
                    row.append((ch, fg, bg))
            pen.apply(match.group(1))
            at = match.end()
        # tmux leaves out trailing blanks: the rest of the row is the
        # default background.
        while len(row) < columns:
            row.append((" ", PALETTE[7], PALETTE[0]))
        screen.append(row)
    while len(screen) < rows:
        screen.append([(" ", PALETTE[7], PALETTE[0])] * columns)
    return screen


def svg_of(screen, columns, rows, title):
    width, height = columns * CELL_W, rows * CELL_H
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
        'font-family="DejaVu Sans Mono, Consolas, monospace" font-size="15">' % (width, height, width, height),
        "<title>%s</title>" % html.escape(title),
        '<rect width="%d" height="%d" fill="%s"/>' % (width, height, PALETTE[0]),
    ]
    for y, row in enumerate(screen):
        # Backgrounds as runs of one colour.
        x = 0
        while x < columns:
            bg = row[x][2]
            end = x
            while end < columns and row[end][2] == bg:
                end += 1
            if bg != PALETTE[0]:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                           % (x * CELL_W, y * CELL_H, (end - x) * CELL_W, CELL_H, bg))
            x = end
        # Text as runs of one colour, each character placed in its cell.
        x = 0
        while x < columns:
            fg = row[x][1]
            end = x
            while end < columns and row[end][1] == fg:
                end += 1
            text = "".join(cell[0] for cell in row[x:end])
            if text.strip():
                xs = " ".join(str(i * CELL_W) for i in range(x, end))
                out.append('<text x="%s" y="%d" fill="%s" xml:space="preserve">%s</text>'
                           % (xs, y * CELL_H + 14, fg, html.escape(text)))
            x = end
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    columns, rows, title = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    text = sys.stdin.buffer.read().decode("utf-8", "replace")
    sys.stdout.write(svg_of(cells_of(text, columns, rows), columns, rows, title))


if __name__ == "__main__":
    main()
