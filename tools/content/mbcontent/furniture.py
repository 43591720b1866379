"""Furniture recipes: the "03. Data/Furnitures" table, tools/content/furniture.json and the
pictures of the finished pieces.

Each piece is drawn from the same blocks the child fits on the making board, so the cost of a
recipe is simply how many blocks of each kind its drawing uses. Board coordinates are pixels
with the origin at the centre of the drawing, x to the right and y up.
"""
import math

from .draw import INK, Picture

KINDS = ["Block0", "Block1", "Block2", "Block3"]
HALF_CIRCLE_RADIUS = 60

# Block shapes in their own frame (y up), before rotation. The square, plank and triangle are
# placed by the middle of their bounding box; the half circle by the centre of its circle,
# which is what the making board's radius test measures from.
BLOCK_SHAPES = {
    "Block0": {"shape": "square", "size": [80, 80], "corners": [(-40, -40), (-40, 40), (40, 40), (40, -40)]},
    "Block1": {"shape": "plank", "size": [160, 40], "corners": [(-80, -20), (-80, 20), (80, 20), (80, -20)]},
    "Block2": {"shape": "right triangle", "size": [80, 80], "corners": [(-40, -40), (-40, 40), (40, -40)]},
    "Block3": {"shape": "half circle", "size": [120, 60], "corners": [(-60, 0), (-60, 60), (60, 60), (60, 0)]},
}

# Block colours per picture variant of the finished pieces: Block0 … Block3.
PALETTES = [
    [(232, 150, 88), (196, 134, 84), (120, 190, 110), (250, 206, 92)],   # warm wood
    [(140, 182, 236), (236, 236, 244), (150, 214, 196), (246, 170, 190)],  # pastel
    [(154, 206, 128), (236, 214, 164), (244, 150, 120), (180, 160, 230)],  # garden
]

# (id, Korean name, picture variants, blocks as (kind, x, y, rotation in degrees counter-clockwise))
RECIPES = [
    ("Chair", "의자", 3, [
        ("Block0", -40, 60, 0), ("Block0", -40, 140, 0),
        ("Block1", 0, 0, 0), ("Block1", -60, -100, 90), ("Block1", 60, -100, 90)]),
    ("Lamp", "스탠드", 2, [
        ("Block3", 0, -180, 0), ("Block1", 0, -40, 90), ("Block0", 0, 80, 0),
        ("Block2", -80, 80, 90), ("Block2", 80, 80, 0)]),
    ("Plant", "화분", 3, [
        ("Block0", -40, -140, 0), ("Block0", 40, -140, 0), ("Block1", 0, -20, 90),
        ("Block3", -20, -40, 90), ("Block3", 20, 0, 270), ("Block3", 0, 60, 0)]),
    ("Desk", "책상", 2, [
        ("Block1", -80, 0, 0), ("Block1", 80, 0, 0), ("Block1", -140, -100, 90), ("Block1", 140, -100, 90),
        ("Block0", 60, -60, 0), ("Block0", 60, -140, 0)]),
    ("Bed", "침대", 3, [
        ("Block1", -160, 0, 0), ("Block1", 0, 0, 0), ("Block1", 160, 0, 0),
        ("Block1", -160, -40, 0), ("Block1", 0, -40, 0), ("Block1", 160, -40, 0),
        ("Block1", -220, 100, 90), ("Block3", -140, 20, 0),
        ("Block0", -40, 60, 0), ("Block0", 40, 60, 0), ("Block0", 120, 60, 0), ("Block0", 200, 60, 0),
        ("Block0", -200, -100, 0), ("Block0", 200, -100, 0)]),
    ("Sofa", "소파", 3, [
        ("Block1", -80, 0, 0), ("Block1", 80, 0, 0),
        ("Block0", -120, -60, 0), ("Block0", -40, -60, 0), ("Block0", 40, -60, 0), ("Block0", 120, -60, 0),
        ("Block0", -200, -60, 0), ("Block0", -200, 20, 0), ("Block0", 200, -60, 0), ("Block0", 200, 20, 0),
        ("Block3", -80, 20, 0), ("Block3", 80, 20, 0)]),
    ("Bookshelf", "책장", 2, [
        ("Block1", -100, -80, 90), ("Block1", -100, 80, 90), ("Block1", 100, -80, 90), ("Block1", 100, 80, 90),
        ("Block1", 0, -140, 0), ("Block1", 0, -20, 0), ("Block1", 0, 100, 0),
        ("Block0", -40, -80, 0), ("Block0", 40, -80, 0), ("Block0", -40, 40, 0), ("Block0", 40, 40, 0),
        ("Block2", -40, 160, 90), ("Block2", 40, 160, 0)]),
    ("Wardrobe", "옷장", 1, [
        ("Block0", -40, -80, 0), ("Block0", 40, -80, 0), ("Block0", -40, 0, 0), ("Block0", 40, 0, 0),
        ("Block0", -40, 80, 0), ("Block0", 40, 80, 0),
        ("Block1", -100, -40, 90), ("Block1", 100, -40, 90), ("Block1", 0, 140, 0),
        ("Block3", -60, -120, 180), ("Block3", 60, -120, 180)]),
]

# Cells each placed piece covers: a straight run along the piece's right (+x) from the cell it
# stands on (the 3D models in models.py are built to these lengths).
FOOTPRINTS = {"Chair": 1, "Lamp": 1, "Plant": 1, "Desk": 2, "Bed": 2, "Sofa": 3, "Bookshelf": 2, "Wardrobe": 2}

HEADER = ["ID", "Name", "Block0", "Block1", "Block2", "Block3", "MaxCount"]


def _rotate(x, y, deg):
    a = math.radians(deg)
    c, s = round(math.cos(a), 9), round(math.sin(a), 9)
    return x * c - y * s, x * s + y * c


def block_outline(kind, x, y, rot):
    """Corners of one block on the board, clockwise as seen with x to the right and y up."""
    pts = []
    for cx, cy in BLOCK_SHAPES[kind]["corners"]:
        rx, ry = _rotate(cx, cy, rot)
        pts.append([round(x + rx, 3) + 0.0, round(y + ry, 3) + 0.0])
    return pts


def signed_area(pts):
    """Positive for counter-clockwise corners (y up), negative for clockwise ones."""
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1] for i in range(len(pts))) / 2


def costs(blocks):
    return [sum(1 for b in blocks if b[0] == k) for k in KINDS]


def recipes_json():
    out = []
    for rid, name, variants, blocks in RECIPES:
        items = []
        for kind, x, y, rot in blocks:
            item = {"kind": kind, "center": [x, y], "rotation": rot, "outline": block_outline(kind, x, y, rot)}
            if kind == "Block3":
                item["radius"] = HALF_CIRCLE_RADIUS
            items.append(item)
        out.append({"id": rid, "name": name, "max_count": variants, "footprint": FOOTPRINTS[rid],
                    "cost": dict(zip(KINDS, costs(blocks))), "blocks": items})
    return {
        "coordinates": "making-board pixels, origin at the centre of the drawing, x right, y up",
        "footprint": "cells a placed piece covers, in a straight run along its right (+x) from its own cell",
        "block_kinds": {k: {"shape": v["shape"], "size": v["size"],
                            "pivot": "centre of the circle (middle of the flat side)" if k == "Block3" else "centre"}
                        for k, v in BLOCK_SHAPES.items()},
        "recipes": out,
    }


def table_text():
    rows = ["\t".join(HEADER)]
    for rid, name, variants, blocks in RECIPES:
        rows.append("\t".join([rid, name, *map(str, costs(blocks)), str(variants)]))
    return "\n".join(rows) + "\n"


# ---------------------------------------------------------------------------------------------
# Pictures

def _block_polygon(kind, x, y, rot, steps=24):
    """The block's drawn shape on the board (y up): the half circle as a dome."""
    if kind != "Block3":
        return block_outline(kind, x, y, rot)
    pts = []
    for i in range(steps + 1):
        a = math.pi * i / steps
        px, py = _rotate(HALF_CIRCLE_RADIUS * math.cos(a), HALF_CIRCLE_RADIUS * math.sin(a), rot)
        pts.append([x + px, y + py])
    return pts


def draw_blocks(p, blocks, palette, size, margin=24):
    allpts = [pt for b in blocks for pt in _block_polygon(*b)]
    minx, maxx = min(q[0] for q in allpts), max(q[0] for q in allpts)
    miny, maxy = min(q[1] for q in allpts), max(q[1] for q in allpts)
    scale = min((size - 2 * margin) / (maxx - minx), (size - 2 * margin) / (maxy - miny))
    ox = size / 2 - (minx + maxx) / 2 * scale
    oy = size / 2 + (miny + maxy) / 2 * scale
    for b in blocks:
        kind = b[0]
        pts = [(ox + x * scale, oy - y * scale) for x, y in _block_polygon(*b)]
        color = palette[KINDS.index(kind)]
        p.poly(pts, fill=color + (255,), stroke=INK, width=max(2.5, 4 * scale))


def pictures():
    pics = []
    for rid, _name, variants, blocks in RECIPES:
        for v in range(variants):
            p = Picture(f"01. Texture/Furniture/{rid}_{v}", 400, 400, background=(0, 0, 0, 0))
            draw_blocks(p, blocks, PALETTES[v % len(PALETTES)], 400)
            pics.append(p)
        icon = Picture(f"01. Texture/Furniture/{rid}", 400, 400, background=(0, 0, 0, 0))
        draw_blocks(icon, blocks, PALETTES[0], 400)
        pics.append(icon)
    return pics


def block_pictures():
    """The four block pictures, drawn at twice their size on the board."""
    colors = {"Block0": (236, 110, 90), "Block1": (90, 150, 230), "Block2": (96, 190, 110), "Block3": (250, 196, 60)}
    pics = []
    for kind, shape in BLOCK_SHAPES.items():
        w, h = shape["size"]
        p = Picture(f"01. Texture/PuzzleBlock/{kind}", w * 2, h * 2, background=(0, 0, 0, 0))
        c = colors[kind]
        light = tuple(min(255, x + 50) for x in c) + (255,)
        if kind == "Block3":
            pts = [(w + 2 * HALF_CIRCLE_RADIUS * math.cos(math.pi * i / 48) * 0.96,
                    2 * h - 4 - 2 * HALF_CIRCLE_RADIUS * math.sin(math.pi * i / 48) * 0.93) for i in range(49)]
        else:
            pts = [(w + 2 * x * 0.95, h - 2 * y * 0.95) for x, y in shape["corners"]]
        p.poly(pts, fill=c + (255,), stroke=(60, 60, 80, 255), width=6)
        # A soft highlight so the blocks read as solid pieces.
        cx = sum(x for x, _ in pts) / len(pts)
        cy = sum(y for _, y in pts) / len(pts)
        p.poly([(cx + (x - cx) * 0.55, cy + (y - cy) * 0.55) for x, y in pts], fill=light)
        pics.append(p)
    return pics
