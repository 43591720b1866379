"""The content linter's checks of the furniture-making templates: the outline drawing of every
recipe, the dragged blocks, the component types every template and scene names, and that the
generated making-board files are what tools/content/generate_making_board.py writes."""
import json
import math
import os
import re

from mbcontent import furniture, making_board

OUTLINE_TYPES = {"Kavo.Mossbrick.DotLine_Block": False, "Kavo.Mossbrick.DotLine_Block_Half_Circle": True}
HALF_CIRCLE_TEST_RADIUS = 63
_REGISTRATION = re.compile(r'MB_REGISTER_TYPE\(\s*[^,]+,\s*"([^"]+)"\s*\)')


def registered_types(root):
    """Every type name the game's code registers with the type registry."""
    names = set()
    for top in ("engine", "framework", "game", "app"):
        for base, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                        names.update(_REGISTRATION.findall(f.read()))
    return names


def _line_of(text, needle):
    i = text.find(needle)
    return text.count("\n", 0, i) + 1 if i >= 0 else 1


def _walk(entries, where=""):
    for e in entries if isinstance(entries, list) else []:
        if not isinstance(e, dict):
            continue
        here = f"{where}/{e.get('name', '?')}" if where else e.get("name", "?")
        yield here, e
        yield from _walk(e.get("children", []), here)


def lint_component_types(report, known, path):
    """Every component a template or scene names must be a type the code registers."""
    if not known:
        return
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        doc = json.loads(text)
    except ValueError:
        return  # reported as invalid JSON elsewhere
    if not isinstance(doc, dict):
        return
    for here, entry in _walk(doc.get("objects", [])):
        for comp in entry.get("components", []):
            t = comp.get("type") if isinstance(comp, dict) else None
            if isinstance(t, str) and t not in known:
                report.add(path, _line_of(text, f'"{t}"'), f"{here}: component type '{t}' is not registered by the code")


def _rotate(x, y, deg):
    a = math.radians(deg)
    return x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a)


def _signed_area(pts):
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts))) / 2


def _strictly_inside(poly, p):
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (p[0] - x1) * (y2 - y1) - (p[1] - y1) * (x2 - x1) <= 1e-9:
            return False
    return True


def _outline_component(entry):
    for comp in entry.get("components", []):
        if isinstance(comp, dict) and comp.get("type") in OUTLINE_TYPES:
            return comp
    return None


def lint_drawing(report, path, rid, cost):
    """Outlines per kind as many as the recipe costs, corners clockwise with y up (in the drawing,
    after each outline's turn), the half circles where their radius test can hold, and the centre of
    each outline's rectangle inside it, where a finger drops a block."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        doc = json.loads(text)
    except ValueError as e:
        report.add(path, 1, f"not valid JSON: {e}")
        return
    counts = {k: 0 for k in furniture.KINDS}
    for here, entry in _walk(doc.get("objects", []) if isinstance(doc, dict) else []):
        comp = _outline_component(entry)
        if comp is None:
            continue
        line = _line_of(text, f'"{entry.get("name")}"')
        kind = comp.get("fields", {}).get("_type", "Block0")
        if kind not in counts:
            report.add(path, line, f"{here}: block kind '{kind}' is not one of {', '.join(furniture.KINDS)}")
            continue
        half = OUTLINE_TYPES[comp["type"]]
        if half != (kind == "Block3"):
            report.add(path, line, f"{here}: {kind} needs the {'half-circle ' if kind == 'Block3' else ''}outline type")
        n = counts[kind]
        counts[kind] += 1
        if entry.get("name") != f"Outline_{kind}_{n}":
            report.add(path, line, f"{here}: the outline must be named Outline_{kind}_{n}")
        t = entry.get("transform", {})
        pivot = t.get("pivot", [0.5, 0.5])
        size = t.get("sizeDelta", [0, 0])
        rot = (t.get("rotation") or [0, 0, 0])[2]
        corners = []
        for child in entry.get("children", []):
            ct = child.get("transform", {})
            if ct.get("anchorMin") != pivot or ct.get("anchorMax") != pivot:
                report.add(path, line, f"{here}/{child.get('name')}: a corner must be anchored at its outline's pivot")
            corners.append(tuple(ct.get("anchoredPosition", [0, 0])))
        if len(corners) < 3:
            # Without edges the board's test takes every point: the outline would catch every drop.
            report.add(path, line, f"{here}: an outline needs at least 3 corners, it has {len(corners)}")
            continue
        if _signed_area(corners) >= 0:
            report.add(path, line, f"{here}: corners are not clockwise (x right, y up)")
            continue
        # The rectangle's centre in the outline's own frame (its pivot at the origin).
        centre = ((0.5 - pivot[0]) * size[0], (0.5 - pivot[1]) * size[1])
        if not _strictly_inside(corners, centre) or (half and math.hypot(*centre) >= HALF_CIRCLE_TEST_RADIUS):
            report.add(path, line, f"{here}: the centre of the outline's rectangle is not inside the outline")
        del rot  # the turn does not change the winding or the inside test
    for k in furniture.KINDS:
        if counts[k] != cost[furniture.KINDS.index(k)]:
            report.add(path, 1, f"drawing of '{rid}' has {counts[k]} outlines of {k} but the recipe costs "
                                f"{cost[furniture.KINDS.index(k)]}")


def lint_drag_template(report, path, kind):
    if not os.path.exists(path):
        report.add(path, 1, f"the dragged block of {kind} is missing")
        return
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        doc = json.loads(text)
        root = doc["objects"][0]
    except (ValueError, KeyError, IndexError, TypeError):
        report.add(path, 1, "not a template with one root")
        return
    comps = [c for c in root.get("components", []) if isinstance(c, dict)]
    drag = [c for c in comps if c.get("type") == "Kavo.Mossbrick.Drag_Block"]
    if not drag:
        report.add(path, 1, f"the root must carry Kavo.Mossbrick.Drag_Block, or no {kind} block can be dragged")
    elif "_image" not in drag[0].get("fields", {}):
        report.add(path, _line_of(text, "Drag_Block"), "Drag_Block needs its _image")
    if re.fullmatch(r"Block[0-3]", root.get("name", "")):
        report.add(path, 1, "a dragged block must not be named like a block button")


def lint_making_board(report, resources, table, root):
    """`table` maps recipe ids to (line, cost per kind, picture count)."""
    folder = os.path.join(resources, "04. Prefab", "Furnitures", "DotBlock")
    for rid, (_line, cost, _variants) in table.items():
        path = os.path.join(folder, rid + ".json")
        if not os.path.exists(path):
            report.add(path, 1, f"recipe '{rid}' has no outline drawing")
            continue
        lint_drawing(report, path, rid, cost)
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".json") and name[:-5] not in table:
                report.add(os.path.join(folder, name), 1, f"no recipe '{name[:-5]}' in the furniture table")
    for kind in furniture.KINDS:
        lint_drag_template(report, os.path.join(resources, "04. Prefab", f"Drag{kind}.json"), kind)
    for rel, data in sorted(making_board.build().items()):
        if not rel.startswith(making_board.RES):
            continue
        path = os.path.join(resources, rel[len(making_board.RES):])
        if not os.path.exists(path):
            report.add(path, 1, "missing (run tools/content/generate_making_board.py)")
            continue
        with open(path, "rb") as f:
            if f.read() != data:
                report.add(path, 1, "differs from what tools/content/generate_making_board.py writes")


def lint_all_component_types(report, resources, scenes, root):
    known = registered_types(root)
    for base, _, files in os.walk(resources):
        for name in sorted(files):
            if name.endswith(".json"):
                lint_component_types(report, known, os.path.join(base, name))
    if scenes and os.path.isdir(scenes):
        for name in sorted(os.listdir(scenes)):
            if name.endswith(".json"):
                lint_component_types(report, known, os.path.join(scenes, name))
