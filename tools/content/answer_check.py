"""A second, separate check of the quiz tables' answers.

Nothing here comes from the generators: every rule reads a question's own text as the child
reads it, works the answer out again with exact fractions and compares it with the marked
choice. A second check compares the numbers at the end of every explanation with the marked
choice, and a third one checks the particles written after numbers and units against the way
they are read aloud.

    problems(row) -> list of messages for one table row (its 11 columns)
"""
import math
import re
from fractions import Fraction

NUM = r"\d[\d,]*(?:\.\d+)?"
# A number as written in a question: a mixed number "2와 3/4", a fraction, a decimal or a whole
# number with thousands separators.
VALUE = rf"(?:\d+\s*[과와]\s*\d+/\d+|\d+/\d+|{NUM})"


def number(text):
    """The exact value of one written number (see VALUE)."""
    text = text.strip()
    m = re.fullmatch(r"(\d+)\s*[과와]\s*(\d+)/(\d+)", text)
    if m:
        return int(m.group(1)) + Fraction(int(m.group(2)), int(m.group(3)))
    m = re.fullmatch(r"(\d+)/(\d+)", text)
    if m:
        return Fraction(int(m.group(1)), int(m.group(2)))
    return Fraction(text.replace(",", ""))


# ---------------------------------------------------------------------------------------------
# Numbers in a text, in order. "7430만 2950" and "3억 20만" are one number; "2와 3/4" is one.

_KOREAN_DIGITS = {"일": 1, "이": 2, "삼": 3, "사": 4, "오": 5, "육": 6, "칠": 7, "팔": 8, "구": 9}
_KOREAN_SMALL = {"십": 10, "백": 100, "천": 1000}
_KOREAN_BIG = {"만": 10 ** 4, "억": 10 ** 8, "조": 10 ** 12}
_READING = re.compile(r"[일이삼사오육칠팔구십백천]*[만억조]?(?:\s?[일이삼사오육칠팔구십백천]+[만억조]?)*")


def read_korean(text):
    """The value of a number written out in words ("칠천사백삼십만 이천구백오십"), or None."""
    text = text.replace(" ", "")
    if not text or any(ch not in _KOREAN_DIGITS and ch not in _KOREAN_SMALL and ch not in _KOREAN_BIG for ch in text):
        return None
    total, group, digit = 0, 0, None
    for ch in text:
        if ch in _KOREAN_DIGITS:
            if digit is not None:
                return None
            digit = _KOREAN_DIGITS[ch]
        elif ch in _KOREAN_SMALL:
            group += (digit or 1) * _KOREAN_SMALL[ch]
            digit = None
        else:
            group += digit or 0
            total += (group or 1) * _KOREAN_BIG[ch]
            group, digit = 0, None
    return total + group + (digit or 0)


_ATOM = re.compile(rf"(\d+)\s*[과와]\s*(\d+)/(\d+)(?![\d/])|(\d+)/(\d+)|({NUM})\s*(억|만)?")


def numbers(text):
    """Every number in a text, in order; big numbers written in groups become one value."""
    out = []
    pending = None  # (value so far, size of the last group) of a grouped number like 3억 20만 5
    pos = 0
    for m in _ATOM.finditer(text):
        gap = text[pos:m.start()]
        pos = m.end()
        if m.group(1):
            value, group = int(m.group(1)) + Fraction(int(m.group(2)), int(m.group(3))), None
        elif m.group(4):
            value, group = Fraction(int(m.group(4)), int(m.group(5))), None
        else:
            value = Fraction(m.group(6).replace(",", ""))
            group = {"억": 10 ** 8, "만": 10 ** 4}.get(m.group(7))
            if group:
                value *= group
        if pending is not None and gap.strip() == "" and (group or 1) < pending[1]:
            pending = (pending[0] + value, group or 1)
            out[-1] = pending[0]
            continue
        out.append(value)
        pending = (value, group) if group else None
    return out


def choice_numbers(choice):
    """The numbers a choice stands for: written digits, or a number read out in words."""
    found = numbers(choice)
    if found:
        return found
    value = read_korean(choice.replace("원", "").strip())
    return [Fraction(value)] if value is not None else []


# ---------------------------------------------------------------------------------------------
# Exact arithmetic on what the question shows: + - × ÷ ( ) : and □, numbers as in VALUE.

_TOKEN = re.compile(rf"\s*(?:({VALUE})|([-+×÷()□=:]))")


def _tokens(text):
    toks, pos = [], 0
    text = text.replace("°", "").replace("－", "-").replace("−", "-")
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            if text[pos:].strip() == "":
                break
            raise ValueError(f"cannot read {text[pos:]!r}")
        pos = m.end()
        toks.append(("n", number(m.group(1))) if m.group(1) else ("o", m.group(2)))
    return toks


class _Expr:
    def __init__(self, text, unknown=None):
        self.toks = _tokens(text)
        self.i = 0
        self.unknown = unknown

    def _peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else (None, None)

    def parse(self):
        v = self._sum()
        if self.i != len(self.toks):
            raise ValueError("trailing tokens")
        return v

    def _sum(self):
        v = self._product()
        while self._peek() in (("o", "+"), ("o", "-")):
            op = self.toks[self.i][1]
            self.i += 1
            r = self._product()
            v = v + r if op == "+" else v - r
        return v

    def _product(self):
        v = self._atom()
        while self._peek() in (("o", "×"), ("o", "÷")):
            op = self.toks[self.i][1]
            self.i += 1
            r = self._atom()
            v = v * r if op == "×" else v / r
        return v

    def _atom(self):
        kind, val = self._peek()
        self.i += 1
        if kind == "n":
            return val
        if val == "□" and self.unknown is not None:
            return self.unknown
        if val == "(":
            v = self._sum()
            if self._peek() != ("o", ")"):
                raise ValueError("missing )")
            self.i += 1
            return v
        raise ValueError(f"unexpected {val!r}")


def calc(text):
    return _Expr(text).parse()


def solve_box(equation):
    """The value of □ in an equation "… = …" that is linear in □; a proportion "a : b = c : d"
    means a × d = b × c."""
    left, right = equation.split("=")

    def f(x):
        if ":" in left:
            (a, b), (c, d) = [[_Expr(t, x).parse() for t in side.split(":")] for side in (left, right)]
            return a * d - b * c
        return _Expr(left, x).parse() - _Expr(right, x).parse()

    f0, f1 = f(Fraction(0)), f(Fraction(1))
    if f1 == f0:
        raise ValueError("□ does not change the equation")
    return -f0 / (f1 - f0)


# ---------------------------------------------------------------------------------------------
# Measures with units: "3 km 200 m", "2 L 50 mL", "1분 20초", "2시간 5분", "3시 40분".

UNITS = {"mm": 1, "cm": 10, "m": 1000, "km": 1000000, "mL": 1, "L": 1000, "g": 1, "kg": 1000, "t": 1000000,
         "초": 1, "분": 60, "시간": 3600, "cm²": 1, "m²": 10000, "cm³": 1, "m³": 1000000}
_QUANTITY = re.compile(rf"({VALUE})\s*(cm²|m²|cm³|m³|mm|cm|km|mL|kg|m|L|g|시간|분|초)(?![A-Za-z²³])")


def quantity(text):
    """The amount a text like "3 km 200 m" stands for, in the smallest unit of its kind."""
    parts = _QUANTITY.findall(text)
    if not parts or _QUANTITY.sub("", text).strip(" ,"):
        return None
    return sum(number(v) * UNITS[u] for v, u in parts)


def clock_minutes(text):
    """Minutes after midnight of a time of day "3시 40분" (with 오전/오후)."""
    m = re.fullmatch(r"\s*(오전|오후)?\s*(\d+)시(?:\s*(\d+)분)?\s*", text)
    if not m:
        return None
    h = int(m.group(2)) % 12 + (12 if m.group(1) == "오후" else 0) if m.group(1) else int(m.group(2))
    return h * 60 + int(m.group(3) or 0)


# ---------------------------------------------------------------------------------------------
# Rules. Each reads the question (braces removed) and gives the right answer as a value, a tuple
# of values that must be the choice's numbers in order, a time of day (("clock", minutes)), a
# measure (("qty", amount in the smallest unit)) or a choice text (("text", s)).

RULES = []


def rule(pattern):
    def register(fn):
        RULES.append((re.compile(pattern), fn))
        return fn
    return register


def _n(s):
    return number(s)


def _divisors(n):
    return [d for d in range(1, n + 1) if n % d == 0]


@rule(r"^(.+?)[을를] 계산하면 얼마일까요")
def _calc(m, q):
    return calc(m.group(1))


@rule(r"^(.+?) ÷ (.+?)[을를] 계산하면 몫은 얼마일까요")
def _quotient(m, q):
    return calc(m.group(1)) // calc(m.group(2))


@rule(rf"^({NUM}) ÷ ({NUM})의 몫과 나머지")
def _divrem(m, q):
    return tuple(Fraction(v) for v in divmod(int(_n(m.group(1))), int(_n(m.group(2)))))


@rule(r"□ 안에 알맞은 수는 무엇일까요\?\s+(.+=.+)$")
def _box(m, q):
    return solve_box(m.group(1))


@rule(r"각도의 [합차][을를] 구해 보세요\.\s+(.+)$")
def _angles(m, q):
    return calc(m.group(1))


@rule(rf"^({NUM})의 약수는 모두 몇 개")
def _count_divisors(m, q):
    return len(_divisors(int(m.group(1))))


@rule(rf"구슬 ({NUM})개를 .*줄.*똑같이 .*모두 몇 가지")
def _rows(m, q):
    return len(_divisors(int(m.group(1))))


@rule(rf"^({NUM})의 배수를 작은 수부터 차례로 쓸 때 ({NUM})번째 수")
def _multiple(m, q):
    return _n(m.group(1)) * _n(m.group(2))


@rule(rf"^({NUM})[과와] ({NUM})의 최대공약수")
def _gcd(m, q):
    return math.gcd(int(m.group(1)), int(m.group(2)))


@rule(rf"^({NUM})[과와] ({NUM})의 최소공배수")
def _lcm(m, q):
    return math.lcm(int(m.group(1)), int(m.group(2)))


@rule(r"^(\d+/\d+)[을를] 기약분수로")
def _reduce(m, q):
    return _n(m.group(1))


@rule(r"다음 수들의 평균은 얼마일까요\?\s+(.+)$")
def _mean(m, q):
    vals = [_n(v) for v in m.group(1).split(",")]
    return sum(vals) / len(vals)


@rule(rf"^({VALUE}) × ({VALUE})의 곱을 어림하려고 해요\. ({VALUE})[을를] 반올림하여 일의 자리까지 나타낸 다음 곱하면")
def _estimate(m, q):
    if m.group(3) != m.group(1):
        return None
    return math.floor(_n(m.group(1)) + Fraction(1, 2)) * _n(m.group(2))


@rule(rf"^({VALUE}) ÷ ({VALUE})의 몫을 반올림하여 소수 첫째 자리까지")
def _round_quotient(m, q):
    v = _n(m.group(1)) / _n(m.group(2))
    return Fraction(math.floor(v * 10 + Fraction(1, 2)), 10)


_PLACES = {"일": 0, "십": 1, "백": 2, "천": 3, "만": 4, "십만": 5, "백만": 6, "천만": 7, "억": 8}


@rule(rf"^({NUM})[을를] (반올림|올림|버림)하여 (\S+)의 자리까지")
def _round(m, q):
    n, unit = int(_n(m.group(1))), 10 ** _PLACES[m.group(3)]
    low = n // unit * unit
    if m.group(2) == "버림" or n == low:
        return low
    if m.group(2) == "올림":
        return low + unit
    return low + unit if n - low >= unit // 2 else low


@rule(rf"^({NUM})에서 숫자 (\d)[이가] 나타내는 값")
def _digit_value(m, q):
    digits = m.group(1).replace(",", "")
    place = len(digits) - 1 - digits.index(m.group(2))
    if digits.count(m.group(2)) != 1:
        raise ValueError("the digit appears more than once")
    return int(m.group(2)) * 10 ** place


@rule(rf"^((?:(?:{NUM})이 (?:{NUM})개,? ?)+)인 수는 얼마")
def _composed(m, q):
    return sum(_n(a) * _n(b) for a, b in re.findall(rf"({NUM})이 ({NUM})개", m.group(1)))


@rule(r"^(.+?)[을를] (\d+)배 한 수는 얼마")
def _times(m, q):
    vals = numbers(m.group(1))
    return vals[0] * int(m.group(2)) if len(vals) == 1 else None


@rule(r"^(1억|1조)[은는] (.+?)[이가] 몇 개인 수")
def _units_of(m, q):
    return numbers(m.group(1))[0] / numbers(m.group(2))[0] if numbers(m.group(2)) else None


@rule(r"규칙에 따라 뛰어 세었어요\. 다음에 올 수는 무엇일까요\?\s*(.+), \?$")
def _skip(m, q):
    seq = numbers(m.group(1))
    steps = {b - a for a, b in zip(seq, seq[1:])}
    if len(steps) != 1:
        raise ValueError("the sequence has no single step")
    return seq[-1] + steps.pop()


@rule(r"^(.+?)[은는] 몇 (mm|cm|m|km|mL|L|g|kg|초|분|cm²|m²|cm³|m³)일까요")
def _convert(m, q):
    amount = quantity(m.group(1))
    return None if amount is None else amount / UNITS[m.group(2)]


@rule(r"^(\S+)에는 직각이 몇 개")
def _right_angles(m, q):
    return {"직사각형": 4, "정사각형": 4, "직각삼각형": 1}[m.group(1)]


@rule(rf"^({NUM})°인 각은 어떤 각")
def _angle_kind(m, q):
    d = _n(m.group(1))
    return ("text", "예각" if 0 < d < 90 else "직각" if d == 90 else "둔각" if d < 180 else "평각")


@rule(r"꺾은선그래프로 나타내기에 가장 알맞은 것")
def _line_graph_use(m, q):
    return ("text", next(c for c in q["choices"] if "에 따른" in c))


# --- comparisons ---------------------------------------------------------------------------------

def _pick(options, smallest=False):
    vals = [(v, label) for label, v in options]
    best = min(vals) if smallest else max(vals)
    if sum(1 for v, _ in vals if v == best[0]) > 1:
        raise ValueError("two options are equally large")
    return ("text", best[1])


@rule(r"^(.+?) 중에서 가장 (큰|작은) (?:수|분수|소수)는 어느 것일까요")
def _largest_listed(m, q):
    items = [t.strip() for t in m.group(1).split(",")]
    return _pick([(t, _compared(t)) for t in items], m.group(2) == "작은")


@rule(r" ○ ")
def _compare(m, q):
    shown = re.split(r"\s{3}|\\n", q["text"])[-1]
    if shown.count(" ○ ") != 1:
        return None
    a, b = (_compared(x) for x in shown.split(" ○ "))
    return ("text", ">" if a > b else "<" if a < b else "=")


@rule(r"원의 지름에 대한 원주의 비율을 무엇이라고 할까요\? 그 값을 소수 둘째 자리까지")
def _pi(m, q):
    return ("text", "원주율, 3.14")


def _compared(text):
    vals = numbers(text)
    if len(vals) != 1:
        return calc(text)
    return vals[0]


@rule(r"^(\d+/\d+)[과와] (\d+/\d+) 중에서 더 (큰|작은) 분수는")
def _bigger_fraction(m, q):
    return _pick([(m.group(1), _n(m.group(1))), (m.group(2), _n(m.group(2)))], m.group(3) == "작은")


@rule(r"[두네] 곱 중에서 (?:더|가장) 큰 것은 어느 것일까요\?\s+(.+)$")
def _bigger_product(m, q):
    return _pick([(lab, calc(e)) for lab, e in re.findall(r"(\S+): ([^:]+?)(?=\s+\S+:|$)", m.group(1))])


# --- word problems -------------------------------------------------------------------------------

def _story(pattern, fn):
    RULES.append((re.compile(pattern), lambda m, q: fn(*[_n(g) for g in m.groups()])))


V = VALUE
_story(rf"띠 가는 ({V})만큼 색칠했어요\. 띠 나를 똑같이 ({V})칸으로 나누었을 때, 가와 크기가 같아지려면", lambda f, n: f * n)
_story(rf"어제 ({V})번, 오늘 ({V})번 했어요\. 이틀 동안 모두", lambda a, b: a + b)
_story(rf"오전에 ({V})개, 오후에 ({V})개 땄어요", lambda a, b: a + b)
_story(rf"동화책이 ({V})권, 과학책이 ({V})권 있어요\. 동화책과 과학책은 모두", lambda a, b: a + b)
_story(rf"색종이가 ({V})장 있었는데 만들기에 ({V})장을 썼어요", lambda a, b: a - b)
_story(rf"학생이 ({V})명 있었는데 ({V})명이 교실로", lambda a, b: a - b)
_story(rf"붙임딱지는 ({V})장이고, 동생이 모은 것은 ({V})장", lambda a, b: a - b)
_story(rf"놀이공원에 ({V})명이 있었어요\. 오후에 ({V})명이 더 들어오고, ({V})명이 집으로", lambda a, b, c: a + b - c)
_story(rf"한 상자에 귤이 ({V})개씩 들어 있어요\. ({V})상자", lambda a, b: a * b)
_story(rf"의자가 한 줄에 ({V})개씩 ({V})줄", lambda a, b: a * b)
_story(rf"줄넘기를 ({V})번씩 했어요\. ({V})일 동안", lambda a, b: a * b)
_story(rf"한 자루의 길이는 ({V}) cm예요\. 색연필 ({V})자루를 길게", lambda a, b: a * b)
_story(rf"사탕 ({V})개를 ({V})명에게 똑같이 나누어 주려고", lambda a, b: (a // b, a % b))
_story(rf"구슬 ({V})개를 한 봉지에 ({V})개씩 담으려고", lambda a, b: (a // b, a % b))
_story(rf"공책 ({V})권을 ({V})모둠에 똑같이 나누어", lambda a, b: (a // b, a % b))
_story(rf"어떤 수를 ({V})(?:으로|로) 나누었더니 몫이 ({V})(?:이)?고 나머지가 ({V})", lambda b, q, r: b * q + r)
_story(rf"딸기 ({V})개의 (\d+)/(\d+)[은는] 몇 개", lambda t, k, d: t * k / d)
_story(rf"가로 ({V}) cm, 세로 ({V}) cm인 직사각형 종이를 잘라서 한 변이 ({V}) cm인 정사각형",
       lambda w, h, s: (w // s) * (h // s))
_story(rf"한 변의 길이가 ({V}) cm인 정사각형의 네 변의 길이의 합", lambda s: 4 * s)
_story(rf"원의 반지름이 ({V}) cm예요\. 이 원의 지름", lambda r: 2 * r)
_story(rf"원의 지름이 ({V}) cm예요\. 이 원의 반지름", lambda d: d / 2)
_story(rf"한 직선 위에서 두 각이 나란히 붙어 있어요\. 한 각이 ({V})°일 때", lambda a: 180 - a)
_story(rf"이등변삼각형이 있어요\. 나머지 한 각이 ({V})°일 때", lambda a: (180 - a) / 2)
_story(rf"귤 ({V})개를 한 상자에 ({V})개씩 담으려고 해요\. 귤을 모두 담으려면 상자는 적어도", lambda t, p: -(-t // p))
_story(rf"한 봉지에 쌀이 ({V}) g씩 들어 있어요\. 이런 봉지 ({V})개", lambda a, b: a * b)
_story(rf"우유가 ({V}) L 있었어요\. 그중에서 ({V}) L를 마셨다면", lambda a, b: a - b)
_story(rf"물병에 물이 ({V}) L 있었어요\. 여기에 ({V}) L를 더 부었어요", lambda a, b: a + b)
_story(rf"리본이 ({V}) m 있었어요\. 선물을 포장하는 데 ({V}) m를 썼어요", lambda a, b: a - b)
_story(rf"세로 눈금 한 칸이 ({V})명을 나타내는 막대그래프에서 막대가 ({V})칸이면", lambda a, b: a * b)
_story(rf"연필이 한 상자에 ({V})자루씩 ({V})상자 있어요\. 학생 ({V})명에게 ({V})자루씩", lambda a, b, c, d: a * b - c * d)
_story(rf"피자를 형은 전체의 ({V}), 동생은 전체의 ({V})만큼", lambda a, b: a + b)
_story(rf"두 대각선의 길이가 ({V}) cm, ({V}) cm인 마름모의 넓이", lambda a, b: a * b / 2)
_story(rf"넓이가 ({V}) cm²이고 가로가 ({V}) cm인 직사각형", lambda s, w: s / w)
_story(rf"1 m의 무게가 ({V}) kg인 철근이 있어요\. 이 철근 ({V}) m의 무게", lambda a, b: a * b)
_story(rf"반 학생 ({V})명 중 (\d+/\d+)[이가] 안경을", lambda t, f: t * f)
_story(rf"({V})명의 몸무게 평균이 ({V}) kg이에요\. 몸무게가 ({V}) kg인 친구가 한 명 더", lambda n, m, w: (n * m + w) / (n + 1))
_story(rf"주스 ({V}) L를 컵 하나에 ({V}) L씩", lambda a, b: a / b)
_story(rf"끈 ({V}) m를 ({V}) m씩 자르려고", lambda a, b: a / b)
_story(rf"비 ({V}) : ({V})의 비율을 소수로", lambda a, b: a / b)
_story(rf"비 ({V}) : ({V})의 비율을 백분율로", lambda a, b: a / b * 100)
_story(rf"^({V})원짜리 운동화를 ({V})% 할인", lambda p, r: p - p * r / 100)
_story(rf"자동차가 ({V})시간 동안 ({V}) km를 달렸어요", lambda h, d: d / h)
_story(rf"반 학생 ({V})명 중 ({V})명이 강아지를", lambda t, p: p / t * 100)
_story(rf"지름이 ({V}) cm인 원의 원주는", lambda d: d * Fraction("3.14"))
_story(rf"원주가 ({V}) cm인 원의 지름은", lambda c: c / Fraction("3.14"))
_story(rf"반지름이 ({V}) cm인 원의 넓이는", lambda r: r * r * Fraction("3.14"))
_story(rf"반지름이 ({V}) cm인 반원의 넓이는", lambda r: r * r * Fraction("3.14") / 2)
_story(rf"지름이 ({V}) cm인 굴렁쇠를 ({V})바퀴", lambda d, n: d * Fraction("3.14") * n)
_story(rf"부피가 ({V}) cm³이고 가로가 ({V}) cm, 세로가 ({V}) cm인 직육면체의 높이", lambda v, w, d: v / (w * d))
_story(rf"끈 ({V}) m의 값이 ({V})원이에요\. 같은 끈 ({V}) m의 값", lambda m, p, n: p / m * n)


@rule(rf"^({NUM}) : ({NUM})[을를] 간단한 자연수의 비로")
def _simplest_ratio(m, q):
    r = Fraction(int(m.group(1)), int(m.group(2)))
    return (Fraction(r.numerator), Fraction(r.denominator))


_CHANCE_WORDS = ["불가능하다", "~아닐 것 같다", "반반이다", "~일 것 같다", "확실하다"]


@rule(r"^(.+?) (\S+ 구슬이 나올|나온 눈의 수가 .+?일) 가능성을 (말|수)로 나타내면")
def _chance(m, q):
    setup, event = m.group(1), m.group(2)
    if setup.startswith("주사위 한 개를 굴려요"):
        what = re.fullmatch(r"나온 눈의 수가 (.+)일", event).group(1)
        tests = {"짝수": lambda e: e % 2 == 0, "홀수": lambda e: e % 2 == 1}
        if what in tests:
            hits = sum(1 for e in range(1, 7) if tests[what](e))
        else:
            k = re.fullmatch(r"(\d+)(?: (이상|이하))?", what)
            n = int(k.group(1))
            hits = sum(1 for e in range(1, 7) if (e >= n if k.group(2) == "이상" else e <= n if k.group(2) else e == n))
        p = Fraction(hits, 6)
    else:
        bag = dict((c, int(n)) for c, n in re.findall(r"(\S+) 구슬 (\d+)개", setup))
        colour = event.split(" 구슬")[0]
        p = Fraction(bag.get(colour, 0), sum(bag.values()))
    if m.group(3) == "수":
        return p
    word = _CHANCE_WORDS[0 if p == 0 else 1 if p < Fraction(1, 2) else 2 if p == Fraction(1, 2) else 3 if p < 1 else 4]
    return ("text", word)


@rule(rf"사탕 ({NUM})개를 형과 동생이 ({NUM}) : ({NUM})로 나누어 가지려고 해요\. (형|동생)")
def _share(m, q):
    total, a, b = _n(m.group(1)), _n(m.group(2)), _n(m.group(3))
    return total * (a if m.group(4) == "형" else b) / (a + b)


@rule(rf"시험 ({NUM})번의 점수 평균이 ({NUM})점이에요\. ({NUM})번의 점수가 (.+?)이라면")
def _last_score(m, q):
    n, mean = _n(m.group(1)), _n(m.group(2))
    return mean * n - sum(numbers(m.group(4)))


@rule(r"평균이 (?:더|가장) 높은 모둠")
def _higher_mean(m, q):
    groups = re.findall(r"(\S+ 모둠) (\d+)명: ([\d, ]+)번", q["text"].replace("\\n", "\n"))
    for _, n, v in groups:
        if int(n) != len(v.split(",")):
            raise ValueError("a group's size is not the number of its records")
    return _pick([(g, sum(map(Fraction, v.split(","))) / len(v.split(","))) for g, _, v in groups])


@rule(r"(?:(\d+시(?: \d+분)?)에 숙제를 시작해서 (\d+)분 동안)")
def _time_after(m, q):
    return ("clock", clock_minutes(m.group(1)) + int(m.group(2)))


@rule(r"영화가 (\d+시(?: \d+분)?)에 시작해서 (\d+시(?: \d+분)?)에 끝났어요")
def _duration(m, q):
    return ("qty", (clock_minutes(m.group(2)) - clock_minutes(m.group(1))) * 60)


def _two(pattern, fn):
    RULES.append((re.compile(pattern), lambda m, q: ("qty", fn(*[quantity(g) for g in m.groups()]))))


_Q = r"(\d+ (?:km|m|cm|mm|kg|g|L|mL)(?: \d+ (?:km|m|cm|mm|kg|g|L|mL))?)"
_two(rf"리본 두 개의 길이가 각각 {_Q}[과와] {_Q}예요\. 두 리본의 길이를 더하면", lambda a, b: a + b)
_two(rf"집에서 공원까지는 {_Q}이고, 집에서 학교까지는 {_Q}예요\. 공원은 학교보다", lambda a, b: a - b)
_two(rf"물통에 물이 {_Q} 들어 있어요\. 여기에 {_Q}[을를] 더 부으면", lambda a, b: a + b)
_two(rf"주전자에 물이 {_Q} 있었어요\. 그중에서 {_Q}[을를] 컵에 따랐다면", lambda a, b: a - b)
_two(rf"사과 상자의 무게는 {_Q}이고 배 상자의 무게는 {_Q}(?:이에요|예요)\. 두 상자의 무게는 모두", lambda a, b: a + b)
_two(rf"수박의 무게는 {_Q}이고 멜론의 무게는 {_Q}(?:이에요|예요)\. 수박은 멜론보다", lambda a, b: a - b)


# ---------------------------------------------------------------------------------------------
# Comparing an answer with a choice

def _matches(expected, choice):
    """Whether a choice's text stands for the expected answer."""
    if isinstance(expected, tuple) and expected and expected[0] == "text":
        return choice.strip() == expected[1]
    if isinstance(expected, tuple) and expected and expected[0] == "clock":
        minutes = clock_minutes(choice)
        return minutes is not None and minutes == expected[1]
    if isinstance(expected, tuple) and expected and expected[0] == "qty":
        amount = quantity(choice)
        return amount is not None and amount == expected[1]
    want = [Fraction(v) for v in expected] if isinstance(expected, tuple) else [Fraction(expected)]
    return choice_numbers(choice) == want


def recompute(text, choices):
    """The expected answer from the first rule that reads the question, or None."""
    plain = text.replace("{", "").replace("}", "").strip()
    q = {"text": plain, "choices": choices}
    for pattern, fn in RULES:
        m = pattern.search(plain)
        if m:
            expected = fn(m, q)
            if expected is not None:
                return expected
    return None


def _shown(expected):
    if isinstance(expected, tuple) and expected and isinstance(expected[0], str):
        return f"{expected[0]} {expected[1]}"
    if isinstance(expected, tuple):
        return ", ".join(str(v) for v in expected)
    return str(expected)


def check_answer(text, choices, marked):
    """Messages about the marked choice against the recomputed answer; None when no rule reads
    the question."""
    try:
        found = recompute(text, choices)
    except (ValueError, ZeroDivisionError, KeyError, StopIteration) as e:
        return [f"the question cannot be solved again: {e}"]
    if found is None:
        return None
    expected = found
    right = [i for i, c in enumerate(choices) if _matches(expected, c)]
    if not right:
        return [f"no choice is the recomputed answer {_shown(expected)}"]
    out = []
    if marked not in right:
        out.append(f"the marked choice '{choices[marked]}' is not the recomputed answer {_shown(expected)} "
                   f"(choice {right[0] + 1})")
    if len(right) > 1:
        out.append(f"choices {', '.join(str(i + 1) for i in right)} are all the recomputed answer")
    return out


# ---------------------------------------------------------------------------------------------
# The explanation ends with the answer

def check_explanation(explanation, choice):
    """A message when the explanation does not end with the marked choice, else None."""
    want = choice_numbers(choice)
    last_line = explanation.split("\\n")[-1]
    if not want:
        if choice.strip() not in last_line:
            return f"the explanation's last line does not say the marked choice '{choice}'"
        return None
    have = numbers(explanation)
    if len(have) < len(want) or have[-len(want):] != want:
        got = ", ".join(str(v) for v in have[-len(want):]) or "no number"
        return f"the explanation ends with {got}, the marked choice is '{choice}'"
    return None


_SIDE = rf"\(*\s*{VALUE}(?:\s*\)*\s*[-+×÷]\s*\(*\s*{VALUE})*\s*\)*"
_EQUATION = re.compile(rf"{_SIDE}(?:\s*=\s*{_SIDE})+")


def check_working(explanation):
    """Messages for the plain equations of an explanation ("9 × 17 + 4 = 157", "13/4 - 7/4 = 6/4")
    whose sides are not equal. An equation next to a unit, a big-number group, a □ or a remainder
    ("17 … 4") is about something else and is left alone."""
    out = []
    for line in explanation.replace("°", "").split("\\n"):
        for m in _EQUATION.finditer(line):
            before, after = line[:m.start()].rstrip()[-1:], line[m.end():].lstrip()[:1]
            if before and (before.isascii() and before.isalnum() or before in ".,/□:×÷+-만억조"):
                continue
            if after and (after.isascii() and after.isalnum() or after in "²³만억조%…□/.:×÷+-"):
                continue
            if m.group(0).count("(") != m.group(0).count(")"):
                continue
            try:
                sides = [calc(side) for side in m.group(0).split("=")]
            except (ValueError, ZeroDivisionError):
                continue
            if len(set(sides)) > 1:
                out.append(f"the working '{m.group(0).strip()}' is not right")
    return out


def check_hint(hint, text, choices, marked):
    """A message when the hint gives the marked answer away: it names the answer but none of the
    other choices, and the question does not name it either."""
    want = choice_numbers(choices[marked])
    others = [c for i, c in enumerate(choices) if i != marked]
    if want:
        in_hint = numbers(hint)
        if want[-1] in in_hint and want[-1] not in numbers(text) and not any(
                choice_numbers(c) and choice_numbers(c)[-1] in in_hint for c in others):
            return f"the hint gives the answer '{choices[marked]}' away"
    elif choices[marked] in hint and not any(c in hint for c in others):
        return f"the hint gives the answer '{choices[marked]}' away"
    return None


# ---------------------------------------------------------------------------------------------
# Particles after numbers and units, by how they are read

# Final consonant of each digit's Sino-Korean reading: 영 일 이 삼 사 오 육 칠 팔 구.
_DIGIT_FINAL = {"0": "ㅇ", "1": "ㄹ", "2": "", "3": "ㅁ", "4": "", "5": "", "6": "ㄱ", "7": "ㄹ", "8": "ㄹ", "9": ""}
# Final consonant of the place word a number ending in zeros is read with: 십 백 천 만 … 억.
_ZEROS_FINAL = {1: "ㅂ", 2: "ㄱ", 3: "ㄴ", 4: "ㄴ", 5: "ㄴ", 6: "ㄴ", 7: "ㄴ", 8: "ㄱ"}
# Units as read: 센티미터, 그램, 도, 퍼센트 …
_UNIT_FINAL = {"mm": "", "cm": "", "m": "", "km": "", "g": "ㅁ", "kg": "ㅁ", "mL": "", "L": "", "°": "", "%": "",
               "℃": "", "cm²": "", "m²": "", "cm³": "", "m³": "", "t": "", "□": "", "?": ""}
_JONG = ["", "ㄱ", "ㄲ", "ㄳ", "ㄴ", "ㄵ", "ㄶ", "ㄷ", "ㄹ", "ㄺ", "ㄻ", "ㄼ", "ㄽ", "ㄾ", "ㄿ", "ㅀ", "ㅁ", "ㅂ", "ㅄ", "ㅅ",
         "ㅆ", "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"]


def number_final(written):
    """The final consonant ("" for none) of a written number as read aloud: "3/4" is read
    "사분의 삼", "2.5" "이 점 오", "1,200" "천이백"."""
    written = written.replace(",", "")
    if "/" in written:
        written = written.split("/")[0]
    if "." in written:
        return _DIGIT_FINAL[written[-1]]
    stripped = written.rstrip("0")
    zeros = len(written) - len(stripped)
    if not stripped:
        return "ㅇ"
    if zeros:
        return _ZEROS_FINAL.get(zeros, "ㄴ")
    return _DIGIT_FINAL[stripped[-1]]


def syllable_final(ch):
    return _JONG[(ord(ch) - 0xAC00) % 28] if "가" <= ch <= "힣" else None


_PARTICLES = {"은": ("은", "는"), "는": ("은", "는"), "이": ("이", "가"), "가": ("이", "가"), "을": ("을", "를"),
              "를": ("을", "를"), "과": ("과", "와"), "와": ("과", "와"), "이에요": ("이에요", "예요"),
              "예요": ("이에요", "예요"), "이었어요": ("이었어요", "였어요"), "였어요": ("이었어요", "였어요"),
              "으로": ("으로", "로"), "로": ("으로", "로"), "이라면": ("이라면", "라면"), "라면": ("이라면", "라면")}
_UNIT_RE = "cm²|m²|cm³|m³|mm|cm|km|mL|kg|m|L|g|°|%|℃"
_AFTER = re.compile(
    rf"(?<![\d.,/])(\d[\d,]*(?:\.\d+)?(?:/\d+)?)(\s?(?:{_UNIT_RE}))?([}})]*)(\s*)"
    r"(이었어요|였어요|이에요|예요|이라면|라면|으로|을|를|은|는|이|가|과|와|로)(?=[\s.,?!)~]|$)")
_WORD_AFTER_BRACE = re.compile(r"([가-힣])\}(이에요|예요|으로|을|를|은|는|이|가|과|와|로)(?=[\s.,?!)~]|$)")


def _right_particle(particle, final):
    with_c, without_c = _PARTICLES[particle]
    if particle in ("으로", "로"):
        return "로" if final in ("", "ㄹ") else "으로"
    return with_c if final else without_c


def check_particles(text):
    """Messages for particles after numbers, units and key words that do not fit the reading."""
    out = []
    for m in _AFTER.finditer(text):
        if text[max(0, m.start() - 1):m.start()] == "\\":
            continue
        unit, space, particle = (m.group(2) or "").strip(), m.group(4), m.group(5)
        if particle in ("이", "가") and text[m.end(5):m.end(5) + 1] not in ("", " ", ".", ",", "?", "!"):
            continue
        final = _UNIT_FINAL[unit] if unit else number_final(m.group(1))
        right = _right_particle(particle, final)
        written = m.group(0).strip()
        if space and particle in ("이에요", "예요", "은", "는", "을", "를", "이", "가", "과", "와", "으로", "로",
                                  "이었어요", "였어요", "이라면", "라면"):
            out.append(f"'{written}': the particle is written apart from the number")
        elif particle != right:
            out.append(f"'{written}' should end in '{right}'")
    for m in _WORD_AFTER_BRACE.finditer(text):
        right = _right_particle(m.group(2), syllable_final(m.group(1)))
        if m.group(2) != right:
            out.append(f"'{m.group(0)}' should end in '{right}'")
    return out


# ---------------------------------------------------------------------------------------------
# Choices no child would pick, and questions out of their grade

_IMPLAUSIBLE = [
    (re.compile(r"^0시|\b0시간|^0배$|^0분$"), "a zero amount of hours, times or minutes"),
    (re.compile(r"오전 12시"), "오전 12시 (noon is 낮 12시)"),
    (re.compile(r"알 수 없어요|두 .+ 같아요"), "a filler instead of a mistake a child makes"),
]


def check_choices(text, choices):
    out = []
    for c in choices:
        for pattern, what in _IMPLAUSIBLE:
            if pattern.search(c.strip()):
                out.append(f"choice '{c}' is {what}")
    if "읽은 것" in text and any(re.search(r"\d", c) for c in choices):
        out.append("the question asks how a number is read but the choices are written in digits")
    return out


def check_grade(grade, text):
    """Questions that belong to a later grade."""
    out = []
    plain = text.replace("{", "").replace("}", "")
    if grade <= 4 and re.search(r"반올림|올림하여|버림하여", plain):
        out.append("rounding is taught in grade 5")
    if grade <= 4:
        for dividend in re.findall(rf"({NUM}) ÷ \d", plain):
            if number(dividend) >= 1000:
                out.append(f"the dividend {dividend} has more than three digits")
    return out


def problems(cols, grade=None):
    """Every problem this check finds in one quiz table row."""
    text, flag, choices, answer, hint, explanation = cols[1], cols[2], cols[3:7], cols[7], cols[8], cols[9]
    if answer not in ("1", "2", "3", "4"):
        return []
    marked = int(answer) - 1
    out = []
    found = check_answer(text, choices, marked)
    if found is None:
        if flag != "True" and any(choice_numbers(c) for c in choices):
            out.append("no rule of the answer check reads this question, so its answer is not checked")
    else:
        out += found
    out += [f"explanation: {p}" for p in check_working(explanation)]
    out += check_choices(text, choices)
    if grade is not None:
        out += check_grade(grade, text)
    for problem in (check_explanation(explanation, choices[marked]), check_hint(hint, text, choices, marked)):
        if problem:
            out.append(problem)
    for name, value in (("question", text), ("hint", hint), ("explanation", explanation), *(("choice", c) for c in choices)):
        out += [f"{name}: {p}" for p in check_particles(value)]
    return out
