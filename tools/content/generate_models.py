#!/usr/bin/env python3
"""Writes the lobby's 3D models as engine templates, with their materials, textures, animator
controllers and the preview scene (see mbcontent/models.py), and adds each recipe's footprint
to tools/content/furniture.json.

    generate_models.py [--check]

Deterministic: an unchanged generator reproduces every file byte for byte. With --check nothing
is written; the files that differ, are missing or are stale are listed and the exit code is 1.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from mbcontent import furniture, models  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def furniture_json_bytes():
    doc = furniture.recipes_json()
    return (json.dumps(doc, ensure_ascii=False, indent=1) + "\n").encode("utf-8")


def expected_files():
    files = models.build()
    files["tools/content/furniture.json"] = furniture_json_bytes()
    return files


def stale_files(files):
    out = []
    for d in models.OWNED_DIRS:
        base = os.path.join(ROOT, d)
        for dirpath, _, names in os.walk(base):
            for name in names:
                rel = os.path.relpath(os.path.join(dirpath, name), ROOT).replace(os.sep, "/")
                if rel not in files:
                    out.append(rel)
    return sorted(out)


def check(files):
    problems = []
    for rel, data in sorted(files.items()):
        path = os.path.join(ROOT, rel)
        if not os.path.exists(path):
            problems.append(f"{rel}: missing (run tools/content/generate_models.py)")
            continue
        with open(path, "rb") as f:
            if f.read() != data:
                problems.append(f"{rel}: differs from what tools/content/generate_models.py writes")
    problems += [f"{rel}: not made by tools/content/generate_models.py (stale?)" for rel in stale_files(files)]
    return problems


def main(argv):
    files = expected_files()
    if argv[1:] == ["--check"]:
        problems = check(files)
        for p in problems:
            print(p)
        return 1 if problems else 0
    if argv[1:]:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for rel in stale_files(files):
        os.remove(os.path.join(ROOT, rel))
    for rel, data in sorted(files.items()):
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    print(f"{len(files)} files written")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
