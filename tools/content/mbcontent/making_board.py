"""The furniture-making screens as engine templates: the outline drawing of every recipe
("04. Prefab/Furnitures/DotBlock/<id>"), the dragged blocks ("04. Prefab/DragBlock0" ...
"DragBlock3"), the selection window and the making board of the lobby, the warning text's
animation and the pictures of the dotted outlines and the selection marker.

Board coordinates are the drawing's reference units (x right, y up, origin at the centre of the
drawing); on the screen they are scaled by the lobby canvas like everything else.
"""
import json
import math

from . import furniture
from .pngwrite import png_bytes

RES = "assets/Resources/"
KINDS = furniture.KINDS

# Where each kind's outline and dragged block are placed from (the pivot) and the rectangle the
# outline covers. The rectangle's centre must lie strictly inside the outline, because that is
# where a finger (or a script) drops a block: for the triangle the rectangle reaches past the
# legs so that its centre falls inside, not on the long side.
OUTLINE_RECTS = {
    "Block0": {"size": [80, 80], "pivot": [0.5, 0.5]},
    "Block1": {"size": [160, 40], "pivot": [0.5, 0.5]},
    "Block2": {"size": [120, 120], "pivot": [2 / 3, 2 / 3]},
    "Block3": {"size": [120, 60], "pivot": [0.5, 0.0]},
}
DRAG_RECTS = {
    "Block0": {"size": [80, 80], "pivot": [0.5, 0.5]},
    "Block1": {"size": [160, 40], "pivot": [0.5, 0.5]},
    "Block2": {"size": [80, 80], "pivot": [0.5, 0.5]},
    "Block3": {"size": [120, 60], "pivot": [0.5, 0.0]},
}
DOT_PICTURE = "01. Texture/PuzzleBlock/Dot_{0}"
MARKER_PICTURE = "01. Texture/UI/SelectFrame"
WARNING_CONTROLLER = "05. Animation/WarningText"

INK = [0.15, 0.15, 0.2, 1]
WHITE = [1, 1, 1, 1]
MOSS = "Kavo.Mossbrick."


# ---------------------------------------------------------------------------------------------
# Small builders for template entries

def rect(pos=(0, 0), size=(0, 0), anchor=(0.5, 0.5), pivot=(0.5, 0.5), rotation=None, stretch=False):
    t = {"type": "RectTransform",
         "anchorMin": [0, 0] if stretch else [round(a, 6) for a in anchor],
         "anchorMax": [1, 1] if stretch else [round(a, 6) for a in anchor],
         "pivot": [round(p, 6) for p in pivot], "anchoredPosition": list(pos), "sizeDelta": list(size)}
    if rotation:
        t["rotation"] = [0, 0, rotation]
    return t


def obj(name, transform, components=(), children=(), active=True, oid=None):
    o = {"name": name, "layer": "UI"}
    if oid is not None:
        o["id"] = oid
    if not active:
        o["active"] = False
    o["transform"] = transform
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def image(sprite=None, color=WHITE, raycast=False, preserve=False, cid=None):
    fields = {"color": list(color), "raycastTarget": raycast}
    if sprite:
        fields["sprite"] = {"asset": sprite}
    if preserve:
        fields["preserveAspect"] = True
    c = {"type": "Engine.Image", "fields": fields}
    if cid is not None:
        c["id"] = cid
    return c


def text(s, size, color=INK, align="MiddleCenter"):
    return {"type": "Engine.Text", "fields": {"text": s, "fontSize": size, "color": list(color), "alignment": align,
                                              "raycastTarget": False}}


def label(name, s, size, pos=(0, 0), box=(400, 80), color=INK, align="MiddleCenter", oid=None, active=True):
    return obj(name, rect(pos, box), [text(s, size, color, align)], oid=oid, active=active)


def button(name, caption, pos, size=(240, 100), sprite="01. Texture/UI/Button_Grey", font=48, color=INK, oid=None,
           active=True):
    return obj(name, rect(pos, size), [image(sprite, raycast=True), {"type": "Engine.Button"}],
               [obj("Label", rect(stretch=True), [text(caption, font, color)])], oid=oid, active=active)


def template(comment, root):
    return {"comment": comment, "objects": [root]}


def dump(doc):
    return (json.dumps(doc, ensure_ascii=False, indent=1) + "\n").encode("utf-8")


# ---------------------------------------------------------------------------------------------
# Outline drawings and dragged blocks

def _rotated_rect(kind, rot):
    """The outline rectangle of a kind turned by `rot`: its centre relative to the pivot and its size."""
    r = OUTLINE_RECTS[kind]
    (w, h), (px, py) = r["size"], r["pivot"]
    cx, cy = _turn((0.5 - px) * w, (0.5 - py) * h, rot)
    quarter = round(rot / 90) % 2 == 1
    return (cx, cy), ((h, w) if quarter else (w, h))


def _turn(x, y, deg):
    a = math.radians(deg)
    c, s = round(math.cos(a), 9), round(math.sin(a), 9)
    return x * c - y * s, x * s + y * c


def outline_entries(blocks):
    """One outline per block, Outline_<kind>_<n> (n counting from 0 for each kind in drawing order),
    turned like its block, with its corners as children; and under all of them the dotted pictures,
    upright pictures drawn for each turn, so the dots stay crisp."""
    seen = {k: 0 for k in KINDS}
    dots, outlines = [], []
    for kind, x, y, rot in blocks:
        n = seen[kind]
        seen[kind] += 1
        r = OUTLINE_RECTS[kind]
        corners = [obj(f"P{i}", rect((cx, cy), (0, 0), anchor=r["pivot"]))
                   for i, (cx, cy) in enumerate(furniture.BLOCK_SHAPES[kind]["corners"])]
        outline_type = "DotLine_Block_Half_Circle" if kind == "Block3" else "DotLine_Block"
        outlines.append(obj(f"Outline_{kind}_{n}", rect((x, y), r["size"], pivot=r["pivot"], rotation=rot),
                            [{"type": MOSS + outline_type, "fields": {"_type": kind}}], corners))
        (cx, cy), size = _rotated_rect(kind, rot)
        dots.append(obj(f"Dots_{kind}_{n}", rect((round(x + cx, 3), round(y + cy, 3)), size),
                        [image(DOT_PICTURE.format(_dot_name(kind, rot)))]))
    return dots + outlines


def _dot_name(kind, rot):
    return kind if rot % 360 == 0 else f"{kind}_{rot % 360}"


def dot_turns():
    """Every (kind, turn) some drawing uses."""
    return sorted({(kind, rot % 360) for _rid, _n, _v, blocks in furniture.RECIPES for kind, _x, _y, rot in blocks})


def drawing(rid, blocks):
    root = obj(f"DotBlock_{rid}", rect((0, 0), (0, 0)), children=outline_entries(blocks))
    return template(f"The outline drawing of the recipe {rid} on the making board: one dotted outline per block, "
                    "its corners as children, clockwise with y up.", root)


def drag_template(kind):
    r = DRAG_RECTS[kind]
    root = obj(f"DragBlock{kind[-1]}", rect((0, 0), r["size"], pivot=r["pivot"]),
               [image(f"01. Texture/PuzzleBlock/{kind}", color=[1, 1, 1, 0.8], cid="image"),
                {"type": MOSS + "Drag_Block", "fields": {"_image": {"ref": "image"}}}])
    return template(f"The block of kind {kind} while it is dragged and once it is fitted into an outline.", root)


# ---------------------------------------------------------------------------------------------
# The lobby's two windows

WINDOW_RECT = dict(pos=(0, 70), size=(1500, 740))
BLOCK_ICON_BOX = {"Block0": (60, 60), "Block1": (100, 26), "Block2": (60, 60), "Block3": (84, 42)}


def block_icon(kind, pos, scale=1.0):
    w, h = BLOCK_ICON_BOX[kind]
    return obj("Icon", rect(pos, (w * scale, h * scale)), [image(f"01. Texture/PuzzleBlock/{kind}", preserve=True)])


def selection_window():
    rows = []
    for rid, name, _variants, _blocks in furniture.RECIPES:
        rows.append(obj(f"Furniture_{rid}", rect((0, 0), (220, 255)),
                        [image("01. Texture/UI/Slot", raycast=True), {"type": "Engine.Button"},
                         {"type": MOSS + "MbListItem_Furniture"}],
                        [obj("Icon", rect((0, 30), (180, 180)), [image(f"01. Texture/Furniture/{rid}", preserve=True)]),
                         label("Name", name, 40, (0, -95), (210, 56))]))
    grid = {"type": "Engine.GridLayoutGroup",
            "fields": {"cellSize": [220, 255], "spacing": [16, 16], "constraint": "FixedColumnCount",
                       "constraintCount": 4, "childAlignment": "MiddleCenter"}}
    need = []
    mine = []
    for i, kind in enumerate(KINDS):
        x = -172 + 115 * i
        need.append(obj(f"Need_{kind}", rect((x, 100), (110, 110)), [],
                        [block_icon(kind, (0, 22)), label("Count", "X 0", 36, (0, -30), (110, 46), oid=f"need{i}")]))
        mine.append(obj(kind, rect((x, -60), (110, 110)), [{"type": MOSS + "MbMyBlockUI",
                                                             "fields": {"_has_count": {"ref": f"mine{i}"}}}],
                        [block_icon(kind, (0, 22)), label("Count", "X 0", 36, (0, -30), (110, 46), oid=f"mine{i}")]))
    info = obj("Info", rect((485, 0), (490, 600)), children=[
        label("SelectedName", "", 60, (0, 250), (480, 80), oid="selectedName"),
        label("NeedTitle", "필요한 블록", 34, (0, 180), (480, 50), color=[0.35, 0.35, 0.45, 1]),
        obj("NeedBlocks", rect((0, 0), (480, 0)), children=need, oid="needRoot"),
        label("MineTitle", "내 블록", 34, (0, 20), (480, 50), color=[0.35, 0.35, 0.45, 1]),
        obj("MyBlocks", rect((0, 0), (480, 0)), children=mine),
    ])
    warning = obj("WarningText", rect((485, -152), (490, 56)),
                  [text("블록이 모자라요!", 46, [0.86, 0.2, 0.2, 1]),
                   {"type": "Engine.Animator", "fields": {"runtimeAnimatorController": {"asset": WARNING_CONTROLLER}}},
                   {"type": MOSS + "Animation_Manager"}], active=False, oid="warning")
    window = obj("Window_FurnitureMakingSelection", rect(**WINDOW_RECT),
                 [image("01. Texture/UI/Panel", raycast=True),
                  {"type": MOSS + "MbWindow_FurnitureMakingSelection", "fields": {
                      "SelectedImage": {"ref": "marker"}, "SelectedName": {"ref": "selectedName"},
                      "_MakeButton": {"ref": "make"}, "_CancelButton": {"ref": "close"},
                      "NeedBlockUnits": [{"ref": f"need{i}"} for i in range(4)],
                      "WarningText": {"ref": "warning"}, "NeedBlockRoot": {"ref": "needRoot"},
                      "MyBlockUnits": [{"ref": f"mine{i}"} for i in range(4)]}}],
                 [label("Title", "가구 만들기", 64, (-250, 305), (900, 90)),
                  obj("List", rect((-250, 10), (936, 530)), [grid], rows),
                  info,
                  button("Btn_Make", "만들기", (365, -245), sprite="01. Texture/UI/Button_Orange", color=WHITE, oid="make"),
                  button("Btn_Close", "닫기", (605, -245), oid="close"),
                  obj("Marker", rect((0, 0), (236, 271)), [image(MARKER_PICTURE)], active=False, oid="marker"),
                  warning],
                 active=False, oid="window")
    return template("The lobby's recipe list: one row per recipe, greyed when the blocks are not enough, the chosen "
                    "recipe's cost, the child's blocks, and the make and close buttons.", window)


def making_window():
    pictures = [obj(f"Picture{i}", rect((0, 0), (200, 200)), [image(preserve=True, cid=f"pic{i}")]) for i in range(6)]
    grid = {"type": "Engine.GridLayoutGroup",
            "fields": {"cellSize": [200, 200], "spacing": [0, 0], "childAlignment": "MiddleCenter"}, "id": "grid"}
    blocks = []
    for i, kind in enumerate(KINDS):
        blocks.append(obj(kind, rect((-240 + 160 * i, 0), (150, 116)),
                          [image("01. Texture/UI/Slot", raycast=True), {"type": MOSS + "MbListItem_DragBlock"}],
                          [block_icon(kind, (0, 20), 1.1), label("Count", "X 0", 36, (0, -34), (150, 44))]))
    popup = obj("PopupO", rect(stretch=True), [image(color=[0, 0, 0, 0.45], raycast=True)], [
        obj("Panel", rect((0, 0), (620, 600)), [image("01. Texture/UI/Popup", raycast=True)], [
            label("Title", "완성!", 68, (0, 220), (560, 90)),
            obj("Finish", rect((0, 15), (320, 320)), [image(preserve=True, cid="finish")]),
            button("Btn_OK", "좋아요", (0, -215), sprite="01. Texture/UI/Button_Green", color=WHITE, oid="ok"),
        ])], active=False, oid="popup")
    window = obj("Window_FurnitureMaking", rect(**WINDOW_RECT),
                 [image("01. Texture/UI/Panel", raycast=True),
                  {"type": MOSS + "MbWindow_FurnitureMaking", "fields": {
                      "MakeButton": {"ref": "make"}, "CancelButton": {"ref": "back"},
                      "FurnitureImages": [{"ref": f"pic{i}"} for i in range(6)], "_imageGroup": {"ref": "grid"},
                      "FurnitureName": {"ref": "name"}, "PopupO": {"ref": "popup"}, "OButton": {"ref": "ok"},
                      "Finish": {"ref": "finish"}, "PlayGround": {"ref": "playGround"}}}],
                 [label("FurnitureName", "", 64, (-440, 305), (600, 90), oid="name"),
                  label("Hint", "블록을 끌어서 점선 안에 놓아요.", 32, (-440, 245), (600, 50), color=[0.35, 0.35, 0.45, 1]),
                  obj("Pictures", rect((-440, 10), (600, 420)), [grid], pictures),
                  obj("Board", rect((290, 50), (700, 520)), [image("01. Texture/UI/Slot", color=[1, 1, 1, 0.9])],
                      [obj("PlayGround", rect(stretch=True), [{"type": MOSS + "FurnitureMakingPlayGroundRoot"}],
                           oid="playGround")]),
                  obj("Blocks", rect((290, -290), (640, 120)), children=blocks),
                  button("Btn_Make", "만들기", (-570, -290), sprite="01. Texture/UI/Button_Orange", color=WHITE,
                         oid="make", active=False),
                  button("Btn_Back", "뒤로", (-310, -290), oid="back"),
                  popup],
                 active=False, oid="window")
    return template("The making board: the picture variants of the chosen recipe, its outline drawing on the board, "
                    "the four block buttons to drag from, the make and back buttons and the finished pop-up.", window)


def warning_controller():
    return {"type": "AnimatorController", "name": "WarningText", "defaultState": "Show",
            "comment": "The warning pops up, holds, fades, and at the end asks its manager to hide it.",
            "states": [{"name": "Show", "clip": {"length": 1.6, "loop": False, "tracks": [
                {"kind": "scale", "from": [0.85, 0.85, 1], "to": [1, 1, 1]},
                {"kind": "alpha", "from": 1, "to": 0.4}],
                "events": [{"time": 1.55, "function": "DisableText"}]}}],
            "transitions": []}


# ---------------------------------------------------------------------------------------------
# Pictures (drawn here at twice the board size)

def _inside(poly, x, y):
    c = False
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c


def _dots(poly, spacing, closed=True):
    pts = []
    segs = list(zip(poly, poly[1:] + (poly[:1] if closed else [])))
    for (x1, y1), (x2, y2) in segs:
        length = math.hypot(x2 - x1, y2 - y1)
        n = max(1, round(length / spacing))
        for k in range(n):
            t = k / n
            pts.append((x1 + (x2 - x1) * t, y1 + (y2 - y1) * t))
    return pts


def _raster(w, h, shade):
    rows = []
    for py in range(h):
        row = bytearray()
        for px in range(w):
            row.extend(shade(px + 0.5, py + 0.5))
        rows.append(row)
    return png_bytes(w, h, rows)


def dot_picture(kind, rot=0):
    """A dotted outline with a pale fill, upright, covering the outline's rectangle turned by `rot`."""
    (rcx, rcy), (rw, rh) = _rotated_rect(kind, rot)
    w, h = rw * 2, rh * 2
    if kind == "Block3":
        shape = [(furniture.HALF_CIRCLE_RADIUS * math.cos(math.pi * i / 32),
                  furniture.HALF_CIRCLE_RADIUS * math.sin(math.pi * i / 32)) for i in range(33)]
    else:
        shape = furniture.BLOCK_SHAPES[kind]["corners"]
    # Pulled in a little so the dots stay inside the picture.
    mx = sum(x for x, _ in shape) / len(shape)
    my = sum(y for _, y in shape) / len(shape)
    turned = [_turn(mx + (x - mx) * 0.94, my + (y - my) * 0.94, rot) for x, y in shape]
    # Picture pixels, y down, with the rectangle's centre in the middle.
    poly = [(w / 2 + 2 * (x - rcx), h / 2 - 2 * (y - rcy)) for x, y in turned]
    dots = _dots(poly, 16)
    radius2 = 4.2 ** 2

    def shade(x, y):
        for dx, dy in dots:
            if (x - dx) ** 2 + (y - dy) ** 2 <= radius2:
                return (70, 80, 110, 255)
        if _inside(poly, x, y):
            return (255, 255, 255, 110)
        return (0, 0, 0, 0)
    return _raster(int(round(w)), int(round(h)), shade)


def marker_picture():
    """The selection frame: a rounded ring, clear inside, laid over the chosen row."""
    w, h, rad, thick = 236, 271, 30, 10

    def shade(x, y):
        qx = max(rad - x, 0, x - (w - rad))
        qy = max(rad - y, 0, y - (h - rad))
        d = math.hypot(qx, qy)
        inner = rad - d if (qx or qy) else min(x, y, w - x, h - y)
        if qx or qy:
            inside = d <= rad
            depth = rad - d
        else:
            inside = True
            depth = inner
        if inside and depth <= thick:
            return (255, 190, 40, 255)
        return (0, 0, 0, 0)
    return _raster(w, h, shade)


# ---------------------------------------------------------------------------------------------

def build():
    """Every file this module makes: path under the repository -> bytes."""
    files = {}
    for rid, _name, _variants, blocks in furniture.RECIPES:
        files[f"{RES}04. Prefab/Furnitures/DotBlock/{rid}.json"] = dump(drawing(rid, blocks))
    for kind in KINDS:
        files[f"{RES}04. Prefab/Drag{kind}.json"] = dump(drag_template(kind))
    for kind, rot in dot_turns():
        files[f"{RES}{DOT_PICTURE.format(_dot_name(kind, rot))}.png"] = dot_picture(kind, rot)
    files[f"{RES}{MARKER_PICTURE}.png"] = marker_picture()
    files[f"{RES}{WARNING_CONTROLLER}.json"] = dump(warning_controller())
    files[f"{RES}04. Prefab/Shell/Window_FurnitureMakingSelection.json"] = dump(selection_window())
    files[f"{RES}04. Prefab/Shell/Window_FurnitureMaking.json"] = dump(making_window())
    return files
