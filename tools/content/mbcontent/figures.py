"""Pictures for picture questions: clocks, rulers, shapes with measures, fractions, graphs, solids.

Every function draws onto a new Picture at the given resource path and returns it. What the
picture shows is exactly the parameters passed in, which are the question's own parameters.
"""
import math

from .draw import (BLUE, GREEN, GREY, INK, LIGHT_BLUE, LIGHT_GREEN, LIGHT_PURPLE, LIGHT_RED, LIGHT_YELLOW, ORANGE,
                   PAPER, PURPLE, RED, WHITE, YELLOW, Picture)

W, H = 600, 450


def base_ten(path, n):
    """Base-ten blocks: hundreds as flats, tens as rods, ones as cubes."""
    p = Picture(path)
    hundreds, tens, ones = n // 100, n // 10 % 10, n % 10
    x = 24
    cell = 11
    for _ in range(hundreds):
        p.rect(x, 60, cell * 10, cell * 10, fill=LIGHT_YELLOW, stroke=ORANGE, width=3)
        for k in range(1, 10):
            p.line(x + k * cell, 60, x + k * cell, 60 + cell * 10, ORANGE, 1.5)
            p.line(x, 60 + k * cell, x + cell * 10, 60 + k * cell, ORANGE, 1.5)
        x += cell * 10 + 14
        if x > W - 120:
            break
    y0 = 210
    x = 24
    for _ in range(tens):
        p.rect(x, y0, cell, cell * 10, fill=LIGHT_GREEN, stroke=GREEN, width=3)
        for k in range(1, 10):
            p.line(x, y0 + k * cell, x + cell, y0 + k * cell, GREEN, 1.5)
        x += cell + 12
    x = 24 + max(tens, 1) * (cell + 12) + 20
    for i in range(ones):
        cx = x + (i % 5) * (cell + 10)
        cy = y0 + 40 + (i // 5) * (cell + 12)
        p.rect(cx, cy, cell + 2, cell + 2, fill=LIGHT_BLUE, stroke=BLUE, width=3)
    p.text(W / 2, 400, "백 모형 · 십 모형 · 일 모형", 26, GREY)
    return p


def number_cards(path, digits):
    p = Picture(path)
    n = len(digits)
    cw, gap = 96, 24
    x0 = (W - n * cw - (n - 1) * gap) / 2
    for i, d in enumerate(digits):
        x = x0 + i * (cw + gap)
        p.rounded_rect(x, 140, cw, 140, 16, fill=WHITE, stroke=BLUE, width=5)
        p.text(x + cw / 2, 210, str(d), 72, INK, True)
    p.text(W / 2, 350, "수 카드", 30, GREY)
    return p


def price_tags(path, items):
    """Items as (name, price) tags."""
    p = Picture(path)
    n = len(items)
    tw, gap = 170, 24
    x0 = (W - n * tw - (n - 1) * gap) / 2
    colors = [LIGHT_RED, LIGHT_BLUE, LIGHT_GREEN, LIGHT_YELLOW]
    for i, (name, price) in enumerate(items):
        x = x0 + i * (tw + gap)
        p.rounded_rect(x, 110, tw, 230, 18, fill=colors[i % 4], stroke=INK, width=4)
        p.circle(x + tw / 2, 136, 9, fill=WHITE, stroke=INK, width=3)
        p.text(x + tw / 2, 200, name, 34, INK, True)
        p.text(x + tw / 2, 280, f"{price:,}원" if price >= 10000 else f"{price}원", 34, RED, True)
    return p


def dot_array(path, rows, cols, color=RED):
    p = Picture(path)
    r = min(15, (W - 80) / cols / 2.6, (H - 80) / rows / 2.6)
    gx = (W - 60) / cols
    gy = min((H - 60) / rows, gx * 1.2)
    y0 = (H - gy * (rows - 1)) / 2
    x0 = (W - gx * (cols - 1)) / 2
    for i in range(rows):
        for j in range(cols):
            p.circle(x0 + j * gx, y0 + i * gy, r, fill=color, stroke=INK, width=2)
    return p


def bags(path, groups, per, label):
    """`groups` bags each labelled with how many things it holds."""
    p = Picture(path)
    cols = min(groups, 5)
    rows = (groups + cols - 1) // cols
    bw, bh = 96, 110
    gx = (W - 40) / cols
    gy = 150 if rows > 1 else 0
    y0 = H / 2 - (rows - 1) * gy / 2
    for k in range(groups):
        i, j = divmod(k, cols)
        cx = 20 + gx * (j + 0.5)
        cy = y0 + i * gy
        p.poly([(cx - bw / 2 + 10, cy - bh / 2 + 18), (cx + bw / 2 - 10, cy - bh / 2 + 18), (cx + bw / 2, cy + bh / 2),
                (cx - bw / 2, cy + bh / 2)], fill=LIGHT_YELLOW, stroke=ORANGE, width=4)
        p.line(cx - 20, cy - bh / 2 + 18, cx + 20, cy - bh / 2 + 18, ORANGE, 8)
        p.text(cx, cy + 14, f"{per}{label}", 28, INK, True)
    return p


def clock(path, h, m):
    p = Picture(path)
    cx, cy, r = W / 2, H / 2, 200
    p.circle(cx, cy, r, fill=WHITE, stroke=INK, width=8)
    for k in range(60):
        a = math.radians(90 - k * 6)
        inner = r - (22 if k % 5 == 0 else 11)
        p.line(cx + inner * math.cos(a), cy - inner * math.sin(a), cx + (r - 6) * math.cos(a), cy - (r - 6) * math.sin(a),
               INK, 4 if k % 5 == 0 else 2)
    for k in range(1, 13):
        a = math.radians(90 - k * 30)
        p.text(cx + (r - 48) * math.cos(a), cy - (r - 48) * math.sin(a), str(k), 34, INK, True)
    ha = math.radians(90 - ((h % 12) * 30 + m * 0.5))
    ma = math.radians(90 - m * 6)
    p.line(cx, cy, cx + 100 * math.cos(ha), cy - 100 * math.sin(ha), BLUE, 12)
    p.line(cx, cy, cx + 160 * math.cos(ma), cy - 160 * math.sin(ma), RED, 7)
    p.circle(cx, cy, 12, fill=INK)
    return p


def ruler(path, start_mm, length_mm, thing="연필"):
    """A ruler in centimetres with a bar lying along it from start_mm to start_mm + length_mm."""
    p = Picture(path)
    cm_total = 12
    x0, scale = 30, (W - 60) / cm_total / 10  # pixels per millimetre
    top = 250
    p.rect(x0 - 14, top, cm_total * 10 * scale + 28, 120, fill=LIGHT_YELLOW, stroke=ORANGE, width=4)
    for mm in range(cm_total * 10 + 1):
        x = x0 + mm * scale
        tick = 42 if mm % 10 == 0 else 30 if mm % 5 == 0 else 18
        p.line(x, top, x, top + tick, INK, 2.5 if mm % 10 == 0 else 1.5)
        if mm % 10 == 0:
            p.text(x, top + 70, str(mm // 10), 26, INK, True)
    p.text(x0 + cm_total * 10 * scale - 10, top + 100, "cm", 22, INK)
    a = x0 + start_mm * scale
    b = x0 + (start_mm + length_mm) * scale
    color = {"연필": YELLOW, "끈": BLUE, "막대": GREEN, "크레파스": RED}.get(thing, YELLOW)
    if thing == "연필":
        p.poly([(a, 190), (b - 40, 190), (b, 212), (b - 40, 234), (a, 234)], fill=color, stroke=INK, width=4)
        p.poly([(b - 40, 190), (b, 212), (b - 40, 234)], fill=(240, 210, 170, 255), stroke=INK, width=4)
        p.poly([(b - 12, 205), (b, 212), (b - 12, 219)], fill=INK)
    else:
        p.rounded_rect(a, 196, b - a, 34, 10, fill=color, stroke=INK, width=4)
    p.dashed(a, 160, a, top, GREY, 2)
    p.dashed(b, 160, b, top, GREY, 2)
    p.text(W / 2, 80, thing, 34, INK, True)
    return p


def fraction_circles(path, parts, shaded_list, colors=(ORANGE, BLUE, GREEN)):
    """One circle per entry of shaded_list, each cut into `parts` equal pieces."""
    p = Picture(path)
    n = len(shaded_list)
    r = min(160, (W - 40) / n / 2 - 20)
    for i, shaded in enumerate(shaded_list):
        cx = W / n * (i + 0.5)
        cy = H / 2
        p.circle(cx, cy, r, fill=WHITE)
        for k in range(shaded):
            a0 = 90 - k * 360 / parts
            p.sector(cx, cy, r, a0 - 360 / parts, a0, fill=colors[i % len(colors)])
        for k in range(parts):
            a = math.radians(90 - k * 360 / parts)
            p.line(cx, cy, cx + r * math.cos(a), cy - r * math.sin(a), INK, 3)
        p.circle(cx, cy, r, stroke=INK, width=5)
    return p


def fraction_bars(path, parts, shaded_list, labels=None, colors=(ORANGE, BLUE, GREEN)):
    p = Picture(path)
    n = len(shaded_list)
    bw = W - 140 if labels else W - 60
    x0 = 110 if labels else 30
    bh = 70
    gap = (H - n * bh) / (n + 1)
    for i, shaded in enumerate(shaded_list):
        parts_i = parts[i] if isinstance(parts, (list, tuple)) else parts
        y = gap + i * (bh + gap)
        p.rect(x0, y, bw, bh, fill=WHITE)
        cw = bw / parts_i
        for k in range(shaded):
            p.rect(x0 + k * cw, y, cw, bh, fill=colors[i % len(colors)])
        for k in range(1, parts_i):
            p.line(x0 + k * cw, y, x0 + k * cw, y + bh, INK, 3)
        p.rect(x0, y, bw, bh, stroke=INK, width=5)
        if labels:
            p.text(55, y + bh / 2, labels[i], 34, INK, True)
    return p


def protractor(path, deg):
    """A protractor with one ray along 0° and one at `deg`."""
    p = Picture(path)
    cx, cy, r = W / 2, 370, 250
    pts = p.arc_points(cx, cy, r, 0, 180, 60)
    p.poly(pts + [(cx - r, cy), (cx + r, cy)], fill=(222, 238, 255, 255), stroke=BLUE, width=4)
    for k in range(0, 181):
        a = math.radians(k)
        inner = r - (30 if k % 10 == 0 else 18 if k % 5 == 0 else 10)
        if k % 5 == 0 or True:
            p.line(cx + inner * math.cos(a), cy - inner * math.sin(a), cx + r * math.cos(a), cy - r * math.sin(a), BLUE,
                   2.5 if k % 10 == 0 else 1.2)
        if k % 30 == 0:
            p.text(cx + (r - 54) * math.cos(a), cy - (r - 54) * math.sin(a), str(k), 24, BLUE, True)
    p.line(cx - r - 10, cy, cx + r + 10, cy, BLUE, 3)
    p.line(cx, cy, cx + (r + 30), cy, RED, 7)
    a = math.radians(deg)
    p.line(cx, cy, cx + (r + 30) * math.cos(a), cy - (r + 30) * math.sin(a), RED, 7)
    p.poly(p.arc_points(cx, cy, 60, 0, deg), stroke=RED, width=4, closed=False)
    p.circle(cx, cy, 8, fill=INK)
    return p


def angle_rays(path, deg, label="?"):
    """Two rays meeting at a vertex with the angle between them marked."""
    p = Picture(path)
    cx, cy = 180 if deg <= 120 else W / 2, 340
    rot = 0
    L = 280 if deg <= 120 else 220
    p.line(cx, cy, cx + L * math.cos(math.radians(rot)), cy - L * math.sin(math.radians(rot)), INK, 7)
    p.line(cx, cy, cx + L * math.cos(math.radians(rot + deg)), cy - L * math.sin(math.radians(rot + deg)), INK, 7)
    if deg == 90:
        p.right_angle(cx, cy, 1, 0, 0, -1, 36, RED)
    else:
        p.poly(p.arc_points(cx, cy, 60, rot, rot + deg), stroke=RED, width=4, closed=False)
    mid = math.radians(rot + deg / 2)
    if label:
        p.label_box(cx + 110 * math.cos(mid), cy - 110 * math.sin(mid), label, RED, 32)
    p.circle(cx, cy, 8, fill=INK)
    return p


def quadrilateral_points(angles, box=(90, 70, 510, 380)):
    """Corners (screen pixels, y down) of a convex quadrilateral whose interior angles at the
    corners 0-3 are `angles` (degrees), fitted into the box. The corners go clockwise on screen
    from the lower left; the side lengths are chosen as even as the angles allow."""
    a = [math.radians(v) for v in angles]
    # Walking the sides with y up, each corner turns left by the exterior angle.
    heading = [0.0]
    for k in (1, 2, 3):
        heading.append(heading[-1] + math.pi - a[k])
    u = [(math.cos(t), math.sin(t)) for t in heading]
    best = None
    for step in range(1, 60):
        t = 0.4 + step * 0.03  # length of side 1 against side 0
        rx, ry = -(u[0][0] + t * u[1][0]), -(u[0][1] + t * u[1][1])
        det = u[2][0] * u[3][1] - u[2][1] * u[3][0]
        if abs(det) < 1e-9:
            continue
        l2 = (rx * u[3][1] - ry * u[3][0]) / det
        l3 = (u[2][0] * ry - u[2][1] * rx) / det
        if l2 <= 0 or l3 <= 0:
            continue
        sides = [1.0, t, l2, l3]
        spread = max(sides) / min(sides)
        if best is None or spread < best[0]:
            best = (spread, sides)
    if best is None:
        raise ValueError(f"no quadrilateral with the angles {angles}")
    pts = [(0.0, 0.0)]
    for k in range(3):
        x, y = pts[-1]
        pts.append((x + best[1][k] * u[k][0], y + best[1][k] * u[k][1]))
    xs, ys = [x for x, _ in pts], [y for _, y in pts]
    x0, y0, x1, y1 = box
    s = min((x1 - x0) / (max(xs) - min(xs)), (y1 - y0) / (max(ys) - min(ys)))
    ox = (x0 + x1) / 2 - (min(xs) + max(xs)) / 2 * s
    oy = (y0 + y1) / 2 + (min(ys) + max(ys)) / 2 * s
    return [(ox + x * s, oy - y * s) for x, y in pts]


def corner_angle(pts, i):
    """Interior angle in degrees at corner i of a convex polygon."""
    (ax, ay), (vx, vy), (bx, by) = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
    d = math.degrees(math.atan2(ay - vy, ax - vx) - math.atan2(by - vy, bx - vx)) % 360
    return min(d, 360 - d)


def polygon_figure(path, pts, edge_labels=(), angle_labels=(), heights=(), fill=LIGHT_BLUE, right_angles=()):
    """A polygon in picture pixels with labelled edges (index, text), angles (index, text),
    dashed heights ((x1,y1,x2,y2,text)) and right-angle marks at corner indices."""
    p = Picture(path)
    p.poly(pts, fill=fill, stroke=INK, width=6)
    n = len(pts)
    cx = sum(x for x, _ in pts) / n
    cy = sum(y for _, y in pts) / n
    for x1, y1, x2, y2, text in heights:
        p.dashed(x1, y1, x2, y2, RED, 4)
        p.right_angle(x2, y2, 0, -1 if y1 < y2 else 1, 1 if x2 < cx else -1, 0, 16, RED)
        p.label_box(x1 + 40 if x1 >= cx else x1 - 40, (y1 + y2) / 2, text, RED, 28)
    for i in right_angles:
        vx, vy = pts[i]
        ax, ay = pts[(i - 1) % n]
        bx, by = pts[(i + 1) % n]
        la, lb = math.hypot(ax - vx, ay - vy), math.hypot(bx - vx, by - vy)
        p.right_angle(vx, vy, (ax - vx) / la, (ay - vy) / la, (bx - vx) / lb, (by - vy) / lb, 20, INK)
    for i, text in edge_labels:
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % n]
        mx, my = (x1 + x2) / 2, (y1 + y2) / 2
        dx, dy = mx - cx, my - cy
        d = math.hypot(dx, dy) or 1
        p.label_box(mx + dx / d * 34, my + dy / d * 34, text, BLUE, 30)
    for i, text in angle_labels:
        vx, vy = pts[i]
        ax, ay = pts[(i - 1) % n]
        bx, by = pts[(i + 1) % n]
        # The arc of the angle, then the label inside the corner on its bisector.
        t1 = math.degrees(math.atan2(-(ay - vy), ax - vx))
        t2 = math.degrees(math.atan2(-(by - vy), bx - vx))
        span = (t2 - t1) % 360
        if span > 180:
            t1, span = t2, 360 - span
        p.poly(p.arc_points(vx, vy, 26, t1, t1 + span), stroke=RED, width=3, closed=False)
        mid = math.radians(t1 + span / 2)
        reach = 56 if span >= 60 else 56 + (60 - span) * 1.2
        p.label_box(vx + math.cos(mid) * reach, vy - math.sin(mid) * reach, text, RED, 28)
    return p


def bar_graph(path, title, labels, values, unit, step, vmax=None):
    p = Picture(path)
    vmax = vmax or (max(values) // step + 1) * step
    left, right, top, bottom = 90, W - 30, 70, H - 60
    p.text(W / 2, 32, title, 30, INK, True)
    lines = vmax // step
    for k in range(lines + 1):
        y = bottom - (bottom - top) * k / lines
        p.line(left, y, right, y, (210, 214, 224, 255), 2)
        p.text(left - 14, y, str(k * step), 22, INK, False, "r")
    p.text(left - 50, top - 28, f"({unit})", 20, GREY)
    n = len(labels)
    bw = (right - left) / n
    colors = [ORANGE, BLUE, GREEN, PURPLE, RED, YELLOW]
    for i, (lab, v) in enumerate(zip(labels, values)):
        x = left + bw * i + bw * 0.2
        h = (bottom - top) * v / vmax
        p.rect(x, bottom - h, bw * 0.6, h, fill=colors[i % 6], stroke=INK, width=3)
        p.text(left + bw * (i + 0.5), bottom + 26, lab, 24, INK, True)
    p.line(left, top - 10, left, bottom, INK, 4)
    p.line(left, bottom, right, bottom, INK, 4)
    return p


def line_graph(path, title, labels, values, unit, step, vmin=0, vmax=None):
    """A line graph; when the values axis does not start at 0 (vmin > 0) its lowest interval
    runs from 0 to vmin and carries the wavy break mark."""
    p = Picture(path)
    vmax = vmax or (max(values) // step + 1) * step
    left, right, top, bottom = 90, W - 30, 70, H - 60
    p.text(W / 2, 32, title, 30, INK, True)
    skip = 1 if vmin else 0
    lines = (vmax - vmin) // step + skip
    unit_h = (bottom - top) / lines

    def y_of(v):
        return bottom - unit_h * (skip + (v - vmin) / step)

    for k in range(lines + 1):
        y = bottom - unit_h * k
        p.line(left, y, right, y, (210, 214, 224, 255), 2)
        p.text(left - 14, y, str(0 if k < skip else vmin + (k - skip) * step), 22, INK, False, "r")
    p.text(left - 50, top - 28, f"({unit})", 20, GREY)
    n = len(labels)
    gx = (right - left) / n
    pts = []
    for i, (lab, v) in enumerate(zip(labels, values)):
        x = left + gx * (i + 0.5)
        pts.append((x, y_of(v)))
        p.line(x, bottom, x, top, (226, 230, 238, 255), 1.5)
        p.text(x, bottom + 26, lab, 22, INK, True)
    p.polyline(pts, BLUE, 5)
    for x, y in pts:
        p.circle(x, y, 9, fill=RED, stroke=INK, width=2)
    p.line(left, top - 10, left, bottom, INK, 4)
    p.line(left, bottom, right, bottom, INK, 4)
    if skip:
        # The wavy break mark in the skipped interval between 0 and vmin.
        y1 = bottom - unit_h / 2
        gap = 6
        p.rect(left - 16, y1 - gap, 32, gap * 2, fill=PAPER)
        for dy in (-gap, gap):
            p.polyline([(left - 16, y1 + dy + 5), (left - 6, y1 + dy - 4), (left + 6, y1 + dy + 4), (left + 16, y1 + dy - 5)], INK, 3)
    return p


def cuboid(path, w, h, d, labels, hidden=True, fill=LIGHT_BLUE, cubes=False):
    """A cuboid seen from the front right, w × h front face, d going back; labels = (w, h, d).
    With `cubes` it is built of w × h × d unit cubes, their edges drawn on the visible faces."""
    p = Picture(path)
    scale = min(300 / (w + d * 0.5), 260 / (h + d * 0.5))
    fw, fh, dd = w * scale, h * scale, d * scale * 0.5
    x0 = (W - fw - dd) / 2
    y0 = (H + fh - dd) / 2 + dd / 2
    A = (x0, y0)
    B = (x0 + fw, y0)
    C = (x0 + fw, y0 - fh)
    D = (x0, y0 - fh)
    off = (dd, -dd)
    B2 = (B[0] + off[0], B[1] + off[1])
    C2 = (C[0] + off[0], C[1] + off[1])
    D2 = (D[0] + off[0], D[1] + off[1])
    A2 = (A[0] + off[0], A[1] + off[1])
    shade_top = tuple(max(0, c - 18) for c in fill[:3]) + (255,)
    shade_side = tuple(max(0, c - 40) for c in fill[:3]) + (255,)
    p.poly([A, B, C, D], fill=fill, stroke=INK, width=5)
    p.poly([D, C, C2, D2], fill=shade_top, stroke=INK, width=5)
    p.poly([B, B2, C2, C], fill=shade_side, stroke=INK, width=5)
    if cubes:
        # The unit cubes: the grid of their edges on the three faces that show.
        for i in range(1, w):
            x = A[0] + fw * i / w
            p.line(x, A[1], x, D[1], INK, 2.5)
            p.line(x, D[1], x + dd, D[1] - dd, INK, 2.5)
        for j in range(1, h):
            y = A[1] - fh * j / h
            p.line(A[0], y, B[0], y, INK, 2.5)
            p.line(B[0], y, B[0] + dd, y - dd, INK, 2.5)
        for k in range(1, d):
            ox, oy = dd * k / d, -dd * k / d
            p.line(D[0] + ox, D[1] + oy, C[0] + ox, C[1] + oy, INK, 2.5)
            p.line(B[0] + ox, B[1] + oy, C[0] + ox, C[1] + oy, INK, 2.5)
    elif hidden:
        p.dashed(*A, *A2, GREY, 3)
        p.dashed(*A2, *B2, GREY, 3)
        p.dashed(*A2, *D2, GREY, 3)
    lw, lh, ld = labels
    if lw:
        p.label_box((A[0] + B[0]) / 2, A[1] + 30, lw, BLUE, 30)
    if lh:
        p.label_box(A[0] - 50, (A[1] + D[1]) / 2, lh, BLUE, 30)
    if ld:
        p.label_box((B[0] + B2[0]) / 2 + 48, (B[1] + B2[1]) / 2 + 8, ld, BLUE, 30)
    return p


def circle_measure(path, label, show="radius", fill=LIGHT_YELLOW):
    p = Picture(path)
    cx, cy, r = W / 2, H / 2, 180
    p.circle(cx, cy, r, fill=fill, stroke=INK, width=6)
    if show == "radius":
        p.line(cx, cy, cx + r, cy, RED, 5)
        p.label_box(cx + r / 2, cy - 30, label, RED, 32)
    else:
        p.line(cx - r, cy, cx + r, cy, RED, 5)
        p.label_box(cx, cy - 30, label, RED, 32)
    # The centre: a point named with the letter ㅇ, as the class names it.
    p.circle(cx, cy, 7, fill=INK)
    p.label_box(cx - 10, cy + 42, "중심 ㅇ", INK, 28)
    return p


def number_line(path, start, tick, count, marks, labels_every=None, fmt=str):
    """A number line from `start` with `count` ticks of size `tick`; marks = [(index, text)]."""
    p = Picture(path)
    left, right, y = 40, W - 40, 240
    p.line(left - 10, y, right + 10, y, INK, 5)
    gx = (right - left) / count
    labels_every = labels_every or count
    for k in range(count + 1):
        x = left + gx * k
        big = k % labels_every == 0
        p.line(x, y - (22 if big else 13), x, y + (22 if big else 13), INK, 4 if big else 2.5)
        if big:
            p.text(x, y + 52, fmt(start + tick * k), 30, INK, True)
    for idx, text in marks:
        x = left + gx * idx
        p.poly([(x, y - 30), (x - 14, y - 58), (x + 14, y - 58)], fill=RED)
        p.label_box(x, y - 92, text, RED, 32)
    return p


def beaker(path, amount_ml, capacity_ml=1000, step_ml=100):
    p = Picture(path)
    x, w, top, bottom = 200, 200, 60, 400
    level = bottom - (bottom - top) * amount_ml / capacity_ml
    p.rect(x, level, w, bottom - level, fill=(150, 200, 250, 255))
    p.polyline([(x, top - 10), (x, bottom), (x + w, bottom), (x + w, top - 10)], INK, 6)
    for v in range(step_ml, capacity_ml + 1, step_ml):
        yy = bottom - (bottom - top) * v / capacity_ml
        p.line(x + w - 40, yy, x + w, yy, INK, 3)
        p.text(x + w + 14, yy, f"{v} mL" if v < 1000 else "1 L", 22, INK, False, "l")
        if v + step_ml // 2 <= capacity_ml:
            yh = bottom - (bottom - top) * (v - step_ml // 2) / capacity_ml
            p.line(x + w - 20, yh, x + w, yh, INK, 2)
    return p


def table(path, rows, col_widths=None, header_fill=LIGHT_BLUE, size=28):
    """A table of texts; the first row is the header."""
    p = Picture(path)
    ncols = len(rows[0])
    col_widths = col_widths or [(W - 40) / ncols] * ncols
    total = sum(col_widths)
    rh = min(70, (H - 40) / len(rows))
    x0 = (W - total) / 2
    y0 = (H - rh * len(rows)) / 2
    for i, row in enumerate(rows):
        x = x0
        for j, cell in enumerate(row):
            p.rect(x, y0 + i * rh, col_widths[j], rh, fill=header_fill if i == 0 else WHITE, stroke=INK, width=3)
            p.text(x + col_widths[j] / 2, y0 + i * rh + rh / 2, cell, size, RED if cell == "?" else INK, i == 0)
            x += col_widths[j]
    return p


def scale_weight(path, kg, g):
    """A dial scale whose needle shows kg kilograms and g grams (full turn = 4 kg)."""
    p = Picture(path)
    cx, cy, r = W / 2, 230, 180
    p.rounded_rect(cx - 230, cy + 120, 460, 80, 20, fill=LIGHT_RED, stroke=INK, width=5)
    p.circle(cx, cy, r, fill=WHITE, stroke=INK, width=7)
    for k in range(40):
        a = math.radians(90 - k * 9)
        inner = r - (26 if k % 10 == 0 else 16 if k % 5 == 0 else 9)
        p.line(cx + inner * math.cos(a), cy - inner * math.sin(a), cx + (r - 6) * math.cos(a), cy - (r - 6) * math.sin(a),
               INK, 4 if k % 10 == 0 else 2)
        if k % 10 == 0:
            p.text(cx + (r - 52) * math.cos(a), cy - (r - 52) * math.sin(a), f"{k // 10} kg", 24, INK, True)
    total = kg * 1000 + g
    a = math.radians(90 - total / 4000 * 360)
    p.line(cx, cy, cx + (r - 30) * math.cos(a), cy - (r - 30) * math.sin(a), RED, 6)
    p.circle(cx, cy, 11, fill=INK)
    p.text(cx, cy + 60, "100 g 단위", 20, GREY)
    return p


def tape(path, total_label, piece_label, pieces, shown=None, divide=True):
    """A tape of `pieces` equal parts; the whole is labelled above, one part below. Without
    `divide` only the first part is marked, so the picture does not give the count away."""
    p = Picture(path)
    x0, x1, y, h = 40, W - 40, 190, 70
    shown = pieces if shown is None else shown
    pw = (x1 - x0) / pieces
    p.rect(x0, y, x1 - x0, h, fill=WHITE)
    for k in range(shown if divide else 1):
        p.rect(x0 + k * pw, y, pw, h, fill=LIGHT_BLUE if k % 2 == 0 else (180, 210, 245, 255))
    for k in range(1, pieces if divide else 2):
        p.dashed(x0 + k * pw, y, x0 + k * pw, y + h, INK, 3, 8, 6)
    p.rect(x0, y, x1 - x0, h, stroke=INK, width=5)
    p.arrow((x0 + x1) / 2, y - 40, x0, y - 40, BLUE, 3, 12)
    p.arrow((x0 + x1) / 2, y - 40, x1, y - 40, BLUE, 3, 12)
    p.label_box((x0 + x1) / 2, y - 40, total_label, BLUE, 32)
    p.arrow(x0 + pw / 2, y + h + 40, x0, y + h + 40, RED, 3, 10)
    p.arrow(x0 + pw / 2, y + h + 40, x0 + pw, y + h + 40, RED, 3, 10)
    p.label_box(x0 + pw / 2 + max(0, 70 - pw / 2), y + h + 80, piece_label, RED, 28)
    return p


def hundred_grid(path, shaded, color=GREEN):
    p = Picture(path)
    size = 36
    x0, y0 = (W - size * 10) / 2, (H - size * 10) / 2
    for k in range(100):
        i, j = divmod(k, 10)
        p.rect(x0 + j * size, y0 + i * size, size, size, fill=color if k < shaded else WHITE)
    for k in range(11):
        p.line(x0 + k * size, y0, x0 + k * size, y0 + size * 10, INK, 2)
        p.line(x0, y0 + k * size, x0 + size * 10, y0 + k * size, INK, 2)
    p.rect(x0, y0, size * 10, size * 10, stroke=INK, width=4)
    return p


def two_color_dots(path, a, b, color_a=RED, color_b=BLUE):
    """a dots of one colour followed by b of another, in rows of up to 8."""
    p = Picture(path)
    n = a + b
    cols = min(8, n)
    rows = (n + cols - 1) // cols
    g = min((W - 80) / cols, (H - 80) / rows)
    x0 = (W - g * (cols - 1)) / 2
    y0 = (H - g * (rows - 1)) / 2
    for k in range(n):
        i, j = divmod(k, cols)
        p.circle(x0 + j * g, y0 + i * g, g * 0.36, fill=color_a if k < a else color_b, stroke=INK, width=2)
    return p
