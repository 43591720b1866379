#!/usr/bin/env python3
"""Writes the game's generated content into assets/Resources/ and the picture description.

    generate.py <pictures.json>

Tables, furniture.json and sounds are written directly; the pictures are described in
<pictures.json> for mb_content_pictures to draw (generate.sh runs both).
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from mbcontent import furniture, quiz, sound, ui_art  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RESOURCES = os.path.join(ROOT, "assets", "Resources")


def remove_stale_question_pictures(pictures):
    """Deletes question pictures of earlier runs that no question shows any more."""
    wanted = {os.path.normpath(os.path.join(RESOURCES, p.path + ".png")) for p in pictures}
    texture = os.path.join(RESOURCES, "01. Texture")
    for folder in sorted(os.listdir(texture)):
        if not re.fullmatch(r"[3-6]_[1-6]", folder):
            continue
        for name in sorted(os.listdir(os.path.join(texture, folder))):
            path = os.path.normpath(os.path.join(texture, folder, name))
            if re.fullmatch(r"Q_\d_\d_\d+\.png", name) and path not in wanted:
                os.remove(path)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    built = quiz.build_all()
    quiz.write_tables(RESOURCES, built)
    with open(os.path.join(RESOURCES, "03. Data", "Furnitures.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write(furniture.table_text())
    with open(os.path.join(HERE, "furniture.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(furniture.recipes_json(), f, ensure_ascii=False, indent=1)
        f.write("\n")
    pictures = quiz.pictures(built) + furniture.pictures() + furniture.block_pictures() + ui_art.pictures()
    remove_stale_question_pictures(quiz.pictures(built))
    with open(argv[1], "w", encoding="utf-8") as f:
        json.dump({"font_regular": "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                   "font_bold": "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
                   "pictures": [p.to_json() for p in pictures]}, f, ensure_ascii=False)
    sound.write_all(RESOURCES)
    count = sum(len(q) for q in built.values())
    print(f"{count} questions, {len(pictures)} pictures described in {argv[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
