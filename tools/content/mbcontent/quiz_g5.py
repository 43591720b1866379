"""Grade 5: mixed operations, divisors and multiples, reducing and adding fractions, perimeter
and area of polygons, multiplying fractions and decimals, averages."""
import math
from fractions import Fraction

from . import figures
from .common import (eul, eun, fmt_dec, fmt_frac, fmt_int, fmt_time_of_day, i_ga, ieyo, josa, red, run_plan, unit, wa)
from .explain import lines
from .solvers import evaluate, solve

TOPICS = {
    1: "자연수의 혼합 계산",
    2: "약수와 배수",
    3: "약분과 통분, 분수의 덧셈과 뺄셈",
    4: "다각형의 둘레와 넓이",
    5: "분수와 소수의 곱셈",
    6: "평균과 가능성",
}


def _show(expr):
    return expr.replace("*", " × ").replace("/", " ÷ ").replace("+", " + ").replace("-", " - ")


# --- stage 1: mixed operations ------------------------------------------------------------------

def _mixed_steps(expr):
    """Works out an expression of whole numbers step by step in the order the class uses:
    parentheses first, then × and ÷ from the left, then + and - from the left."""
    import re
    steps = []
    cur = expr
    for _ in range(10):
        m = re.search(r"\(([^()]+)\)", cur)
        if m:
            inner = m.group(1)
            v = evaluate(inner)
            steps.append(f"( ) 안을 먼저: {_show(inner)} = {v}")
            cur = cur[:m.start()] + str(v) + cur[m.end():]
            continue
        m = re.search(r"(\d+)([*/])(\d+)", cur)
        if m:
            v = evaluate(m.group(0))
            steps.append(f"{_show(m.group(0))} = {v}")
            cur = cur[:m.start()] + str(v) + cur[m.end():]
            continue
        m = re.match(r"(\d+)([+-])(\d+)", cur)
        if m:
            v = evaluate(m.group(0))
            steps.append(f"{_show(m.group(0))} = {v}")
            cur = str(v) + cur[m.end():]
            continue
        break
    return steps


def _left_to_right(expr):
    """The result of ignoring the order of operations (a common mistake), or None."""
    import re
    toks = re.findall(r"\d+|[*/+-]", expr.replace("(", "").replace(")", ""))
    v = Fraction(int(toks[0]))
    for op, n in zip(toks[1::2], toks[2::2]):
        n = int(n)
        v = v + n if op == "+" else v - n if op == "-" else v * n if op == "*" else v / n
    return int(v) if v.denominator == 1 and v >= 0 else None


def s1_expr(shape):
    def slot(sb, rng):
        while True:
            a, b, c, d = rng.randint(2, 30), rng.randint(2, 12), rng.randint(2, 9), rng.randint(2, 9)
            if shape == "as":
                expr = f"{a + 20}-{b}+{c}"
            elif shape == "md":
                expr = f"{b * c}/{c}*{d}"
            elif shape == "am":
                expr = f"{a}+{b}*{c}"
            elif shape == "pm":
                expr = f"({a}+{b})*{c}"
            elif shape == "sd":
                expr = f"{a + 40}-{c * d}/{d}"
            else:
                expr = f"{a * 2 + 30}-({b}+{c})*{d}/{d}+{a}"
            v = evaluate(expr)
            if isinstance(v, int) and v >= 0:
                break
        ans = v
        sb.add("expr", {"expr": expr}, f"{eul(red(_show(expr)))} 계산하면 얼마일까요?",
               "( )가 있으면 ( ) 안을 먼저, 그다음 ×와 ÷를 앞에서부터, 마지막으로 +와 -를 앞에서부터 계산해요.",
               lines(*_mixed_steps(expr), f"따라서 {ieyo(str(ans))}"), ans, [_left_to_right(expr), ans + 1, ans + c, ans - 2, ans + 10],
               fmt_int)
    slot.__name__ = f"s1_expr_{shape}"
    return slot


def s1_shop(sb, rng):
    a, b = rng.randint(4, 18) * 100, rng.randint(3, 15) * 100
    na = rng.randint(2, 4)
    money = ((a * na + b) // 1000 + 1) * 1000 + rng.choice([0, 1000, 2000])
    pic = figures.price_tags(sb.picture_path(), [("빵", a), ("우유", b)])
    expr = f"{money}-({a}*{na}+{b})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"{money}원으로 빵 {na}개와 우유 1개를 샀어요. {red('남은 돈')}은 얼마일까요?",
           "산 물건의 값을 하나의 식으로 나타내고, ( ) 안부터 계산해요.",
           lines(f"식: {money} - ({a} × {na} + {b})", f"{a} × {na} = {a * na}", f"{a * na} + {b} = {a * na + b}",
                 f"{money} - {a * na + b} = {ans}"),
           ans, [money - a * na - b + 2 * b, money - a - b, ans + a, ans - 100], unit("원"), picture=pic)


def s1_story(sb, rng):
    kids, per, extra = rng.randint(4, 8), rng.randint(3, 8), rng.randint(2, 9)
    boxes = rng.randint(3, 6)
    total = kids * per + extra
    # Make the pencils come in whole boxes.
    per_box = rng.choice([d for d in range(4, 20) if (kids * per + extra) % d == 0] or [1])
    if per_box == 1:
        extra += (-(kids * per + extra)) % 6
        per_box = 6
    total = kids * per + extra
    boxes = total // per_box
    expr = f"{per_box}*{boxes}-{kids}*{per}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"연필이 한 상자에 {per_box}자루씩 {boxes}상자 있어요. 학생 {kids}명에게 {per}자루씩 나누어 주면 {red('남는 연필')}은 몇 자루일까요?",
           "전체 연필 수에서 나누어 준 연필 수를 빼요. 곱셈을 먼저 해요.",
           lines(f"식: {per_box} × {boxes} - {kids} × {per}", f"{per_box} × {boxes} = {per_box * boxes}", f"{kids} × {per} = {kids * per}",
                 f"{per_box * boxes} - {kids * per} = {ans}"),
           ans, [_left_to_right(expr), ans + per, ans + kids, ans + 1], unit("자루"))


def s1_table(sb, rng):
    adult, child = rng.randint(5, 9) * 1000, rng.randint(2, 4) * 1000
    na, nc = rng.randint(1, 3), rng.randint(2, 4)
    pic = figures.table(sb.picture_path(), [["입장권", "한 장의 값"], ["어른", f"{adult}원"], ["어린이", f"{child}원"]],
                        col_widths=[220, 260], size=30)
    expr = f"{adult}*{na}+{child}*{nc}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"어른 {na}명과 어린이 {nc}명이 박물관에 가요. 입장료는 {red('모두 얼마')}일까요?",
           "어른 입장료와 어린이 입장료를 각각 구해서 더해요.",
           lines(f"식: {adult} × {na} + {child} × {nc}", f"{adult} × {na} = {adult * na}", f"{child} × {nc} = {child * nc}",
                 f"{adult * na} + {child * nc} = {fmt_int(ans)}"),
           ans, [(adult + child) * (na + nc), (adult * na + child) * nc, ans + child, ans - child], unit("원"), picture=pic)


def stage1(sb):
    plan = [s1_expr("as"), s1_expr("md"), s1_expr("am"), s1_expr("as"), s1_expr("pm"), s1_shop, s1_expr("am"),
            s1_expr("md"), s1_expr("sd"), s1_expr("pm"), s1_table, s1_expr("sd"), s1_story, s1_expr("am"),
            s1_expr("pm"), s1_shop, s1_expr("all"), s1_story, s1_expr("sd"), s1_table, s1_expr("all"), s1_story,
            s1_expr("all"), s1_shop, s1_expr("all")]
    return run_plan(sb, plan)


# --- stage 2: divisors and multiples -------------------------------------------------------------

def s2_divisors(sb, rng):
    n = rng.choice([12, 16, 18, 20, 24, 28, 30, 32, 36, 40, 42, 45, 48])
    divs = solve("divisors", {"n": n})
    ans = solve("count_divisors", {"n": n})
    sb.add("count_divisors", {"n": n}, f"{red(n)}의 약수는 모두 몇 개일까요?",
           f"{n}을 나누어떨어지게 하는 수를 1부터 차례로 찾아보세요. 곱해서 {n}이 되는 두 수를 짝지어도 좋아요.",
           lines(f"{n}의 약수: " + ", ".join(map(str, divs)), f"따라서 {ans}개예요."), ans, [ans - 1, ans + 1, ans + 2, ans - 2],
           unit("개"))


def s2_multiple(sb, rng):
    k = rng.randint(3, 9)
    i = rng.randint(5, 12)
    expr = f"{k}*{i}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{red(k)}의 배수를 작은 수부터 차례로 쓸 때 {i}번째 수는 얼마일까요?",
           f"{k}의 배수는 {k}을 1배, 2배, 3배, … 한 수예요.",
           lines(f"{k}의 {i}번째 배수는 {k} × {i} = {ans}"), ans, [ans + k, ans - k, k + i, ans + 1], fmt_int)


def s2_gcd(sb, rng):
    g = rng.randint(2, 9)
    a, b = g * rng.randint(2, 7), g * rng.randint(2, 7)
    if math.gcd(a, b) == min(a, b) or a == b:
        b += g * 5 + g
    expr = f"gcd({a},{b})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{wa(red(a))} {red(b)}의 {red('최대공약수')}는 얼마일까요?",
           "두 수를 함께 나눌 수 있는 수로 계속 나누어 보세요. 나눈 수들을 곱하면 최대공약수예요.",
           lines(f"{a}의 약수: " + ", ".join(map(str, solve('divisors', {'n': a}))),
                 f"{b}의 약수: " + ", ".join(map(str, solve('divisors', {'n': b}))), f"공약수 중 가장 큰 수는 {ieyo(str(ans))}"),
           ans, [math.lcm(a, b), ans * 2, ans // 2 if ans > 2 else ans + 3, 1 if ans != 1 else 2], fmt_int)


def s2_lcm(sb, rng):
    a, b = rng.sample([4, 6, 8, 9, 10, 12, 14, 15, 16, 18], 2)
    expr = f"lcm({a},{b})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{wa(red(a))} {red(b)}의 {red('최소공배수')}는 얼마일까요?",
           "큰 수의 배수를 차례로 쓰면서 작은 수로도 나누어떨어지는 첫 번째 수를 찾아보세요.",
           lines(f"{max(a, b)}의 배수: " + ", ".join(str(max(a, b) * k) for k in range(1, ans // max(a, b) + 1)),
                 f"그중 {min(a, b)}의 배수이기도 한 가장 작은 수는 {ieyo(str(ans))}"),
           ans, [a * b if a * b != ans else ans * 2, math.gcd(a, b), ans + max(a, b), ans - min(a, b)], fmt_int)


def s2_array(sb, rng):
    n = rng.choice([12, 18, 20, 24, 30])
    rows = rng.choice([d for d in range(2, n) if n % d == 0 and d * d <= n])
    pic = figures.dot_array(sb.picture_path(), rows, n // rows, figures.GREEN)
    ans = solve("count_divisors", {"n": n})
    sb.add("count_divisors", {"n": n},
           f"그림의 구슬 {n}개를 남김없이 여러 줄에 똑같이 나누어 놓으려고 해요. 한 줄에 모두 놓는 것과 한 줄에 1개씩 놓는 것도 셀 때, "
           f"한 줄에 놓을 수 있는 구슬 수는 {red('모두 몇 가지')}일까요?",
           f"한 줄에 놓는 구슬 수로 {n}을 나누면 나누어떨어져야 해요. 그런 수를 1부터 차례로 찾아보세요.",
           lines(f"{n}의 약수: " + ", ".join(map(str, solve('divisors', {'n': n}))), f"따라서 {ans}가지예요."),
           ans, [ans - 1, ans + 1, ans - 2, n // 2], unit("가지"), picture=pic)


def s2_bus(sb, rng):
    a, b = rng.sample([6, 8, 9, 10, 12, 15, 20], 2)
    h = rng.randint(7, 9)
    pic = figures.table(sb.picture_path(), [["버스", "출발 간격"], ["초록 버스", f"{a}분마다"], ["파란 버스", f"{b}분마다"]],
                        col_widths=[220, 260], size=30)
    expr = f"{h}*60+lcm({a},{b})"
    ans = evaluate(expr)
    lc = math.lcm(a, b)
    sb.add("expr", {"expr": expr},
           f"두 버스가 오전 {h}시에 함께 출발했어요. {red('다음에 다시 함께 출발하는 시각')}은 언제일까요?",
           "두 버스가 함께 출발하는 간격은 두 출발 간격의 최소공배수예요.",
           lines(f"{wa(str(a))} {b}의 최소공배수는 {lc}이에요.", f"오전 {h}시에서 {lc}분 뒤는 {ieyo(fmt_time_of_day(ans))}"),
           # The product instead of the LCM, the GCD, the sum of the intervals.
           ans, [h * 60 + a * b if a * b != lc else ans + 30, h * 60 + math.gcd(a, b), h * 60 + a + b, h * 60 + max(a, b)],
           fmt_time_of_day, picture=pic)


def s2_cut(sb, rng):
    g = rng.randint(3, 9)
    a, b = g * rng.randint(2, 6), g * rng.randint(2, 6)
    if a == b:
        a += g
    if math.gcd(a, b) != g:
        g = math.gcd(a, b)
    w, h = a, b
    scale = min(400 / w, 280 / h)
    x0, y0 = 300 - w * scale / 2, 225 - h * scale / 2
    pts = [(x0, y0), (x0 + w * scale, y0), (x0 + w * scale, y0 + h * scale), (x0, y0 + h * scale)]
    pic = figures.polygon_figure(sb.picture_path(), pts, [(0, f"{w} cm"), (1, f"{h} cm")], right_angles=[0, 1, 2, 3],
                                 fill=figures.LIGHT_YELLOW)
    expr = f"gcd({a},{b})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"직사각형 종이를 남는 부분 없이 잘라서 {red('가장 큰 정사각형')} 여러 개를 만들려고 해요. 정사각형의 한 변은 몇 cm일까요?",
           "정사각형의 한 변은 가로와 세로를 모두 나누어떨어지게 해야 해요.",
           lines(f"한 변의 길이는 {wa(str(a))} {b}의 최대공약수예요.", f"최대공약수는 {ieyo(str(ans))}", f"따라서 {ans} cm예요."),
           ans, [math.lcm(a, b), ans * 2 if a % (ans * 2) else ans + 1, 1 if ans != 1 else 3, ans // 2 if ans >= 4 else ans + 2],
           unit("cm"), picture=pic)


def stage2(sb):
    plan = [s2_multiple, s2_divisors, s2_multiple, s2_array, s2_divisors, s2_multiple, s2_gcd, s2_divisors,
            s2_array, s2_gcd, s2_lcm, s2_gcd, s2_lcm, s2_cut, s2_divisors, s2_lcm, s2_gcd, s2_bus, s2_lcm,
            s2_cut, s2_gcd, s2_bus, s2_lcm, s2_cut, s2_bus]
    return run_plan(sb, plan)


# --- stage 3: reducing, common denominators, adding and subtracting ----------------------------------

def s3_reduce(sb, rng):
    g = rng.randint(2, 8)
    n, d = rng.randint(1, 8), rng.randint(2, 9)
    while math.gcd(n, d) != 1 or n >= d:
        n, d = rng.randint(1, 8), rng.randint(2, 9)
    num, den = n * g, d * g
    ans = solve("reduce", {"num": num, "den": den})
    sb.add("reduce", {"num": num, "den": den}, f"{eul(red(f'{num}/{den}'))} {red('기약분수')}로 나타내면 얼마일까요?",
           "분모와 분자를 두 수의 최대공약수로 나누어요.",
           lines(f"{wa(str(num))} {den}의 최대공약수는 {ieyo(str(g))}", f"{num} ÷ {g} = {n}, {den} ÷ {g} = {d}", f"따라서 {n}/{d}이에요."),
           ans, [Fraction(n, d + 1), Fraction(n + 1, d) if n + 1 < d else Fraction(n, d + 2), Fraction(d, n) if n > 1 else Fraction(1, d + 3),
                 Fraction(num - 1, den)], lambda v: fmt_frac(v, False))


def s3_compare(sb, rng):
    while True:
        fr = [Fraction(rng.randint(1, d - 1), d) for d in rng.sample([2, 3, 4, 6, 8, 12], 4)]
        if len(set(fr)) == 4 and all(f.denominator > 1 for f in fr):
            break
    opts = [(f"{f.numerator}/{f.denominator}", f"{f.numerator}/{f.denominator}") for f in fr]
    big = solve("largest", {"options": opts})
    lc = math.lcm(*[f.denominator for f in fr])
    sb.add("largest", {"options": opts}, f"{red(', '.join(o for o, _ in opts))} 중에서 {red('가장 큰 분수')}는 어느 것일까요?",
           "분모가 다르면 분자만 보고 비교할 수 없어요. 네 분모의 공배수로 통분해 보세요.",
           lines(f"분모 {', '.join(str(f.denominator) for f in fr)}의 최소공배수 {josa(str(lc), '으로', '로')} 통분해요.",
                 ", ".join(f"{o} = {f.numerator * lc // f.denominator}/{lc}" for (o, _), f in zip(opts, fr)),
                 f"따라서 가장 큰 분수는 {ieyo(big)}."),
           big, [o for o, _ in opts if o != big], str)


def _add_frac(sb, rng, op, mixed):
    while True:
        d1, d2 = rng.sample([2, 3, 4, 5, 6, 8, 9, 10, 12], 2)
        n1, n2 = rng.randint(1, d1 - 1), rng.randint(1, d2 - 1)
        x, y = Fraction(n1, d1) + (rng.randint(1, 3) if mixed else 0), Fraction(n2, d2) + (rng.randint(0, 1) if mixed else 0)
        if x.denominator == d1 and y.denominator == d2 and (op == "+" or x > y):
            break
    expr = f"{x.numerator}/{x.denominator}{op}{y.numerator}/{y.denominator}"
    ans = Fraction(evaluate(expr))
    lc = math.lcm(d1, d2)
    fx, fy = fmt_frac(x), fmt_frac(y)
    wrong_den = Fraction(x.numerator + y.numerator if op == "+" else abs(x.numerator - y.numerator), d1 + d2)
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{fx} {op} {fy}'))} 계산하면 얼마일까요? (기약분수로 답해요.)",
           "분모가 다르면 먼저 통분해요. 계산한 뒤에는 약분할 수 있는지 확인해요.",
           lines(f"{wa(str(d1))} {d2}의 최소공배수 {lc}로 통분해요.",
                 f"{fmt_frac(x)} = {x.numerator * (lc // d1)}/{lc}", f"{fmt_frac(y)} = {y.numerator * (lc // d2)}/{lc}",
                 f"{x.numerator * (lc // d1)}/{lc} {op} {y.numerator * (lc // d2)}/{lc} = {int(ans * lc)}/{lc}",
                 f"따라서 {ieyo(fmt_frac(ans))}"),
           ans, [wrong_den, ans + Fraction(1, lc), ans - Fraction(1, lc) if ans > Fraction(1, lc) else ans + Fraction(2, lc),
                 ans + 1 if mixed else Fraction(1, 2) if ans != Fraction(1, 2) else Fraction(1, 3)], fmt_frac)


def s3_add(op, mixed=False):
    def slot(sb, rng):
        _add_frac(sb, rng, op, mixed)
    slot.__name__ = f"s3_add_{op}_{mixed}"
    return slot


def s3_bars(sb, rng):
    d1, d2 = rng.choice([(2, 4), (3, 6), (2, 6), (4, 8), (3, 9), (2, 8), (3, 12), (4, 12)])
    n1 = rng.randint(1, d1 - 1)
    n2 = n1 * d2 // d1
    pic = figures.fraction_bars(sb.picture_path(), [d1, d2], [n1, 0], labels=["가", "나"])
    expr = f"{n1}/{d1}*{d2}"
    sb.add("expr", {"expr": expr},
           f"띠 가는 {n1}/{d1}만큼 색칠했어요. 띠 나를 똑같이 {d2}칸으로 나누었을 때, 가와 크기가 같아지려면 나는 {red('몇 칸')}을 색칠해야 할까요?",
           f"{n1}/{d1}의 분모와 분자에 같은 수를 곱해서 분모가 {d2}인 분수를 만들어 보세요.",
           lines(f"{d2} ÷ {d1} = {d2 // d1}이므로 분모와 분자에 {eul(str(d2 // d1))} 곱해요.",
                 f"{n1}/{d1} = ({n1} × {d2 // d1})/({d1} × {d2 // d1}) = {n2}/{d2}", f"따라서 {n2}칸을 색칠해야 해요."),
           # The same number of cells, the cells added by the difference of the denominators,
           # the cells left white.
           n2, [n1, n1 + d2 - d1, d2 - n2, n1 * d2, n2 + d2 // d1], unit("칸"), picture=pic)


def s3_story(sb, rng):
    d1, d2 = rng.sample([3, 4, 5, 6, 8, 10], 2)
    x, y = Fraction(rng.randint(1, d1 - 1), d1), Fraction(rng.randint(1, d2 - 1), d2)
    while x.denominator != d1 or y.denominator != d2 or x == y:
        x, y = Fraction(rng.randint(1, d1 - 1), d1), Fraction(rng.randint(1, d2 - 1), d2)
    expr = f"{x.numerator}/{d1}+{y.numerator}/{d2}"
    ans = Fraction(evaluate(expr))
    lc = math.lcm(d1, d2)
    sb.add("expr", {"expr": expr},
           f"피자를 형은 전체의 {fmt_frac(x)}, 동생은 전체의 {fmt_frac(y)}만큼 먹었어요. 두 사람이 먹은 피자는 {red('전체의 얼마')}일까요?",
           "두 분수를 통분해서 더해요.",
           lines(f"{fmt_frac(x)} + {fmt_frac(y)} = {int(x * lc)}/{lc} + {int(y * lc)}/{lc} = {int(ans * lc)}/{lc}", f"= {fmt_frac(ans)}"),
           ans, [Fraction(x.numerator + y.numerator, d1 + d2), ans + Fraction(1, lc), abs(x - y), ans - Fraction(1, lc)], fmt_frac)


def stage3(sb):
    plan = [s3_reduce, s3_reduce, s3_bars, s3_compare, s3_reduce, s3_compare, s3_bars, s3_add("+"), s3_add("+"),
            s3_add("-"), s3_compare, s3_add("+"), s3_bars, s3_add("-"), s3_story, s3_add("+", True), s3_add("-"),
            s3_add("+", True), s3_story, s3_add("-", True), s3_add("+", True), s3_story, s3_add("-", True),
            s3_add("-", True), s3_story]
    return run_plan(sb, plan)


# --- stage 4: perimeter and area ---------------------------------------------------------------------

def _fit(points_cm, max_w=420, max_h=290):
    xs = [p[0] for p in points_cm]
    ys = [p[1] for p in points_cm]
    w, h = max(xs) - min(xs), max(ys) - min(ys)
    s = min(max_w / w, max_h / h)
    ox = 300 - (min(xs) + w / 2) * s
    oy = 225 + (min(ys) + h / 2) * s
    return [(ox + x * s, oy - y * s) for x, y in points_cm], s, ox, oy


def s4_rect(what):
    def slot(sb, rng):
        w, h = rng.randint(4, 16), rng.randint(3, 12)
        square = what.startswith("sq")
        if square:
            h = w
        pts, *_ = _fit([(0, 0), (w, 0), (w, h), (0, h)])
        # Corners from the top left clockwise on screen: top edge first, then the right edge.
        pts = [pts[3], pts[2], pts[1], pts[0]]
        labels = [(0, f"{w} cm")] if square else [(0, f"{w} cm"), (1, f"{h} cm")]
        pic = figures.polygon_figure(sb.picture_path(), pts, labels, right_angles=[0, 1, 2, 3])
        name = "정사각형" if square else "직사각형"
        if what.endswith("area"):
            expr = f"{w}*{h}"
            ans = evaluate(expr)
            sb.add("expr", {"expr": expr}, f"{name}의 {red('넓이')}는 몇 cm²일까요?",
                   "직사각형의 넓이는 (가로) × (세로), 정사각형의 넓이는 (한 변) × (한 변)이에요.",
                   lines(f"{w} × {h} = {ans}", f"따라서 {ans} cm²예요."), ans, [2 * (w + h), ans + w, ans - h, w + h], unit("cm²"),
                   picture=pic)
        else:
            expr = f"({w}+{h})*2"
            ans = evaluate(expr)
            sb.add("expr", {"expr": expr}, f"{name}의 {red('둘레')}는 몇 cm일까요?",
                   "둘레는 도형의 네 변의 길이를 모두 더한 것이에요.",
                   lines(f"({w} + {h}) × 2 = {ans}", f"따라서 {ans} cm예요."), ans, [w * h, w + h, ans + 2, ans - 2 if ans > 4 else ans + 4],
                   unit("cm"), picture=pic)
    slot.__name__ = f"s4_rect_{what}"
    return slot


def s4_parallelogram(sb, rng):
    b, h, off = rng.randint(6, 14), rng.randint(4, 9), rng.randint(2, 4)
    pts, s, ox, oy = _fit([(0, 0), (b, 0), (b + off, h), (off, h)])
    pts = [pts[3], pts[2], pts[1], pts[0]]
    hx = pts[0][0]
    pic = figures.polygon_figure(sb.picture_path(), pts, [(2, f"{b} cm")], heights=[(hx, pts[0][1], hx, pts[3][1], f"{h} cm")],
                                 fill=figures.LIGHT_GREEN)
    expr = f"{b}*{h}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"평행사변형의 {red('넓이')}는 몇 cm²일까요?", "평행사변형의 넓이는 (밑변의 길이) × (높이)예요.",
           lines(f"{b} × {h} = {ans}", f"따라서 {ans} cm²예요."), ans, [b * h // 2 if b * h % 2 == 0 else ans + b, (b + h) * 2, ans + h, ans - b],
           unit("cm²"), picture=pic)


def s4_triangle(sb, rng):
    b, h = rng.randint(5, 16), rng.randint(4, 12)
    if b * h % 2:
        b += 1
    apex = rng.uniform(0.3, 0.7) * b
    pts, s, ox, oy = _fit([(0, 0), (b, 0), (apex, h)])
    top = pts[2]
    pts = [pts[2], pts[1], pts[0]]
    pic = figures.polygon_figure(sb.picture_path(), pts, [(1, f"{b} cm")], heights=[(top[0], top[1], top[0], pts[1][1], f"{h} cm")],
                                 fill=figures.LIGHT_RED)
    expr = f"{b}*{h}/2"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"삼각형의 {red('넓이')}는 몇 cm²일까요?", "삼각형의 넓이는 (밑변의 길이) × (높이) ÷ 2예요.",
           lines(f"{b} × {h} ÷ 2 = {ans}", f"따라서 {ans} cm²예요."), ans, [b * h, b + h, ans + b, ans - h if ans > h else ans + h],
           unit("cm²"), picture=pic)


def s4_trapezoid(sb, rng):
    top, bottom, h = rng.randint(3, 8), rng.randint(9, 16), rng.randint(4, 9)
    if (top + bottom) * h % 2:
        h += 1
    off = rng.randint(1, bottom - top - 1)
    pts, *_ = _fit([(0, 0), (bottom, 0), (off + top, h), (off, h)])
    pts = [pts[3], pts[2], pts[1], pts[0]]
    pic = figures.polygon_figure(sb.picture_path(), pts, [(0, f"{top} cm"), (2, f"{bottom} cm")],
                                 heights=[(pts[0][0], pts[0][1], pts[0][0], pts[3][1], f"{h} cm")], fill=figures.LIGHT_PURPLE)
    expr = f"({top}+{bottom})*{h}/2"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"사다리꼴의 {red('넓이')}는 몇 cm²일까요?",
           "사다리꼴의 넓이는 (윗변의 길이 + 아랫변의 길이) × (높이) ÷ 2예요.",
           lines(f"({top} + {bottom}) × {h} ÷ 2 = {ans}", f"따라서 {ans} cm²예요."), ans, [(top + bottom) * h, top * bottom * h // 2 if top * bottom * h % 2 == 0 else ans + 3, ans + h, ans - top],
           unit("cm²"), picture=pic)


def s4_rhombus(sb, rng):
    d1, d2 = rng.randint(6, 16), rng.randint(4, 12)
    if d1 * d2 % 2:
        d1 += 1
    sb.add("expr", {"expr": f"{d1}*{d2}/2"},
           f"두 대각선의 길이가 {d1} cm, {d2} cm인 {red('마름모')}의 넓이는 몇 cm²일까요?",
           "마름모의 넓이는 (한 대각선의 길이) × (다른 대각선의 길이) ÷ 2예요.",
           lines(f"{d1} × {d2} ÷ 2 = {d1 * d2 // 2}", f"따라서 {d1 * d2 // 2} cm²예요."), evaluate(f"{d1}*{d2}/2"),
           [d1 * d2, d1 + d2, d1 * d2 // 4 if d1 * d2 % 4 == 0 else d1 * d2 // 2 + 2, d1 * d2 // 2 + d1], unit("cm²"))


def s4_units(sb, rng):
    m2 = rng.randint(2, 9)
    expr = f"{m2}*10000"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{red(f'{m2} m²')}는 몇 cm²일까요?", "1 m = 100 cm이므로 1 m² = 100 cm × 100 cm예요.",
           lines("1 m² = 10000 cm²", f"{m2} m² = {fmt_int(ans)} cm²"), ans, [m2 * 100, m2 * 1000, m2 * 100000, m2 * 10], unit("cm²"))


def s4_missing(sb, rng):
    w = rng.randint(4, 12)
    h = rng.randint(3, 11)
    area = w * h
    expr = f"{area}/{w}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"넓이가 {area} cm²이고 가로가 {w} cm인 직사각형이 있어요. 이 직사각형의 {red('세로')}는 몇 cm일까요?",
           "(가로) × (세로) = (넓이)이므로 넓이를 가로로 나누어요.",
           lines(f"{w} × □ = {area}", f"□ = {area} ÷ {w} = {ans}", f"따라서 {ans} cm예요."), ans, [area - w, ans + 1, ans - 1, area // 2 - w if area // 2 - w > 0 else ans + 3],
           unit("cm"))


def stage4(sb):
    plan = [s4_rect("perim"), s4_rect("sq_perim"), s4_rect("area"), s4_rect("sq_area"), s4_units, s4_rect("perim"),
            s4_parallelogram, s4_rect("area"), s4_missing, s4_triangle, s4_parallelogram, s4_units, s4_triangle,
            s4_rhombus, s4_trapezoid, s4_missing, s4_triangle, s4_rhombus, s4_trapezoid, s4_parallelogram, s4_missing,
            s4_trapezoid, s4_rhombus, s4_triangle, s4_trapezoid]
    return run_plan(sb, plan)


# --- stage 5: multiplying fractions and decimals -----------------------------------------------------

def s5_frac_whole(sb, rng):
    d = rng.randint(3, 9)
    n = rng.randint(1, d - 1)
    w = rng.randint(2, 9)
    expr = f"{n}/{d}*{w}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{n}/{d} × {w}'))} 계산하면 얼마일까요?",
           "분수에 자연수를 곱할 때는 분자에 자연수를 곱해요. 계산한 뒤 약분하거나 대분수로 나타내요.",
           lines(f"{n}/{d} × {w} = ({n} × {w})/{d} = {n * w}/{d}", f"= {fmt_frac(ans)}"),
           ans, [Fraction(n * w, d * w), Fraction(n, d * w), ans + Fraction(1, d), ans + 1], fmt_frac)


def s5_frac_frac(sb, rng, mixed=False):
    a = Fraction(rng.randint(1, 7), rng.randint(2, 9))
    b = Fraction(rng.randint(1, 7), rng.randint(2, 9))
    if a >= 1:
        a = Fraction(a.denominator - 1, a.denominator) if a.denominator > 1 else Fraction(1, 2)
    if b >= 1:
        b = Fraction(1, b.denominator + 1)
    if mixed:
        a += rng.randint(1, 2)
    expr = f"{a.numerator}/{a.denominator}*{b.numerator}/{b.denominator}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{fmt_frac(a)} × {fmt_frac(b)}'))} 계산하면 얼마일까요?",
           "분수끼리 곱할 때는 분자끼리, 분모끼리 곱해요." + (" 대분수는 먼저 가분수로 바꾸어요." if mixed else ""),
           lines(f"{fmt_frac(a)} = {a.numerator}/{a.denominator}" if mixed else "",
                 f"{a.numerator}/{a.denominator} × {b.numerator}/{b.denominator} = {a.numerator * b.numerator}/{a.denominator * b.denominator}",
                 f"= {fmt_frac(ans)}"),
           ans, [a + b, Fraction(a.numerator * b.denominator, a.denominator * b.numerator), ans + Fraction(1, ans.denominator),
                 Fraction(a.numerator * b.numerator, a.denominator + b.denominator)], fmt_frac)


def s5_ff(sb, rng):
    s5_frac_frac(sb, rng)


def s5_ff_mixed(sb, rng):
    s5_frac_frac(sb, rng, True)


def s5_dec(kind):
    def slot(sb, rng):
        if kind == "whole":
            a, b = Fraction(rng.randint(11, 99), 10), rng.randint(3, 9)
        elif kind == "one":
            a, b = Fraction(rng.randint(11, 99), 10), Fraction(rng.randint(2, 9), 10)
        else:
            a, b = Fraction(rng.randint(101, 999), 100), Fraction(rng.randint(11, 49), 10)
        fa, fb = fmt_dec(a), fmt_dec(b)
        expr = f"{fa}*{fb}"
        ans = Fraction(evaluate(expr))
        places = len(fa.split(".")[1]) if "." in fa else 0
        places += len(fb.split(".")[1]) if "." in fb else 0
        ia, ib = int(fa.replace(".", "")), int(fb.replace(".", ""))
        sb.add("expr", {"expr": expr}, f"{eul(red(f'{fa} × {fb}'))} 계산하면 얼마일까요?",
               "소수점을 생각하지 않고 자연수처럼 곱한 다음, 곱하는 두 수의 소수점 아래 자리 수를 더한 만큼 소수점을 옮겨요.",
               lines(f"{ia} × {ib} = {ia * ib}", f"소수점 아래 자리 수는 모두 {places}자리예요.", f"따라서 {fmt_dec(ans)}"),
               # The point moved one place too few or too many, and the factors added.
               ans, [ans * 10, ans / 10, a + b, ans * 100],
               fmt_dec)
    slot.__name__ = f"s5_dec_{kind}"
    return slot


def s5_bars_pic(sb, rng):
    d = rng.choice([3, 4, 5, 6])
    n = rng.randint(1, d - 1)
    k = rng.randint(2, 4)
    pic = figures.fraction_bars(sb.picture_path(), d, [n] * k)
    expr = f"{n}/{d}*{k}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"띠 하나를 1로 볼 때, 색칠한 부분을 {red('모두 합하면')} 얼마일까요?",
           f"띠마다 색칠한 부분은 {n}/{d}이에요. 띠가 몇 개인지 세어 곱셈으로 나타내요.",
           lines(f"{n}/{d} × {k} = {n * k}/{d} = {fmt_frac(ans)}"),
           ans, [Fraction(n * k, d * k), ans + Fraction(1, d), Fraction(n, d) + k, ans - Fraction(1, d)], fmt_frac, picture=pic)


def s5_area_pic(sb, rng):
    w, h = Fraction(rng.randint(21, 59), 10), Fraction(rng.randint(12, 39), 10)
    pts, *_ = _fit([(0, 0), (float(w), 0), (float(w), float(h)), (0, float(h))])
    pts = [pts[3], pts[2], pts[1], pts[0]]
    pic = figures.polygon_figure(sb.picture_path(), pts, [(0, f"{fmt_dec(w)} m"), (1, f"{fmt_dec(h)} m")],
                                 right_angles=[0, 1, 2, 3], fill=figures.LIGHT_GREEN)
    expr = f"{fmt_dec(w)}*{fmt_dec(h)}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"직사각형 모양 꽃밭의 {red('넓이')}는 몇 m²일까요?", "직사각형의 넓이는 (가로) × (세로)예요. 소수의 곱셈으로 계산해요.",
           lines(f"{fmt_dec(w)} × {fmt_dec(h)} = {fmt_dec(ans)}", f"따라서 {fmt_dec(ans)} m²예요."),
           ans, [ans * 10, (w + h) * 2, ans / 10, ans + Fraction(1, 10)], unit("m²", fmt_dec), picture=pic)


def s5_story(sb, rng):
    per = Fraction(rng.randint(12, 45), 10)
    length = Fraction(rng.randint(15, 45), 10)
    expr = f"{fmt_dec(per)}*{fmt_dec(length)}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr},
           f"1 m의 무게가 {fmt_dec(per)} kg인 철근이 있어요. 이 철근 {red(f'{fmt_dec(length)} m')}의 무게는 몇 kg일까요?",
           "1 m의 무게에 길이를 곱해요.", lines(f"{fmt_dec(per)} × {fmt_dec(length)} = {fmt_dec(ans)}", f"따라서 {fmt_dec(ans)} kg이에요."),
           ans, [per + length, ans * 10, ans / 10, ans + Fraction(1, 10)], unit("kg", fmt_dec))


def s5_of(sb, rng):
    d = rng.choice([3, 4, 5, 6, 8])
    n = rng.randint(1, d - 1)
    total = d * rng.randint(3, 12)
    expr = f"{total}*{n}/{d}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"반 학생 {total}명 중 {red(f'{n}/{d}')}이 안경을 썼어요. 안경을 쓴 학생은 몇 명일까요?",
           f"{total}의 {n}/{d}은 {total} × {n}/{d}로 구해요.",
           lines(f"{total} × {n}/{d} = {total * n}/{d} = {ans}", f"따라서 {ans}명이에요."),
           ans, [total // d, total - ans, ans + 1, ans + n], unit("명"))


def s5_estimate(sb, rng):
    tenths = rng.choice([t for t in range(11, 100) if t % 10])
    a = Fraction(tenths, 10)
    b = rng.randint(3, 9)
    whole, digit = divmod(tenths, 10)
    rounded = whole + (1 if digit >= 5 else 0)
    expr = f"floor({fmt_dec(a)}+1/2)*{b}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"{red(f'{fmt_dec(a)} × {b}')}의 곱을 어림하려고 해요. {eul(fmt_dec(a))} 반올림하여 일의 자리까지 나타낸 다음 곱하면 얼마일까요?",
           f"{fmt_dec(a)}의 소수 첫째 자리 숫자를 보고 올릴지 버릴지 정한 다음 {b}를 곱해요.",
           lines(f"{fmt_dec(a)}의 소수 첫째 자리 숫자는 {digit}이므로 {'올려요' if rounded > whole else '버려요'}.",
                 f"{fmt_dec(a)} → {rounded}", f"{rounded} × {b} = {ans}", f"따라서 약 {ieyo(str(ans))}."),
           # The exact product, rounding the wrong way, the tenths digit dropped and multiplied.
           ans, [a * b, (whole + (0 if rounded > whole else 1)) * b, whole * b + digit], fmt_dec)


def stage5(sb):
    plan = [s5_frac_whole, s5_of, s5_bars_pic, s5_frac_whole, s5_ff, s5_of, s5_bars_pic, s5_ff, s5_dec("whole"),
            s5_ff, s5_estimate, s5_of, s5_ff_mixed, s5_dec("one"), s5_area_pic, s5_estimate, s5_ff_mixed,
            s5_story, s5_dec("two"), s5_area_pic, s5_ff_mixed, s5_story, s5_dec("two"), s5_bars_pic, s5_dec("two")]
    return run_plan(sb, plan)


# --- stage 6: averages -------------------------------------------------------------------------------

def _values_with_mean(rng, n, lo, hi):
    while True:
        vals = [rng.randint(lo, hi) for _ in range(n)]
        if sum(vals) % n == 0 and len(set(vals)) > 1:
            return vals


def s6_mean(sb, rng):
    n = rng.choice([3, 4, 5])
    vals = _values_with_mean(rng, n, 5, 30)
    expr = f"({'+'.join(map(str, vals))})/{n}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"다음 수들의 {red('평균')}은 얼마일까요?   " + ", ".join(map(str, vals)),
           "평균은 자료의 값을 모두 더한 다음 자료의 수로 나누어 구해요.",
           lines(" + ".join(map(str, vals)) + f" = {sum(vals)}", f"{sum(vals)} ÷ {n} = {ans}"),
           ans, [sum(vals), ans + 1, ans - 1, sorted(vals)[n // 2] if sorted(vals)[n // 2] != ans else ans + 2], fmt_int)


def s6_table(sb, rng):
    names = rng.sample(["지우", "민준", "서연", "하윤", "도윤", "예린"], 4)
    vals = _values_with_mean(rng, 4, 10, 40)
    pic = figures.table(sb.picture_path(), [["이름", "읽은 책 수"]] + [[nm, f"{v}권"] for nm, v in zip(names, vals)],
                        col_widths=[200, 260], size=30)
    expr = f"({'+'.join(map(str, vals))})/4"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"네 사람이 한 달 동안 읽은 책 수의 {red('평균')}은 몇 권일까요?",
           "네 사람이 읽은 책 수를 모두 더하고 4로 나누어요.",
           lines(" + ".join(map(str, vals)) + f" = {sum(vals)}", f"{sum(vals)} ÷ 4 = {ans}", f"따라서 {ans}권이에요."),
           ans, [sum(vals), ans + 2, ans - 2, max(vals)], unit("권"), picture=pic)


def s6_bar(sb, rng):
    labels = ["1모둠", "2모둠", "3모둠", "4모둠"]
    while True:
        vals = [rng.randint(2, 9) * 2 for _ in labels]
        if sum(vals) % 4 == 0 and len(set(vals)) > 2:
            break
    pic = figures.bar_graph(sb.picture_path(), "모둠별 모은 칭찬 도장", labels, vals, "개", 2, vmax=20)
    expr = f"({'+'.join(map(str, vals))})/4"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"막대그래프를 보고 모둠별 칭찬 도장 수의 {red('평균')}을 구해 보세요.",
           "세로 눈금 한 칸은 2개예요. 각 모둠의 수를 읽어 더한 뒤 모둠 수로 나누어요.",
           lines(" + ".join(map(str, vals)) + f" = {sum(vals)}", f"{sum(vals)} ÷ 4 = {ans}", f"따라서 {ans}개예요."),
           ans, [sum(vals), ans + 2, ans - 1, ans + 1], unit("개"), picture=pic)


def s6_missing(sb, rng):
    n = rng.choice([4, 5])
    mean = rng.randint(60, 90)
    vals = [mean + rng.randint(-12, 12) for _ in range(n - 1)]
    last = mean * n - sum(vals)
    if not 0 <= last <= 100:
        last = mean
        vals[0] = mean * n - sum(vals[1:]) - last
    expr = f"{mean}*{n}-({'+'.join(map(str, vals))})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"시험 {n}번의 점수 평균이 {mean}점이에요. {n - 1}번의 점수가 " + ", ".join(f"{v}점" for v in vals) +
           f"이라면 {red('나머지 한 번의 점수')}는 몇 점일까요?",
           "평균 × 자료의 수 = 자료의 합이에요. 먼저 점수의 합을 구해 보세요.",
           lines(f"점수의 합: {mean} × {n} = {mean * n}", f"{mean * n} - ({' + '.join(map(str, vals))}) = {ans}", f"따라서 {ans}점이에요."),
           ans, [mean, ans + 5, ans - 5, mean * n - sum(vals) + mean], unit("점"))


def s6_compare(sb, rng):
    # Four groups of different sizes: the group with the largest total is not the one with the
    # largest mean, which is the mistake to tempt.
    while True:
        sizes = rng.sample([3, 4, 5, 6], 4)
        records = [_values_with_mean(rng, n, 20, 40) for n in sizes]
        means = [sum(r) // len(r) for r in records]
        totals = [sum(r) for r in records]
        if len(set(means)) == 4 and means.index(max(means)) != totals.index(max(totals)):
            break
    names = ["가 모둠", "나 모둠", "다 모둠", "라 모둠"]
    opts = [(nm, f"({'+'.join(map(str, r))})/{len(r)}") for nm, r in zip(names, records)]
    ans = solve("largest", {"options": opts})
    shown = "\\n".join(f"{nm} {len(r)}명: {', '.join(map(str, r))}번" for nm, r in zip(names, records))
    sb.add("largest", {"options": opts},
           f"모둠별 줄넘기 기록이에요. {red('평균이 가장 높은 모둠')}은 어디일까요?\\n{shown}",
           "모둠마다 사람 수가 달라요. 기록의 합을 사람 수로 나누어 평균을 구한 다음 비교해요.",
           lines(*[f"{nm}: {t} ÷ {len(r)} = {m}번" for nm, r, t, m in zip(names, records, totals, means)],
                 f"따라서 평균이 가장 높은 모둠은 {ieyo(ans)}."),
           ans, [nm for nm in names if nm != ans], str)


def s6_new_member(sb, rng):
    n = rng.choice([3, 4])
    mean = rng.randint(30, 45)
    new = mean + rng.choice([5, 10, 15, -5, -10]) * (n + 1) // (n + 1) * 1
    total = mean * n + new
    while total % (n + 1):
        new += 1
        total = mean * n + new
    expr = f"({mean}*{n}+{new})/{n + 1}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"{n}명의 몸무게 평균이 {mean} kg이에요. 몸무게가 {new} kg인 친구가 한 명 더 오면 {red('전체 평균')}은 몇 kg일까요?",
           "먼저 처음 사람들의 몸무게 합을 구하고, 새 친구의 몸무게를 더한 뒤 사람 수로 나누어요.",
           lines(f"{mean} × {n} = {mean * n}", f"{mean * n} + {new} = {total}", f"{total} ÷ {n + 1} = {ans}"),
           ans, [(mean + new) // 2 if (mean + new) // 2 != ans else ans + 2, mean, ans + 1, ans - 1], unit("kg"))


CHANCE_WORDS = ["불가능하다", "~아닐 것 같다", "반반이다", "~일 것 같다", "확실하다"]


def _chance_word(p):
    return CHANCE_WORDS[0 if p == 0 else 1 if p < Fraction(1, 2) else 2 if p == Fraction(1, 2) else 3 if p < 1 else 4]


def _chance_setup(rng, numbers_only):
    """A bag of marbles or a die, the event asked about and its chance."""
    if rng.random() < 0.5:
        colours = rng.sample(["빨간", "파란", "노란", "초록"], 2)
        want = rng.choice([0, 1, 2, 3, 4] if not numbers_only else [0, 2, 4])
        n = rng.randint(2, 5)
        a, b = {0: (0, n), 1: (1, n + 2), 2: (n, n), 3: (n + 2, 1), 4: (n, 0)}[want]
        if a == 0:
            setup = f"주머니에 {colours[1]} 구슬 {b}개만 들어 있어요."
        elif b == 0:
            setup = f"주머니에 {colours[0]} 구슬 {a}개만 들어 있어요."
        else:
            setup = f"주머니에 {colours[0]} 구슬 {a}개와 {colours[1]} 구슬 {b}개가 들어 있어요."
        event = f"구슬 한 개를 꺼낼 때 {colours[0]} 구슬이 나올"
        why = f"구슬 {a + b}개 중 {colours[0]} 구슬은 {a}개예요." if a else f"주머니에 {colours[0]} 구슬은 없어요."
        return setup, event, Fraction(a, a + b), why, a
    events = [("짝수", 3), ("홀수", 3), ("7 이상", 0), ("6 이하", 6)] + ([] if numbers_only else [("1", 1), ("2 이상", 5)])
    what, count = rng.choice(events)
    return ("주사위 한 개를 굴려요.", f"나온 눈의 수가 {what}일", Fraction(count, 6),
            f"눈은 1부터 6까지 6가지이고 그중 {eun(what)} {count}가지예요." if count else f"눈은 1부터 6까지이므로 {eun(what)} 나올 수 없어요.",
            count)


def s6_chance_words(sb, rng):
    setup, event, p, why, _ = _chance_setup(rng, False)
    ans = _chance_word(p)
    k = CHANCE_WORDS.index(ans)
    # The neighbouring words are the mistakes children make; the far end for a certain event.
    wrong = [CHANCE_WORDS[j] for j in sorted(range(5), key=lambda j: (abs(j - k), j)) if j != k]
    sb.add("expr", {"expr": "1"}, f"{setup} {event} {red('가능성')}을 말로 나타내면 무엇일까요?",
           "일어날 수 있는 경우를 모두 세고, 그중 알아보는 일이 몇 가지인지 비교해 보세요.",
           lines(why, f"따라서 가능성은 '{ans}'예요."), 1, [2, 3, 4], lambda v: ans if v == 1 else wrong[v - 2])


def s6_chance_number(sb, rng):
    setup, event, p, why, wrong_count = _chance_setup(rng, True)
    sb.add("expr", {"expr": str(p)}, f"{setup} {event} {red('가능성')}을 수로 나타내면 얼마일까요?",
           "불가능하면 0, 반반이면 1/2, 확실하면 1로 나타내요.",
           lines(why, f"가능성은 '{_chance_word(p)}'이므로 수로 나타내면 {ieyo(fmt_frac(p))}."),
           # The three marks of the scale, and the count of the outcomes instead of the chance.
           p, [Fraction(0), Fraction(1, 2), Fraction(1), Fraction(wrong_count) if wrong_count > 1 else Fraction(2)],
           lambda v: fmt_frac(v, False))


def stage6(sb):
    plan = [s6_mean, s6_mean, s6_table, s6_mean, s6_bar, s6_table, s6_bar, s6_compare, s6_table, s6_missing,
            s6_chance_words, s6_compare, s6_bar, s6_missing, s6_chance_number, s6_new_member, s6_chance_words,
            s6_compare, s6_missing, s6_chance_number, s6_new_member, s6_chance_words, s6_new_member,
            s6_chance_number, s6_chance_words]
    return run_plan(sb, plan)


STAGES = {1: stage1, 2: stage2, 3: stage3, 4: stage4, 5: stage5, 6: stage6}
