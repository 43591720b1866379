"""Interface pictures: stars, buttons, panels, backgrounds and the splash picture."""
import math
import random

from .draw import INK, WHITE, Picture

# Faces dark enough that a white label reads at 4.5 : 1 or better, on the face and on its sheen
# (the grey button carries a dark label instead).
BUTTONS = {
    "Button_Green": ((40, 122, 52), (24, 88, 36)),
    "Button_Orange": ((186, 78, 12), (140, 56, 8)),
    "Button_Blue": ((30, 100, 190), (20, 70, 146)),
    "Button_Pink": ((186, 48, 108), (140, 30, 80)),
    "Button_Grey": ((214, 218, 226), (160, 166, 178)),
}


def _lum(rgb):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def _sheen(face):
    """The lighter band near the top edge: as light as it may be while a white (or, on the grey
    face, a dark) label keeps 4.5 : 1 against it."""
    dark_label = _lum(face) > 0.4
    best = face
    for k in range(0, 60):
        c = tuple(min(255, v + k) for v in face)
        ratio = (_lum(c) + 0.05) / 0.083 if dark_label else 1.05 / (_lum(c) + 0.05)
        if ratio < 4.6:
            break
        best = c
    return best


def _star_points(cx, cy, r_out, r_in):
    pts = []
    for k in range(10):
        r = r_out if k % 2 == 0 else r_in
        a = math.radians(90 + 36 * k)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return pts


def stars():
    on = Picture("01. Texture/UI/Star_On", 128, 128, background=(0, 0, 0, 0))
    on.poly(_star_points(64, 68, 58, 25), fill=(255, 206, 60), stroke=(214, 150, 30), width=5)
    on.poly(_star_points(60, 62, 28, 12), fill=(255, 236, 150))
    off = Picture("01. Texture/UI/Star_Off", 128, 128, background=(0, 0, 0, 0))
    off.poly(_star_points(64, 68, 58, 25), fill=(224, 226, 232), stroke=(170, 174, 186), width=5)
    return [on, off]


def buttons():
    pics = []
    for name, (face, edge) in BUTTONS.items():
        p = Picture(f"01. Texture/UI/{name}", 360, 120, background=(0, 0, 0, 0))
        p.rounded_rect(6, 12, 348, 104, 40, fill=edge)
        p.rounded_rect(6, 4, 348, 100, 40, fill=face)
        p.rounded_rect(30, 10, 300, 14, 7, fill=_sheen(face) + (255,))
        pics.append(p)
    round_btn = Picture("01. Texture/UI/Button_Round", 128, 128, background=(0, 0, 0, 0))
    round_btn.circle(64, 68, 56, fill=(226, 130, 60))
    round_btn.circle(64, 62, 56, fill=(255, 176, 90))
    pics.append(round_btn)
    return pics


def panels():
    pics = []
    panel = Picture("01. Texture/UI/Panel", 800, 560, background=(0, 0, 0, 0))
    panel.rounded_rect(8, 14, 784, 540, 48, fill=(200, 186, 160, 255))
    panel.rounded_rect(8, 6, 784, 540, 48, fill=(255, 250, 238, 255), stroke=(230, 210, 170, 255), width=6)
    pics.append(panel)
    popup = Picture("01. Texture/UI/Popup", 900, 600, background=(0, 0, 0, 0))
    popup.rounded_rect(10, 16, 880, 574, 56, fill=(120, 150, 200, 255))
    popup.rounded_rect(10, 8, 880, 574, 56, fill=WHITE, stroke=(150, 186, 236, 255), width=8)
    popup.rounded_rect(40, 30, 820, 80, 30, fill=(222, 236, 252, 255))
    pics.append(popup)
    slot = Picture("01. Texture/UI/Slot", 240, 240, background=(0, 0, 0, 0))
    slot.rounded_rect(6, 6, 228, 228, 32, fill=(250, 244, 230, 255), stroke=(214, 196, 160, 255), width=6)
    pics.append(slot)
    return pics


def _hills(p, w, h, base, colors, rng, count=3):
    for i, c in enumerate(colors):
        y0 = base + i * 70
        pts = [(0, h)]
        phase = rng.uniform(0, math.pi * 2)
        amp = 60 - i * 12
        for k in range(0, 49):
            x = w * k / 48
            pts.append((x, y0 - amp * math.sin(phase + k / 48 * math.pi * (count - i * 0.5))))
        pts.append((w, h))
        p.poly(pts, fill=c)


def _clouds(p, w, rng, n=5):
    for _ in range(n):
        cx, cy, s = rng.uniform(100, w - 100), rng.uniform(90, 330), rng.uniform(0.7, 1.3)
        for dx, dy, r in ((0, 0, 50), (55, 10, 40), (-55, 12, 38), (25, -25, 38)):
            p.circle(cx + dx * s, cy + dy * s, r * s, fill=(255, 255, 255, 230))


def backgrounds():
    rng = random.Random("mossbrick-backgrounds")
    w, h = 1920, 1080
    pics = []
    ent = Picture("01. Texture/UI/BG_Entrance", w, h, ss=2)
    ent.gradient(0, 0, w, h, (170, 216, 250), (236, 248, 255))
    ent.circle(1600, 220, 110, fill=(255, 236, 150))
    _clouds(ent, w, rng)
    _hills(ent, w, h, 760, [(170, 220, 150), (130, 196, 120), (100, 170, 100)], rng)
    pics.append(ent)
    lobby = Picture("01. Texture/UI/BG_Lobby", w, h, ss=2)
    lobby.gradient(0, 0, w, h * 0.62, (255, 244, 226), (252, 230, 200))
    for x in range(0, w, 160):
        lobby.rect(x, 0, 80, h * 0.62, fill=(255, 238, 214))
    lobby.gradient(0, h * 0.62, w, h * 0.38, (222, 184, 140), (196, 156, 112))
    for y in range(int(h * 0.62) + 60, h, 90):
        lobby.line(0, y, w, y, (186, 146, 104), 3)
    lobby.rounded_rect(720, 150, 480, 320, 24, fill=(190, 226, 250), stroke=(170, 130, 90), width=14)
    lobby.line(960, 150, 960, 470, (170, 130, 90), 10)
    lobby.line(720, 310, 1200, 310, (170, 130, 90), 10)
    pics.append(lobby)
    quiz = Picture("01. Texture/UI/BG_Quiz", w, h, ss=2)
    quiz.gradient(0, 0, w, h, (226, 242, 230), (246, 252, 240))
    for _ in range(26):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(20, 70)
        color = rng.choice([(206, 232, 214), (214, 236, 246), (246, 236, 206)])
        quiz.circle(x, y, r, fill=color)
    quiz.rounded_rect(140, 120, 1640, 840, 60, fill=(255, 255, 255, 200))
    pics.append(quiz)
    splash = Picture("01. Texture/UI/Splash", w, h, ss=2)
    splash.gradient(0, 0, w, h, (150, 206, 160), (230, 246, 220))
    _hills(splash, w, h, 820, [(120, 186, 120), (96, 160, 100)], rng, 2)
    for k, (c, dx) in enumerate(zip([(236, 110, 90), (90, 150, 230), (96, 190, 110), (250, 196, 60)], (-300, -100, 100, 300))):
        splash.rounded_rect(960 + dx - 70, 250 - (k % 2) * 20, 140, 140, 24, fill=c, stroke=INK, width=6)
    splash.text(960, 540, "Mossbrick", 150, (60, 90, 70), True)
    splash.text(960, 680, "모스브릭 · 수학 블록 놀이", 64, (70, 100, 80), True)
    pics.append(splash)
    return pics


def pictures():
    return stars() + buttons() + panels() + backgrounds()
