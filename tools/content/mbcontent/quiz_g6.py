"""Grade 6: dividing fractions, dividing decimals, ratio and percentage, circles, volume and
surface area of cuboids, proportion."""
import math
from fractions import Fraction

from . import figures
from .common import (eul, eun, fmt_dec, fmt_frac, fmt_int, i_ga, ieyo, red, run_plan, unit, wa)
from .explain import lines
from .solvers import evaluate, solve

TOPICS = {
    1: "분수의 나눗셈",
    2: "소수의 나눗셈",
    3: "비와 비율",
    4: "원의 둘레와 넓이",
    5: "직육면체의 부피와 겉넓이",
    6: "비례식과 비례배분",
}


def _proper(rng, dens=(2, 3, 4, 5, 6, 7, 8, 9)):
    while True:
        d = rng.choice(dens)
        n = rng.randint(1, d - 1)
        if math.gcd(n, d) == 1:
            return Fraction(n, d)


def _f(x):
    return f"{x.numerator}/{x.denominator}"


# --- stage 1: dividing fractions ------------------------------------------------------------------

def s1_by_whole(sb, rng):
    x = _proper(rng)
    w = rng.randint(2, 6)
    expr = f"{_f(x)}/{w}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{fmt_frac(x)} ÷ {w}'))} 계산하면 얼마일까요?",
           "(분수) ÷ (자연수)는 분수에 (1/자연수)를 곱한 것과 같아요.",
           lines(f"{fmt_frac(x)} ÷ {w} = {fmt_frac(x)} × 1/{w}", f"= {x.numerator}/{x.denominator * w}", f"= {fmt_frac(ans)}"),
           ans, [x * w, Fraction(x.numerator, x.denominator + w), ans * 2, Fraction(w, x.denominator)], fmt_frac)


def s1_same_den(sb, rng):
    d = rng.randint(5, 12)
    b = rng.randint(1, 3)
    k = rng.randint(2, 5)
    a = b * k
    if a >= d:
        d = a + rng.randint(1, 3)
    expr = f"{a}/{d}/({b}/{d})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{a}/{d} ÷ {b}/{d}'))} 계산하면 얼마일까요?",
           "분모가 같은 분수의 나눗셈은 분자끼리 나누어서 구할 수 있어요.",
           lines(f"{a}/{d}에는 {b}/{d}이 몇 번 들어가는지 생각해요.", f"{a} ÷ {b} = {ans}"),
           ans, [Fraction(ans, d), Fraction(b, a), ans + 1, Fraction(a * b, d * d)], fmt_frac)


def s1_bars(sb, rng):
    d = rng.choice([6, 8, 10, 12])
    b = rng.choice([k for k in (1, 2, 3) if 2 * k < d])
    k = rng.randint(2, (d - 1) // b)
    a = b * k
    pic = figures.fraction_bars(sb.picture_path(), d, [a, b], labels=["가", "나"])
    expr = f"{a}/{d}/({b}/{d})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"가의 색칠한 부분은 나의 색칠한 부분의 {red('몇 배')}일까요?",
           "가는 몇 칸, 나는 몇 칸인지 세어 보세요. 몇 배인지는 나눗셈으로 구해요.",
           lines(f"가는 {a}/{d}, 나는 {b}/{d}예요.", f"{a}/{d} ÷ {b}/{d} = {a} ÷ {b} = {ans}", f"따라서 {ans}배예요."),
           # Divided the wrong way round, the cells of 가 counted, the difference of the cells.
           ans, [Fraction(b, a), a, a - b, ans + 1], unit("배", fmt_frac), picture=pic)


def s1_diff_den(sb, rng, mixed=False):
    while True:
        x, y = _proper(rng), _proper(rng)
        if x.denominator != y.denominator:
            break
    if mixed:
        x += rng.randint(1, 2)
    expr = f"{_f(x)}/({_f(y)})"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{fmt_frac(x)} ÷ {fmt_frac(y)}'))} 계산하면 얼마일까요?",
           "나누는 분수의 분모와 분자를 바꾸어 곱해요." + (" 대분수는 먼저 가분수로 바꾸어요." if mixed else ""),
           lines(f"{fmt_frac(x)} = {_f(x)}" if mixed else "", f"{_f(x)} ÷ {_f(y)} = {_f(x)} × {y.denominator}/{y.numerator}",
                 f"= {x.numerator * y.denominator}/{x.denominator * y.numerator}", f"= {fmt_frac(ans)}"),
           ans, [x * y, Fraction(y, x) if y != x else ans + 1, ans + Fraction(1, ans.denominator), Fraction(x.numerator * y.numerator, x.denominator * y.denominator) + 1],
           fmt_frac)


def s1_dd(sb, rng):
    s1_diff_den(sb, rng)


def s1_dd_mixed(sb, rng):
    s1_diff_den(sb, rng, True)


def s1_whole_by(sb, rng):
    y = _proper(rng, (2, 3, 4, 5, 6))
    w = y.numerator * rng.randint(1, 4)
    expr = f"{w}/({_f(y)})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{w} ÷ {fmt_frac(y)}'))} 계산하면 얼마일까요?",
           "자연수를 분수로 나눌 때도 나누는 분수의 분모와 분자를 바꾸어 곱해요.",
           lines(f"{w} ÷ {_f(y)} = {w} × {y.denominator}/{y.numerator}", f"= {ans}"),
           ans, [w * y, ans + y.denominator, Fraction(w, y.denominator), ans * 2], fmt_frac)


def s1_story(sb, rng):
    total = _proper(rng, (2, 3, 4, 5))
    cup = Fraction(1, total.denominator * rng.choice([2, 3, 4]))
    pic = figures.tape(sb.picture_path(), f"{_f(total)} L", f"{_f(cup)} L", int(total / cup), divide=False)
    expr = f"{_f(total)}/({_f(cup)})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"주스 {_f(total)} L를 컵 하나에 {_f(cup)} L씩 나누어 담으려고 해요. {red('컵은 몇 개')} 필요할까요?",
           "전체 양을 한 컵의 양으로 나누어요.",
           lines(f"{_f(total)} ÷ {_f(cup)} = {_f(total)} × {cup.denominator}/{cup.numerator}", f"= {ans}", f"따라서 {ans}개예요."),
           ans, [ans + 2, ans + 1, ans - 1, ans * 2], unit("개", fmt_frac), picture=pic)


def stage1(sb):
    plan = [s1_by_whole, s1_same_den, s1_bars, s1_by_whole, s1_same_den, s1_whole_by, s1_bars, s1_by_whole,
            s1_dd, s1_whole_by, s1_dd, s1_same_den, s1_story, s1_dd, s1_whole_by, s1_dd_mixed, s1_story, s1_dd,
            s1_dd_mixed, s1_bars, s1_dd_mixed, s1_story, s1_dd_mixed, s1_dd, s1_dd_mixed]
    return run_plan(sb, plan)


# --- stage 2: dividing decimals --------------------------------------------------------------------

def s2_by_whole(sb, rng):
    w = rng.randint(2, 9)
    q = Fraction(rng.randint(11, 99), 10 if rng.random() < 0.5 else 100)
    a = q * w
    expr = f"{fmt_dec(a)}/{w}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{fmt_dec(a)} ÷ {w}'))} 계산하면 얼마일까요?",
           "자연수의 나눗셈처럼 계산하고, 몫의 소수점은 나누어지는 수의 소수점 위치에 맞추어 찍어요.",
           lines(f"{fmt_dec(a * 100 if q.denominator == 100 else a * 10)} ÷ {w} = {fmt_dec(ans * (100 if q.denominator == 100 else 10))}",
                 f"소수점을 맞추면 {fmt_dec(a)} ÷ {w} = {fmt_dec(ans)}"),
           ans, [ans * 10, ans / 10, ans + Fraction(1, q.denominator), ans * w if ans * w != a else ans + 1], fmt_dec)


def s2_dec_dec(sb, rng, hard=False):
    b = Fraction(rng.randint(2, 9), 10) if not hard else Fraction(rng.randint(12, 48), 10)
    q = rng.randint(3, 12) if not hard else Fraction(rng.randint(12, 45), 10)
    a = b * q
    expr = f"{fmt_dec(a)}/{fmt_dec(b)}"
    ans = Fraction(evaluate(expr))
    k = 10 ** (len(fmt_dec(b).split(".")[1]) if "." in fmt_dec(b) else 0)
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{fmt_dec(a)} ÷ {fmt_dec(b)}'))} 계산하면 얼마일까요?",
           "나누는 수가 자연수가 되도록 두 수의 소수점을 똑같이 오른쪽으로 옮겨서 계산해요.",
           lines(f"두 수에 {k}을 곱하면 {fmt_dec(a * k)} ÷ {fmt_dec(b * k)}", f"{fmt_dec(a * k)} ÷ {fmt_dec(b * k)} = {fmt_dec(ans)}"),
           ans, [ans * 10, ans / 10, ans + 1, ans + Fraction(1, 10) if hard else ans - 1], fmt_dec)


def s2_dd(sb, rng):
    s2_dec_dec(sb, rng)


def s2_dd_hard(sb, rng):
    s2_dec_dec(sb, rng, True)


def s2_round(sb, rng):
    a = Fraction(rng.randint(21, 99), 10)
    b = rng.choice([3, 6, 7, 9])
    if (a / b * 100).denominator == 1:
        a += Fraction(1, 10)
    expr = f"floor({fmt_dec(a)}/{b}*10+1/2)/10"
    ans = Fraction(evaluate(expr))
    raw = a / b
    sb.add("expr", {"expr": expr}, f"{fmt_dec(a)} ÷ {b}의 몫을 반올림하여 {red('소수 첫째 자리까지')} 나타내면 얼마일까요?",
           "몫을 소수 둘째 자리까지 구한 다음 소수 둘째 자리에서 반올림해요.",
           lines(f"{fmt_dec(a)} ÷ {b} = {fmt_dec(Fraction(math.floor(raw * 100), 100))}…",
                 f"소수 둘째 자리 숫자가 {math.floor(raw * 100) % 10}이므로 {'올려요' if math.floor(raw * 100) % 10 >= 5 else '버려요'}.",
                 f"따라서 {fmt_dec(ans)}"),
           ans, [ans + Fraction(1, 10), ans - Fraction(1, 10), Fraction(math.floor(raw * 100), 100), ans * 10], fmt_dec)


def s2_tape(sb, rng):
    piece = Fraction(rng.randint(2, 9), 10)
    n = rng.randint(4, 9)
    total = piece * n
    pic = figures.tape(sb.picture_path(), f"{fmt_dec(total)} m", f"{fmt_dec(piece)} m", n, divide=False)
    expr = f"{fmt_dec(total)}/{fmt_dec(piece)}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"끈 {fmt_dec(total)} m를 {fmt_dec(piece)} m씩 자르려고 해요. 끈은 {red('몇 도막')}이 될까요?",
           "전체 길이를 한 도막의 길이로 나누어요.",
           lines(f"{fmt_dec(total)} ÷ {fmt_dec(piece)} = {fmt_dec(total * 10)} ÷ {fmt_dec(piece * 10)} = {ans}", f"따라서 {ans}도막이에요."),
           ans, [ans * 10, ans + 1, ans - 1, Fraction(ans, 10)], unit("도막", fmt_dec), picture=pic)


def s2_whole_by(sb, rng):
    b = rng.choice([Fraction(1, 4), Fraction(1, 2), Fraction(3, 4), Fraction(2, 5), Fraction(1, 5), Fraction(3, 5)])
    w = b.numerator * rng.randint(2, 9)
    expr = f"{w}/{fmt_dec(b)}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{eul(red(f'{w} ÷ {fmt_dec(b)}'))} 계산하면 얼마일까요?",
           "나누는 수가 자연수가 되도록 두 수에 10이나 100을 똑같이 곱해요.",
           lines(f"{w} ÷ {fmt_dec(b)} = {fmt_dec(w * 100)} ÷ {fmt_dec(b * 100)}", f"= {ans}"),
           ans, [ans * 10, Fraction(ans, 10), w * b, ans + 1], fmt_dec)


def s2_beaker(sb, rng):
    cups = rng.choice([2, 4, 5])
    ml = rng.choice([v for v in (400, 500, 600, 800, 900) if v % cups == 0 and v // cups % 10 == 0])
    pic = figures.beaker(sb.picture_path(), ml)
    expr = f"{ml}/1000/{cups}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr},
           f"비커의 물을 컵 {cups}개에 똑같이 나누어 담으면 한 컵에 {red('몇 L')}씩 담을 수 있을까요?",
           "먼저 비커의 눈금을 읽고 mL를 L로 바꾸어요. 1000 mL = 1 L예요.",
           lines(f"비커의 물은 {ml} mL = {fmt_dec(Fraction(ml, 1000))} L예요.", f"{fmt_dec(Fraction(ml, 1000))} ÷ {cups} = {fmt_dec(ans)}",
                 f"따라서 {fmt_dec(ans)} L예요."),
           ans, [ans * 10, ans * 1000 / 10, Fraction(ml, 1000), ans + Fraction(1, 10)], unit("L", fmt_dec), picture=pic)


def stage2(sb):
    plan = [s2_by_whole, s2_by_whole, s2_dd, s2_beaker, s2_by_whole, s2_dd, s2_tape, s2_dd, s2_whole_by,
            s2_by_whole, s2_dd, s2_beaker, s2_whole_by, s2_dd_hard, s2_tape, s2_round, s2_dd_hard, s2_whole_by,
            s2_round, s2_dd_hard, s2_tape, s2_round, s2_dd_hard, s2_round, s2_dd_hard]
    return run_plan(sb, plan)


# --- stage 3: ratio and percentage --------------------------------------------------------------------

def _fmt_ratio(v):
    return f"{v[0]} : {v[1]}"


def s3_dots(sb, rng):
    a, b = rng.randint(2, 9), rng.randint(2, 9)
    while a == b:
        b = rng.randint(2, 9)
    pic = figures.two_color_dots(sb.picture_path(), a, b)
    order = rng.choice(["rb", "br"])
    x, y = (a, b) if order == "rb" else (b, a)
    first, second = ("빨간 구슬", "파란 구슬") if order == "rb" else ("파란 구슬", "빨간 구슬")
    sb.add("ratio_simplify", {"a": x, "b": y}, f"{wa(red(first))} {second}의 수를 {red('비')}로 나타내면 무엇일까요? (간단한 자연수의 비로)",
           f"{first}의 수를 앞에, {second}의 수를 뒤에 써요.",
           lines(f"{first} {x}개, {second} {y}개", f"따라서 {x} : {y}예요." if math.gcd(x, y) == 1 else
                 f"{x} : {y}를 간단히 하면 {solve('ratio_simplify', {'a': x, 'b': y})[0]} : {solve('ratio_simplify', {'a': x, 'b': y})[1]}이에요."),
           solve("ratio_simplify", {"a": x, "b": y}),
           [solve("ratio_simplify", {"a": y, "b": x}), (x + y, y), (x, x + y), (x + 1, y)], _fmt_ratio, picture=pic)


def s3_rate(sb, rng, as_percent=False):
    b = rng.choice([2, 4, 5, 8, 10, 20, 25])
    a = rng.randint(1, b - 1)
    expr = f"{a}/{b}" + ("*100" if as_percent else "")
    ans = Fraction(evaluate(expr))
    if as_percent:
        sb.add("expr", {"expr": expr}, f"비 {red(f'{a} : {b}')}의 비율을 {red('백분율')}로 나타내면 몇 %일까요?",
               "비율에 100을 곱하면 백분율이 돼요.",
               lines(f"비율: {a}/{b} = {fmt_dec(Fraction(a, b))}", f"{fmt_dec(Fraction(a, b))} × 100 = {fmt_dec(ans)}", f"따라서 {fmt_dec(ans)}%예요."),
               ans, [Fraction(a, b), Fraction(b * 100, a) if (Fraction(b * 100, a) * 1000).denominator == 1 else ans + 10, ans + 10, Fraction(a * 10, b) if (Fraction(a * 10, b) * 1000).denominator == 1 else ans + 5],
               unit("%", fmt_dec))
    else:
        sb.add("expr", {"expr": expr}, f"비 {red(f'{a} : {b}')}의 비율을 {red('소수')}로 나타내면 얼마일까요?",
               "비 (비교하는 양) : (기준량)의 비율은 (비교하는 양) ÷ (기준량)이에요.",
               lines(f"{a} ÷ {b} = {fmt_dec(ans)}"), ans, [Fraction(b, a) if (Fraction(b, a) * 1000).denominator == 1 else ans + 1, ans * 10, ans + Fraction(1, 10), ans / 10],
               fmt_dec)


def s3_rate_dec(sb, rng):
    s3_rate(sb, rng)


def s3_rate_pct(sb, rng):
    s3_rate(sb, rng, True)


def s3_grid(sb, rng):
    shaded = rng.randint(12, 88)
    pic = figures.hundred_grid(sb.picture_path(), shaded)
    expr = f"{shaded}/100*100"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"모눈 전체에 대한 {red('색칠한 부분')}의 비율은 몇 %일까요?",
           "모눈은 모두 100칸이에요. 100칸 중 색칠한 칸이 몇 칸인지 세어 보세요.",
           lines(f"100칸 중 {shaded}칸을 색칠했어요.", f"{shaded}/100 × 100 = {shaded}", f"따라서 {shaded}%예요."),
           ans, [100 - shaded, shaded + 10, shaded - 10, shaded + 1], unit("%"), picture=pic)


def s3_discount(sb, rng):
    price = rng.randint(8, 40) * 1000
    pct = rng.choice([10, 20, 25, 30, 40, 50])
    expr = f"{price}-{price}*{pct}/100"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{price}원짜리 운동화를 {red(f'{pct}%')} 할인해서 판대요. 할인한 값은 얼마일까요?",
           "할인 금액은 원래 값 × (할인율)이에요. 원래 값에서 할인 금액을 빼요.",
           lines(f"할인 금액: {price} × {pct}/100 = {price * pct // 100}", f"{price} - {price * pct // 100} = {ans}", f"따라서 {fmt_int(ans)}원이에요."),
           ans, [price * pct // 100, price - pct, price - price * pct // 1000, ans + 1000], unit("원"))


def s3_speed(sb, rng):
    h = rng.randint(2, 5)
    speed = rng.randint(6, 18) * 5
    dist = speed * h
    expr = f"{dist}/{h}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"자동차가 {h}시간 동안 {dist} km를 달렸어요. 걸린 시간에 대한 달린 거리의 비율, 곧 {red('한 시간에 달린 거리')}는 몇 km일까요?",
           "(달린 거리) ÷ (걸린 시간)으로 구해요.", lines(f"{dist} ÷ {h} = {ans}", f"따라서 한 시간에 {ans} km를 달렸어요."),
           ans, [dist * h, dist - h, ans + 5, ans - 5], unit("km"))


def s3_pie(sb, rng):
    total = rng.choice([20, 25, 40, 50])
    part = rng.randint(2, total - 2)
    while (Fraction(part, total) * 100).denominator != 1:
        part += 1
    pic = figures.two_color_dots(sb.picture_path(), part, total - part, figures.ORANGE, figures.GREY) if total <= 40 else None
    expr = f"{part}/{total}*100"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           (f"그림의 구슬 {total}개 중 {red('주황색 구슬')}은 전체의 몇 %일까요?" if pic else
            f"반 학생 {total}명 중 {part}명이 {red('강아지')}를 좋아해요. 강아지를 좋아하는 학생은 전체의 몇 %일까요?"),
           "(부분) ÷ (전체) × 100으로 백분율을 구해요.",
           lines(f"{part} ÷ {total} × 100 = {ans}", f"따라서 {ans}%예요."), ans, [part, 100 - ans, ans + 5, ans - 5 if ans > 5 else ans + 10],
           unit("%"), picture=pic)


def stage3(sb):
    plan = [s3_dots, s3_rate_dec, s3_dots, s3_rate_dec, s3_grid, s3_rate_dec, s3_dots, s3_rate_pct, s3_grid,
            s3_rate_pct, s3_speed, s3_pie, s3_rate_pct, s3_grid, s3_discount, s3_speed, s3_pie, s3_discount,
            s3_rate_pct, s3_speed, s3_pie, s3_discount, s3_pie, s3_discount, s3_speed]
    return run_plan(sb, plan)


# --- stage 4: circles -----------------------------------------------------------------------------------

def s4_circ(kind):
    def slot(sb, rng):
        r = rng.randint(2, 15)
        pic = None
        if kind == "cd":
            expr, text = f"{2 * r}*3.14", f"지름이 {2 * r} cm인 원의 {red('원주')}는 몇 cm일까요? (원주율: 3.14)"
            expl = [f"(원주) = (지름) × (원주율) = {2 * r} × 3.14"]
            wrong_extra = Fraction(r * 314, 100)
        elif kind == "cr":
            pic = figures.circle_measure(sb.picture_path(), f"{r} cm", "radius")
            expr, text = f"{r}*2*3.14", f"원의 {red('원주')}는 몇 cm일까요? (원주율: 3.14)"
            expl = [f"(원주) = (반지름) × 2 × (원주율) = {r} × 2 × 3.14"]
            wrong_extra = Fraction(r * 314, 100)
        elif kind == "ar":
            pic = figures.circle_measure(sb.picture_path(), f"{r} cm", "radius", figures.LIGHT_GREEN)
            expr, text = f"{r}*{r}*3.14", f"원의 {red('넓이')}는 몇 cm²일까요? (원주율: 3.14)"
            expl = [f"(원의 넓이) = (반지름) × (반지름) × (원주율) = {r} × {r} × 3.14"]
            wrong_extra = Fraction(r * 314, 100)  # r × 3.14: the radius not squared
        elif kind == "ad":
            pic = figures.circle_measure(sb.picture_path(), f"{2 * r} cm", "diameter", figures.LIGHT_BLUE)
            expr, text = f"{r}*{r}*3.14", f"원의 {red('넓이')}는 몇 cm²일까요? (원주율: 3.14)"
            expl = [f"반지름은 {2 * r} ÷ 2 = {r} cm예요.", f"(원의 넓이) = {r} × {r} × 3.14"]
            wrong_extra = Fraction(4 * r * r * 314, 100)
        else:
            expr, text = f"{Fraction(2 * r * 314, 100)}/3.14".replace("/100", ""), ""
            c = Fraction(2 * r * 314, 100)
            expr = f"{fmt_dec(c)}/3.14"
            text = f"원주가 {fmt_dec(c)} cm인 원의 {red('지름')}은 몇 cm일까요? (원주율: 3.14)"
            expl = [f"(지름) = (원주) ÷ (원주율) = {fmt_dec(c)} ÷ 3.14"]
            wrong_extra = r
        ans = Fraction(evaluate(expr))
        u = "cm²" if kind.startswith("a") else "cm"
        hint = {"cd": "원주는 (지름) × (원주율)이에요. 문제에 주어진 길이가 지름인지 확인해 보세요.",
                "cr": "그림에 표시된 길이는 반지름이에요. 원주는 (지름) × (원주율)이니 먼저 지름을 구해 보세요.",
                "ar": "원의 넓이는 (반지름) × (반지름) × (원주율)이에요. 그림에 표시된 길이가 반지름인지 확인해 보세요.",
                "ad": "그림에 표시된 길이는 지름이에요. 원의 넓이를 구하려면 먼저 반지름을 구해야 해요.",
                "dc": "(원주) = (지름) × (원주율)이에요. 거꾸로 생각하면 지름은 원주를 원주율로 나눈 값이에요."}[kind]
        # The other measure (area for circumference and back), the diameter taken for the radius
        # or the other way round.
        other = Fraction(r * r * 314, 100) if u == "cm" and kind != "dc" else Fraction(2 * r * 314, 100) if kind != "dc" else c * Fraction(314, 100)
        sb.add("expr", {"expr": expr}, text, hint,
               lines(*expl, f"= {fmt_dec(ans)}", f"따라서 {fmt_dec(ans)} {u}예요."),
               ans, [wrong_extra, other, ans * 2, ans / 2, ans / Fraction(314, 100) * 3], unit(u, fmt_dec), picture=pic)
    slot.__name__ = f"s4_circ_{kind}"
    return slot


def s4_ratio(sb, rng):
    sb.add("expr", {"expr": "314/100"}, f"원의 지름에 대한 원주의 비율을 무엇이라고 할까요? 그 값을 {red('소수 둘째 자리까지')} 나타내면?",
           "원의 크기와 관계없이 (원주) ÷ (지름)은 항상 일정해요.",
           lines("(원주) ÷ (지름)을 원주율이라고 해요.", "원주율은 3.1415…이므로 소수 둘째 자리까지 나타내면 3.14예요."),
           Fraction(314, 100), [Fraction(3), Fraction(31, 10), Fraction(315, 100)], lambda v: f"원주율, {fmt_dec(v)}")


def s4_semi(sb, rng):
    r = rng.choice([2, 4, 6, 8, 10])
    expr = f"{r}*{r}*3.14/2"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr}, f"반지름이 {r} cm인 {red('반원')}의 넓이는 몇 cm²일까요? (원주율: 3.14)",
           "반원의 넓이는 원의 넓이의 절반이에요.",
           lines(f"원의 넓이: {r} × {r} × 3.14 = {fmt_dec(ans * 2)}", f"반원: {fmt_dec(ans * 2)} ÷ 2 = {fmt_dec(ans)}"),
           ans, [ans * 2, ans / 2, Fraction(r * 314, 100), ans + 1], unit("cm²", fmt_dec))


def s4_wheel(sb, rng):
    d = rng.choice([40, 50, 60, 70, 80])
    turns = rng.randint(3, 10)
    expr = f"{d}*3.14*{turns}"
    ans = Fraction(evaluate(expr))
    sb.add("expr", {"expr": expr},
           f"지름이 {d} cm인 굴렁쇠를 {red(f'{turns}바퀴')} 굴렸어요. 굴렁쇠가 굴러간 거리는 몇 cm일까요? (원주율: 3.14)",
           "굴렁쇠가 한 바퀴 구르면 원주만큼 나아가요.",
           lines(f"한 바퀴: {d} × 3.14 = {fmt_dec(Fraction(d * 314, 100))}", f"{turns}바퀴: {fmt_dec(Fraction(d * 314, 100))} × {turns} = {fmt_dec(ans)}"),
           ans, [ans / 2, Fraction(d * 314, 100), ans * 2, ans + Fraction(d * 314, 100)], unit("cm", fmt_dec))


def stage4(sb):
    plan = [s4_ratio, s4_circ("cd"), s4_circ("cr"), s4_circ("cd"), s4_circ("cr"), s4_circ("dc"), s4_circ("cd"),
            s4_circ("cr"), s4_circ("dc"), s4_circ("ar"), s4_circ("ar"), s4_wheel, s4_circ("ad"), s4_circ("ar"),
            s4_circ("dc"), s4_circ("ad"), s4_semi, s4_wheel, s4_circ("ad"), s4_semi, s4_circ("ar"), s4_wheel,
            s4_semi, s4_circ("ad"), s4_wheel]
    return run_plan(sb, plan)


# --- stage 5: volume and surface area -------------------------------------------------------------------

def s5_volume(sb, rng, cube=False):
    w, h, d = rng.randint(2, 12), rng.randint(2, 10), rng.randint(2, 9)
    if cube:
        h = d = w
    pic = figures.cuboid(sb.picture_path(), w, h, d, (f"{w} cm", None if cube else f"{h} cm", None if cube else f"{d} cm"),
                         fill=figures.LIGHT_YELLOW if cube else figures.LIGHT_BLUE)
    expr = f"{w}*{d}*{h}"
    ans = evaluate(expr)
    name = "정육면체" if cube else "직육면체"
    sb.add("expr", {"expr": expr}, f"{name}의 {red('부피')}는 몇 cm³일까요?",
           "직육면체의 부피는 (가로) × (세로) × (높이)이고, 정육면체의 부피는 (한 모서리) × (한 모서리) × (한 모서리)예요.",
           lines(f"{w} × {d} × {h} = {ans}", f"따라서 {ans} cm³예요."),
           ans, [w + h + d, 2 * (w * d + w * h + d * h), ans + w * d, w * d * 2], unit("cm³"), picture=pic)


def s5_vol(sb, rng):
    s5_volume(sb, rng)


def s5_cube(sb, rng):
    s5_volume(sb, rng, True)


def s5_surface(sb, rng, cube=False):
    w, h, d = rng.randint(2, 10), rng.randint(2, 9), rng.randint(2, 8)
    if cube:
        h = d = w
    pic = figures.cuboid(sb.picture_path(), w, h, d, (f"{w} cm", None if cube else f"{h} cm", None if cube else f"{d} cm"),
                         fill=figures.LIGHT_GREEN)
    expr = f"({w}*{d}+{w}*{h}+{d}*{h})*2"
    ans = evaluate(expr)
    name = "정육면체" if cube else "직육면체"
    sb.add("expr", {"expr": expr}, f"{name}의 {red('겉넓이')}는 몇 cm²일까요?",
           "겉넓이는 여섯 면의 넓이의 합이에요. 마주 보는 두 면은 넓이가 같아요.",
           lines(f"({w} × {d} + {w} × {h} + {d} × {h}) × 2", f"= ({w * d} + {w * h} + {d * h}) × 2 = {ans}", f"따라서 {ans} cm²예요."),
           ans, [w * d * h, w * d + w * h + d * h, ans + 2 * w, ans - 2 * d], unit("cm²"), picture=pic if not cube else pic)


def s5_surf(sb, rng):
    s5_surface(sb, rng)


def s5_surf_cube(sb, rng):
    s5_surface(sb, rng, True)


def s5_units(sb, rng):
    m3 = rng.randint(2, 9)
    expr = f"{m3}*1000000"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{red(f'{m3} m³')}는 몇 cm³일까요?", "1 m³는 한 모서리가 100 cm인 정육면체의 부피예요.",
           lines("1 m³ = 100 × 100 × 100 cm³ = 1,000,000 cm³", f"{m3} m³ = {fmt_int(ans)} cm³"),
           ans, [m3 * 1000, m3 * 10000, m3 * 100, m3 * 100000], unit("cm³"))


def s5_missing(sb, rng):
    w, d, h = rng.randint(3, 10), rng.randint(2, 8), rng.randint(2, 12)
    vol = w * d * h
    expr = f"{vol}/({w}*{d})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"부피가 {vol} cm³이고 가로가 {w} cm, 세로가 {d} cm인 직육면체의 {red('높이')}는 몇 cm일까요?",
           "(가로) × (세로) × (높이) = (부피)예요. 밑면의 넓이로 부피를 나누어요.",
           lines(f"밑면의 넓이: {w} × {d} = {w * d}", f"{vol} ÷ {w * d} = {ans}", f"따라서 {ans} cm예요."),
           ans, [vol - w - d, ans + 1, ans * 2, ans + w], unit("cm"))


def s5_cubes(sb, rng):
    n = rng.randint(2, 5)
    w, d, h = n + rng.randint(0, 2), n, n - 1 if n > 2 else 2
    pic = figures.cuboid(sb.picture_path(), w, h, d, (None, None, None), fill=figures.LIGHT_PURPLE, cubes=True)
    expr = f"{w}*{d}*{h}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"부피가 1 cm³인 쌓기나무를 그림처럼 빈틈없이 쌓아 직육면체를 만들었어요. 직육면체의 {red('부피')}는 몇 cm³일까요?",
           "가로, 세로, 높이에 놓인 쌓기나무의 수를 곱하면 전체 쌓기나무의 수예요.",
           lines(f"가로로 {w}개, 세로로 {d}줄, 높이로 {h}층 쌓았어요.", f"{w} × {d} × {h} = {ans}",
                 f"쌓기나무가 {ans}개이므로 부피는 {ans} cm³예요."),
           # Adding the edges, counting one layer, counting only the cubes that show.
           ans, [w + d + h, w * d, ans - (w - 1) * (d - 1) * (h - 1), ans + w * d], unit("cm³"), picture=pic)


def stage5(sb):
    plan = [s5_cube, s5_vol, s5_cubes, s5_vol, s5_units, s5_cube, s5_vol, s5_cubes, s5_surf_cube, s5_vol,
            s5_surf, s5_units, s5_surf, s5_missing, s5_surf_cube, s5_surf, s5_cubes, s5_missing, s5_surf,
            s5_units, s5_missing, s5_surf, s5_missing, s5_surf_cube, s5_missing]
    return run_plan(sb, plan)


# --- stage 6: proportion ---------------------------------------------------------------------------------

def s6_simplify(sb, rng):
    a, b = rng.randint(1, 9), rng.randint(1, 9)
    while math.gcd(a, b) != 1 or a == b:
        a, b = rng.randint(1, 9), rng.randint(1, 9)
    k = rng.randint(2, 9)
    x, y = a * k, b * k
    ans = solve("ratio_simplify", {"a": x, "b": y})
    sb.add("ratio_simplify", {"a": x, "b": y}, f"{red(f'{x} : {y}')}를 {red('간단한 자연수의 비')}로 나타내면 무엇일까요?",
           "비의 전항과 후항을 두 수의 최대공약수로 나누어요.",
           lines(f"{wa(str(x))} {y}의 최대공약수는 {ieyo(str(k))}", f"{x} ÷ {k} = {a}, {y} ÷ {k} = {b}", f"따라서 {a} : {b}예요."),
           ans, [(b, a), (a + 1, b), (a, b + 1), (x // 2, y // 2) if x % 2 == 0 and y % 2 == 0 and k != 2 else (a * 2, b + 1)], _fmt_ratio)


def s6_proportion(sb, rng, where="last"):
    a, b = rng.randint(2, 9), rng.randint(2, 9)
    while a == b:
        b = rng.randint(2, 9)
    k = rng.randint(2, 6)
    c, d = a * k, b * k
    if where == "last":
        expr = f"{b}*{c}/{a}"
        text = f"비례식에서 □ 안에 알맞은 수는 무엇일까요?   {red(f'{a} : {b} = {c} : □')}"
        expl = lines("외항의 곱과 내항의 곱은 같아요.", f"{a} × □ = {b} × {c} = {b * c}", f"□ = {b * c} ÷ {a} = {d}")
        ans, wrong = d, [c + b - a, b * c, a * c // b if a * c % b == 0 and a * c // b != d else c, k]
    else:
        expr = f"{b}*{c}/{d}"
        text = f"비례식에서 □ 안에 알맞은 수는 무엇일까요?   {red(f'□ : {b} = {c} : {d}')}"
        expl = lines("외항의 곱과 내항의 곱은 같아요.", f"□ × {d} = {b} × {c} = {b * c}", f"□ = {b * c} ÷ {d} = {a}")
        # Tempting mistakes: forgetting to divide, the multiplier between the ratios instead of
        # the term, the other ratio's term as it stands, and multiplying the wrong pair.
        ans, wrong = a, [b * c, k, c, b * d // c if b * d % c == 0 else a + 1]
    sb.add("expr", {"expr": expr}, text, "비례식에서 외항의 곱과 내항의 곱은 같아요.", expl, ans, wrong, fmt_int)


def s6_pl(sb, rng):
    s6_proportion(sb, rng, "last")


def s6_pf(sb, rng):
    s6_proportion(sb, rng, "first")


def s6_share(sb, rng):
    a, b = rng.randint(1, 5), rng.randint(1, 5)
    while a == b:
        b = rng.randint(1, 5)
    total = (a + b) * rng.randint(3, 12)
    who = rng.choice(["형", "동생"])
    part = a if who == "형" else b
    pic = figures.tape(sb.picture_path(), f"{total}개", "?", a + b, shown=a)
    expr = f"{total}*{part}/({a}+{b})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"사탕 {total}개를 형과 동생이 {red(f'{a} : {b}')}로 나누어 가지려고 해요. {i_ga(who)} 가지는 사탕은 몇 개일까요?",
           f"전체를 {a} + {b} = {a + b}묶음으로 나눈다고 생각해요. 그림의 띠에서 칠한 부분이 형의 몫이에요.",
           lines(f"{who}: {total} × {part}/{a + b} = {ans}", f"따라서 {ans}개예요."),
           ans, [total - ans, total * part // (a + b + 1) if total * part % (a + b + 1) == 0 else ans + 1, total // (a + b), ans + a + b],
           unit("개"), picture=pic)


def s6_table(sb, rng):
    per_price = rng.randint(3, 12) * 100
    counts = [2, 3, 5]
    ask = rng.choice([4, 6, 7, 8])
    pic = figures.table(sb.picture_path(), [["공책 수(권)", "2", "3", "5", str(ask)],
                                            ["값(원)"] + [str(per_price * c) for c in counts] + ["?"]],
                        col_widths=[180, 95, 95, 95, 95], size=26)
    expr = f"{per_price * 2}/2*{ask}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"공책 수와 값의 관계를 나타낸 표예요. {red(f'{ask}권')}의 값은 얼마일까요?",
           "공책 수가 2배, 3배가 되면 값도 2배, 3배가 돼요. 비례식을 세워 보세요.",
           lines(f"2 : {per_price * 2} = {ask} : □", f"2 × □ = {per_price * 2} × {ask}", f"□ = {ans}", f"따라서 {fmt_int(ans)}원이에요."),
           ans, [ans + per_price, ans - per_price, per_price * 2 * ask, per_price * (ask + 2)], unit("원"), picture=pic)


def s6_story(sb, rng):
    m = rng.randint(2, 5)
    price = rng.randint(4, 15) * 100 * m
    n = rng.randint(6, 12)
    expr = f"{price}*{n}/{m}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"끈 {m} m의 값이 {price}원이에요. 같은 끈 {red(f'{n} m')}의 값은 얼마일까요?",
           f"{m} : {price} = {n} : □ 처럼 비례식을 세워 보세요.",
           lines(f"{m} : {price} = {n} : □", f"{m} × □ = {price} × {n} = {price * n}", f"□ = {price * n} ÷ {m} = {ans}"),
           ans, [price * n, ans + price // m, price + n, ans - price // m], unit("원"))


def s6_dots(sb, rng):
    a, b = rng.randint(1, 4), rng.randint(1, 4)
    while a == b:
        b = rng.randint(1, 4)
    k = rng.randint(2, 3)
    pic = figures.two_color_dots(sb.picture_path(), a * k, b * k, figures.RED, figures.YELLOW)
    total = (a + b) * rng.randint(5, 12)
    expr = f"{total}*{a}/({a}+{b})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"주머니에 빨간 구슬과 노란 구슬이 그림과 같은 비로 들어 있어요. 구슬이 모두 {total}개라면 {red('빨간 구슬')}은 몇 개일까요?",
           "그림에서 빨간 구슬과 노란 구슬의 수를 세어 간단한 비로 나타내 보세요.",
           lines(f"빨간 구슬 : 노란 구슬 = {a * k} : {b * k} = {a} : {b}", f"빨간 구슬: {total} × {a}/{a + b} = {ans}", f"따라서 {ans}개예요."),
           ans, [total - ans, a * k, ans + a, total // 2 if total // 2 != ans else ans + 2], unit("개"), picture=pic)


def stage6(sb):
    plan = [s6_simplify, s6_simplify, s6_pl, s6_simplify, s6_table, s6_pl, s6_pf, s6_dots, s6_pl, s6_simplify,
            s6_pf, s6_share, s6_story, s6_pl, s6_table, s6_pf, s6_share, s6_story, s6_dots, s6_pf, s6_share,
            s6_story, s6_table, s6_share, s6_story]
    return run_plan(sb, plan)


STAGES = {1: stage1, 2: stage2, 3: stage3, 4: stage4, 5: stage5, 6: stage6}
