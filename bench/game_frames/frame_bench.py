#!/usr/bin/env python3
"""Frames, start-up and memory of the real game.

Runs the mossbrick executable headless (and, with --xvfb, in a window under a virtual display)
over scripted visits of each screen with --stats, and reports every screen's median frame as a
fraction of a 60 Hz frame next to the cost of one full-screen opaque copy measured in the same
run; the start-up to the first drawn frame against bench/startup's minimal SDL + SDL_ttf
program; and the peak resident memory of the headless playthrough (embedded school server
included). Times are never checked against a limit: the lines are for reading.

  bench/game_frames/frame_bench.py [--build build/dev] [--frames 300] [--runs 5] [--xvfb]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FRAME_60HZ_MS = 1000.0 / 60.0

LOGIN_AND_LOBBY = """until-active MbScene_Enterance 10
until-tappable MbScene_Enterance/LogInPanel/Panel/Btn_Guest 5
tap MbScene_Enterance/LogInPanel/Panel/Btn_Guest
until-inactive MbScene_Enterance/LogInPanel 10
until-tappable MbScene_Enterance/Canvas_Enterance/Btn_GameStart 5
tap MbScene_Enterance/Canvas_Enterance/Btn_GameStart
tap MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Class4
until-tappable MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Quiz 6
wait 1
"""

# Twenty pieces the child owns, for the house: small ones and the larger kinds, with the cells
# they are placed on (far enough apart for the larger ones).
HOUSE_PIECES = ["Chair_0", "Lamp_0", "Plant_0", "Chair_1", "Lamp_1", "Plant_1", "Chair_2", "Plant_2", "Desk_0",
                "Sofa_0", "Bed_0", "Bookshelf_0", "Wardrobe_0", "Desk_1", "Sofa_1", "Chair_0", "Lamp_0", "Plant_0",
                "Chair_1", "Plant_1"]
HOUSE_CELLS = [(x, z) for z in (0, 3, 6, 9) for x in (0, 3, 6, 9)] + [(1, 1), (8, 1), (1, 8), (8, 8)]


def furnished_house():
    """Opens the arrangement window and places every piece in the house."""
    steps = ["tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_FurnitureArrangement"]
    for x, z in HOUSE_CELLS[:len(HOUSE_PIECES)]:
        steps += [f"drag MbListItem_DragFurniture#0 cell:{x},{z} 0.2", "frames 2"]
    steps.append(f"expect-active BathObject#{len(HOUSE_PIECES) - 1}")
    return "\n".join(steps) + "\n"


# The character walks between free cells of the furnished house, a new target every second.
WALK = "".join(f"tap cell:{x},{z}\nframes 60\n" for x, z in [(4, 5), (7, 2), (2, 4), (5, 7), (4, 1)] * 2)

# Stretches where nothing is touched (the character may still stand idle and timers count).
STILL = {"entrance", "quiz-picture", "lobby-still", "lobby-window", "arrangement", "lobby-20-pieces", "making",
         "gallery-30-pictures"}

# Screen visits: (name, script, extra command-line arguments). {n} is the number of frames
# measured in each still stretch; a stretch ends where the next stats-mark begins.
SCRIPTS = [
    ("entrance", """stats-mark start
until-active MbScene_Enterance 10
stats-mark entrance-fade-in
until-tappable MbScene_Enterance/LogInPanel/Panel/Btn_Guest 5
stats-mark entrance
frames {n}
quit
""", []),
    ("quiz", None, []),
    ("lobby", LOGIN_AND_LOBBY + """stats-mark lobby-still
frames {n}
stats-mark lobby-walk
tap-at 1151 531
frames 150
stats-mark -
wait 4
stats-mark lobby-window-opening
tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_FurnitureMakingSelection
frames 20
stats-mark lobby-window
frames {n}
quit
""", []),
    ("house", LOGIN_AND_LOBBY + furnished_house() + """stats-mark arrangement
frames {n}
stats-mark arrangement-drag
drag cell:3,3 cell:8,4 5
stats-mark -
tap MbScene_Lobby/Canvas_Lobby/Window_FurnitureArrangement/Btn_Close
wait 1
stats-mark lobby-20-pieces
frames {n}
stats-mark lobby-20-pieces-walk
""" + WALK + "quit\n", ["--furniture", ",".join(HOUSE_PIECES)]),
    ("making", LOGIN_AND_LOBBY + """tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_FurnitureMakingSelection
until-active MbScene_Lobby/Canvas_Lobby/Window_FurnitureMakingSelection 2
tap Furniture_Chair
tap MbScene_Lobby/Canvas_Lobby/Window_FurnitureMakingSelection/Btn_Make
until-active MbScene_Lobby/Canvas_Lobby/Window_FurnitureMaking 2
wait 1
stats-mark making
frames {n}
stats-mark making-drag
drag Block1 Outline_Block1_0 5
stats-mark -
quit
""", []),
    ("gallery", LOGIN_AND_LOBBY + """tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_PictureGallery
""" + "".join('tap-text "사진 찍기"\nframes 2\n' for _ in range(30)) + """expect-active MbListItem_Picture#29
wait 1
stats-mark gallery-30-pictures
frames {n}
stats-mark gallery-scroll
drag 960,700 960,300 3
stats-mark -
quit
""", []),
]


def quiz_script():
    """The quiz of grade 4, stage 1 from the lobby up to its first picture question, answered
    right from the shipped table, with every popup closed."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    answers = {}
    with open(os.path.join(root, "assets", "Resources", "03. Data", "Q4.txt"), encoding="utf-8") as f:
        next(f)
        for line in f:
            cells = line.rstrip("\r\n").split("\t")
            if len(cells) >= 8 and cells[0].isdigit():
                answers[int(cells[0])] = (cells[2] == "True", int(cells[7]) - 1)
    steps = ["tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Quiz",
             "until-tappable field:MbWindow_QuizSelect.StageButtons[0] 6",
             "tap-field MbWindow_QuizSelect.StageButtons[0]"]
    for n in range(25):
        picture, right = answers[41000 + n]
        steps.append("until-tappable field:MbWindow_QuizPlay.Button_Answers[0] 5")
        if picture:
            break
        steps += [f"tap-field MbWindow_QuizPlay.Button_Answers[{right}]",
                  "until-tappable field:MbWindow_QuizPlay.FeedBack_AnswerCloseButton 5",
                  "tap-field MbWindow_QuizPlay.FeedBack_AnswerCloseButton"]
    return LOGIN_AND_LOBBY + "\n".join(steps) + f"""
wait 1
stats-mark quiz-picture
frames {{n}}
stats-mark quiz-feedback
tap-field MbWindow_QuizPlay.Button_Answers[{right}]
frames 90
stats-mark -
quit
"""


def read_stats(path):
    frames, summary = [], {}
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if line.startswith("# "):
                summary[parts[0][2:]] = float(parts[1])
            elif len(parts) == len(header):
                row = dict(zip(header, parts))
                frames.append(row)
    return frames, summary


def run_game(prefix, exe, script_text, data_dir, stats, extra, env):
    with tempfile.NamedTemporaryFile("w", suffix=".script", delete=False) as s:
        s.write(script_text)
        script = s.name
    try:
        cmd = prefix + [exe, "--fast", "--data-dir", data_dir, "--script", script, "--stats", stats] + extra
        result = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            sys.stderr.write(result.stderr[-2000:])
            raise SystemExit(f"{' '.join(cmd)} failed with {result.returncode}")
    finally:
        os.unlink(script)


def time_to_first_frame(cmd, env):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    elapsed = None
    for line in proc.stdout:
        if "first frame drawn" in line:
            elapsed = (time.perf_counter() - start) * 1000.0
            break
    proc.stdout.close()
    proc.wait(timeout=120)
    if elapsed is None:
        raise SystemExit(f"{' '.join(cmd)} never drew a frame")
    return elapsed


def median(values):
    return statistics.median(values) if values else float("nan")


def measure_frames(prefix, exe, frames, runs, extra, env, label):
    per_label = {}
    copies, peaks = [], []
    for run in range(runs):
        for name, template, args in SCRIPTS:
            if template is None:
                template = quiz_script()
            with tempfile.TemporaryDirectory() as tmp:
                stats = os.path.join(tmp, "stats.tsv")
                run_game(prefix, exe, template.format(n=frames), os.path.join(tmp, "data"), stats, extra + args, env)
                rows, summary = read_stats(stats)
                copies.append(summary.get("full_screen_copy_ms", float("nan")))
                if name == "lobby":
                    peaks.append(summary.get("peak_rss_kib", 0) / 1024.0)
                # Each run's median per stretch; the report takes the median of those.
                by = {}
                for r in rows:
                    by.setdefault(r["label"], []).append(r)
                for lab, rs in by.items():
                    if lab in ("-", "start"):
                        continue
                    entry = per_label.setdefault(lab, {k: [] for k in ("total_ms", "update_ms", "view_ms", "interface_ms", "present_ms")})
                    for k in entry:
                        entry[k].append(median([float(r[k]) for r in rs]))
    copy = median(copies)
    print(f"== frames ({label}, {frames} frames a stretch, {runs} runs; one full-screen opaque copy = {copy:.3f} ms)")
    print(f"{'screen':24} {'frame ms':>9} {'/60 Hz':>7} {'/copy':>7}   update   3D view  interface  present  update/60 Hz")
    for lab, entry in per_label.items():
        total = median(entry["total_ms"])
        update = median(entry["update_ms"])
        parts = "  ".join(f"{median(entry[k]):8.3f}" for k in ("update_ms", "view_ms", "interface_ms", "present_ms"))
        print(f"{lab:24} {total:9.3f} {total / FRAME_60HZ_MS:7.3f} {total / copy if copy else float('nan'):7.1f}  {parts}"
              f"  {update / FRAME_60HZ_MS:11.4f}")
    for lab, entry in per_label.items():
        total = median(entry["total_ms"])
        update = median(entry["update_ms"])
        goal = "<= 0.18" if lab.startswith("quiz") else "<= 0.25"
        if lab in STILL:
            goal += ", still <= 0.05"
        print(f"ratio {label}/{lab} frame / 60 Hz frame = {total / FRAME_60HZ_MS:.3f} (goal {goal})")
        print(f"ratio {label}/{lab} update / 60 Hz frame = {update / FRAME_60HZ_MS:.4f} (goal <= 0.02)")
    if peaks:
        print(f"ratio {label} peak resident memory of the playthrough = {max(peaks):.1f} MiB (goal <= 64)")


# Kept to the clock (no --fast), as a child sees it: the splash's fades and its 1.5 s are part of it.
TAPPABLE = """until-tappable MbScene_Enterance/LogInPanel/Panel/Btn_Guest 20
stats-mark tappable
frames 1
quit
"""


def time_to_tappable(exe, extra, env):
    with tempfile.NamedTemporaryFile("w", suffix=".script", delete=False) as s:
        s.write(TAPPABLE)
        script = s.name
    try:
        with tempfile.TemporaryDirectory() as tmp:
            stats = os.path.join(tmp, "stats.tsv")
            cmd = [exe, "--data-dir", os.path.join(tmp, "data"), "--script", script, "--stats", stats] + \
                [e for e in extra if e != "--fast"]
            result = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=120)
            if result.returncode != 0:
                sys.stderr.write(result.stderr[-2000:])
                return float("nan")
            return read_stats(stats)[1].get("mark_ms:tappable", float("nan"))
    finally:
        os.unlink(script)


def measure_startup(exe, baseline, font, runs, extra, env, label, window_flag):
    game, base, tappable = [], [], []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as tmp:
            game.append(time_to_first_frame([exe, "--frames", "1", "--data-dir", os.path.join(tmp, "data")] + extra, env))
        base.append(time_to_first_frame([baseline, font] + window_flag, env))
    for _ in range(min(runs, 3)):
        tappable.append(time_to_tappable(exe, extra, env))
    g, b = median(game), median(base)
    print(f"== start-up to the first drawn frame ({label}, fresh data folder, median of {runs})")
    print(f"game {g:.1f} ms, minimal SDL + SDL_ttf program {b:.1f} ms")
    print(f"ratio {label} start-up game / minimal = {g / b:.2f} (goal <= 4)")
    print(f"{label} launch to the entrance's login panel tappable, kept to the clock = {median(tappable):.0f} ms "
          f"(the splash's own fades and pause are 3.5 s of it)")


def measure_playthrough_memory(exe, label, launcher, window_args, env):
    """Peak resident memory of the whole scripted playthrough of tests/e2e (account login, quiz,
    making, arranging, a picture, the ranking, the exit), embedded school server included."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with tempfile.TemporaryDirectory() as tmp:
        stats = os.path.join(tmp, "stats.tsv")
        cmd = ["cmake", f"-DMOSSBRICK={os.path.abspath(exe)}",
               f"-DTABLE={os.path.join(root, 'assets', 'Resources', '03. Data', 'Q4.txt')}", "-DGRADE=4", "-DSTAGE=3",
               f"-DSCRIPTS={os.path.join(root, 'tests', 'e2e', 'full_playthrough.script')}",
               f"-DOUT_DIR={os.path.join(tmp, 'out')}", f"-DDATA_DIR={os.path.join(tmp, 'data')}",
               "-DARGS=" + "|".join(window_args + ["--stats", stats])]
        if launcher:
            cmd += ["-DWINDOW=ON", "-DLAUNCHER=" + "|".join(launcher)]
        cmd += ["-P", os.path.join(root, "tests", "e2e", "quiz_playthrough.cmake")]
        result = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=900, cwd=root)
        if result.returncode != 0:
            sys.stderr.write(result.stdout[-1500:] + result.stderr[-1500:])
            print(f"{label} whole playthrough failed; no memory figure")
            return
        peak = read_stats(stats)[1].get("peak_rss_kib", 0) / 1024.0
        print(f"ratio {label} peak resident memory of the whole playthrough = {peak:.1f} MiB (goal <= 64)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build/dev")
    ap.add_argument("--frames", type=int, default=300)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--xvfb", action="store_true", help="also measure in a window under xvfb-run")
    args = ap.parse_args()
    exe = os.path.join(args.build, "app", "mossbrick")
    baseline = os.path.join(args.build, "bench", "startup", "startup_baseline")
    for f in (exe, baseline):
        if not os.access(f, os.X_OK):
            raise SystemExit(f"{f} is not built")
    font = os.environ.get("MB_FONT") or subprocess.run(
        ["fc-match", "NanumGothic", "--format=%{file}"], capture_output=True, text=True).stdout.strip()
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", MB_STARTUP_MARK="1")
    headless_env = dict(env, SDL_VIDEODRIVER="dummy")
    measure_frames([], exe, args.frames, args.runs, ["--headless"], headless_env, "headless")
    measure_startup(exe, baseline, font, args.runs, ["--headless", "--fast"], headless_env, "headless", [])
    measure_playthrough_memory(exe, "headless", [], [], headless_env)
    if args.xvfb:
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            print("xvfb-run is not installed; window figures skipped")
            return
        win_env = dict(env, MB_RENDER_DRIVER="software")
        # Each run gets a display of its own.
        measure_frames([xvfb, "-a", "-s", "-screen 0 1920x1080x24"], exe, args.frames, args.runs, [], win_env, "window")
        measure_playthrough_memory(exe, "window", [xvfb, "-a", "-s", "-screen 0 1920x1080x24"], ["--window", "1920x1080"],
                                   win_env)
        # The start-up inside one display: starting the display is not the game's start-up.
        result = subprocess.run([xvfb, "-a", "-s", "-screen 0 1920x1080x24", sys.executable, os.path.abspath(__file__),
                                 "--startup-inside", exe, baseline, font, str(args.runs)], env=win_env,
                                capture_output=True, text=True, timeout=900)
        sys.stdout.write(result.stdout)
        if result.returncode != 0:
            sys.stderr.write(result.stderr[-2000:])


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--startup-inside":
        exe, baseline, font, runs = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
        measure_startup(exe, baseline, font, runs, [], dict(os.environ), "window", ["--window"])
    else:
        main()
