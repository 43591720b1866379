#!/usr/bin/env python3
"""Writes the furniture-making screens (see mbcontent/making_board.py): the outline drawings,
the dragged blocks, the two lobby windows, the warning animation and their pictures.

    generate_making_board.py [--check]

Deterministic: an unchanged generator reproduces every file byte for byte. With --check nothing
is written; the files that differ or are missing are listed and the exit code is 1.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from mbcontent import making_board  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def differing(files):
    out = []
    for rel, data in sorted(files.items()):
        path = os.path.join(ROOT, rel)
        if not os.path.exists(path):
            out.append(f"{rel}: missing")
            continue
        with open(path, "rb") as f:
            if f.read() != data:
                out.append(f"{rel}: differs from what the generator writes")
    return out


def main(argv):
    files = making_board.build()
    if "--check" in argv:
        problems = differing(files)
        for p in problems:
            print(p)
        return 1 if problems else 0
    for rel, data in files.items():
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    print(f"{len(files)} files written")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
