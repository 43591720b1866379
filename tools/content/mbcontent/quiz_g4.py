"""Grade 4: large numbers, angles, multiplication and division, adding and subtracting
fractions, adding and subtracting decimals, bar and line graphs."""
from fractions import Fraction

from . import figures
from .common import (eul, eun, fmt_dec, fmt_frac, fmt_int, i_ga, ieyo, josa, red, run_plan, unit, wa)
from .explain import DECIMAL_PLACES, add_steps, lines, sub_steps
from .solvers import evaluate, solve

TOPICS = {
    1: "큰 수",
    2: "각도",
    3: "곱셈과 나눗셈",
    4: "분수의 덧셈과 뺄셈",
    5: "소수의 덧셈과 뺄셈",
    6: "막대그래프와 꺾은선그래프",
}

PLACE_NAMES = {0: "일", 1: "십", 2: "백", 3: "천", 4: "만", 5: "십만", 6: "백만", 7: "천만", 8: "억", 9: "십억",
               10: "백억", 11: "천억"}


def _korean_big(n):
    """Writes a number with 억 and 만 groups, e.g. 3억 2500만 40."""
    parts = []
    eok, rest = divmod(n, 10 ** 8)
    man, one = divmod(rest, 10 ** 4)
    if eok:
        parts.append(f"{eok}억")
    if man:
        parts.append(f"{man}만")
    if one:
        parts.append(str(one))
    return " ".join(parts) or "0"


def read_aloud(n):
    """A number as it is read, in words: 74302950 is "칠천사백삼십만 이천구백오십"."""
    digits = "영일이삼사오육칠팔구"
    groups = []
    for size, name in ((10 ** 8, "억"), (10 ** 4, "만"), (1, "")):
        g = n // size % 10000 if size < 10 ** 8 else n // size
        if not g:
            continue
        words = ""
        for place, word in ((1000, "천"), (100, "백"), (10, "십"), (1, "")):
            d = g // place % 10
            if d:
                words += ("" if d == 1 and word else digits[d]) + word
        groups.append(("" if words == "일" and name else words) + name)
    return " ".join(groups) or "영"


# --- stage 1: large numbers --------------------------------------------------------------------

def s1_compose(sb, rng):
    a, b, c, d = rng.randint(1, 9), rng.randint(0, 9), rng.randint(1, 9), rng.randint(0, 9)
    expr = f"{a}*10000+{b}*1000+{c}*100+{d}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{red(f'10000이 {a}개, 1000이 {b}개, 100이 {c}개, 1이 {d}개')}인 수는 얼마일까요?",
           "만의 자리, 천의 자리, 백의 자리, 십의 자리, 일의 자리에 차례로 숫자를 써요. 빈 자리에는 0을 써요.",
           lines(f"만의 자리 {a}, 천의 자리 {b}, 백의 자리 {c}, 십의 자리 0, 일의 자리 {d}", f"따라서 {ieyo(fmt_int(ans))}"),
           ans, [a * 10000 + b * 1000 + c * 100 + d * 10, a * 1000 + b * 100 + c * 10 + d, ans + 10000, ans + 100], fmt_int)


def s1_digit(sb, rng):
    digits = rng.sample(range(1, 10), 8)
    n = int("".join(map(str, digits)))
    place = rng.randint(4, 7)
    d = n // 10 ** place % 10
    ans = solve("digit_place", {"n": n, "place": place})
    sb.add("digit_place", {"n": n, "place": place},
           f"{fmt_int(n)}에서 숫자 {i_ga(red(d))} 나타내는 값은 얼마일까요?",
           "숫자가 어느 자리에 있는지 먼저 찾아보세요. 만의 자리보다 왼쪽에는 십만, 백만, 천만의 자리가 있어요.",
           lines(f"숫자 {d}는 {PLACE_NAMES[place]}의 자리 숫자예요.", f"따라서 {d} × {10 ** place:,} = {ieyo(fmt_int(ans))}"),
           ans, [d * 10 ** (place - 1), d * 10 ** (place + 1), d, d * 10 ** (place - 2)], fmt_int)


def s1_place_table(sb, rng):
    digits = [rng.randint(1, 9)] + [rng.randint(0, 9) for _ in range(7)]
    n = int("".join(map(str, digits)))
    pic = figures.table(sb.picture_path(), [["천만", "백만", "십만", "만", "천", "백", "십", "일"], [str(x) for x in digits]],
                        size=28)
    sb.add("expr", {"expr": str(n)}, f"자리값 표에 나타낸 수를 {red('바르게 읽은 것')}은 어느 것일까요?",
           "네 자리씩 끊어서 만 단위와 일 단위로 읽어요.",
           lines(f"표의 수는 {fmt_int(n)}이에요.", f"일의 자리부터 네 자리씩 끊으면 {_korean_big(n)}이에요.",
                 f"따라서 {josa(read_aloud(n), '이라고', '라고')} 읽어요."),
           n, [n // 10 + digits[-1] * 10 ** 7 if digits[-1] else n + 10 ** 6, n + 10 ** 5, n * 10 // 10 ** 8 * 10 ** 7 + n % 10 ** 7 + 10 ** 4,
               n - 10 ** 4 if n % 10 ** 5 >= 10 ** 4 else n + 2 * 10 ** 4],
           read_aloud, picture=pic)


def s1_skip(sb, rng):
    step = rng.choice([10000, 100000, 1000000, 10 ** 7])
    start = rng.randint(10, 99) * step // 10 * 10 + rng.randint(1, 9) * step // 10
    start = start // step * step + rng.randint(0, 9) * (step // 10)
    seq = [start + k * step for k in range(4)]
    expr = f"{start}+4*{step}"
    ans = evaluate(expr)
    shown = ", ".join(_korean_big(v) for v in seq)
    sb.add("expr", {"expr": expr}, f"규칙에 따라 뛰어 세었어요. 다음에 올 수는 무엇일까요?\\n{red(shown + ', ?')}",
           "앞의 수와 뒤의 수를 비교해서 어느 자리 숫자가 얼마씩 커지는지 찾아보세요.",
           lines(f"{_korean_big(step)}씩 커지는 규칙이에요.", f"{_korean_big(seq[-1])} + {_korean_big(step)} = {_korean_big(ans)}"),
           ans, [ans + step // 10, ans + step, ans - step // 10 if step > 10000 else ans + 2 * step, seq[-1] + step * 10],
           _korean_big)


def s1_compare(sb, rng):
    # Four numbers of 억 and 만: one with more digits in a lower group and others that differ
    # only from the 천만 or 백만 place on, so reading the groups in order is what decides.
    while True:
        a = rng.randint(1, 9) * 10 ** 8 + rng.randint(1000, 9999) * 10 ** 4 + rng.randint(0, 9999)
        vals = {a, a + rng.choice([-1, 1]) * 10 ** rng.choice([6, 7]), a - 10 ** 8 + 9999,
                a + rng.choice([-1, 1]) * rng.choice([10 ** 4, 10 ** 5])}
        if len(vals) == 4 and min(vals) > 10 ** 8:
            break
    vals = sorted(vals)
    rng.shuffle(vals)
    opts = [(_korean_big(v), str(v)) for v in vals]
    big = solve("largest", {"options": opts})
    top = sorted(vals, reverse=True)
    sb.add("largest", {"options": opts}, f"{red(', '.join(o for o, _ in opts))} 중에서 {red('가장 큰 수')}는 어느 것일까요?",
           "억의 자리부터 만 단위, 일 단위 순서로 높은 자리의 숫자를 차례로 비교해 보세요.",
           lines(*[f"{_korean_big(v)} = {fmt_int(v)}" for v in vals],
                 f"높은 자리부터 비교하면 {fmt_int(top[0])} > {fmt_int(top[1])}",
                 f"따라서 가장 큰 수는 {ieyo(big)}."),
           big, [o for o, _ in opts if o != big], str)


def s1_units(sb, rng):
    kind = rng.choice(["eok", "jo", "man"])
    if kind == "eok":
        k = rng.choice([10, 100, 1000])
        expr = f"100000000/({k}*10000)"
        q = f"1억은 {i_ga(_korean_big(k * 10000))} 몇 개인 수일까요?"
        expl = f"1억 = 100000000 = {_korean_big(k * 10000)} × {10 ** 4 // k}"
    elif kind == "jo":
        expr, q, expl = "1000000000000/100000000000", "1조는 1000억이 몇 개인 수일까요?", "1조 = 1000억 × 10"
    else:
        expr, q, expl = "100000000/10000", "1억은 1만이 몇 개인 수일까요?", "1억 = 1만 × 10000"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, q.replace("1억은", f"{red('1억')}은").replace("1조는", f"{red('1조')}는"),
           "0의 개수를 세어 보세요. 1만은 0이 4개, 1억은 0이 8개, 1조는 0이 12개예요.",
           lines(expl, f"따라서 {ieyo(fmt_int(ans) + '개')}"), ans, [ans * 10, ans // 10 if ans >= 100 else ans + 100, ans * 100, 1000 if ans != 1000 else 100],
           unit("개"))


def s1_money(sb, rng):
    a, b, c = rng.randint(2, 9), rng.randint(1, 9), rng.randint(2, 9)
    pic = figures.table(sb.picture_path(), [["돈", "수"], ["100만 원짜리 수표", f"{a}장"], ["10만 원짜리 수표", f"{b}장"],
                                            ["만 원짜리 지폐", f"{c}장"]], col_widths=[340, 160], size=30)
    expr = f"{a}*1000000+{b}*100000+{c}*10000"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"표에 있는 돈은 {red('모두 얼마')}일까요?",
           "100만 원짜리, 10만 원짜리, 만 원짜리가 각각 얼마인지 구해서 더해요.",
           lines(f"100만 × {a} = {_korean_big(a * 10 ** 6)}", f"10만 × {b} = {_korean_big(b * 10 ** 5)}", f"1만 × {c} = {_korean_big(c * 10 ** 4)}",
                 f"따라서 모두 {_korean_big(ans)} 원이에요."),
           ans, [a * 10 ** 5 + b * 10 ** 4 + c * 1000, ans + 10 ** 6, a * 10 ** 6 + c * 10 ** 5 + b * 10 ** 4, ans - 10 ** 5],
           lambda v: _korean_big(v) + " 원", picture=pic)


def s1_numberline(sb, rng):
    start = rng.randint(1, 8) * 10 ** 6
    idx = rng.randint(2, 9)
    step = 10 ** 5
    pic = figures.number_line(sb.picture_path(), start, step, 10, [(idx, "?")], labels_every=10, fmt=_korean_big)
    expr = f"{start}+{idx}*{step}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"수직선에서 {red('?')}가 나타내는 수는 얼마일까요?",
           "큰 눈금 사이를 10칸으로 나누었어요. 작은 눈금 한 칸이 얼마인지 먼저 구해 보세요.",
           lines(f"{_korean_big(start)}에서 {_korean_big(start + 10 * step)}까지 10칸이므로 한 칸은 10만이에요.",
                 f"{_korean_big(start)} + 10만 × {idx} = {_korean_big(ans)}"),
           ans, [start + idx * 10 ** 4, start + idx * 10 ** 6, ans + step, ans - step], _korean_big, picture=pic)


def s1_times(sb, rng):
    k = rng.choice([10, 100, 1000])
    n = rng.randint(11, 999) * 10 ** rng.randint(4, 5)
    expr = f"{n}*{k}"
    ans = evaluate(expr)
    zeros = len(str(k)) - 1
    sb.add("expr", {"expr": expr}, f"{eul(red(_korean_big(n)))} {k}배 한 수는 얼마일까요?",
           f"어떤 수를 {k}배 하면 수의 끝에 0이 몇 개 붙는지 생각해 보세요. 만, 억 단위가 바뀌는 것에 주의해요.",
           lines(f"{_korean_big(n)} = {fmt_int(n)}", f"{k}배 하면 끝에 0이 {zeros}개 더 붙어요.", f"{fmt_int(n)} × {k} = {fmt_int(ans)}",
                 f"따라서 {ieyo(_korean_big(ans))}."),
           # One zero too few or too many, and the unit word kept while the digits moved.
           ans, [ans // 10, ans * 10, n * k // 10000 if n * k // 10000 != ans // 10 else ans * 100], _korean_big)


def stage1(sb):
    plan = [s1_compose, s1_units, s1_compose, s1_place_table, s1_digit, s1_units, s1_compare, s1_digit, s1_money,
            s1_skip, s1_compare, s1_place_table, s1_digit, s1_skip, s1_numberline, s1_compare, s1_units, s1_times,
            s1_money, s1_skip, s1_numberline, s1_times, s1_compare, s1_times, s1_skip]
    return run_plan(sb, plan)


# --- stage 2: angles ---------------------------------------------------------------------------

def s2_protractor(sb, rng):
    deg = rng.choice([30, 40, 50, 60, 70, 80, 100, 110, 120, 130, 140, 150, 160])
    pic = figures.protractor(sb.picture_path(), deg)
    sb.add("expr", {"expr": str(deg)}, f"각도기로 잰 각의 크기는 {red('몇 도')}일까요?",
           "각의 한 변을 각도기의 밑금에 맞추고, 0에서 시작하는 눈금을 따라 다른 변이 지나는 곳을 읽어요.",
           lines(f"한 변이 0°에 맞춰져 있고 다른 변이 {deg}° 눈금을 지나요.", f"따라서 {deg}°예요."),
           deg, [180 - deg, deg + 10, deg - 10], unit("°"), picture=pic)


def s2_kind(sb, rng):
    deg = rng.choice([25, 40, 65, 85, 95, 110, 135, 160, 90, 170])
    ans = solve("angle_kind", {"deg": deg})
    sb.add("angle_kind", {"deg": deg}, f"{red(f'{deg}°')}인 각은 어떤 각일까요?",
           "0°보다 크고 직각보다 작은 각은 예각, 직각보다 크고 180°보다 작은 각은 둔각이에요.",
           lines("90°는 직각이에요." if deg == 90 else
                 f"{deg}°는 0°보다 크고 90°보다 작아요." if deg < 90 else f"{deg}°는 90°보다 크고 180°보다 작아요.",
                 f"따라서 {ieyo(ans)}"), ans, [k for k in ["예각", "직각", "둔각", "평각"] if k != ans], str)


def s2_sum(sb, rng):
    a, b = rng.randint(20, 95), rng.randint(20, 85)
    op = rng.choice(["+", "-"])
    if op == "-" and a < b:
        a, b = b, a
    if op == "-" and a == b:
        a += 15
    expr = f"{a}{op}{b}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"각도의 {'합을' if op == '+' else '차를'} 구해 보세요.   {red(f'{a}° {op} {b}°')}",
           "각도의 합과 차는 자연수의 덧셈, 뺄셈과 같은 방법으로 계산하고 단위 °를 붙여요.",
           lines(f"{a} {op} {b} = {ans}", f"따라서 {ans}°예요."), ans, [ans + 10, ans - 10, a + b if op == "-" else a - b, ans + 1],
           unit("°"))


def s2_triangle(sb, rng):
    a, b = rng.randint(30, 80), rng.randint(30, 80)
    c = 180 - a - b
    if c <= 15:
        a, b = a - 10, b - 10
        c = 180 - a - b
    pts = _triangle_points(a, b)
    pic = figures.polygon_figure(sb.picture_path(), pts, angle_labels=[(0, f"{a}°"), (1, f"{b}°"), (2, "?")],
                                 fill=figures.LIGHT_GREEN)
    expr = f"180-{a}-{b}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"삼각형에서 {red('?')}의 각도는 몇 도일까요?",
           "삼각형의 세 각의 크기를 모두 더하면 180°예요.",
           lines(f"180° - {a}° - {b}° = {ans}°", f"따라서 {ans}°예요."), ans, [360 - a - b, ans + 10, ans - 10, a + b],
           unit("°"), picture=pic)


def _triangle_points(a, b):
    import math
    base = 400
    ta, tb = math.tan(math.radians(a)), math.tan(math.radians(b))
    x = base * tb / (ta + tb)
    h = x * ta
    scale = min(1.0, 360 / h)
    base *= scale
    x *= scale
    h *= scale
    x0 = 300 - base / 2
    y0 = 232 + h / 2
    return [(x0, y0), (x0 + base, y0), (x0 + x, y0 - h)]


def s2_quad(sb, rng):
    while True:
        a, b, c = rng.randint(70, 110), rng.randint(60, 120), rng.randint(70, 110)
        d = 360 - a - b - c
        if 60 <= d <= 130:
            break
    pts = figures.quadrilateral_points([a, b, c, d])
    if any(abs(figures.corner_angle(pts, i) - v) > 0.5 for i, v in enumerate((a, b, c, d))):
        raise AssertionError(f"{sb.qid()}: the quadrilateral is not drawn to its angles")
    pic = figures.polygon_figure(sb.picture_path(), pts, angle_labels=[(0, f"{a}°"), (1, f"{b}°"), (2, f"{c}°"), (3, "?")],
                                 fill=figures.LIGHT_PURPLE)
    expr = f"360-{a}-{b}-{c}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"사각형에서 {red('?')}의 각도는 몇 도일까요?",
           "사각형은 삼각형 2개로 나눌 수 있어요. 그래서 네 각의 합은 180° × 2 = 360°예요.",
           lines(f"360° - {a}° - {b}° - {c}° = {d}°", f"따라서 {d}°예요."), ans, [180 - a - b - c if 180 - a - b - c > 0 else d + 20, d + 10, d - 10, d + 20],
           unit("°"), picture=pic)


def s2_straight(sb, rng):
    a = rng.randint(25, 155)
    expr = f"180-{a}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"한 직선 위에서 두 각이 나란히 붙어 있어요. 한 각이 {a}°일 때 {red('다른 한 각')}은 몇 도일까요?",
           "직선이 이루는 각은 180°예요.", lines(f"180° - {a}° = {ans}°", f"따라서 {ans}°예요."),
           ans, [90 - a if a < 90 else a - 90, 360 - a, ans + 10, ans - 10], unit("°"))


def s2_clock_angle(sb, rng):
    h = rng.choice([1, 2, 3, 4, 5])
    expr = f"{h}*30"
    ans = evaluate(expr)
    pic = figures.clock(sb.picture_path(), h, 0)
    sb.add("expr", {"expr": expr}, f"시계의 긴바늘과 짧은바늘이 이루는 {red('작은 쪽의 각도')}는 몇 도일까요?",
           "시계의 숫자 12개가 한 바퀴 360°를 똑같이 나누어요. 숫자 한 칸의 각도를 먼저 구한 다음 두 바늘 사이가 몇 칸인지 세어 보세요.",
           lines(f"두 바늘 사이는 숫자 {h}칸이에요.", f"30° × {h} = {ans}°"), ans, [h * 5, ans + 30, 360 - ans, ans - 15 if ans > 15 else ans + 15],
           unit("°"), picture=pic)


def s2_triangle_text(sb, rng):
    a = rng.randint(35, 75)
    expr = f"(180-{a})/2"
    if (180 - a) % 2:
        a += 1
        expr = f"(180-{a})/2"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"두 각의 크기가 같은 이등변삼각형이 있어요. 나머지 한 각이 {a}°일 때, {red('크기가 같은 한 각')}은 몇 도일까요?",
           "삼각형의 세 각의 합은 180°이고, 이등변삼각형은 두 밑각의 크기가 같아요.",
           lines(f"180° - {a}° = {180 - a}°", f"{180 - a}° ÷ 2 = {ans}°"), ans, [180 - a, ans + 10, 180 - 2 * a if 180 - 2 * a > 0 else ans + 5, ans - 5],
           unit("°"))


def stage2(sb):
    plan = [s2_kind, s2_protractor, s2_sum, s2_kind, s2_protractor, s2_sum, s2_straight, s2_kind, s2_protractor,
            s2_sum, s2_triangle, s2_straight, s2_clock_angle, s2_triangle, s2_sum, s2_kind, s2_triangle,
            s2_straight, s2_quad, s2_triangle_text, s2_clock_angle, s2_quad, s2_triangle_text, s2_quad, s2_triangle]
    return run_plan(sb, plan)


# --- stage 3: multiplication and division ----------------------------------------------------------

def s3_mul(kind):
    def slot(sb, rng):
        if kind == "tens":
            a, b = rng.randint(12, 98) * 10, rng.randint(2, 9) * 10
        else:
            a, b = rng.randint(112, 899), rng.randint(12, 89)
        expr = f"{a}*{b}"
        ans = evaluate(expr)
        t, o = b // 10 * 10, b % 10
        sb.add("expr", {"expr": expr}, f"{eul(red(f'{a} × {b}'))} 계산하면 얼마일까요?",
               "곱하는 수를 몇십과 몇으로 나누어 각각 곱한 다음 더해요." if o else "0을 뺀 수끼리 곱하고, 뺀 0의 개수만큼 0을 붙여요.",
               lines(f"{a} × {o} = {a * o}", f"{a} × {t} = {a * t}", f"{a * o} + {a * t} = {fmt_int(ans)}") if o else
               lines(f"{a // 10} × {b // 10} = {a // 10 * b // 10}" if a % 10 == 0 else f"{a} × {b // 10} = {a * b // 10}",
                     f"0을 붙이면 {fmt_int(ans)}"),
               ans, [a * o + a * (t // 10), ans // 10, ans + a, ans - a, ans * 10], fmt_int)
    slot.__name__ = f"s3_mul_{kind}"
    return slot


def _fmt_qr(v):
    q, r = v
    return f"몫 {q}, 나머지 {r}" if r else f"몫 {q}"


def s3_div(kind):
    def slot(sb, rng):
        # Three-digit dividends at most, as the class divides them.
        b = rng.randint(12, 49) if kind != "tens" else rng.randint(2, 9) * 10
        if kind == "big":
            b = rng.randint(12, 39)
        q = rng.randint(3, 9) if kind != "big" else rng.randint(11, 999 // b - 1)
        r = rng.randint(0 if kind == "tens" else 1, b - 1)
        a = b * q + r
        qq, rr = solve("divrem", {"a": a, "b": b})
        sb.add("divrem", {"a": a, "b": b}, f"{red(f'{a} ÷ {b}')}의 몫과 나머지를 구해 보세요.",
               f"{b}에 어떤 수를 곱하면 {a}에 가장 가까우면서 넘지 않는지 어림해 보세요.",
               lines(f"{b} × {qq} = {b * qq}이고 {b} × {qq + 1} = {b * (qq + 1)}은 {a}보다 커요.", f"{a} - {b * qq} = {rr}",
                     f"확인: {b} × {qq} + {rr} = {a}",
                     f"따라서 몫은 {qq}, 나머지는 {ieyo(str(rr))}" if rr else f"나누어떨어지므로 몫은 {ieyo(str(qq))}"),
               (qq, rr), [(qq + 1, rr), (qq - 1, rr + b), (qq, (rr + 1) % b), (qq + 1, 0 if rr else 1)], _fmt_qr)
    slot.__name__ = f"s3_div_{kind}"
    return slot


def s3_price(sb, rng):
    item, price = rng.choice([("필통", 0), ("공책", 0), ("물감", 0), ("도화지", 0)])
    price = rng.randint(8, 45) * 50
    count = rng.randint(12, 36)
    pic = figures.price_tags(sb.picture_path(), [(item, price)])
    expr = f"{price}*{count}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{eul(item)} {red(f'{count}개')} 사려면 모두 얼마가 필요할까요?",
           "한 개의 값에 산 개수를 곱해요.", lines(f"{price} × {count} = {fmt_int(ans)}", f"따라서 {fmt_int(ans)}원이에요."),
           ans, [ans + price, ans - price, price * (count // 10), ans * 10], unit("원"), picture=pic)


def s3_story_div(sb, rng):
    per = rng.randint(12, 35)
    total = per * rng.randint(8, 999 // per - 1) + rng.randint(1, per - 1)
    q, r = solve("divrem", {"a": total, "b": per})
    sb.add("divrem", {"a": total, "b": per},
           f"귤 {total}개를 한 상자에 {per}개씩 담으려고 해요. 귤을 모두 담으려면 상자는 {red('적어도 몇 개')} 필요할까요?",
           "나눗셈을 하고 나머지가 있으면 남은 귤을 담을 상자가 하나 더 필요해요.",
           lines(f"{total} ÷ {per} = {q} … {r}", f"남은 {r}개를 담을 상자가 1개 더 있어야 해요.", f"따라서 {q} + 1 = {q + 1}개예요."),
           (q, r), [(q, 0), (q + 2, 0), (q - 1, 0)], lambda v: f"{v[0] + 1}개" if v[1] else f"{v[0]}개")


def s3_bags(sb, rng):
    per, groups = rng.randint(120, 250), rng.randint(12, 25)
    pic = figures.bags(sb.picture_path(), 5, per, "g")
    expr = f"{per}*{groups}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"그림처럼 한 봉지에 쌀이 {per} g씩 들어 있어요. 이런 봉지 {red(f'{groups}개')}에 든 쌀은 모두 몇 g일까요?",
           "한 봉지의 무게에 봉지의 수를 곱해요.", lines(f"{per} × {groups} = {fmt_int(ans)}", f"따라서 {fmt_int(ans)} g이에요."),
           ans, [ans + per, ans - per, per * 5, ans + 100], unit("g"), picture=pic)


def s3_table(sb, rng):
    seats = rng.randint(24, 45)
    buses = rng.randint(12, 19)
    pic = figures.table(sb.picture_path(), [["버스 한 대의 자리", "버스 수"], [f"{seats}자리", f"{buses}대"]], col_widths=[300, 200], size=30)
    expr = f"{seats}*{buses}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"현장 체험 학습에 버스를 타고 가요. 표를 보고 버스 자리는 {red('모두 몇 자리')}인지 구해 보세요.",
           "버스 한 대의 자리 수에 버스 수를 곱해요.", lines(f"{seats} × {buses} = {ans}", f"따라서 {ans}자리예요."),
           ans, [seats + buses, ans + seats, ans - seats, ans + 10], unit("자리"), picture=pic)


def stage3(sb):
    plan = [s3_mul("tens"), s3_mul("tens"), s3_div("tens"), s3_price, s3_mul("full"), s3_mul("full"), s3_div("tens"),
            s3_bags, s3_div("small"), s3_mul("full"), s3_div("small"), s3_table, s3_div("small"), s3_mul("full"),
            s3_story_div, s3_div("big"), s3_price, s3_div("big"), s3_mul("full"), s3_story_div, s3_div("big"),
            s3_bags, s3_story_div, s3_div("big"), s3_table]
    return run_plan(sb, plan)


# --- stage 4: adding and subtracting fractions -------------------------------------------------------

def _frac_fmt(den):
    """Writes fractions over the question's denominator without reducing (as the class does)."""
    def fmt(v):
        v = Fraction(v)
        if v.denominator == 1:
            return str(v.numerator)
        n = v * den
        if n.denominator != 1:
            return fmt_frac(v)
        n = int(n)
        whole, rest = divmod(n, den)
        return f"{wa(str(whole))} {rest}/{den}" if whole else f"{rest}/{den}"
    return fmt


def s4_same(op, mixed=False):
    def slot(sb, rng):
        d = rng.randint(5, 12)
        if mixed:
            w1, w2 = rng.randint(1, 5), rng.randint(1, 3)
            n1, n2 = rng.randint(1, d - 1), rng.randint(1, d - 1)
            if op == "-" and w1 * d + n1 <= w2 * d + n2:
                w1 += w2 + 1
            x, y = Fraction(w1 * d + n1, d), Fraction(w2 * d + n2, d)
        else:
            n1, n2 = rng.randint(1, d - 1), rng.randint(1, d - 1)
            if op == "-" and n1 <= n2:
                n1, n2 = n2 + 1 if n2 + 1 < d else n2, n1
                if n1 <= n2:
                    n1, n2 = d - 1, 1
            x, y = Fraction(n1, d), Fraction(n2, d)
        fx, fy = _frac_fmt(d)(x), _frac_fmt(d)(y)
        expr = f"{x.numerator}/{x.denominator}{op}{y.numerator}/{y.denominator}"
        ans = evaluate(expr)
        ans_f = Fraction(ans)
        fmt = _frac_fmt(d)
        nx, ny = int(x * d), int(y * d)
        sb.add("expr", {"expr": expr}, f"{eul(red(f'{fx} {op} {fy}'))} 계산하면 얼마일까요?",
               "분모가 같은 분수끼리는 분모는 그대로 두고 분자끼리 계산해요." + (" 대분수는 자연수끼리, 분수끼리 계산해도 돼요." if mixed else ""),
               lines(f"가분수로 바꾸면 {nx}/{d} {op} {ny}/{d}" if mixed else "",
                     f"분모는 그대로 두고 분자끼리 계산하면 ({nx} {op} {ny})/{d} = {int(ans_f * d)}/{d}", f"= {fmt(ans_f)}"),
               ans_f, [Fraction(int(ans_f * d), 2 * d) if op == "+" else ans_f + Fraction(2, d), ans_f + Fraction(1, d),
                       ans_f - Fraction(1, d), ans_f + 1 if mixed else Fraction(nx + ny, d + d)], fmt)
    slot.__name__ = f"s4_same_{op}_{mixed}"
    return slot


def s4_bars(sb, rng):
    d = rng.choice([5, 6, 7, 8])
    a, b = rng.randint(1, d - 2), 0
    b = rng.randint(1, d - a - 1) if d - a - 1 >= 1 else 1
    pic = figures.fraction_bars(sb.picture_path(), d, [a, b], labels=["가", "나"])
    expr = f"{a}/{d}+{b}/{d}"
    ans = Fraction(evaluate(expr))
    fmt = _frac_fmt(d)
    sb.add("expr", {"expr": expr}, f"가와 나의 색칠한 부분을 {red('모두 더하면')} 전체의 얼마일까요?",
           "띠 하나를 똑같이 몇 칸으로 나누었는지 보고, 색칠한 칸의 수를 더해요.",
           lines(f"가는 {a}/{d}, 나는 {b}/{d}예요.", f"{a}/{d} + {b}/{d} = {a + b}/{d}"),
           ans, [Fraction(a + b, 2 * d), ans + Fraction(1, d), ans - Fraction(1, d), Fraction(d - a - b, d) if d - a - b != a + b else ans + Fraction(2, d)],
           fmt, picture=pic)


def s4_circles_whole(sb, rng):
    d = rng.choice([3, 4, 6, 8])
    full = rng.randint(1, 2)
    part = rng.randint(1, d - 1)
    pic = figures.fraction_circles(sb.picture_path(), d, [d] * full + [part])
    ans = Fraction(full * d + part, d)
    sb.add("reduce", {"num": full * d + part, "den": d},
           f"색칠한 부분을 {red('대분수')}로 나타내면 얼마일까요? (원 하나가 1이에요.)",
           "다 색칠한 원은 자연수 1이에요. 나머지 원에서 색칠한 조각을 분수로 나타내요.",
           lines(f"다 색칠한 원이 {full}개이고, 마지막 원은 {d}조각 중 {part}조각이에요.", f"따라서 {_frac_fmt(d)(ans)}이에요."),
           ans, [Fraction(part, d) + full + 1, Fraction(full * d + part, d * (full + 1)), Fraction(d - part, d) + full, ans + Fraction(1, d)],
           _frac_fmt(d), picture=pic)


def s4_from_one(sb, rng):
    d = rng.randint(4, 11)
    n = rng.randint(1, d - 1)
    w = rng.randint(2, 6)
    expr = f"{w}-{n}/{d}"
    ans = Fraction(evaluate(expr))
    fmt = _frac_fmt(d)
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{w} - {n}/{d}'))} 계산하면 얼마일까요?",
           f"자연수에서 1만큼을 {d}/{d}로 바꾸어 계산해요.",
           lines(f"{w} = {wa(str(w - 1))} {d}/{d}", f"{wa(str(w - 1))} {d}/{d} - {n}/{d} = {fmt(ans)}"),
           ans, [Fraction(w * d - n, d) - 1, Fraction(w - n, d) if w > n else ans + 1, ans + Fraction(1, d), Fraction(n, d) + w - 1],
           fmt)


def s4_story(sb, rng):
    d = rng.choice([5, 6, 8, 10])
    a = Fraction(rng.randint(1, 3) * d + rng.randint(1, d - 1), d)
    b = Fraction(rng.randint(0, 1) * d + rng.randint(1, d - 1), d)
    if b >= a:
        a += 1
    na, nb = int(a * d), int(b * d)
    expr = f"{na}/{d}-{nb}/{d}"
    ans = Fraction(evaluate(expr))
    fmt = _frac_fmt(d)
    sb.add("expr", {"expr": expr},
           f"우유가 {fmt(a)} L 있었어요. 그중에서 {fmt(b)} L를 마셨다면 {red('남은 우유')}는 몇 L일까요?",
           "남은 양은 뺄셈으로 구해요. 분수 부분끼리 뺄 수 없으면 자연수에서 1을 받아내림해요.",
           lines(f"{fmt(a)} - {fmt(b)}", f"= {na}/{d} - {nb}/{d}", f"= {na - nb}/{d} = {fmt(ans)}", f"따라서 {fmt(ans)} L예요."),
           ans, [a + b, ans + Fraction(1, d), ans + 1, ans - Fraction(1, d)], unit("L", fmt))


def stage4(sb):
    plan = [s4_same("+"), s4_bars, s4_same("-"), s4_same("+"), s4_circles_whole, s4_same("-"), s4_bars,
            s4_same("+"), s4_circles_whole, s4_from_one, s4_same("+", True), s4_same("-"), s4_from_one,
            s4_same("+", True), s4_bars, s4_same("-", True), s4_story, s4_same("+", True), s4_from_one,
            s4_same("-", True), s4_story, s4_circles_whole, s4_same("-", True), s4_story, s4_same("-", True)]
    return run_plan(sb, plan)


# --- stage 5: adding and subtracting decimals -----------------------------------------------------

def _dec(rng, lo, hi, places):
    return Fraction(rng.randint(int(lo * 10 ** places), int(hi * 10 ** places)), 10 ** places)


def s5_calc(op, places):
    def slot(sb, rng):
        a, b = _dec(rng, 0.1, 9.9, places[0]), _dec(rng, 0.1, 9.9, places[1])
        if op == "-" and a <= b:
            a, b = b + 1, a
        fa, fb = fmt_dec(a), fmt_dec(b)
        expr = f"{fa}{op}{fb}"
        ans = evaluate(expr)
        ans = Fraction(ans)
        # Adding digits without lining up the decimal points is the mistake to tempt.
        misaligned = None
        if places[0] != places[1]:
            sa, sb_ = fa.replace(".", ""), fb.replace(".", "")
            p = max(places)
            misaligned = Fraction(int(sa) + int(sb_), 10 ** p) if op == "+" else Fraction(abs(int(sa) - int(sb_)), 10 ** p)
        sb.add("expr", {"expr": expr}, f"{eul(red(f'{fa} {op} {fb}'))} 계산하면 얼마일까요?",
               "소수점끼리 줄을 맞추어 쓰고, 같은 자리끼리 계산해요. 빈 자리에는 0이 있다고 생각해요.",
               lines(f"소수점을 맞추어 쓰고 소수 {'첫째' if max(places) == 1 else '둘째'} 자리부터 같은 자리끼리 계산해요.",
                     *(add_steps if op == "+" else sub_steps)(int(a * 10 ** max(places)), int(b * 10 ** max(places)),
                                                             DECIMAL_PLACES[max(places)]),
                     f"따라서 {fmt_dec(a)} {op} {fmt_dec(b)} = {ieyo(fmt_dec(ans))}."),
               ans, [misaligned, ans + Fraction(1, 10), ans - Fraction(1, 10) if ans > Fraction(1, 10) else ans + 1, ans + 1,
                     ans + Fraction(1, 100)], fmt_dec)
    slot.__name__ = f"s5_calc_{op}_{places}"
    return slot


def s5_numberline(sb, rng):
    start = Fraction(rng.randint(10, 80), 10)
    idx = rng.randint(1, 9)
    pic = figures.number_line(sb.picture_path(), start, Fraction(1, 100), 10, [(idx, "?")], labels_every=10, fmt=fmt_dec)
    expr = f"{fmt_dec(start)}+{idx}/100"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"수직선에서 {red('?')}가 나타내는 소수는 얼마일까요?",
           "0.1을 똑같이 10칸으로 나눈 한 칸은 0.01이에요.",
           lines(f"작은 눈금 한 칸은 0.01이에요.", f"{fmt_dec(start)} + 0.01 × {idx} = {fmt_dec(ans)}"),
           ans, [start + Fraction(idx, 10), ans + Fraction(1, 100), ans - Fraction(1, 100), start + Fraction(idx, 1000)],
           fmt_dec, picture=pic)


def s5_jump(sb, rng):
    names = rng.sample(["지우", "민준", "서연", "하윤", "도윤"], 3)
    vals = [Fraction(rng.randint(105, 185), 100) for _ in names]
    while len(set(vals)) < 3:
        vals = [Fraction(rng.randint(105, 185), 100) for _ in names]
    pic = figures.table(sb.picture_path(), [["이름", "멀리뛰기 기록"]] + [[n, f"{fmt_dec(v)} m"] for n, v in zip(names, vals)],
                        col_widths=[200, 300], size=30)
    hi, lo = max(vals), min(vals)
    expr = f"{fmt_dec(hi)}-{fmt_dec(lo)}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"멀리뛰기 기록이 가장 좋은 사람과 가장 낮은 사람의 {red('기록의 차')}는 몇 m일까요?",
           "가장 큰 수와 가장 작은 수를 먼저 찾고, 소수점을 맞추어 빼요.",
           lines(f"가장 좋은 기록: {fmt_dec(hi)} m, 가장 낮은 기록: {fmt_dec(lo)} m", f"{fmt_dec(hi)} - {fmt_dec(lo)} = {fmt_dec(ans)}"),
           ans, [hi + lo, ans + Fraction(1, 10), ans + Fraction(1, 100), abs(ans - Fraction(1, 10)) or ans * 2], unit("m", fmt_dec),
           picture=pic)


def s5_story(sb, rng):
    a = Fraction(rng.randint(120, 480), 100)
    b = Fraction(rng.randint(50, 99), 100)
    kind = rng.choice(["+", "-"])
    expr = f"{fmt_dec(a)}{kind}{fmt_dec(b)}"
    ans = Fraction(evaluate(expr))
    if kind == "+":
        text = f"물병에 물이 {fmt_dec(a)} L 있었어요. 여기에 {fmt_dec(b)} L를 더 부었어요. 물은 {red('모두 몇 L')}일까요?"
    else:
        text = f"리본이 {fmt_dec(a)} m 있었어요. 선물을 포장하는 데 {fmt_dec(b)} m를 썼어요. {red('남은 리본')}은 몇 m일까요?"
    u = "L" if kind == "+" else "m"
    sb.add("expr", {"expr": expr}, text, "모두 몇인지는 덧셈으로, 남은 양은 뺄셈으로 구해요. 소수점을 맞추어 계산해요.",
           lines(f"{fmt_dec(a)} {kind} {fmt_dec(b)} = {fmt_dec(ans)}", f"따라서 {fmt_dec(ans)} {u}예요."),
           ans, [a - b if kind == "+" else a + b, ans + Fraction(1, 10), ans - Fraction(1, 100), ans + 1], unit(u, fmt_dec))


def s5_units(sb, rng):
    g = rng.randint(1050, 9950)
    expr = f"{g}/1000"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"{red(f'{g} g')}은 몇 kg일까요?", "1000 g = 1 kg이므로 1 g = 0.001 kg이에요.",
           lines(f"{g} g = {g} × 0.001 kg = {fmt_dec(ans)} kg"), ans, [Fraction(g, 100), Fraction(g, 10000), ans + 1, Fraction(g, 10)],
           unit("kg", fmt_dec))


def stage5(sb):
    plan = [s5_calc("+", (1, 1)), s5_calc("-", (1, 1)), s5_numberline, s5_units, s5_calc("+", (2, 2)),
            s5_calc("-", (2, 2)), s5_numberline, s5_calc("+", (2, 1)), s5_units, s5_calc("-", (2, 1)), s5_jump,
            s5_calc("+", (1, 2)), s5_story, s5_calc("-", (1, 2)), s5_numberline, s5_story, s5_calc("+", (2, 1)),
            s5_jump, s5_calc("-", (1, 2)), s5_story, s5_units, s5_calc("-", (2, 1)), s5_jump, s5_story, s5_calc("-", (1, 2))]
    return run_plan(sb, plan)


# --- stage 6: bar and line graphs ----------------------------------------------------------------

_BAR_SETS = [
    ("좋아하는 과일", ["사과", "딸기", "포도", "귤"], "명"),
    ("좋아하는 운동", ["축구", "수영", "줄넘기", "피구"], "명"),
    ("반별 모은 빈 병", ["1반", "2반", "3반", "4반"], "개"),
    ("요일별 읽은 책", ["월", "화", "수", "목", "금"], "권"),
]


def _bar_data(rng, step):
    title, labels, u = rng.choice(_BAR_SETS)
    while True:
        values = [rng.randint(1, 9) * step for _ in labels]
        if len(set(values)) == len(values):
            return title, labels, u, values


def s6_bar(kind):
    def slot(sb, rng):
        step = rng.choice([1, 2, 5]) if kind != "read" else 1
        title, labels, u, values = _bar_data(rng, step)
        pic = figures.bar_graph(sb.picture_path(), title, labels, values, u, step if step != 1 else 1, vmax=10 * step)
        if kind == "max":
            data = [[lab, v] for lab, v in zip(labels, values)]
            ans = solve("mode_label", {"data": data})
            sb.add("mode_label", {"data": data}, f"막대그래프에서 {red('가장 많은 것')}은 무엇일까요?",
                   "막대의 길이가 가장 긴 것을 찾아요.", lines(f"막대가 가장 긴 것은 {ieyo(ans)}", f"{ans}: {max(values)}{u}"),
                   ans, [lab for lab in labels if lab != ans], str, picture=pic)
            return
        if kind == "read":
            i = rng.randrange(len(labels))
            expr = str(values[i])
            text = f"막대그래프에서 {eun(red(labels[i]))} 몇 {u}일까요?"
            expl = lines(f"세로 눈금 한 칸은 {step}{u}이에요.", f"{labels[i]}의 막대는 {values[i] // step}칸이므로 {values[i]}{u}예요.")
            hint = "세로 눈금 한 칸이 얼마를 나타내는지 먼저 살펴보세요."
        elif kind == "diff":
            i, j = values.index(max(values)), values.index(min(values))
            expr = f"{values[i]}-{values[j]}"
            text = f"가장 많은 것과 가장 적은 것의 {red('차')}는 몇 {u}일까요?"
            expl = lines(f"가장 많은 것: {labels[i]} {values[i]}{u}", f"가장 적은 것: {labels[j]} {values[j]}{u}",
                         f"{values[i]} - {values[j]} = {values[i] - values[j]}")
            hint = "가장 긴 막대와 가장 짧은 막대를 찾고, 눈금을 읽어 빼요."
        else:
            expr = "+".join(map(str, values))
            text = f"막대그래프에 나타낸 수를 {red('모두 더하면')} 몇 {u}일까요?"
            expl = lines(" + ".join(map(str, values)) + f" = {sum(values)}", f"따라서 {sum(values)}{u}예요.")
            hint = "막대마다 눈금을 읽어 모두 더해요."
        ans = evaluate(expr)
        sb.add("expr", {"expr": expr}, text, hint, expl,
               ans, [ans + step, ans - step, ans + 2 * step, ans * 2], unit(u), picture=pic)
    slot.__name__ = f"s6_bar_{kind}"
    return slot


def s6_line(kind):
    def slot(sb, rng):
        labels = ["9시", "10시", "11시", "12시", "1시"] if kind != "growth" else ["1일", "2일", "3일", "4일", "5일"]
        title = "운동장의 기온" if kind != "growth" else "강낭콩 싹의 키"
        u = "도" if kind != "growth" else "cm"
        step = 2 if kind != "growth" else 1
        base = rng.randint(4, 8) * 2 if kind != "growth" else rng.randint(1, 3)
        values = [base]
        for _ in range(4):
            values.append(values[-1] + rng.choice([1, 2, 3]) * step)
        vmin = base - step * (base // step if kind == "growth" else 2)
        vmin = max(0, vmin)
        vmax = values[-1] + step * 2
        vmax = vmin + ((vmax - vmin + step - 1) // step) * step
        pic = figures.line_graph(sb.picture_path(), title, labels, values, u if u != "도" else "℃", step, vmin=vmin, vmax=vmax)
        diffs = [values[k + 1] - values[k] for k in range(4)]
        if kind == "most":
            k = diffs.index(max(diffs))
            if diffs.count(max(diffs)) > 1:
                raise _Retry()
            data = [[f"{labels[i]}~{labels[i + 1]}", diffs[i]] for i in range(4)]
            ans = solve("mode_label", {"data": data})
            sb.add("mode_label", {"data": data}, f"꺾은선그래프에서 {red('가장 많이 변한 때')}는 언제와 언제 사이일까요?",
                   "선분이 가장 많이 기울어진 곳을 찾아보세요.",
                   lines(*[f"{d[0]}: {d[1]}{u}" for d in data], f"따라서 {ieyo(ans)}"), ans, [d[0] for d in data if d[0] != ans], str,
                   picture=pic)
            return
        i = rng.randint(0, 3)
        expr = f"{values[i + 1]}-{values[i]}" if kind != "read" else str(values[i + 1])
        ans = evaluate(expr)
        if kind == "read":
            text = f"{red(labels[i + 1])}의 {eun(title.split('의 ')[1])} 몇 {u}일까요?"
            expl = lines(f"세로 눈금 한 칸은 {step}{u}이에요.", f"{labels[i + 1]}의 점은 {ans}{u}를 가리켜요.")
        else:
            text = f"{labels[i]}부터 {labels[i + 1]}까지 {red('몇 ' + u)} 올랐을까요?"
            expl = lines(f"{labels[i]}: {values[i]}{u}, {labels[i + 1]}: {values[i + 1]}{u}", f"{values[i + 1]} - {values[i]} = {ans}")
        sb.add("expr", {"expr": expr}, text,
               "세로 눈금 한 칸이 얼마인지 먼저 확인하고 점의 위치를 읽어요.", expl,
               ans, [ans + step, ans - step if ans > step else ans + 3 * step, ans + 2 * step, ans * 2 if ans * 2 != ans + 2 * step else ans + 5],
               unit(u), picture=pic)
    slot.__name__ = f"s6_line_{kind}"
    return slot


class _Retry(Exception):
    pass


def s6_scale(sb, rng):
    step = rng.choice([2, 5, 10])
    cells = rng.randint(3, 9)
    expr = f"{step}*{cells}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"세로 눈금 한 칸이 {step}명을 나타내는 막대그래프에서 막대가 {red(f'{cells}칸')}이면 몇 명일까요?",
           "눈금 한 칸의 크기에 칸 수를 곱해요.", lines(f"{step} × {cells} = {ans}", f"따라서 {ans}명이에요."),
           ans, [cells, ans + step, ans - step, step + cells], unit("명"))


def s6_which(sb, rng):
    options = [("가", "시간에 따른 키의 변화"), ("나", "반별 좋아하는 색깔"), ("다", "마을별 학생 수"), ("라", "나라별 인구")]
    ans = "시간에 따른 키의 변화"
    sb.add("expr", {"expr": "1"}, f"다음 중 {red('꺾은선그래프')}로 나타내기에 가장 알맞은 것은 무엇일까요?",
           "꺾은선그래프는 시간이 지나면서 변하는 모습을 나타내기 좋아요.",
           lines("꺾은선그래프는 시간에 따라 연속적으로 변하는 양을 나타낼 때 좋아요.", f"따라서 '{ans}'이에요."),
           1, [2, 3, 4], lambda v: options[v - 1][1])


def _retrying(slot):
    def wrapped(sb, rng):
        for _ in range(30):
            try:
                return slot(sb, rng)
            except _Retry:
                continue
        raise AssertionError("no data without ties")
    wrapped.__name__ = slot.__name__
    return wrapped


def stage6(sb):
    most = _retrying(s6_line("most"))
    plan = [s6_bar("read"), s6_bar("max"), s6_scale, s6_bar("read"), s6_bar("diff"), s6_which, s6_bar("max"),
            s6_line("read"), s6_bar("sum"), s6_scale, s6_bar("diff"), s6_line("up"), s6_bar("read"), most,
            s6_line("read"), s6_bar("sum"), s6_line("up"), s6_bar("diff"), most, s6_line("up"), s6_bar("sum"),
            s6_scale, most, s6_line("up"), s6_bar("sum")]
    return run_plan(sb, plan)


STAGES = {1: stage1, 2: stage2, 3: stage3, 4: stage4, 5: stage5, 6: stage6}
