#!/usr/bin/env python3
"""Cases the content linter must catch: each one breaks a copy of the shipped content in one
way and expects the linter to name the file, the line and the fault."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "Resources"))
Q3 = os.path.join("03. Data", "Q3.txt")


def edit_row(line_no, change):
    """Changes the columns of one line of Q3 (1-based line number)."""
    def apply(root, _json):
        path = os.path.join(root, Q3)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        cols = lines[line_no - 1].split("\t")
        change(cols)
        lines[line_no - 1] = "\t".join(cols)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return apply


def set_col(i, value):
    def change(cols):
        cols[i] = value
    return change


def swap_answer(cols):
    cols[7] = "1" if cols[7] != "1" else "2"


def edit_json(change):
    def apply(_root, json_path):
        with open(json_path, encoding="utf-8") as f:
            doc = json.load(f)
        change(doc["recipes"][0])
        with open(json_path, "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=1)
    return apply


def truncate(rel, size):
    def apply(root, _json):
        path = os.path.join(root, rel)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:size])
    return apply


def loud_wav(rel):
    def apply(root, _json):
        path = os.path.join(root, rel)
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(44100)
            w.writeframes(b"\xff\x7f\x01\x80" * 1000)
    return apply


def edit_text(rel, old, new):
    def apply(root, _json):
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert old in text, f"{old} is not in {rel}"
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new))
    return apply


def write_file(rel, text):
    def apply(root, _json):
        with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
            f.write(text)
    return apply


CHAIR = os.path.join("04. Prefab", "Furnitures", "Model", "Chair_0.json")
CHAIR_DRAWING = os.path.join("04. Prefab", "Furnitures", "DotBlock", "Chair.json")


def edit_template(rel, change):
    """Changes a template's root object (parsed) and writes it back."""
    def apply(root, _json):
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        change(doc["objects"][0])
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, indent=1)
    return apply


def first_outline(root):
    return next(c for c in root["children"] if c["name"].startswith("Outline_"))


def reverse_corners(root):
    first_outline(root)["children"].reverse()


def drop_components(names):
    def change(root):
        root["components"] = [c for c in root["components"] if c["type"] not in names]
    return change
TILE = os.path.join("02. Material", "House", "FloorTile0.json")
DESK = os.path.join("04. Prefab", "Furnitures", "BathObj", "Desk_1.json")

# (name, mutation, expected file suffix and line, expected text)
CASES = [
    ("too few columns", edit_row(2, lambda c: c.pop()), "Q3.txt:2:", "expected 11 columns"),
    ("id of another grade", edit_row(3, set_col(0, "41001")), "Q3.txt:3:", "does not belong to grade 3"),
    ("question number out of range", edit_row(4, set_col(0, "31025")), "Q3.txt:4:", "question number 25"),
    ("equal choices", edit_row(5, lambda c: c.__setitem__(4, c[3])), "Q3.txt:5:", "choices 1 and 2 are the same"),
    ("answer out of range", edit_row(6, set_col(7, "5")), "Q3.txt:6:", "answer must be 1-4"),
    ("marked answer is wrong", edit_row(7, swap_answer), "Q3.txt:7:", "is not the computed answer"),
    ("picture flag without picture", edit_row(2, set_col(2, "True")), "Q3.txt:2:", "missing picture"),
    ("choices of equal value", edit_row(8, lambda c: (c.__setitem__(3, "1/2"), c.__setitem__(4, "2/4"))),
     "Q3.txt:8:", "choices 1 and 2 have the same value"),
    ("unbalanced braces", edit_row(9, lambda c: c.__setitem__(1, "{" + c[1])), "Q3.txt:9:", "unbalanced"),
    ("counter-clockwise outline", edit_json(lambda r: r["blocks"][0]["outline"].reverse()), "furniture.json:",
     "not clockwise"),
    ("outlines do not match the cost", edit_json(lambda r: r["blocks"].pop(0)), "furniture.json:",
     "outlines of Block0 but the recipe costs"),
    ("overlapping outlines", edit_json(lambda r: r["blocks"][1].__setitem__(
        "outline", [[x, y - 30] for x, y in r["blocks"][1]["outline"]])), "furniture.json:", "blocks 0 and 1 overlap"),
    ("broken picture", truncate(os.path.join("01. Texture", "PuzzleBlock", "Block2.png"), 100), "Block2.png:1:", "PNG"),
    ("sound too loud", loud_wav(os.path.join("Sound", "Effect", "Click.wav")), "Click.wav:1:", "above -3 dBFS"),
    ("template names a missing material", edit_text(CHAIR, "Furniture/Palette0_Block1", "Furniture/Nothing"),
     "Chair_0.json:", "names the missing resource '02. Material/Furniture/Nothing'"),
    ("template instance of a missing template",
     write_file(os.path.join("04. Prefab", "Broken.json"), '{"objects": [{"name": "A", "template": "04. Prefab/Nope"}]}'),
     "Broken.json:1:", "template '04. Prefab/Nope' does not exist"),
    ("template without an objects list", write_file(os.path.join("04. Prefab", "Broken.json"), '{"objects": 3}'),
     "Broken.json:1:", "\"objects\" must be a list"),
    ("material with a missing texture", edit_text(TILE, "Model/WoodTile0", "Model/Nope"), "FloorTile0.json:",
     "texture '01. Texture/Model/Nope' does not exist"),
    ("drawing short of an outline", edit_template(CHAIR_DRAWING, lambda r: r["children"].remove(first_outline(r))), "Chair.json:1:",
     "has 1 outlines of Block0 but the recipe costs 2"),
    ("drawing with counter-clockwise corners", edit_template(CHAIR_DRAWING, reverse_corners), "Chair.json:",
     "Outline_Block0_0: corners are not clockwise"),
    ("outline without corners", edit_template(CHAIR_DRAWING, lambda r: first_outline(r).pop("children")), "Chair.json:",
     "an outline needs at least 3 corners"),
    ("dragged block without its component",
     edit_template(os.path.join("04. Prefab", "DragBlock2.json"), drop_components({"Kavo.Mossbrick.Drag_Block"})),
     "DragBlock2.json:1:", "must carry Kavo.Mossbrick.Drag_Block"),
    ("template names an unregistered component",
     edit_text(os.path.join("04. Prefab", "DragBlock1.json"), "Kavo.Mossbrick.Drag_Block", "Kavo.Mossbrick.DragBlok"),
     "DragBlock1.json:", "component type 'Kavo.Mossbrick.DragBlok' is not registered"),
    ("generated model edited by hand", edit_text(CHAIR, '"Seat"', '"Sofa"'), "Chair_0.json:1:",
     "differs from what tools/content/generate_models.py writes"),
    ("placed object shorter than its footprint", edit_text(DESK, '"cell_count": 2', '"cell_count": 1'), "Desk_1.json:",
     "cell_count 1 but the footprint of Desk is 2"),
    ("placed object missing", lambda root, _j: os.remove(os.path.join(root, DESK)), "Desk_1.json:1:", "missing"),
    ("placed object on another model", edit_text(DESK, "Model/Desk_1", "Model/Desk_0"), "Desk_1.json:1:",
     "must be an instance of '04. Prefab/Furnitures/Model/Desk_1'"),
]


def run_case(mutate):
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "Resources")
        shutil.copytree(RESOURCES, root)
        json_path = os.path.join(tmp, "furniture.json")
        shutil.copy(os.path.join(HERE, "furniture.json"), json_path)
        mutate(root, json_path)
        result = subprocess.run([sys.executable, os.path.join(HERE, "lint"), "--resources", root,
                                 "--furniture-json", json_path], capture_output=True, text=True, cwd=tmp)
        return result.returncode, result.stdout


def main():
    failures = 0
    for name, mutate, where, text in CASES:
        code, out = run_case(mutate)
        found = [line for line in out.splitlines() if where in line and text in line]
        if code == 0 or not found:
            failures += 1
            print(f"FAIL {name}: expected '{where} … {text}', exit {code}, got:\n{out}")
        else:
            print(f"ok   {name}: {found[0]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
