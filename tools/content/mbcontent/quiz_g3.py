"""Grade 3: three-digit addition and subtraction, division, multiplication, length and time,
fractions and decimals, capacity and weight."""
from fractions import Fraction

from . import figures
from .common import (eul, iran, josa, eun, fmt_dec, fmt_frac, fmt_int, fmt_time, i_ga, ieosseoyo, ieyo, red, run_plan, unit,
                     wa)
from .explain import add_steps, lines, sub_steps
from .solvers import evaluate

NAMES = ["지우", "민준", "서연", "하윤", "도윤", "예린", "시우", "수아", "준서", "하린", "유나", "건우"]
TOPICS = {
    1: "세 자리 수의 덧셈과 뺄셈",
    2: "나눗셈",
    3: "곱셈",
    4: "길이와 시간",
    5: "분수와 소수",
    6: "들이와 무게",
}


def _carries(a, b):
    c, carry = 0, 0
    while a or b:
        s = a % 10 + b % 10 + carry
        carry = 1 if s >= 10 else 0
        c += carry
        a //= 10
        b //= 10
    return c


def _borrows(a, b):
    c, borrow = 0, 0
    while a:
        da = a % 10 - borrow
        borrow = 1 if da < b % 10 else 0
        c += borrow
        a //= 10
        b //= 10
    return c


def _digitwise(a, b, op):
    out, k = 0, 1
    while a or b:
        da, db = a % 10, b % 10
        out += (op(da, db) % 10) * k
        a //= 10
        b //= 10
        k *= 10
    return out


def _pick_add(rng, carries):
    while True:
        a, b = rng.randint(102, 798), rng.randint(102, 798)
        if a + b <= 999 and _carries(a, b) == carries:
            return a, b


def _pick_sub(rng, borrows, zero=False):
    while True:
        a = rng.randint(300, 999)
        if zero:
            a = a // 100 * 100 + rng.choice([0, 1, 2, 3, 4, 5, 6, 7, 8, 9])
        b = rng.randint(101, a - 50)
        if _borrows(a, b) == borrows and a - b >= 10:
            return a, b


def _add_question(sb, rng, a, b, text, hint=None, u="", pic=None):
    ans = evaluate(f"{a}+{b}")
    fmt = unit(u)
    sb.add("expr", {"expr": f"{a}+{b}"}, text,
           hint or "일의 자리부터 차례로 더해요. 같은 자리의 합이 10이거나 10보다 크면 윗자리로 받아올림해요.",
           lines(*add_steps(a, b), _conclude(f"{a} + {b}", ans, u)),
           ans, [_digitwise(a, b, lambda x, y: x + y), ans + 10, ans - 10, ans + 100, ans - 100], fmt, pic)


def _conclude(expr, ans, u):
    if u:
        return lines(f"{expr} = {ans}", f"따라서 {ieyo(fmt_int(ans) + u)}")
    return f"따라서 {expr} = {ieyo(fmt_int(ans))}"


def _sub_question(sb, rng, a, b, text, hint=None, u=""):
    ans = evaluate(f"{a}-{b}")
    sb.add("expr", {"expr": f"{a}-{b}"}, text,
           hint or "일의 자리부터 차례로 빼요. 뺄 수 없으면 윗자리에서 10을 받아내림해요.",
           lines(*sub_steps(a, b), _conclude(f"{a} - {b}", ans, u)),
           ans, [_digitwise(a, b, lambda x, y: abs(x - y)), ans + 10, ans - 10, ans + 100, a + b], unit(u))


def _two_units(big, small, k):
    """Writes an amount of the small unit as "3 km 200 m", leaving out a part that is zero."""
    def fmt(v):
        hi, lo = divmod(int(v), k)
        if hi and lo:
            return f"{hi} {big} {lo} {small}"
        return f"{hi} {big}" if hi else f"{lo} {small}"
    return fmt


# --- stage 1 ---------------------------------------------------------------------------------

def s1_blocks(sb, rng):
    n = rng.randint(1, 3) * 100 + rng.randint(1, 5) * 10 + rng.randint(1, 9)
    b = rng.randint(1, 4) * 100 + rng.randint(1, 4) * 10 + rng.randint(0, 9 - n % 10)
    pic = figures.base_ten(sb.picture_path(), n)
    _add_question(sb, rng, n, b, f"수 모형이 나타내는 수에 {eul(red(b))} 더하면 얼마일까요?",
                  "먼저 백 모형, 십 모형, 일 모형의 수를 세어 그림의 수를 알아봐요.", pic=pic)


def s1_add(carries):
    def slot(sb, rng):
        a, b = _pick_add(rng, carries)
        _add_question(sb, rng, a, b, f"{eul(red(f'{a} + {b}'))} 계산하면 얼마일까요?")
    slot.__name__ = f"s1_add{carries}"
    return slot


def s1_sub(borrows, zero=False):
    def slot(sb, rng):
        a, b = _pick_sub(rng, borrows, zero)
        _sub_question(sb, rng, a, b, f"{eul(red(f'{a} - {b}'))} 계산하면 얼마일까요?")
    slot.__name__ = f"s1_sub{borrows}"
    return slot


def s1_price(sb, rng):
    items = rng.sample([("공책", 0), ("연필", 0), ("지우개", 0), ("풀", 0), ("색종이", 0), ("자", 0)], 2)
    a, b = _pick_add(rng, rng.choice([1, 2]))
    a, b = a // 10 * 10, b // 10 * 10
    tags = [(items[0][0], a), (items[1][0], b)]
    pic = figures.price_tags(sb.picture_path(), tags)
    _add_question(sb, rng, a, b, f"{wa(items[0][0])} {eul(items[1][0])} 한 개씩 사면 {red('모두 얼마')}일까요?",
                  "두 물건의 값을 더해요. 일의 자리부터 차례로 계산해 보세요.", "원", pic)


_ADD_STORIES = [
    ("{n} 줄넘기를 어제 {a}번, 오늘 {b}번 했어요. 이틀 동안 {r} 했을까요?", "모두 몇 번", "번"),
    ("과수원에서 사과를 오전에 {a}개, 오후에 {b}개 땄어요. 오늘 딴 사과는 {r}일까요?", "모두 몇 개", "개"),
    ("도서관에 동화책이 {a}권, 과학책이 {b}권 있어요. 동화책과 과학책은 {r}일까요?", "모두 몇 권", "권"),
]
_SUB_STORIES = [
    ("색종이가 {a}장 있었는데 만들기에 {b}장을 썼어요. 남은 색종이는 {r}일까요?", "몇 장", "장"),
    ("운동장에 학생이 {a}명 있었는데 {b}명이 교실로 들어갔어요. 운동장에 남은 학생은 {r}일까요?", "몇 명", "명"),
    ("{n} 모은 칭찬 붙임딱지는 {a}장이고, 동생이 모은 것은 {b}장이에요. 동생보다 {r} 더 많이 모았을까요?", "몇 장", "장"),
]


def s1_story_add(sb, rng):
    t, r, u = rng.choice(_ADD_STORIES)
    a, b = _pick_add(rng, rng.choice([1, 2]))
    text = t.format(n=i_ga(rng.choice(NAMES)), a=a, b=b, r=red(r))
    _add_question(sb, rng, a, b, text, "모두 몇인지 구할 때는 덧셈을 해요.", u)


def s1_story_sub(sb, rng):
    t, r, u = rng.choice(_SUB_STORIES)
    a, b = _pick_sub(rng, rng.choice([1, 2]))
    text = t.format(n=i_ga(rng.choice(NAMES)), a=a, b=b, r=red(r))
    _sub_question(sb, rng, a, b, text, "남은 수나 더 많은 수를 구할 때는 뺄셈을 해요.", u)


def s1_missing(sb, rng):
    a, b = _pick_add(rng, rng.choice([1, 2]))
    c = a + b
    expr = f"{c}-{b}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"□ 안에 알맞은 수는 무엇일까요?  {red(f'□ + {b} = {c}')}",
           "□에 더해서 결과가 나오는 수는 결과에서 더한 수를 빼면 구할 수 있어요.",
           lines(f"□ + {b} = {c} 이면 □ = {c} - {b}", *sub_steps(c, b), f"따라서 □ = {ieyo(str(ans))}"),
           ans, [c + b, ans + 10, ans - 10, ans + 100], fmt_int)


def s1_cards(op):
    def slot(sb, rng):
        digits = rng.sample(range(0, 10), 3)
        if 0 in digits and op == "sum":
            digits = rng.sample(range(1, 10), 3)
        from .solvers import _card_numbers, solve
        big, small = _card_numbers(digits)
        ans = solve("number_cards", {"digits": digits, "op": op})
        pic = figures.number_cards(sb.picture_path(), digits)
        word = "합" if op == "sum" else "차"
        sign = "+" if op == "sum" else "-"
        steps = add_steps(big, small) if op == "sum" else sub_steps(big, small)
        sb.add("number_cards", {"digits": digits, "op": op},
               f"수 카드 3장을 한 번씩 모두 써서 세 자리 수를 만들어요. 만들 수 있는 {eun(red('가장 큰 수와 가장 작은 수의 ' + word))} 얼마일까요?",
               "가장 큰 수는 큰 숫자부터, 가장 작은 수는 작은 숫자부터 놓아요. 0은 백의 자리에 올 수 없어요.",
               lines(f"가장 큰 수: {big}, 가장 작은 수: {small}", *steps, f"따라서 {big} {sign} {small} = {ieyo(str(ans))}"),
               ans, [big, small, ans + 100, ans - 10, ans + 9], fmt_int, pic)
    slot.__name__ = f"s1_cards_{op}"
    return slot


def s1_two_step(sb, rng):
    while True:
        a, b = _pick_add(rng, 1)
        c = rng.randint(120, a + b - 100)
        if _borrows(a + b, c) >= 1:
            break
    expr = f"{a}+{b}-{c}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"놀이공원에 {a}명이 있었어요. 오후에 {b}명이 더 들어오고, {c}명이 집으로 돌아갔어요. 지금 놀이공원에 있는 사람은 {red('몇 명')}일까요?",
           "들어온 사람은 더하고, 돌아간 사람은 빼요. 앞에서부터 차례로 계산해요.",
           lines(f"{a} + {b} = {a + b}", f"{a + b} - {c} = {ans}", f"따라서 {ans}명이에요."),
           ans, [a + b + c, a + b, ans + 10, ans - 100], unit("명"))


def stage1(sb):
    plan = [s1_add(0), s1_add(0), s1_blocks, s1_add(1), s1_add(1), s1_add(1), s1_add(2), s1_add(2),
            s1_price, s1_sub(0), s1_sub(1), s1_sub(1), s1_sub(1), s1_sub(2), s1_sub(2, True), s1_sub(2, True),
            s1_story_add, s1_story_sub, s1_story_add, s1_story_sub, s1_cards("diff"), s1_missing, s1_cards("sum"),
            s1_two_step, s1_cards("diff")]
    return run_plan(sb, plan)


# --- stage 2: multiplication -------------------------------------------------------------------

def _mul_question(sb, rng, a, b, text, hint, u="", pic=None):
    ans = evaluate(f"{a}*{b}")
    if b < 10:
        tens, ones = a // 10 * 10, a % 10
        work = [f"{tens} × {b} = {tens * b}", f"{ones} × {b} = {ones * b}", f"{tens * b} + {ones * b} = {ans}"]
        if a >= 100:
            h, t, o = a // 100 * 100, a // 10 % 10 * 10, a % 10
            work = [f"{h} × {b} = {h * b}", f"{t} × {b} = {t * b}", f"{o} × {b} = {o * b}",
                    f"{h * b} + {t * b} + {o * b} = {ans}"]
        wrong = [a // 10 * 10 * b + (a % 10 * b) % 10, ans + b, ans - b, ans + 10]
    else:
        tens, ones = b // 10 * 10, b % 10
        work = [f"{a} × {ones} = {a * ones}", f"{a} × {tens} = {a * tens}", f"{a * ones} + {a * tens} = {ans}"]
        wrong = [a * ones + a * (tens // 10), ans + a, ans - a, ans + 10]
    sb.add("expr", {"expr": f"{a}*{b}"}, text, hint, lines(*work, _conclude(f"{a} × {b}", ans, u)),
           ans, wrong, unit(u), pic)


def s2_mul(kind):
    def slot(sb, rng):
        if kind == "nocarry":
            a, b = rng.choice([11, 12, 13, 21, 22, 23, 31, 32, 33, 41, 42, 43]), rng.randint(2, 3)
        elif kind == "carry":
            a, b = rng.randint(14, 98), rng.randint(3, 9)
        elif kind == "three":
            a, b = rng.randint(112, 489), rng.randint(2, 6)
        else:
            a, b = rng.randint(12, 49), rng.randint(11, 39)
        hint = ("곱하는 수를 십의 자리와 일의 자리로 나누어 곱한 다음 더해 보세요." if b >= 10 else
                "일의 자리부터 곱하고, 올림한 수는 윗자리의 곱에 더해요.")
        _mul_question(sb, rng, a, b, f"{eul(red(f'{a} × {b}'))} 계산하면 얼마일까요?", hint)
    slot.__name__ = f"s2_mul_{kind}"
    return slot


def s2_array(sb, rng):
    rows, cols = rng.choice([(3, 12), (4, 11), (3, 14), (4, 13), (3, 13), (4, 12)])
    pic = figures.dot_array(sb.picture_path(), rows, cols)
    _mul_question(sb, rng, cols, rows, f"구슬이 한 줄에 {cols}개씩 있어요. 그림의 구슬은 {red('모두 몇 개')}일까요?",
                  "몇 개씩 몇 줄인지 세어 곱셈식으로 나타내 보세요.", "개", pic)


def s2_bags(sb, rng):
    per, groups = rng.choice([(24, 3), (35, 4), (42, 5), (18, 6), (27, 4), (16, 5), (45, 3)])
    pic = figures.bags(sb.picture_path(), groups, per, "개")
    _mul_question(sb, rng, per, groups, f"봉지마다 사탕이 똑같이 들어 있어요. 사탕은 {red('모두 몇 개')}일까요?",
                  "봉지 하나에 든 사탕 수와 봉지의 수를 곱해요.", "개", pic)


_MUL_STORIES = [
    ("한 상자에 귤이 {a}개씩 들어 있어요. {b}상자에 든 귤은 {r}일까요?", "모두 몇 개", "개"),
    ("의자가 한 줄에 {a}개씩 {b}줄 놓여 있어요. 의자는 {r}일까요?", "모두 몇 개", "개"),
    ("하루에 줄넘기를 {a}번씩 했어요. {b}일 동안 한 줄넘기는 {r}일까요?", "모두 몇 번", "번"),
    ("색연필 한 자루의 길이는 {a} cm예요. 색연필 {b}자루를 길게 이으면 {r}일까요?", "몇 cm", "cm"),
]


def s2_story(big):
    def slot(sb, rng):
        t, r, u = rng.choice(_MUL_STORIES)
        a = rng.randint(12, 48) if not big else rng.randint(15, 36)
        b = rng.randint(3, 9) if not big else rng.randint(12, 25)
        if "cm" in t:
            a = rng.randint(12, 19)
        _mul_question(sb, rng, a, b, t.format(a=a, b=b, r=red(r)), "똑같은 수를 여러 번 더할 때는 곱셈을 해요.", u)
    slot.__name__ = f"s2_story_{big}"
    return slot


def s2_compare(sb, rng):
    while True:
        pairs = [(rng.randint(12, 39), rng.randint(3, 9)) for _ in range(4)]
        products = [a * b for a, b in pairs]
        if len(set(products)) == 4 and max(products) - min(products) < 60:
            break
    labels = ["가", "나", "다", "라"]
    opts = [(lab, f"{a}*{b}") for lab, (a, b) in zip(labels, pairs)]
    from .solvers import solve
    bigger = solve("largest", {"options": opts})
    shown = "   ".join(f"{lab}: {a} × {b}" for lab, (a, b) in zip(labels, pairs))
    sb.add("largest", {"options": opts},
           f"네 곱 중에서 {red('가장 큰 것')}은 어느 것일까요?   {shown}",
           "곱하는 두 수만 보고 고르지 말고, 곱셈을 하나씩 계산한 다음 크기를 비교해요.",
           lines(*[f"{lab}: {a} × {b} = {a * b}" for lab, (a, b) in zip(labels, pairs)],
                 f"가장 큰 곱은 {max(products)}이므로 {eul(bigger)} 골라요.", f"따라서 {ieyo(bigger)}."),
           bigger, [lab for lab in labels if lab != bigger], str)


def stage2(sb):
    plan = [s2_mul("nocarry"), s2_mul("nocarry"), s2_array, s2_mul("carry"), s2_mul("carry"), s2_mul("carry"),
            s2_story(False), s2_array, s2_mul("three"), s2_mul("three"), s2_mul("three"), s2_story(False),
            s2_bags, s2_compare, s2_mul("two"), s2_mul("two"), s2_mul("two"), s2_story(True), s2_mul("two"),
            s2_bags, s2_story(True), s2_mul("two"), s2_compare, s2_story(True), s2_mul("two")]
    return run_plan(sb, plan)


# --- stage 3: division -------------------------------------------------------------------------

def _fmt_divrem(v):
    q, r = v
    return f"몫 {q}, 나머지 {r}" if r else f"몫 {q}"


def s3_div(kind):
    def slot(sb, rng):
        if kind == "table":
            b = rng.randint(2, 9)
            a = b * rng.randint(2, 9)
        elif kind == "two":
            b = rng.randint(2, 6)
            a = b * rng.randint(11, 29)
        else:
            b = rng.randint(3, 9)
            a = b * rng.randint(6, 24) + rng.randint(1, b - 1)
        from .solvers import solve
        q, r = solve("divrem", {"a": a, "b": b})
        if r:
            text = f"{red(f'{a} ÷ {b}')}의 몫과 나머지를 구하면 무엇일까요?"
            hint = f"{b}단 곱셈구구를 떠올려 보세요. 나머지는 나누는 수 {b}보다 작아야 해요."
            expl = lines(f"{b} × {q} = {b * q}이고 {b} × {q + 1} = {b * (q + 1)}은 {a}보다 커요.", f"{a} - {b * q} = {r}",
                         f"확인: {b} × {q} + {r} = {a}", f"따라서 몫은 {q}, 나머지는 {ieyo(str(r))}")
            wrong = [(q - 1, r + b), (q + 1, r), (q, r + 1 if r + 1 < b else r - 1), (q + 1, 0), (q - 1, r)]
        else:
            text = f"{eul(red(f'{a} ÷ {b}'))} 계산하면 몫은 얼마일까요?"
            hint = f"{b}에 어떤 수를 곱하면 {i_ga(str(a))} 되는지 생각해 보세요."
            expl = lines(f"{b} × {q} = {a} 이므로", f"{a} ÷ {b} = {ieyo(str(q))}")
            wrong = [(q + 1, 0), (q - 1, 0), (q + 10, 0), (q, 1), (q + 2, 0)]
        sb.add("divrem", {"a": a, "b": b}, text, hint, expl, (q, r), wrong, _fmt_divrem)
    slot.__name__ = f"s3_div_{kind}"
    return slot


_DIV_STORIES = [
    ("사탕 {a}개를 {b}명에게 똑같이 나누어 주려고 해요. 한 명에게 {r} 줄 수 있고, 몇 개가 남을까요?", "몇 개씩"),
    ("구슬 {a}개를 한 봉지에 {b}개씩 담으려고 해요. {r}에 담을 수 있고, 몇 개가 남을까요?", "몇 봉지"),
    ("공책 {a}권을 {b}모둠에 똑같이 나누어 주려고 해요. 한 모둠에 {r} 줄 수 있고, 몇 권이 남을까요?", "몇 권씩"),
]


def s3_story(sb, rng):
    t, r = rng.choice(_DIV_STORIES)
    b = rng.randint(3, 8)
    a = b * rng.randint(5, 15) + rng.randint(1, b - 1)
    q, rem = divmod(a, b)
    unit_word = "개" if "개" in t else "권"
    sb.add("divrem", {"a": a, "b": b}, t.format(a=a, b=b, r=red(r)),
           "똑같이 나누거나 몇씩 묶을 때는 나눗셈을 해요. 나머지는 나누는 수보다 작아요.",
           lines(f"{b} × {q} = {b * q}, {a} - {b * q} = {rem}", f"{a} ÷ {b} = {q} … {rem}", f"확인: {b} × {q} + {rem} = {a}",
                 f"따라서 {q}{'봉지' if '봉지' in r else unit_word}에 나누고 {rem}{unit_word}가 남아요."),
           (q, rem), [(q - 1, rem + b), (q + 1, rem), (q, (rem + 1) % b or 1)],
           lambda v: f"{v[0]}{'봉지' if '봉지' in r else unit_word}, 나머지 {v[1]}{unit_word}")


def s3_groups(sb, rng):
    rows, cols = rng.choice([(4, 6), (3, 8), (4, 7), (3, 9), (4, 8), (6, 5)])
    total = rows * cols
    groups = rng.choice([d for d in (2, 3, 4, 6, 8) if total % d == 0 and d != total])
    pic = figures.dot_array(sb.picture_path(), rows, cols, figures.BLUE)
    q = total // groups
    sb.add("divrem", {"a": total, "b": groups},
           f"그림의 구슬을 {groups}명이 똑같이 나누어 가지려고 해요. 한 명이 {red('몇 개씩')} 가질 수 있을까요?",
           "먼저 구슬이 모두 몇 개인지 세어 보세요. 그 다음 나눗셈식을 세워요.",
           lines(f"구슬은 {cols} × {rows} = {total}개", f"{total} ÷ {groups} = {q}", f"따라서 한 명이 {q}개씩 가져요."),
           (q, 0), [(q + 1, 0), (q - 1, 0), (q + 2, 0), (total, 0)], lambda v: f"{v[0]}개", picture=pic)


def s3_check(sb, rng):
    b = rng.randint(4, 9)
    q = rng.randint(7, 15)
    r = rng.randint(1, b - 1)
    a = b * q + r
    expr = f"{b}*{q}+{r}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"어떤 수를 {josa(str(b), '으로', '로')} 나누었더니 몫이 {iran(str(q))}고 나머지가 {ieosseoyo(str(r))}. {red('어떤 수')}는 얼마일까요?",
           "나누는 수와 몫을 곱한 다음 나머지를 더하면 나누어지는 수가 돼요.",
           lines(f"{b} × {q} = {b * q}", f"{b * q} + {r} = {a}", f"따라서 어떤 수는 {ieyo(str(ans))}"),
           ans, [b * q, b * q - r, ans + b, ans + 1], fmt_int)


def s3_bags(sb, rng):
    per, groups = rng.choice([(6, 4), (8, 3), (4, 6), (6, 5), (8, 4), (9, 4), (4, 9), (6, 6), (8, 6)])
    total = per * groups
    pic = figures.bags(sb.picture_path(), groups, per, "개")
    # Never as many children as bags or stones per bag: the answer would be on the picture.
    ask = rng.choice([d for d in range(2, 10) if total % d == 0 and d not in (groups, per) and total // d <= 12])
    q = total // ask
    sb.add("divrem", {"a": total, "b": ask},
           f"봉지에 든 공깃돌을 모두 꺼내 {ask}명이 똑같이 나누면 한 명이 {red('몇 개씩')} 가질까요?",
           "먼저 봉지에 든 공깃돌이 모두 몇 개인지 곱셈으로 구해 보세요.",
           lines(f"공깃돌은 {per} × {groups} = {total}개", f"{total} ÷ {ask} = {q}", f"따라서 {q}개씩 가져요."),
           (q, 0), [(q + 1, 0), (q - 1, 0), (per, 0) if per != q else (q + 2, 0), (total, 0)], lambda v: f"{v[0]}개", picture=pic)


def stage3(sb):
    plan = [s3_div("table"), s3_div("table"), s3_div("table"), s3_groups, s3_div("two"), s3_div("two"),
            s3_div("two"), s3_groups, s3_div("rem"), s3_div("rem"), s3_div("rem"), s3_story, s3_bags,
            s3_div("rem"), s3_story, s3_check, s3_div("rem"), s3_story, s3_groups, s3_check, s3_div("rem"),
            s3_story, s3_bags, s3_check, s3_story]
    return run_plan(sb, plan)


# --- stage 4: fractions and decimals -----------------------------------------------------------

def s4_circle(sb, rng):
    parts = rng.choice([3, 4, 5, 6, 8])
    shaded = rng.randint(1, parts - 1)
    pic = figures.fraction_circles(sb.picture_path(), parts, [shaded])
    ans = Fraction(shaded, parts)
    sb.add("reduce", {"num": shaded, "den": parts},
           f"색칠한 부분은 전체의 {red('얼마')}일까요? 분수로 나타내 보세요.",
           "전체를 똑같이 몇으로 나누었는지 세고, 그중 색칠한 조각의 수를 세어요.",
           lines(f"전체를 똑같이 {parts}조각으로 나누었고 그중 {shaded}조각을 색칠했어요.",
                 f"따라서 {parts}분의 {shaded}, 즉 {shaded}/{parts}이에요."),
           ans, [Fraction(parts - shaded, parts), Fraction(shaded, parts + 1), Fraction(1, parts), Fraction(shaded, parts - 1)],
           lambda v: f"{shaded}/{parts}" if v == ans else fmt_frac(v, False), picture=pic)


def s4_bar(sb, rng):
    parts = rng.choice([5, 6, 8, 10])
    shaded = rng.randint(2, parts - 1)
    pic = figures.fraction_bars(sb.picture_path(), parts, [shaded])
    left = parts - shaded
    ans = Fraction(left, parts)
    sb.add("expr", {"expr": f"1-{shaded}/{parts}"},
           f"띠에서 {red('색칠하지 않은 부분')}은 전체의 얼마일까요?",
           "색칠하지 않은 칸이 몇 칸인지 세어 보세요.",
           lines(f"전체 {parts}칸 중 색칠하지 않은 칸은 {parts} - {shaded} = {left}칸이에요.", f"따라서 {left}/{parts}이에요."),
           ans, [Fraction(shaded, parts), Fraction(left, shaded) if left < shaded else Fraction(1, parts),
                 Fraction(left + 1, parts), Fraction(1, parts)],
           lambda v: f"{v.numerator * (parts // v.denominator)}/{parts}" if parts % v.denominator == 0 else fmt_frac(v, False), picture=pic)


def s4_compare_unit(sb, rng):
    dens = rng.sample([2, 3, 4, 5, 6, 7, 8, 9], 4)
    opts = [(f"1/{d}", f"1/{d}") for d in dens]
    from .solvers import solve
    big = solve("largest", {"options": opts})
    sb.add("largest", {"options": opts}, f"{red(', '.join(f'1/{d}' for d in dens))} 중에서 {red('가장 큰 분수')}는 어느 것일까요?",
           "분자가 1인 분수는 전체를 똑같이 나눈 한 조각이에요. 조각이 몇 개로 나뉘었을 때 한 조각이 가장 클지 생각해 보세요.",
           lines("분자가 1인 분수는 분모가 작을수록 전체를 적게 나누어 한 조각이 커요.",
                 f"분모 {', '.join(map(str, dens))} 중에서 가장 작은 분모는 {ieyo(str(min(dens)))}.",
                 f"따라서 가장 큰 분수는 {ieyo(big)}."),
           big, [o for o, _ in opts if o != big], str)


def s4_compare_same_den(sb, rng):
    d = rng.randint(7, 12)
    nums = rng.sample(range(1, d), 4)
    opts = [(f"{x}/{d}", f"{x}/{d}") for x in nums]
    from .solvers import solve
    big = solve("largest", {"options": opts})
    sb.add("largest", {"options": opts}, f"{red(', '.join(o for o, _ in opts))} 중에서 {red('가장 큰 분수')}는 어느 것일까요?",
           "분모가 같으면 전체를 똑같이 나눈 조각의 크기가 같아요. 조각이 몇 개인지 비교해 보세요.",
           lines(f"분모가 {josa(str(d), '으로', '로')} 모두 같으므로 분자를 비교해요.",
                 f"분자 {', '.join(map(str, nums))} 중에서 가장 큰 수는 {ieyo(str(max(nums)))}.",
                 f"따라서 가장 큰 분수는 {ieyo(big)}."),
           big, [o for o, _ in opts if o != big], str)


def s4_decimal_read(sb, rng):
    tenths = rng.randint(1, 9)
    pic = figures.fraction_bars(sb.picture_path(), 10, [tenths])
    ans = Fraction(tenths, 10)
    sb.add("reduce", {"num": tenths, "den": 10},
           f"띠 전체를 1이라고 할 때, 색칠한 부분을 {red('소수')}로 나타내면 얼마일까요?",
           "전체를 똑같이 10칸으로 나눈 것 중 1칸은 0.1이에요.",
           lines(f"10칸 중 {tenths}칸을 색칠했으니 {tenths}/10이에요.", f"{tenths}/10 = {fmt_dec(ans)}"),
           ans, [Fraction(tenths), Fraction(10 - tenths, 10), Fraction(tenths, 100), Fraction(tenths + 1, 10)], fmt_dec, picture=pic)


def s4_decimal_count(sb, rng):
    whole = rng.randint(1, 9)
    tenths = rng.randint(1, 9)
    ans = Fraction(whole * 10 + tenths, 10)
    sb.add("expr", {"expr": f"{whole}+{tenths}/10"},
           f"{red(f'1이 {whole}개, 0.1이 {tenths}개')}인 수는 얼마일까요?",
           "1이 몇 개인지는 소수점 왼쪽에, 0.1이 몇 개인지는 소수점 오른쪽에 써요.",
           lines(f"1이 {whole}개이면 {whole}, 0.1이 {tenths}개이면 0.{tenths}", f"{whole} + 0.{tenths} = {fmt_dec(ans)}"),
           ans, [Fraction(tenths * 10 + whole, 10), Fraction(whole * 10 + tenths, 100), Fraction(whole + tenths),
                 ans + Fraction(1, 10)], fmt_dec)


def s4_mm_to_cm(sb, rng):
    mm = rng.randint(11, 99)
    if mm % 10 == 0:
        mm += 3
    ans = Fraction(mm, 10)
    sb.add("expr", {"expr": f"{mm}/10"}, f"{red(f'{mm} mm')}는 몇 cm일까요? 소수로 나타내 보세요.",
           "1 mm는 0.1 cm예요.",
           lines(f"1 mm = 0.1 cm 이므로 {mm} mm는 0.1 cm가 {mm}개예요.", f"따라서 {fmt_dec(ans)} cm예요."),
           ans, [Fraction(mm), Fraction(mm, 100), ans + 1, Fraction(mm % 10 * 10 + mm // 10, 10)], unit("cm", fmt_dec))


def s4_compare_dec(sb, rng):
    # Two whole parts, the smaller one with the larger tenths: comparing the tenths first is
    # the mistake the question tempts.
    w = rng.randint(1, 8)
    t = sorted(rng.sample(range(1, 10), 4), reverse=True)
    vals = [Fraction(w * 10 + t[0], 10), Fraction(w * 10 + t[1], 10), Fraction((w + 1) * 10 + t[2], 10),
            Fraction((w + 1) * 10 + t[3], 10)]
    rng.shuffle(vals)
    opts = [(fmt_dec(v), fmt_dec(v)) for v in vals]
    from .solvers import solve
    big = solve("largest", {"options": opts})
    same = sorted(v for v in vals if v.numerator // v.denominator == w + 1)
    sb.add("largest", {"options": opts}, f"{red(', '.join(o for o, _ in opts))} 중에서 {red('가장 큰 소수')}는 어느 것일까요?",
           "소수는 먼저 자연수 부분을 비교해요. 자연수 부분이 같을 때만 소수 첫째 자리를 비교해요.",
           lines(f"자연수 부분을 비교하면 {w + 1} > {w}이므로 {wa(fmt_dec(same[0]))} {fmt_dec(same[1])} 중에 가장 큰 수가 있어요.",
                 f"소수 첫째 자리를 비교하면 {int(same[1] * 10) % 10} > {int(same[0] * 10) % 10}이에요.",
                 f"따라서 가장 큰 소수는 {ieyo(big)}."),
           big, [o for o, _ in opts if o != big], str)


def s4_part_of(sb, rng):
    d = rng.choice([2, 3, 4, 5, 6])
    k = rng.randint(1, d - 1)
    total = d * rng.randint(2, 6)
    expr = f"{total}/{d}*{k}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"딸기 {total}개의 {red(f'{k}/{d}')}는 몇 개일까요?",
           "분모만큼 딸기를 똑같이 묶어 보세요. 분자는 그중 몇 묶음인지를 나타내요.",
           lines(f"{total}개를 {d}묶음으로 똑같이 나누면 한 묶음은 {total // d}개예요.",
                 f"{k}묶음은 {total // d} × {k} = {ans}개예요."),
           # One group only, the groups that are left, the whole times the numerator.
           ans, [total // d, total - ans, total * k, ans + total // d], unit("개"))


def s4_numberline(sb, rng):
    start = rng.randint(0, 3)
    idx = rng.randint(1, 9)
    pic = figures.number_line(sb.picture_path(), Fraction(start), Fraction(1, 10), 10, [(idx, "?")],
                              labels_every=10, fmt=lambda v: fmt_dec(v))
    ans = Fraction(start * 10 + idx, 10)
    sb.add("expr", {"expr": f"{start}+{idx}/10"}, f"수직선에서 {red('?')}가 나타내는 소수는 얼마일까요?",
           "작은 눈금 한 칸은 0.1이에요. 몇 칸 갔는지 세어 보세요.",
           lines(f"{start}에서 작은 눈금 {idx}칸을 더 갔어요.", f"{start} + 0.1 × {idx} = {fmt_dec(ans)}"),
           ans, [ans + Fraction(1, 10), ans - Fraction(1, 10), Fraction(start * 10 + idx), Fraction(idx, 10) + start + 1],
           fmt_dec, picture=pic)


def stage4(sb):
    plan = [s4_circle, s4_compare_unit, s4_circle, s4_bar, s4_compare_same_den, s4_part_of, s4_bar,
            s4_compare_unit, s4_decimal_read, s4_decimal_count, s4_mm_to_cm, s4_decimal_count, s4_compare_dec,
            s4_part_of, s4_numberline, s4_compare_same_den, s4_decimal_read, s4_mm_to_cm, s4_part_of,
            s4_compare_dec, s4_numberline, s4_part_of, s4_decimal_count, s4_compare_dec, s4_circle]
    return run_plan(sb, plan)


# --- stage 5: length and time ------------------------------------------------------------------

def s5_ruler(sb, rng):
    start = rng.choice([0, 0, 10, 20])
    length = rng.randint(35, 95)
    if length % 10 == 0:
        length += 4
    thing = rng.choice(["연필", "끈", "막대", "크레파스"])
    pic = figures.ruler(sb.picture_path(), start, length, thing)
    cm, mm = divmod(length, 10)
    ans = length
    from_text = "" if start == 0 else f" {start // 10} cm 눈금에서 시작하는 것에 주의해요."
    sb.add("expr", {"expr": f"{start + length}-{start}"},
           f"{thing}의 길이는 {red('몇 cm 몇 mm')}일까요?",
           "큰 눈금 한 칸은 1 cm, 작은 눈금 한 칸은 1 mm예요." + from_text,
           lines(f"{thing}의 끝은 {(start + length) // 10} cm에서 작은 눈금 {(start + length) % 10}칸을 더 간 곳이에요.",
                 f"{start // 10} cm부터 재면 {cm} cm {mm} mm예요." if start else f"0부터 재면 {cm} cm {mm} mm예요."),
           ans, [length + start if start else length + 10, length + 1, length - 1, length + 10],
           _two_units("cm", "mm", 10), picture=pic)


def s5_convert(kind):
    def slot(sb, rng):
        if kind == "cm_mm":
            cm, mm = rng.randint(3, 19), rng.randint(1, 9)
            expr, ans_text_q = f"{cm}*10+{mm}", f"{cm} cm {mm} mm"
            q = f"{red(ans_text_q)}는 몇 mm일까요?"
            hint = "1 cm는 10 mm예요."
            ans = evaluate(expr)
            expl = lines(f"{cm} cm = {cm * 10} mm", f"{cm * 10} mm + {mm} mm = {ans} mm")
            wrong = [cm + mm, cm * 100 + mm, cm * 10 + mm + 10, mm * 10 + cm]
            fmt = unit("mm")
        else:
            km, m = rng.randint(1, 9), rng.randint(1, 999)
            if m % 100 == 0:
                m += 30
            expr = f"{km}*1000+{m}"
            q = f"{red(f'{km} km {m} m')}는 몇 m일까요?"
            hint = "1 km는 1000 m예요."
            ans = evaluate(expr)
            expl = lines(f"{km} km = {km * 1000} m", f"{km * 1000} m + {m} m = {ans} m")
            wrong = [km * 100 + m, km * 10000 + m, km + m, ans + 100]
            fmt = lambda v: f"{v} m"  # noqa: E731
        sb.add("expr", {"expr": expr}, q, hint, expl, ans, wrong, fmt)
    slot.__name__ = f"s5_convert_{kind}"
    return slot


def s5_clock(sb, rng):
    h = rng.randint(1, 11)
    m = rng.choice([5, 10, 15, 20, 25, 35, 40, 45, 50, 55, 7, 13, 28, 42, 51])
    pic = figures.clock(sb.picture_path(), h, m)
    ans = evaluate(f"{h}*60+{m}")
    sb.add("expr", {"expr": f"{h}*60+{m}"}, f"시계가 나타내는 시각은 {red('몇 시 몇 분')}일까요?",
           "짧은바늘은 시를, 긴바늘은 분을 나타내요. 긴바늘이 가리키는 숫자 1은 5분이에요.",
           lines(f"짧은바늘이 {wa(str(h))} {h % 12 + 1} 사이에 있으니 {h}시예요.",
                 f"긴바늘이 가리키는 곳은 {m}분이에요.", f"따라서 {ieyo(fmt_time(ans))}"),
           # The hands swapped, the hour read from the next number, the minutes read as the number pointed at.
           ans, [((m // 5) % 12 or 12) * 60 + h * 5 if h * 5 != m else ans + 5, ans + 60, h * 60 + m // 5 if m // 5 != m else ans - 5,
                 ans + 5, ans - 5],
           fmt_time, picture=pic)


def s5_time_add(sb, rng):
    h, m = rng.randint(1, 10), rng.choice([10, 15, 20, 30, 35, 40, 45, 50])
    dm = rng.choice([25, 35, 40, 45, 50, 55])
    pic = None
    start = h * 60 + m
    expr = f"{h}*60+{m}+{dm}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"{fmt_time(start)}에 숙제를 시작해서 {red(f'{dm}분')} 동안 했어요. 숙제를 끝낸 시각은 언제일까요?",
           "분끼리 더해서 60분이 넘으면 1시간으로 받아올림해요.",
           lines(f"{m}분 + {dm}분 = {m + dm}분", (f"{m + dm}분 = 1시간 {m + dm - 60}분" if m + dm > 60 else (f"60분 = 1시간" if m + dm == 60 else "")),
                 f"따라서 끝낸 시각은 {ieyo(fmt_time(ans))}"),
           ans, [start + dm - 60, ans + 60, ans - 10, start + dm - 40], fmt_time, pic)


def s5_time_diff(sb, rng):
    h1, m1 = rng.randint(1, 8), rng.choice([5, 10, 20, 25, 40, 45])
    dh, dm = rng.randint(1, 3), rng.choice([15, 25, 30, 35, 50, 55])
    start = h1 * 60 + m1
    end = start + dh * 60 + dm
    expr = f"{end}-{start}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"영화가 {fmt_time(start)}에 시작해서 {fmt_time(end)}에 끝났어요. 영화는 {red('몇 시간 몇 분')} 동안 했을까요?",
           "끝난 시각에서 시작한 시각을 빼요. 분끼리 뺄 수 없으면 1시간을 60분으로 바꾸어요.",
           lines(f"{fmt_time(end)} - {fmt_time(start)}",
                 *([f"분끼리 {end % 60} - {m1}은 뺄 수 없으므로 1시간을 60분으로 바꿔요.",
                    f"분끼리: {end % 60 + 60} - {m1} = {end % 60 + 60 - m1}분", f"시간끼리: {end // 60 - 1} - {h1} = {end // 60 - 1 - h1}시간"]
                   if end % 60 < m1 else
                   [f"분끼리: {end % 60} - {m1} = {end % 60 - m1}분", f"시간끼리: {end // 60} - {h1} = {end // 60 - h1}시간"]),
                 f"따라서 {ans // 60}시간 {ans % 60}분 동안 했어요." if ans % 60 else f"따라서 {ans // 60}시간 동안 했어요."),
           # The borrowed hour forgotten, an hour taken as 100 minutes, one hour off.
           ans, [ans + 60 if end % 60 < m1 else ans - 60, ans + 40 if end % 60 < m1 else ans - 40, ans - 60 if end % 60 < m1 else ans + 60,
                 ans + 10],
           lambda v: (f"{v // 60}시간 {v % 60}분" if v % 60 else f"{v // 60}시간") if v >= 60 else f"{v}분")


def s5_seconds(sb, rng):
    mnt, sec = rng.randint(1, 5), rng.randint(5, 55)
    expr = f"{mnt}*60+{sec}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr}, f"{red(f'{mnt}분 {sec}초')}는 몇 초일까요?", "1분은 60초예요.",
           lines(f"{mnt}분 = {mnt * 60}초", f"{mnt * 60}초 + {sec}초 = {ans}초"),
           ans, [mnt * 100 + sec, mnt + sec, ans + 60, mnt * 10 + sec], unit("초"))


def s5_length_add(sb, rng):
    a_cm, a_mm = rng.randint(5, 30), rng.randint(2, 9)
    b_cm, b_mm = rng.randint(5, 30), rng.randint(2, 9)
    expr = f"{a_cm}*10+{a_mm}+{b_cm}*10+{b_mm}"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"리본 두 개의 길이가 각각 {a_cm} cm {a_mm} mm와 {b_cm} cm {b_mm} mm예요. 두 리본의 길이를 더하면 {red('몇 cm 몇 mm')}일까요?",
           "cm는 cm끼리, mm는 mm끼리 더해요. 10 mm는 1 cm로 바꾸어요.",
           lines(f"mm끼리: {a_mm} + {b_mm} = {a_mm + b_mm} mm",
                 f"{a_mm + b_mm} mm = 1 cm {a_mm + b_mm - 10} mm이므로 1 cm를 받아올려요." if a_mm + b_mm >= 10 else "",
                 f"cm끼리: {a_cm} + {b_cm} + 1 = {a_cm + b_cm + 1} cm" if a_mm + b_mm >= 10 else f"cm끼리: {a_cm} + {b_cm} = {a_cm + b_cm} cm",
                 f"따라서 {_two_units('cm', 'mm', 10)(ans)}예요."),
           ans, [ans - 10, ans + 10, (a_cm + b_cm) * 10 + (a_mm + b_mm) % 10 if a_mm + b_mm >= 10 else ans + 1, ans + 1],
           _two_units("cm", "mm", 10))


def s5_km_sub(sb, rng):
    a_km, a_m = rng.randint(3, 8), rng.randint(100, 500)
    b_km, b_m = rng.randint(1, a_km - 1), rng.randint(550, 950)
    expr = f"{a_km}*1000+{a_m}-({b_km}*1000+{b_m})"
    ans = evaluate(expr)
    sb.add("expr", {"expr": expr},
           f"집에서 공원까지는 {a_km} km {a_m} m이고, 집에서 학교까지는 {b_km} km {b_m} m예요. 공원은 학교보다 {red('얼마나 더 멀')}까요?",
           "m끼리 뺄 수 없으면 1 km를 1000 m로 바꾸어 받아내림해요.",
           lines(f"{a_km} km {a_m} m = {a_km - 1} km {a_m + 1000} m", f"m끼리: {a_m + 1000} - {b_m} = {a_m + 1000 - b_m} m",
                 f"km끼리: {a_km - 1} - {b_km} = {a_km - 1 - b_km} km", f"따라서 {_two_units('km', 'm', 1000)(ans)}예요."),
           ans, [ans + 1000, ans - 100, (a_km - b_km) * 1000 + (b_m - a_m), ans + 100],
           _two_units("km", "m", 1000))


def stage5(sb):
    plan = [s5_convert("cm_mm"), s5_ruler, s5_clock, s5_convert("cm_mm"), s5_seconds, s5_ruler, s5_clock,
            s5_convert("km_m"), s5_seconds, s5_clock, s5_length_add, s5_convert("km_m"), s5_time_add,
            s5_ruler, s5_length_add, s5_time_add, s5_clock, s5_time_diff, s5_km_sub, s5_time_add,
            s5_length_add, s5_time_diff, s5_km_sub, s5_time_diff, s5_km_sub]
    return run_plan(sb, plan)


# --- stage 6: capacity and weight ------------------------------------------------------------------

def s6_beaker(sb, rng):
    ml = rng.choice([300, 400, 600, 700, 800, 900, 250, 450, 650, 750])
    pic = figures.beaker(sb.picture_path(), ml)
    ans = ml
    sb.add("expr", {"expr": str(ml)}, f"비커에 담긴 물은 {red('몇 mL')}일까요?",
           "물의 윗면과 같은 높이의 눈금을 읽어요. 큰 눈금 사이가 몇 칸으로 나뉘었는지 먼저 세어 보세요.",
           lines("큰 눈금 한 칸은 100 mL이고, 그 사이를 2칸으로 나누었으니 작은 눈금 한 칸은 50 mL예요.",
                 f"물의 윗면이 {ml} mL 눈금과 같아요.", f"따라서 {ml} mL예요."),
           # One small step too far or too short, and one big step off.
           ans, [ml + 50, ml - 50, ml + 100, ml - 100], unit("mL"), pic)


def s6_scale(sb, rng):
    kg, g = rng.randint(1, 3), rng.choice([100, 200, 300, 400, 500, 600, 700, 800, 900])
    pic = figures.scale_weight(sb.picture_path(), kg, g)
    expr = f"{kg}*1000+{g}"
    ans = evaluate(expr)
    fmt = _two_units("kg", "g", 1000)
    sb.add("expr", {"expr": expr}, f"저울의 바늘이 가리키는 무게는 {red('몇 kg 몇 g')}일까요?",
           "1 kg 사이가 작은 눈금 몇 칸으로 나뉘어 있는지 세어 작은 눈금 한 칸의 무게를 먼저 알아보세요.",
           lines("1 kg = 1000 g을 작은 눈금 10칸으로 나누었으니 한 칸은 100 g이에요.",
                 f"바늘이 {kg} kg에서 작은 눈금 {g // 100}칸을 더 간 곳을 가리켜요.", f"따라서 {fmt(ans)}이에요."),
           # A small step read as 10 g, the next kg mark, one step off.
           ans, [kg * 1000 + g // 10, (kg + 1) * 1000 + g, ans + 100, ans - 100], fmt, pic)


def s6_convert(kind):
    def slot(sb, rng):
        big, small = ("L", "mL") if kind == "L" else ("kg", "g")
        hi, lo = rng.randint(1, 9), rng.choice([rng.randint(1, 9) * 100, rng.randint(1, 9) * 10 + rng.randint(1, 9) * 100,
                                                 rng.randint(1, 9) * 10])
        expr = f"{hi}*1000+{lo}"
        ans = evaluate(expr)
        sb.add("expr", {"expr": expr}, f"{eun(red(f'{hi} {big} {lo} {small}'))} 몇 {small}일까요?",
               f"1 {big}가 몇 {small}인지 떠올려 보세요. {hi} {big}를 {small}로 바꾼 다음 {lo} {small}를 더해요.",
               lines(f"1 {big} = 1000 {small}" if hi == 1 else f"1 {big} = 1000 {small}이므로 {hi} {big} = {hi * 1000} {small}",
                     f"{hi * 1000} {small} + {lo} {small} = {ans} {small}"),
               # 1 L taken as 100 mL, the two numbers written side by side, 1 L taken as 10000 mL.
               ans, [hi * 100 + lo, int(f"{hi}{lo}"), hi * 10000 + lo, ans + 1000], unit(small))
    slot.__name__ = f"s6_convert_{kind}"
    return slot


def _measure_pair(rng, carry):
    """Two amounts in L and mL (or kg and g) whose small parts need a carry or a borrow."""
    while True:
        a_hi, a_lo = rng.randint(2, 6), rng.randint(1, 9) * 100
        b_hi, b_lo = rng.randint(1, a_hi - 1), rng.randint(1, 9) * 100
        if (a_lo + b_lo > 1000) == carry and (carry or b_lo > a_lo) and a_lo + b_lo != 1000:
            return a_hi, a_lo, b_hi, b_lo


def s6_add(kind):
    def slot(sb, rng):
        big, small = ("L", "mL") if kind == "L" else ("kg", "g")
        a_hi, a_lo, b_hi, b_lo = _measure_pair(rng, True)
        fmt = _two_units(big, small, 1000)
        expr = f"{a_hi}*1000+{a_lo}+{b_hi}*1000+{b_lo}"
        ans = evaluate(expr)
        s = a_lo + b_lo
        text = (f"물통에 물이 {fmt(a_hi * 1000 + a_lo)} 들어 있어요. 여기에 {eul(fmt(b_hi * 1000 + b_lo))} 더 부으면 {red('모두 몇 L 몇 mL')}일까요?"
                if kind == "L" else
                f"사과 상자의 무게는 {fmt(a_hi * 1000 + a_lo)}이고 배 상자의 무게는 {ieyo(fmt(b_hi * 1000 + b_lo))}. 두 상자의 무게는 {red('모두 몇 kg 몇 g')}일까요?")
        sb.add("expr", {"expr": expr}, text,
               f"{big}는 {big}끼리, {small}는 {small}끼리 더해요. {small}끼리의 합이 1000이 넘으면 어떻게 하는지 생각해 보세요.",
               lines(f"{small}끼리: {a_lo} + {b_lo} = {s} {small}", f"{s} {small} = 1 {big} {s - 1000} {small}이므로 1 {big}를 받아올려요.",
                     f"{big}끼리: {a_hi} + {b_hi} + 1 = {a_hi + b_hi + 1} {big}", f"따라서 {ieyo(fmt(ans))}."),
               # The carry dropped, the small parts written as they came out.
               ans, [ans - 1000, (a_hi + b_hi) * 1000 + s % 1000 + 100, ans + 1000, ans - 100], fmt)
    slot.__name__ = f"s6_add_{kind}"
    return slot


def s6_sub(kind):
    def slot(sb, rng):
        big, small = ("L", "mL") if kind == "L" else ("kg", "g")
        a_hi, a_lo, b_hi, b_lo = _measure_pair(rng, False)
        fmt = _two_units(big, small, 1000)
        expr = f"{a_hi}*1000+{a_lo}-({b_hi}*1000+{b_lo})"
        ans = evaluate(expr)
        text = (f"주전자에 물이 {fmt(a_hi * 1000 + a_lo)} 있었어요. 그중에서 {eul(fmt(b_hi * 1000 + b_lo))} 컵에 따랐다면 {red('남은 물')}은 몇 L 몇 mL일까요?"
                if kind == "L" else
                f"수박의 무게는 {fmt(a_hi * 1000 + a_lo)}이고 멜론의 무게는 {ieyo(fmt(b_hi * 1000 + b_lo))}. 수박은 멜론보다 {red('얼마나 더 무거울')}까요?")
        sb.add("expr", {"expr": expr}, text,
               f"{small}끼리 뺄 수 없으면 1 {big}를 1000 {small}로 바꾸어 받아내림해요.",
               lines(f"{small}끼리 {a_lo} - {b_lo}는 뺄 수 없으므로 1 {big}를 1000 {small}로 바꿔요.",
                     f"{fmt(a_hi * 1000 + a_lo)} = {a_hi - 1} {big} {a_lo + 1000} {small}",
                     f"{small}끼리: {a_lo + 1000} - {b_lo} = {a_lo + 1000 - b_lo} {small}",
                     f"{big}끼리: {a_hi - 1} - {b_hi} = {a_hi - 1 - b_hi} {big}", f"따라서 {ieyo(fmt(ans))}."),
               # The smaller part taken from the larger, the borrow forgotten on the big unit.
               ans, [(a_hi - b_hi) * 1000 + (b_lo - a_lo), ans + 1000, ans + 100, ans - 100], fmt)
    slot.__name__ = f"s6_sub_{kind}"
    return slot


def stage6(sb):
    plan = [s6_beaker, s6_convert("L"), s6_scale, s6_convert("kg"), s6_beaker, s6_convert("L"), s6_scale,
            s6_convert("kg"), s6_beaker, s6_add("L"), s6_scale, s6_add("kg"), s6_convert("L"), s6_add("L"),
            s6_sub("L"), s6_add("kg"), s6_beaker, s6_sub("kg"), s6_add("L"), s6_sub("L"), s6_scale, s6_sub("kg"),
            s6_add("kg"), s6_sub("L"), s6_sub("kg")]
    return run_plan(sb, plan)


# In the order the year takes them.
STAGES = {1: stage1, 2: stage3, 3: stage2, 4: stage5, 5: stage4, 6: stage6}
