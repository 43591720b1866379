"""Picture descriptions for the picture renderer (mb_content_pictures).

A Picture collects drawing items in final-size pixels, origin top left, y down. The renderer
draws them in order with supersampling; see pictures_main.cpp for the item format.
"""
import math

INK = (52, 58, 78, 255)
WHITE = (255, 255, 255, 255)
PAPER = (255, 253, 246, 255)
RED = (226, 62, 62, 255)
BLUE = (58, 118, 216, 255)
GREEN = (64, 164, 92, 255)
YELLOW = (250, 204, 70, 255)
ORANGE = (244, 142, 52, 255)
PURPLE = (146, 98, 200, 255)
GREY = (150, 156, 170, 255)
LIGHT_BLUE = (206, 226, 250, 255)
LIGHT_GREEN = (212, 240, 214, 255)
LIGHT_YELLOW = (255, 240, 196, 255)
LIGHT_RED = (255, 214, 210, 255)
LIGHT_PURPLE = (230, 218, 248, 255)


def _r(v):
    return round(v, 2)


def _c(color):
    return list(color) if len(color) == 4 else list(color) + [255]


class Picture:
    def __init__(self, path, w=600, h=450, background=PAPER, ss=3):
        self.path = path
        self.w = w
        self.h = h
        self.ss = ss
        self.background = background
        self.items = []

    def to_json(self):
        return {"path": self.path, "w": self.w, "h": self.h, "ss": self.ss,
                "background": _c(self.background), "items": self.items}

    # --- primitives -------------------------------------------------------------------------
    def poly(self, pts, fill=None, stroke=None, width=5, closed=True):
        item = {"t": "poly", "pts": [[_r(x), _r(y)] for x, y in pts], "closed": closed}
        if fill is not None:
            item["fill"] = _c(fill)
        if stroke is not None:
            item["stroke"] = _c(stroke)
            item["width"] = width
        self.items.append(item)

    def line(self, x1, y1, x2, y2, color=INK, width=5):
        self.poly([(x1, y1), (x2, y2)], stroke=color, width=width, closed=False)

    def polyline(self, pts, color=INK, width=5):
        self.poly(pts, stroke=color, width=width, closed=False)

    def dashed(self, x1, y1, x2, y2, color=INK, width=3, dash=12, gap=9):
        length = math.hypot(x2 - x1, y2 - y1)
        if length == 0:
            return
        ux, uy = (x2 - x1) / length, (y2 - y1) / length
        t = 0.0
        while t < length:
            e = min(length, t + dash)
            self.line(x1 + ux * t, y1 + uy * t, x1 + ux * e, y1 + uy * e, color, width)
            t = e + gap

    def gradient(self, x, y, w, h, top, bottom):
        self.items.append({"t": "grad", "rect": [_r(x), _r(y), _r(w), _r(h)], "top": _c(top), "bottom": _c(bottom)})

    def text(self, x, y, s, size=34, color=INK, bold=False, align="c", valign="m"):
        self.items.append({"t": "text", "x": _r(x), "y": _r(y), "s": str(s), "size": int(size),
                           "color": _c(color), "bold": bool(bold), "align": align, "valign": valign})

    # --- shapes built from primitives ----------------------------------------------------------
    def circle(self, cx, cy, r, fill=None, stroke=None, width=5, segments=None):
        n = segments or max(24, int(r * 0.8))
        pts = [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]
        self.poly(pts, fill=fill, stroke=stroke, width=width)

    def arc_points(self, cx, cy, r, a0, a1, steps=None):
        """Points of an arc; angles in degrees measured counter-clockwise as seen on screen."""
        n = steps or max(6, int(abs(a1 - a0) / 4))
        return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                 cy - r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]

    def sector(self, cx, cy, r, a0, a1, fill=None, stroke=None, width=4):
        pts = [(cx, cy)] + self.arc_points(cx, cy, r, a0, a1)
        self.poly(pts, fill=fill, stroke=stroke, width=width)

    def rounded_rect(self, x, y, w, h, r, fill=None, stroke=None, width=5):
        r = min(r, w / 2, h / 2)
        pts = []
        for cx, cy, a0 in ((x + w - r, y + r, 0), (x + r, y + r, 90), (x + r, y + h - r, 180), (x + w - r, y + h - r, 270)):
            pts += self.arc_points(cx, cy, r, a0, a0 + 90, 10)
        self.poly(pts, fill=fill, stroke=stroke, width=width)

    def rect(self, x, y, w, h, fill=None, stroke=None, width=5):
        self.poly([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], fill=fill, stroke=stroke, width=width)

    def arrow(self, x1, y1, x2, y2, color=INK, width=4, head=16):
        self.line(x1, y1, x2, y2, color, width)
        a = math.atan2(y2 - y1, x2 - x1)
        left = (x2 - head * math.cos(a - 0.45), y2 - head * math.sin(a - 0.45))
        right = (x2 - head * math.cos(a + 0.45), y2 - head * math.sin(a + 0.45))
        self.poly([(x2, y2), left, right], fill=color)

    def dimension(self, x1, y1, x2, y2, label, offset=30, color=BLUE, size=30):
        """A measure line beside the segment (x1,y1)-(x2,y2), offset to its left as seen on screen."""
        length = math.hypot(x2 - x1, y2 - y1)
        nx, ny = (y2 - y1) / length, -(x2 - x1) / length
        ax, ay, bx, by = x1 + nx * offset, y1 + ny * offset, x2 + nx * offset, y2 + ny * offset
        self.arrow((ax + bx) / 2, (ay + by) / 2, ax, ay, color, 3, 12)
        self.arrow((ax + bx) / 2, (ay + by) / 2, bx, by, color, 3, 12)
        self.label_box((ax + bx) / 2 + nx * 4, (ay + by) / 2 + ny * 4, label, color, size)

    def label_box(self, x, y, label, color=INK, size=30, bold=True):
        w = 0.62 * size * _text_units(label) + 14
        h = size * 1.25
        self.rounded_rect(x - w / 2, y - h / 2, w, h, 8, fill=(255, 255, 255, 235))
        self.text(x, y, label, size, color, bold)

    def right_angle(self, vx, vy, ux, uy, wx, wy, s=18, color=INK):
        """A right-angle mark at (vx,vy) between unit directions u and w."""
        self.polyline([(vx + ux * s, vy + uy * s), (vx + ux * s + wx * s, vy + uy * s + wy * s), (vx + wx * s, vy + wy * s)],
                      color, 3)


def _text_units(s):
    """Rough width of a label in multiples of its font size (Hangul is about twice a digit)."""
    units = 0.0
    for ch in s:
        units += 1.6 if ord(ch) >= 0x1100 else 0.95
    return units
