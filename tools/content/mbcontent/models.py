"""The 3D models of the lobby as engine templates: the house, the character Pomu, the click
marker effect and one model per furniture recipe and colour variant, with their materials,
textures and animator controllers, and the preview scene that shows them together.

Everything is built from the engine's unit box and quad. `build()` returns every file as
(path below the repository root, bytes), so the generator writes them and the linter can check
that the committed files are exactly what this module makes.

Conventions (docs/content.md repeats them):
- House: the floor is 12 x 12 cells of 1 unit with its top at y = 0, centred on the model's
  origin, so cell (i, j) covers x in [-6 + i, -5 + i] and z in [-6 + j, -5 + j]. The back walls
  stand along z = +6 and x = +6; the open sides face a camera on the -x, -z side.
- Furniture: the model's origin is the centre of the first cell of its run, on the floor; the
  run goes along +x (the placed object's right), one cell per unit; the front faces -z.
  Child 0 is "Model" (the visible parts), child 1 is "FloorMarker" (a 1 x 1 quad lying on the
  floor under the first cell; the placed object stretches it over the whole run).
- Character: feet on y = 0, facing +z, the animator on the template's root.
"""
import json
import math
import random

from . import arrangement, furniture
from .pngwrite import png_bytes

RES = "assets/Resources/"
MAT = "02. Material/"
TEX_FLOOR = "01. Texture/Model/WoodTile"  # + variant number
TEX_MARKER = "01. Texture/Model/FloorMarker"
CONTROLLER = "05. Animation/Pomu"
CONTROLLER_DISPLAY = "05. Animation/PomuDisplay"

FOOTPRINTS = furniture.FOOTPRINTS

# The house's grid as the arrangement uses it: the model sits at HOUSE_POSITION so that cell
# (x, y) of the floor is centred on world (x, 0, y).
HOUSE_POSITION = (5.5, 0, 5.5)


def num(x):
    r = round(float(x), 4)
    if r == 0:
        return 0
    return int(r) if r == int(r) else r


def vec(v):
    return [num(c) for c in v]


def dumps(doc):
    return (json.dumps(doc, ensure_ascii=False, indent=1) + "\n").encode("utf-8")


# ---------------------------------------------------------------------------------------------
# Materials

class Materials:
    """Collects the materials the templates use, each written once."""

    def __init__(self):
        self.files = {}

    def add(self, path, color, texture=None, scale=None):
        doc = {"type": "Material", "color": vec(list(color) + [1] if len(color) == 3 else color)}
        if texture:
            doc["texture"] = texture
        if scale:
            doc["textureScale"] = vec(scale)
        data = dumps(doc)
        if self.files.get(path, data) != data:
            raise ValueError(f"material {path} defined twice with different values")
        self.files[path] = data
        return path


def rgb(c):
    return tuple(round(x / 255, 4) for x in c)


# ---------------------------------------------------------------------------------------------
# Objects

def rot_matrix(deg):
    """Euler degrees (x, y, z) as the engine applies them: z about Z, then x about X, then y
    about Y, about fixed axes."""
    ax, ay, az = (math.radians(a) for a in deg)
    cx, sx, cy, sy, cz, sz = math.cos(ax), math.sin(ax), math.cos(ay), math.sin(ay), math.cos(az), math.sin(az)
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]

    def mul(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return mul(ry, mul(rx, rz))


class Part:
    """One box: its bounds (before rotation about its centre), material and optional rotation."""

    def __init__(self, name, lo, hi, material, rotation=None):
        self.name, self.lo, self.hi, self.material, self.rotation = name, lo, hi, material, rotation

    def corners(self):
        c = [(a + b) / 2 for a, b in zip(self.lo, self.hi)]
        h = [(b - a) / 2 for a, b in zip(self.lo, self.hi)]
        m = rot_matrix(self.rotation) if self.rotation else None
        out = []
        for sx in (-1, 1):
            for sy in (-1, 1):
                for sz in (-1, 1):
                    d = [sx * h[0], sy * h[1], sz * h[2]]
                    if m:
                        d = [sum(m[i][k] * d[k] for k in range(3)) for i in range(3)]
                    out.append([c[i] + d[i] for i in range(3)])
        return out

    def to_json(self, layer):
        centre = [(a + b) / 2 for a, b in zip(self.lo, self.hi)]
        size = [b - a for a, b in zip(self.lo, self.hi)]
        if min(size) <= 0:
            raise ValueError(f"part {self.name} has no volume")
        transform = {"position": vec(centre)}
        if self.rotation:
            transform["rotation"] = vec(self.rotation)
        transform["scale"] = vec(size)
        return {"name": self.name, "layer": layer, "transform": transform,
                "components": [mesh_filter("Box"), mesh_renderer(self.material)]}


def mesh_filter(primitive):
    return {"type": "Engine.MeshFilter", "fields": {"primitive": primitive}}


def mesh_renderer(material):
    return {"type": "Engine.MeshRenderer", "fields": {"material": {"asset": material}}}


def bounds(parts):
    pts = [p for part in parts for p in part.corners()]
    return [min(p[i] for p in pts) for i in range(3)], [max(p[i] for p in pts) for i in range(3)]


def group(name, layer, parts, position=(0, 0, 0), scale=None):
    transform = {"position": vec(position)}
    if scale:
        transform["scale"] = vec([scale] * 3)
    return {"name": name, "layer": layer, "transform": transform, "children": [p.to_json(layer) for p in parts]}


def template(root, comment):
    return {"comment": comment, "objects": [root]}


# ---------------------------------------------------------------------------------------------
# Textures

def wood_tile_png(variant, px=128):
    """One floor cell: two planks running along u, each half a cell wide, with a joint somewhere
    along one of them. Tiles are laid turning a quarter from cell to cell, like parquet, so the
    cells of the floor can be counted."""
    rnd = random.Random(100 + variant)
    base = [(220, 168, 112), (214, 161, 106), (224, 173, 117)][variant % 3]
    half = px // 2
    planks = []
    for k in range(2):
        joint = rnd.randint(px // 4, 3 * px // 4) if rnd.random() < 0.7 else None
        tones = (rnd.uniform(-8, 7), rnd.uniform(-8, 7))
        planks.append((joint, tones, rnd.uniform(0, 6.283)))
    rows = []
    for y in range(px):
        k, in_row = divmod(y, half)
        joint, tones, phase = planks[k]
        row = bytearray()
        for x in range(px):
            tone = tones[0] if joint is None or x < joint else tones[1]
            grain = 5 * math.sin(phase + x * 0.09 + 1.8 * math.sin(y * 0.35 + phase)) + 2.5 * math.sin(x * 0.5 + phase)
            v = tone + grain
            if in_row == 0 or in_row == half - 1 or x == 0 or x == px - 1 or (joint is not None and x in (joint - 1, joint)):
                v -= 40
            elif in_row == 1 or x == 1:
                v += 8
            row.extend(bytes(max(0, min(255, int(c + v))) for c in base))
            row.append(255)
        rows.append(row)
    return png_bytes(px, px, rows)


FLOOR_TILE_VARIANTS = 3


def marker_png(size=64):
    """One cell of the floor marker: a faint fill inside a rounded border."""
    rows = []
    inset, width, radius = 3, 5, 12
    for y in range(size):
        row = bytearray()
        for x in range(size):
            # Distance from the rounded rectangle's edge, negative inside.
            qx = abs(x + 0.5 - size / 2) - (size / 2 - inset - radius)
            qy = abs(y + 0.5 - size / 2) - (size / 2 - inset - radius)
            outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
            if outside > 0.5:
                a = 0
            elif outside > -width:
                a = 230 if outside <= -0.5 else int(230 * (0.5 - outside))
            else:
                a = 70
            row.extend((255, 255, 255, a))
        rows.append(row)
    return png_bytes(size, size, rows)


# ---------------------------------------------------------------------------------------------
# House

def house(mats):
    m = {
        "floor": mats.add(MAT + "House/FloorEdge", rgb((176, 124, 80))),
        "base": mats.add(MAT + "House/Base", rgb((150, 104, 74))),
        "wall": mats.add(MAT + "House/Wall", rgb((255, 238, 196))),
        "wainscot": mats.add(MAT + "House/Wainscot", rgb((166, 222, 180))),
        "trim": mats.add(MAT + "House/Trim", rgb((255, 253, 246))),
        "door": mats.add(MAT + "House/Door", rgb((214, 150, 100))),
        "door_inset": mats.add(MAT + "House/DoorInset", rgb((232, 172, 120))),
        "gold": mats.add(MAT + "House/Gold", rgb((246, 200, 90))),
        "glass": mats.add(MAT + "House/Glass", rgb((178, 224, 255))),
        "curtain": mats.add(MAT + "House/Curtain", rgb((255, 182, 182))),
        "dark": mats.add(MAT + "House/DarkWood", rgb((118, 80, 58))),
        "canvas": mats.add(MAT + "House/Canvas", rgb((200, 230, 255))),
        "hill": mats.add(MAT + "House/Hill", rgb((128, 200, 116))),
        "sun": mats.add(MAT + "House/Sun", rgb((255, 214, 90))),
    }
    # The walls stop under the cap rather than at its bottom, so no wall top can sort over it.
    H, T, RAIL = 2.94, 0.3, 1.0
    # The back wall along z = +6, with the door and a picture.
    door_x = (-5.2, -4.0)
    left = [
        Part("Lower_A", (-6.15, -0.1, 6), (door_x[0], RAIL, 6 + T), m["wainscot"]),
        Part("Lower_B", (door_x[1], -0.1, 6), (6 + T, RAIL, 6 + T), m["wainscot"]),
        Part("Upper_A", (-6.15, RAIL, 6), (door_x[0], H, 6 + T), m["wall"]),
        Part("Upper_B", (door_x[1], RAIL, 6), (6 + T, H, 6 + T), m["wall"]),
        Part("AboveDoor", (door_x[0], 2.25, 6), (door_x[1], H, 6 + T), m["wall"]),
        Part("Threshold", (door_x[0], -0.1, 6), (door_x[1], 0.02, 6 + T), m["dark"]),
        Part("Rail_A", (-6, 0.97, 5.96), (door_x[0] - 0.12, 1.05, 6), m["trim"]),
        Part("Rail_B", (door_x[1] + 0.12, 0.97, 5.96), (6, 1.05, 6), m["trim"]),
        Part("Skirting_A", (-6, 0, 5.95), (door_x[0] - 0.12, 0.14, 6), m["trim"]),
        Part("Skirting_B", (door_x[1] + 0.12, 0, 5.95), (6, 0.14, 6), m["trim"]),
        Part("DoorJamb_L", (door_x[0] - 0.12, 0, 5.94), (door_x[0], 2.37, 6.04), m["trim"]),
        Part("DoorJamb_R", (door_x[1], 0, 5.94), (door_x[1] + 0.12, 2.37, 6.04), m["trim"]),
        Part("DoorLintel", (door_x[0] - 0.12, 2.25, 5.94), (door_x[1] + 0.12, 2.37, 6.04), m["trim"]),
        Part("Door", (door_x[0], 0.02, 6.06), (door_x[1], 2.25, 6.12), m["door"]),
        Part("DoorPanel_Top", (door_x[0] + 0.15, 1.25, 6.04), (door_x[1] - 0.15, 2.05, 6.06), m["door_inset"]),
        Part("DoorPanel_Bottom", (door_x[0] + 0.15, 0.22, 6.04), (door_x[1] - 0.15, 1.02, 6.06), m["door_inset"]),
        Part("DoorKnob", (door_x[1] - 0.2, 1.0, 5.98), (door_x[1] - 0.11, 1.1, 6.04), m["gold"]),
        Part("PictureFrame", (0.6, 1.55, 5.94), (2.4, 2.55, 6), m["dark"]),
        Part("PictureSky", (0.7, 1.65, 5.93), (2.3, 2.45, 5.94), m["canvas"]),
        Part("PictureHill", (0.7, 1.65, 5.92), (2.3, 1.92, 5.93), m["hill"]),
        Part("PictureSun", (1.8, 2.12, 5.92), (2.06, 2.36, 5.93), m["sun"]),
    ]
    # The back wall along x = +6, with the window and its curtains.
    wz = (-2.8, -0.4)
    wy = (1.3, 2.5)
    right = [
        Part("Lower", (6, -0.1, -6.15), (6 + T, RAIL, 6), m["wainscot"]),
        Part("Upper_A", (6, RAIL, -6.15), (6 + T, H, wz[0]), m["wall"]),
        Part("Upper_B", (6, RAIL, wz[1]), (6 + T, H, 6), m["wall"]),
        Part("BelowWindow", (6, RAIL, wz[0]), (6 + T, wy[0], wz[1]), m["wall"]),
        Part("AboveWindow", (6, wy[1], wz[0]), (6 + T, H, wz[1]), m["wall"]),
        Part("Rail", (5.96, 0.97, -6), (6, 1.05, 5.96), m["trim"]),
        Part("Skirting", (5.95, 0, -6), (6, 0.14, 5.95), m["trim"]),
        Part("Glass", (6.12, wy[0], wz[0]), (6.18, wy[1], wz[1]), m["glass"]),
        Part("Sill", (5.84, wy[0] - 0.1, wz[0] - 0.16), (6.06, wy[0], wz[1] + 0.16), m["trim"]),
        Part("FrameTop", (5.94, wy[1], wz[0] - 0.12), (6.06, wy[1] + 0.1, wz[1] + 0.12), m["trim"]),
        Part("FrameSide_A", (5.94, wy[0], wz[0] - 0.12), (6.06, wy[1], wz[0]), m["trim"]),
        Part("FrameSide_B", (5.94, wy[0], wz[1]), (6.06, wy[1], wz[1] + 0.12), m["trim"]),
        Part("Mullion_V", (6.04, wy[0], (wz[0] + wz[1]) / 2 - 0.04), (6.1, wy[1], (wz[0] + wz[1]) / 2 + 0.04), m["trim"]),
        Part("Mullion_H", (6.04, (wy[0] + wy[1]) / 2 - 0.04, wz[0]), (6.1, (wy[0] + wy[1]) / 2 + 0.04, wz[1]), m["trim"]),
        Part("CurtainRod", (5.82, 2.74, wz[0] - 0.6), (5.88, 2.8, wz[1] + 0.6), m["dark"]),
        Part("Curtain_A", (5.86, 1.12, wz[0] - 0.52), (5.92, 2.74, wz[0] - 0.06), m["curtain"]),
        Part("Curtain_B", (5.86, 1.12, wz[1] + 0.06), (5.92, 2.74, wz[1] + 0.52), m["curtain"]),
    ]
    # A cap on every wall piece that reaches the top, one piece each: faces sort by their farthest
    # corner, so a long cap over short pieces would draw before the nearer pieces' tops.
    def caps(parts, axis, first, last):
        out = []
        for part in [p for p in parts if abs(p.hi[1] - H) < 1e-9]:
            lo, hi = list(part.lo), list(part.hi)
            lo[axis], hi[axis] = max(lo[axis], first), min(hi[axis], last)
            other = 2 - axis
            lo[other], hi[other] = 5.97, 6.33
            lo[1], hi[1] = H, H + 0.12
            out.append(Part("Cap_" + part.name, tuple(lo), tuple(hi), m["trim"]))
        return out
    left += caps(left, 0, -6.15, 6.33)
    right += caps(right, 2, -6.15, 5.97)
    floor = {
        "name": "Floor", "layer": "Grid",
        "transform": {"position": [0, -0.05, 0], "scale": [12, 0.1, 12]},
        "components": [mesh_filter("Box"), mesh_renderer(m["floor"]),
                       {"type": "Engine.BoxCollider", "fields": {"center": [0, 0, 0], "size": [1, 1, 1]}}],
    }
    tiles_mat = [mats.add(MAT + f"House/FloorTile{v}", (1, 1, 1), texture=f"{TEX_FLOOR}{v}")
                 for v in range(FLOOR_TILE_VARIANTS)]
    tiles = []
    for j in range(12):
        for i in range(12):
            # A hair over one cell: the tiles overlap their neighbours a little, so a floor marker
            # lying on a cell sorts after the tiles under it (faces draw farthest corner first).
            tiles.append({"name": f"Tile_{i}_{j}", "layer": "House",
                          "transform": {"position": [num(-5.5 + i), 0, num(-5.5 + j)],
                                        "rotation": [90, 90 * ((i + j) % 2), 0], "scale": [1.01, 1.01, 1]},
                          "components": [mesh_filter("Quad"),
                                         mesh_renderer(tiles_mat[(i * 7 + j * 5 + (i * j) % 3) % FLOOR_TILE_VARIANTS])]})
    floor_tiles = {"name": "FloorTiles", "layer": "House", "transform": {"position": [0, 0, 0]}, "children": tiles}
    base = Part("Base", (-6.15, -0.45, -6.15), (6 + T, -0.1, 6 + T), m["base"]).to_json("House")
    root = {"name": "HouseModel", "layer": "House", "transform": {"position": [0, 0, 0]},
            "children": [floor, base, floor_tiles, group("Wall_Left", "House", left), group("Wall_Right", "House", right)]}
    return template(root, "The child's room: a 12 x 12 floor of 1-unit cells, top at y = 0, centred on the origin "
                          "(cell (0, 0) starts at (-6, 0, -6)); back walls along z = +6 (door) and x = +6 "
                          "(window). Generated by tools/content/generate_models.py.")


# ---------------------------------------------------------------------------------------------
# Character

POMU_COLORS = {
    "Body": (150, 218, 160), "Belly": (255, 246, 216), "Eye": (44, 36, 56), "Shine": (255, 255, 255),
    "Cheek": (255, 160, 170), "Foot": (160, 112, 78), "EarInner": (255, 190, 200), "Sprout": (96, 178, 84),
}


def pomu_parts(mats):
    m = {k: mats.add(MAT + f"Character/Pomu_{k}", rgb(c)) for k, c in POMU_COLORS.items()}
    parts = []
    for side, s in (("L", -1), ("R", 1)):
        parts.append(Part(f"Foot_{side}", (s * 0.07, 0, -0.1) if s > 0 else (-0.25, 0, -0.1),
                          (0.25, 0.1, 0.15) if s > 0 else (-0.07, 0.1, 0.15), m["Foot"]))
    parts += [
        Part("Body", (-0.24, 0.08, -0.2), (0.24, 0.48, 0.2), m["Body"]),
        Part("Body_Wide", (-0.28, 0.13, -0.15), (0.28, 0.43, 0.15), m["Body"]),
        Part("Body_Deep", (-0.19, 0.13, -0.24), (0.19, 0.43, 0.24), m["Body"]),
        Part("Belly", (-0.14, 0.14, 0.2), (0.14, 0.4, 0.25), m["Belly"]),
        Part("Arm_L", (-0.35, 0.2, -0.06), (-0.26, 0.37, 0.07), m["Body"], rotation=(0, 0, -12)),
        Part("Arm_R", (0.26, 0.2, -0.06), (0.35, 0.37, 0.07), m["Body"], rotation=(0, 0, 12)),
        Part("Head", (-0.3, 0.46, -0.27), (0.3, 0.92, 0.27), m["Body"]),
        Part("Head_Wide", (-0.34, 0.52, -0.22), (0.34, 0.86, 0.22), m["Body"]),
        Part("Head_Deep", (-0.25, 0.52, -0.31), (0.25, 0.86, 0.31), m["Body"]),
        Part("Head_Top", (-0.25, 0.92, -0.22), (0.25, 0.96, 0.22), m["Body"]),
        Part("Eye_L", (-0.16, 0.63, 0.31), (-0.07, 0.76, 0.325), m["Eye"]),
        Part("Eye_R", (0.07, 0.63, 0.31), (0.16, 0.76, 0.325), m["Eye"]),
        Part("Shine_L", (-0.14, 0.71, 0.325), (-0.1, 0.745, 0.33), m["Shine"]),
        Part("Shine_R", (0.09, 0.71, 0.325), (0.13, 0.745, 0.33), m["Shine"]),
        Part("Cheek_L", (-0.25, 0.58, 0.31), (-0.16, 0.62, 0.32), m["Cheek"]),
        Part("Cheek_R", (0.16, 0.58, 0.31), (0.25, 0.62, 0.32), m["Cheek"]),
        Part("Mouth", (-0.035, 0.585, 0.31), (0.035, 0.605, 0.32), m["Eye"]),
        Part("Ear_L", (-0.32, 0.86, -0.07), (-0.16, 1.06, 0.07), m["Body"], rotation=(0, 0, 18)),
        Part("Ear_R", (0.16, 0.86, -0.07), (0.32, 1.06, 0.07), m["Body"], rotation=(0, 0, -18)),
        Part("EarInner_L", (-0.29, 0.9, 0.07), (-0.19, 1.02, 0.085), m["EarInner"], rotation=(0, 0, 18)),
        Part("EarInner_R", (0.19, 0.9, 0.07), (0.29, 1.02, 0.085), m["EarInner"], rotation=(0, 0, -18)),
        Part("Sprout_Stem", (-0.02, 0.96, -0.02), (0.02, 1.1, 0.02), m["Sprout"]),
        Part("Sprout_Leaf_L", (-0.14, 1.06, -0.03), (-0.01, 1.12, 0.03), m["Sprout"], rotation=(0, 0, 25)),
        Part("Sprout_Leaf_R", (0.01, 1.08, -0.03), (0.14, 1.14, 0.03), m["Sprout"], rotation=(0, 0, -25)),
    ]
    return parts


def pomu_controller():
    return {
        "type": "AnimatorController", "name": "Pomu", "defaultState": "Pomu_A_Idle",
        "comment": "Offsets from the model's rest pose. Idle: a slow breath up and down. Walk: two hops a "
                   "step cycle with a side-to-side sway and a forward lean, lifted so that the leaning "
                   "toes stay above the floor.",
        "states": [
            {"name": "Pomu_A_Idle", "clip": {"length": 2.0, "loop": True, "tracks": [
                {"kind": "move", "from": [0, 0.012, 0], "to": [0, 0.012, 0]},
                {"kind": "bob", "axis": [0, 1, 0], "amplitude": 0.012, "cycles": 1}]}},
            {"name": "Pomu_A_Walk", "clip": {"length": 0.5, "loop": True, "tracks": [
                {"kind": "move", "from": [0, 0.057, 0], "to": [0, 0.057, 0]},
                {"kind": "bob", "axis": [0, 1, 0], "amplitude": 0.04, "cycles": 2},
                {"kind": "bob", "axis": [1, 0, 0], "amplitude": 0.025, "cycles": 1},
                {"kind": "turn", "from": [5, 0, 0], "to": [5, 0, 0]}]}},
        ],
        "transitions": [
            {"from": "Pomu_A_Idle", "to": "Pomu_A_Walk", "trigger": "Walk"},
            {"from": "Pomu_A_Walk", "to": "Pomu_A_Idle", "trigger": "Idle"},
        ],
    }


DISPLAY_SCALE = 2.5


def pomu_display_controller():
    a = 0.012 * DISPLAY_SCALE
    return {
        "type": "AnimatorController", "name": "PomuDisplay", "defaultState": "Pomu_A_Idle",
        "comment": "The display model only breathes; offsets are in its parent's units, so they are the "
                   "walking model's times the display scale.",
        "states": [{"name": "Pomu_A_Idle", "clip": {"length": 2.0, "loop": True, "tracks": [
            {"kind": "move", "from": [0, a, 0], "to": [0, a, 0]},
            {"kind": "bob", "axis": [0, 1, 0], "amplitude": a, "cycles": 1}]}}],
    }


# The parts are drawn for a character one unit tall; the model shows them a little larger.
POMU_SCALE = 1.15


def pomu(mats, display=False):
    parts = pomu_parts(mats)
    comps = [{"type": "Engine.Animator",
              "fields": {"runtimeAnimatorController": {"asset": CONTROLLER_DISPLAY if display else CONTROLLER}}}]
    if display:
        lo, hi = bounds(parts)
        lo, hi = [c * POMU_SCALE for c in lo], [c * POMU_SCALE for c in hi]
        comps.append({"type": "Engine.BoxCollider",
                      "fields": {"center": vec([(a + b) / 2 for a, b in zip(lo, hi)]),
                                 "size": vec([b - a for a, b in zip(lo, hi)])}})
    root = {"name": "PomuDisplay" if display else "Pomu", "layer": "Character",
            "transform": {"position": [0, 0, 0]} if not display else
            {"position": [0, 0, 0], "scale": [DISPLAY_SCALE] * 3},
            "components": comps,
            "children": [group("Model", "Character", parts, scale=POMU_SCALE)]}
    if display:
        note = (f"Pomu for the display actor: {DISPLAY_SCALE} times the size, idle only, with a box collider "
                "so a press on it can be found.")
    else:
        note = ("Pomu, the lobby's walking character: feet on y = 0, facing +z; its animator plays "
                "05. Animation/Pomu (triggers Walk and Idle).")
    return template(root, note + " Generated by tools/content/generate_models.py.")


# ---------------------------------------------------------------------------------------------
# Click marker

def click_marker():
    root = {"name": "ClickMarker", "layer": "TransparentFX", "transform": {"position": [0, 0.02, 0]},
            "components": [{"type": "Engine.ParticleEffect", "fields": {
                "duration": 0.1, "loop": False, "playOnAwake": False, "emissionRate": 0, "burst": 26,
                "maxParticles": 78, "startLifetime": 0.9, "startSpeed": 1.5, "startSize": 0.26,
                "startColor": [1, 0.93, 0.3, 1], "gravity": [0, -2.2, 0], "spread": 80}}]}
    return template(root, "A burst of sparkles on the floor where the character is sent, large enough to see on "
                          "a tablet; Play() starts it. Generated by tools/content/generate_models.py.")


# ---------------------------------------------------------------------------------------------
# Furniture

NEUTRALS = {
    "Mattress": (250, 248, 240), "Fold": (255, 252, 244), "Gold": (246, 200, 90), "Leaf": (92, 170, 88),
    "LeafDark": (66, 134, 70), "Soil": (96, 66, 46), "Bulb": (255, 246, 196), "DarkWood": (118, 80, 58),
    "Paper": (250, 248, 236), "Book_Red": (222, 92, 84), "Book_Blue": (84, 140, 210),
    "Book_Yellow": (244, 204, 90), "Book_Green": (112, 184, 124), "Book_Purple": (170, 130, 210),
    "Book_Orange": (244, 150, 100),
}
BOOKS = ["Book_Red", "Book_Blue", "Book_Yellow", "Book_Green", "Book_Purple", "Book_Orange"]


def chair(p, n):
    legs = [Part(f"Leg_{i}", (x - 0.035, 0, z - 0.035), (x + 0.035, 0.43, z + 0.035), p[1])
            for i, (x, z) in enumerate([(-0.21, -0.21), (0.21, -0.21), (-0.21, 0.21), (0.21, 0.21)])]
    return legs + [
        Part("Seat", (-0.27, 0.43, -0.27), (0.27, 0.51, 0.27), p[1]),
        Part("Cushion", (-0.22, 0.51, -0.22), (0.22, 0.55, 0.18), p[0]),
        Part("Post_L", (-0.26, 0.51, 0.19), (-0.19, 1.08, 0.26), p[1]),
        Part("Post_R", (0.19, 0.51, 0.19), (0.26, 1.08, 0.26), p[1]),
        Part("Back_Low", (-0.19, 0.64, 0.2), (0.19, 0.82, 0.25), p[0]),
        Part("Back_High", (-0.19, 0.86, 0.2), (0.19, 1.04, 0.25), p[0]),
    ]


def lamp(p, n, nm):
    return [
        Part("Base", (-0.2, 0, -0.2), (0.2, 0.06, 0.2), p[3]),
        Part("Base_Top", (-0.12, 0.06, -0.12), (0.12, 0.11, 0.12), p[3]),
        Part("Pole", (-0.03, 0.11, -0.03), (0.03, 1.12, 0.03), p[1]),
        Part("Bulb", (-0.1, 1.04, -0.1), (0.1, 1.12, 0.1), nm["Bulb"]),
        Part("Shade", (-0.27, 1.12, -0.27), (0.27, 1.34, 0.27), p[0]),
        Part("Shade_Top", (-0.2, 1.34, -0.2), (0.2, 1.46, 0.2), p[0]),
        Part("Shade_Band", (-0.28, 1.1, -0.28), (0.28, 1.15, 0.28), p[2]),
        Part("Finial", (-0.04, 1.46, -0.04), (0.04, 1.52, 0.04), p[2]),
    ]


def plant(p, n, nm):
    blossoms = [(0.16, 0.93, -0.1), (-0.17, 0.84, -0.2), (0.22, 0.74, 0.05), (-0.05, 1.06, -0.1),
                (0.02, 0.8, -0.26), (-0.24, 0.72, 0.08)]
    parts = [
        Part("Pot", (-0.2, 0, -0.2), (0.2, 0.34, 0.2), p[0]),
        Part("Rim", (-0.23, 0.32, -0.23), (0.23, 0.4, 0.23), p[1]),
        Part("Soil", (-0.19, 0.38, -0.19), (0.19, 0.42, 0.19), nm["Soil"]),
        Part("Stem", (-0.03, 0.42, -0.03), (0.03, 0.7, 0.03), nm["LeafDark"]),
        Part("Leaves", (-0.24, 0.6, -0.22), (0.24, 0.96, 0.22), nm["Leaf"]),
        Part("Leaves_Wide", (-0.29, 0.66, -0.16), (0.29, 0.9, 0.16), nm["LeafDark"]),
        Part("Leaves_Deep", (-0.17, 0.66, -0.28), (0.17, 0.9, 0.28), nm["Leaf"]),
        Part("Leaves_Top", (-0.15, 0.96, -0.15), (0.15, 1.08, 0.15), nm["Leaf"]),
    ]
    for i, (x, y, z) in enumerate(blossoms):
        parts.append(Part(f"Blossom_{i}", (x - 0.055, y - 0.055, z - 0.055), (x + 0.055, y + 0.055, z + 0.055), p[3]))
    return parts


def desk(p, n, nm):
    e = n - 0.5  # far end of the run
    legs = [Part(f"Leg_{i}", (x - 0.035, 0, z - 0.035), (x + 0.035, 0.72, z + 0.035), p[1])
            for i, (x, z) in enumerate([(-0.4, -0.33), (-0.4, 0.33), (e - 0.55, 0.33)])]
    return legs + [
        Part("Top", (-0.46, 0.72, -0.4), (e - 0.04, 0.8, 0.4), p[1]),
        Part("Drawers", (e - 0.52, 0.02, -0.37), (e - 0.08, 0.72, 0.37), p[0]),
        Part("Drawer_1", (e - 0.49, 0.42, -0.39), (e - 0.11, 0.68, -0.37), p[0]),
        Part("Drawer_2", (e - 0.49, 0.06, -0.39), (e - 0.11, 0.38, -0.37), p[0]),
        Part("Handle_1", (e - 0.34, 0.53, -0.42), (e - 0.26, 0.57, -0.39), nm["Gold"]),
        Part("Handle_2", (e - 0.34, 0.2, -0.42), (e - 0.26, 0.24, -0.39), nm["Gold"]),
        # Low at the back, not a panel under the top: faces sort by their farthest corner, and a
        # panel just under the top would draw over it.
        Part("Stretcher", (-0.37, 0.1, 0.31), (e - 0.52, 0.16, 0.35), p[1]),
        Part("Book", (0.0, 0.8, 0.02), (0.34, 0.86, 0.26), nm["Book_Blue"], rotation=(0, 12, 0)),
        Part("Book_Pages", (0.02, 0.8, 0.04), (0.32, 0.85, 0.24), nm["Paper"], rotation=(0, 12, 0)),
        Part("Cup", (e - 0.42, 0.8, 0.12), (e - 0.28, 0.96, 0.26), p[3]),
        Part("Pencil", (e - 0.37, 0.96, 0.17), (e - 0.34, 1.06, 0.2), nm["Book_Red"]),
    ]


def bed(p, n, nm):
    e = n - 0.5
    legs = [Part(f"Leg_{i}", (x - 0.05, 0, z - 0.05), (x + 0.05, 0.12, z + 0.05), p[1])
            for i, (x, z) in enumerate([(-0.38, -0.38), (-0.38, 0.38), (e - 0.1, -0.38), (e - 0.1, 0.38)])]
    return legs + [
        Part("Frame", (-0.44, 0.12, -0.45), (e - 0.04, 0.34, 0.45), p[1]),
        Part("Mattress", (-0.4, 0.34, -0.42), (e - 0.08, 0.5, 0.42), nm["Mattress"]),
        Part("Blanket", (0.28, 0.34, -0.46), (e - 0.06, 0.55, 0.46), p[0]),
        Part("Fold", (0.22, 0.34, -0.465), (0.36, 0.56, 0.465), nm["Fold"]),
        Part("Pillow", (-0.36, 0.5, -0.3), (0.08, 0.63, 0.3), p[3]),
        Part("Headboard", (-0.5, 0.12, -0.47), (-0.4, 1.02, 0.47), p[1]),
        Part("Headboard_Pad", (-0.4, 0.58, -0.36), (-0.37, 0.92, 0.36), p[3]),
        Part("Headboard_Cap", (-0.5, 1.02, -0.4), (-0.4, 1.08, 0.4), p[1]),
        Part("Footboard", (e - 0.06, 0.12, -0.47), (e, 0.68, 0.47), p[1]),
    ]


def sofa(p, n, nm):
    e = n - 0.5
    inner = (-0.22, e - 0.22)
    width = (inner[1] - inner[0]) / n
    parts = [
        Part("Base", (-0.42, 0.08, -0.4), (e - 0.08, 0.4, 0.4), p[0]),
        Part("Back", (inner[0], 0.4, 0.18), (inner[1], 0.98, 0.42), p[1]),
        Part("Arm_L", (-0.47, 0.08, -0.42), (inner[0], 0.72, 0.42), p[0]),
        Part("Arm_R", (inner[1], 0.08, -0.42), (e - 0.03, 0.72, 0.42), p[0]),
        Part("ArmTop_L", (-0.48, 0.72, -0.43), (inner[0] + 0.01, 0.78, 0.43), p[1]),
        Part("ArmTop_R", (inner[1] - 0.01, 0.72, -0.43), (e - 0.02, 0.78, 0.43), p[1]),
    ]
    for i, x in enumerate([-0.38, e - 0.12]):
        for j, z in enumerate([-0.34, 0.34]):
            parts.append(Part(f"Leg_{i}{j}", (x - 0.04, 0, z - 0.04), (x + 0.04, 0.08, z + 0.04), nm["DarkWood"]))
    for i in range(n):
        a, b = inner[0] + width * i + 0.015, inner[0] + width * (i + 1) - 0.015
        parts.append(Part(f"Seat_{i}", (a, 0.4, -0.39), (b, 0.53, 0.2), p[3]))
        parts.append(Part(f"BackCushion_{i}", (a + 0.04, 0.5, 0.08), (b - 0.04, 0.9, 0.2), p[3]))
    return parts


def bookshelf(p, n, nm):
    e = n - 0.5
    rnd = random.Random(7)
    levels = [0.1, 0.66, 1.22]
    # Sides and back in pieces a shelf high (the sides also a few deep), so that no large face
    # sorts before the books it hides.
    spans = [0] + levels[1:] + [1.82]
    depths = [0, 0.12, 0.24, 0.35, 0.46]
    parts = []
    for k in range(len(spans) - 1):
        lo_y, hi_y = spans[k], spans[k + 1]
        for d in range(len(depths) - 1):
            parts += [Part(f"Side_L_{k}{d}", (-0.46, lo_y, depths[d]), (-0.38, hi_y, depths[d + 1]), p[1]),
                      Part(f"Side_R_{k}{d}", (e - 0.08, lo_y, depths[d]), (e - 0.04, hi_y, depths[d + 1]), p[1])]
        parts.append(Part(f"Back_{k}", (-0.38, lo_y, 0.4), (e - 0.08, hi_y, 0.46), p[1]))
    parts += [
        Part("Plinth", (-0.38, 0, 0.02), (e - 0.08, 0.1, 0.4), p[1]),
        Part("Top", (-0.48, 1.82, -0.02), (e - 0.02, 1.9, 0.47), p[1]),
        Part("Crown", (0.1, 1.9, 0.2), (e - 0.6, 1.98, 0.44), p[2]),
    ]
    for k, y in enumerate(levels[1:]):
        parts.append(Part(f"Shelf_{k}", (-0.38, y - 0.05, 0.02), (e - 0.08, y, 0.4), p[1]))
    for k, y in enumerate(levels):
        x = -0.35
        end = e - 0.12
        i = 0
        while True:
            w = rnd.choice([0.07, 0.08, 0.09, 0.11])
            h = rnd.choice([0.3, 0.34, 0.38, 0.42])
            if x + w > end:
                break
            if rnd.random() < 0.12 and i > 0:
                x += rnd.choice([0.1, 0.16, 0.22])  # a gap, now and then
                continue
            colour = p[0] if rnd.random() < 0.3 else nm[rnd.choice(BOOKS)]
            parts.append(Part(f"Book_{k}_{i}", (x, y, 0.1), (x + w, y + h, 0.38), colour))
            x += w + 0.01
            i += 1
    return parts


def wardrobe(p, n, nm):
    e = n - 0.5
    mid = (n - 1) / 2
    feet = [Part(f"Foot_{i}", (x - 0.08, 0, z - 0.06), (x + 0.08, 0.1, z + 0.06), p[3])
            for i, (x, z) in enumerate([(-0.32, -0.05), (e - 0.18, -0.05), (-0.32, 0.35), (e - 0.18, 0.35)])]
    return feet + [
        Part("Body", (-0.45, 0.1, -0.12), (e - 0.05, 2.04, 0.46), p[1]),
        Part("Door_L", (-0.39, 0.17, -0.14), (mid - 0.01, 1.97, -0.12), p[0]),
        Part("Door_R", (mid + 0.01, 0.17, -0.14), (e - 0.11, 1.97, -0.12), p[0]),
        Part("Knob_L", (mid - 0.1, 1.0, -0.18), (mid - 0.04, 1.12, -0.14), nm["Gold"]),
        Part("Knob_R", (mid + 0.04, 1.0, -0.18), (mid + 0.1, 1.12, -0.14), nm["Gold"]),
        Part("Crown", (-0.49, 2.04, -0.17), (e - 0.01, 2.12, 0.48), p[1]),
        Part("Plinth", (-0.47, 0.1, -0.15), (e - 0.03, 0.17, 0.47), p[1]),
    ]


BUILDERS = {"Chair": lambda p, n, nm: chair(p, n), "Lamp": lamp, "Plant": plant, "Desk": desk, "Bed": bed,
            "Sofa": sofa, "Bookshelf": bookshelf, "Wardrobe": wardrobe}


def furniture_model(mats, rid, variant, name):
    n = FOOTPRINTS[rid]
    palette = furniture.PALETTES[variant % len(furniture.PALETTES)]
    p = [mats.add(MAT + f"Furniture/Palette{variant % len(furniture.PALETTES)}_Block{k}", rgb(c))
         for k, c in enumerate(palette)]
    nm = {k: mats.add(MAT + f"Furniture/{k}", rgb(c)) for k, c in NEUTRALS.items()}
    parts = BUILDERS[rid](p, n, nm)
    lo, hi = bounds(parts)
    marker = {"name": "FloorMarker", "layer": "BathObj",
              "transform": {"position": [0, 0, 0], "rotation": [90, 0, 0], "scale": [1, 1, 1]},
              "components": [mesh_filter("Quad"), mesh_renderer(marker_material(mats))]}
    root = {"name": name, "layer": "BathObj", "transform": {"position": [0, 0, 0]},
            "components": [{"type": "Engine.BoxCollider",
                            "fields": {"center": vec([(a + b) / 2 for a, b in zip(lo, hi)]),
                                       "size": vec([b - a for a, b in zip(lo, hi)])}}],
            "children": [group("Model", "BathObj", parts), marker]}
    return template(root, f"{rid} ({n} cell{'s' if n > 1 else ''} along +x), colours of variant {variant}: origin at "
                          "the centre of the first cell on the floor, front towards -z; child 1 is the floor "
                          "marker. Generated by tools/content/generate_models.py.")


def marker_material(mats, cells=1):
    suffix = "" if cells == 1 else f"_x{cells}"
    return mats.add(MAT + f"Furniture/FloorMarker{suffix}", rgb((196, 255, 186)), texture=TEX_MARKER,
                    scale=(cells, 1))


# ---------------------------------------------------------------------------------------------
# Preview scene

def look_camera(name, target, pitch, yaw, distance, fov, rect=None, depth=0, main=True, background=None):
    m = rot_matrix((pitch, yaw, 0))
    forward = [m[i][2] for i in range(3)]
    pos = [target[i] - forward[i] * distance for i in range(3)]
    fields = {"fieldOfView": fov, "isMain": main, "depth": depth, "nearClipPlane": 0.5, "farClipPlane": 200,
              "backgroundColor": background or [0.99, 0.93, 0.84, 1]}
    if rect:
        fields["rect"] = rect
    return {"name": name, "transform": {"position": vec(pos), "rotation": [pitch, yaw, 0]},
            "components": [{"type": "Engine.Camera", "fields": fields}]}


def placed(template_path, name, cell, yaw, cells=1, marker=None):
    """A furniture model on a cell, as the arrangement puts it: at (x, 0, y), turned by `yaw`. The
    marker is stretched over the run the way the placed object does it."""
    entry = {"template": template_path, "name": name,
             "transform": {"position": [cell[0], 0, cell[1]], "rotation": [0, yaw, 0]}}
    if cells > 1:
        entry["overrides"] = [
            {"path": "FloorMarker", "field": "localPosition", "value": [num((cells - 1) * 0.5), 0, 0]},
            {"path": "FloorMarker", "field": "localScale", "value": [cells, 1, 1]},
            {"path": "FloorMarker", "type": "Engine.MeshRenderer", "field": "material",
             "value": {"asset": marker}},
        ]
    return entry


def preview_scene(mats):
    layout = [  # (recipe, variant, first cell, yaw)
        ("Bookshelf", 0, (3, 11), 0), ("Desk", 0, (6, 11), 0), ("Chair", 1, (6, 10), 180),
        ("Wardrobe", 0, (9, 11), 0), ("Lamp", 0, (11, 11), 0), ("Sofa", 1, (11, 9), 90),
        ("Plant", 2, (11, 6), 0), ("Bed", 0, (11, 2), 90), ("Plant", 0, (2, 11), 0), ("Chair", 2, (8, 10), 180),
    ]
    objects = [look_camera("Camera", (5.5, 0.6, 5.5), 36, 45, 24, 33),
               {"name": "HouseModel", "template": "04. Prefab/House/HouseModel",
                "transform": {"position": vec(HOUSE_POSITION)}}]
    for i, (rid, v, cell, yaw) in enumerate(layout):
        n = FOOTPRINTS[rid]
        objects.append(placed(f"04. Prefab/Furnitures/Model/{rid}_{v}", f"{rid}_{v}_{i}", cell, yaw, n,
                              marker_material(mats, n) if n > 1 else None))
    objects.append({"name": "Pomu", "template": "04. Prefab/Character/Pomu",
                    "transform": {"position": [5, 0, 5], "rotation": [0, 215, 0]}})
    objects.append({"name": "ClickMarker", "template": "04. Prefab/Effect/ClickMarker",
                    "transform": {"position": [5, 0.02, 3]}})
    # The display actor, far from the room, in a small view of its own at the lower right.
    objects.append({"name": "PomuDisplay", "template": "04. Prefab/Character/PomuDisplay",
                    "transform": {"position": [80, 0, 0], "rotation": [0, 200, 0]}})
    objects.append(look_camera("DisplayCamera", (80, 1.3, 0), 12, 0, 9, 30, rect=[0.77, 0.04, 0.2, 0.3], depth=1,
                               main=False, background=[0.84, 0.93, 0.98, 1]))
    return {"comment": "Every model of the lobby in one room, for docs/pictures/models.png (tools/content/"
                       "model_preview renders it). The house stands where the floor grid expects it: cell (x, y) "
                       "is centred on (x, 0, y). Generated by tools/content/generate_models.py.",
            "objects": objects}


# ---------------------------------------------------------------------------------------------

def template_paths():
    """Resource paths of every template this module writes, with what they are."""
    out = {"04. Prefab/House/HouseModel": "house", "04. Prefab/Character/Pomu": "character",
           "04. Prefab/Character/PomuDisplay": "character", "04. Prefab/Effect/ClickMarker": "effect"}
    for rid, _name, variants, _blocks in furniture.RECIPES:
        out[f"04. Prefab/Furnitures/Model/{rid}"] = "furniture"
        for v in range(variants):
            out[f"04. Prefab/Furnitures/Model/{rid}_{v}"] = "furniture"
    out.update(arrangement.template_paths())
    return out


def build():
    """Every generated file: {path below the repository root: bytes}."""
    mats = Materials()
    files = {}

    def put(res_path, doc, ext=".json"):
        files[RES + res_path + ext] = doc if isinstance(doc, bytes) else dumps(doc)

    for v in range(FLOOR_TILE_VARIANTS):
        put(f"{TEX_FLOOR}{v}", wood_tile_png(v), ".png")
    put(TEX_MARKER, marker_png(), ".png")
    put("04. Prefab/House/HouseModel", house(mats))
    put("04. Prefab/Character/Pomu", pomu(mats))
    put("04. Prefab/Character/PomuDisplay", pomu(mats, display=True))
    put(CONTROLLER, pomu_controller())
    put(CONTROLLER_DISPLAY, pomu_display_controller())
    put("04. Prefab/Effect/ClickMarker", click_marker())
    for rid, _name, variants, _blocks in furniture.RECIPES:
        put(f"04. Prefab/Furnitures/Model/{rid}", furniture_model(mats, rid, 0, rid))
        for v in range(variants):
            put(f"04. Prefab/Furnitures/Model/{rid}_{v}", furniture_model(mats, rid, v, f"{rid}_{v}"))
    arrangement.build(put)
    files["assets/Scenes/ModelPreview.json"] = dumps(preview_scene(mats))
    for path, data in mats.files.items():
        files[RES + path + ".json"] = data
    return files


# Folders whose every file this module writes; a file there that build() does not make is stale.
OWNED_DIRS = [RES + "04. Prefab/House", RES + "04. Prefab/Character", RES + "04. Prefab/Effect",
              RES + "04. Prefab/Furnitures/Model", RES + "05. Animation", RES + "02. Material",
              RES + "01. Texture/Model", RES + arrangement.BATH_OBJ.rstrip("/")]
