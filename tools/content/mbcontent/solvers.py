"""Answer computation for every kind of question.

The quiz generators never type an answer: they describe a question by its kind and parameters
and take the answer from here. The linter calls the same functions again on the generated
parameters and compares the result with the table's marked choice.
"""
import math
import re
from fractions import Fraction

_SOLVERS = {}


def solver(kind):
    def register(fn):
        _SOLVERS[kind] = fn
        return fn
    return register


def solve(kind, params):
    if kind not in _SOLVERS:
        raise KeyError(f"no solver for question kind '{kind}'")
    return _SOLVERS[kind](params)


def kinds():
    return sorted(_SOLVERS)


# ---------------------------------------------------------------------------------------------
# Arithmetic expressions with exact fractions: numbers (also "3.14"), + - * /, parentheses and
# the functions gcd(a, b), lcm(a, b), floor(x).

_TOKEN = re.compile(r"\s*(?:(\d+(?:\.\d+)?)|([A-Za-z]+)|(.))")


def _tokens(text):
    out = []
    pos = 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            break
        pos = m.end()
        if m.group(1):
            out.append(("num", Fraction(m.group(1))))
        elif m.group(2):
            out.append(("name", m.group(2)))
        elif m.group(3).strip():
            out.append(("op", m.group(3)))
    return out


class _Parser:
    def __init__(self, text):
        self.toks = _tokens(text)
        self.i = 0

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else ("end", None)

    def take(self, op=None):
        tok = self.peek()
        if op is not None and tok != ("op", op):
            raise ValueError(f"expected '{op}'")
        self.i += 1
        return tok

    def expr(self):
        v = self.term()
        while self.peek() in (("op", "+"), ("op", "-")):
            op = self.take()[1]
            r = self.term()
            v = v + r if op == "+" else v - r
        return v

    def term(self):
        v = self.factor()
        while self.peek() in (("op", "*"), ("op", "/")):
            op = self.take()[1]
            r = self.factor()
            v = v * r if op == "*" else v / r
        return v

    def factor(self):
        kind, val = self.peek()
        if (kind, val) == ("op", "-"):
            self.take()
            return -self.factor()
        if (kind, val) == ("op", "("):
            self.take()
            v = self.expr()
            self.take(")")
            return v
        if kind == "num":
            self.take()
            return val
        if kind == "name":
            self.take()
            self.take("(")
            args = [self.expr()]
            while self.peek() == ("op", ","):
                self.take()
                args.append(self.expr())
            self.take(")")
            if val == "gcd":
                return Fraction(math.gcd(*[int(a) for a in args]))
            if val == "lcm":
                return Fraction(math.lcm(*[int(a) for a in args]))
            if val == "floor":
                return Fraction(math.floor(args[0]))
            raise ValueError(f"unknown function {val}")
        raise ValueError(f"unexpected token {val!r}")


def evaluate(text):
    p = _Parser(text)
    v = p.expr()
    if p.i != len(p.toks):
        raise ValueError(f"trailing input in {text!r}")
    return int(v) if v.denominator == 1 else v


@solver("expr")
def _expr(p):
    return evaluate(p["expr"])


@solver("divrem")
def _divrem(p):
    return divmod(int(p["a"]), int(p["b"]))


@solver("compare")
def _compare(p):
    """Which of two expressions is larger: '>', '<' or '='."""
    a, b = evaluate(p["left"]), evaluate(p["right"])
    return ">" if a > b else "<" if a < b else "="


@solver("largest")
def _largest(p):
    """The label of the option whose expression is largest (or smallest)."""
    vals = [(evaluate(e), label) for label, e in p["options"]]
    pick = min(vals) if p.get("smallest") else max(vals)
    return pick[1]


@solver("divisors")
def _divisors(p):
    n = int(p["n"])
    return [d for d in range(1, n + 1) if n % d == 0]


@solver("count_divisors")
def _count_divisors(p):
    return len(_divisors(p))


@solver("reduce")
def _reduce(p):
    return Fraction(int(p["num"]), int(p["den"]))


@solver("triangle_by_angles")
def _triangle_by_angles(p):
    a = sorted(p["angles"])
    if a[2] > 90:
        return "둔각삼각형"
    if a[2] == 90:
        return "직각삼각형"
    return "예각삼각형"


@solver("angle_kind")
def _angle_kind(p):
    d = p["deg"]
    return "예각" if d < 90 else "직각" if d == 90 else "둔각" if d < 180 else "평각"


@solver("digit_place")
def _digit_place(p):
    """The value the digit at the given place stands for: digit × 10^place."""
    n, place = int(p["n"]), int(p["place"])
    return (n // 10 ** place) % 10 * 10 ** place


@solver("round")
def _round(p):
    """Rounding half up of n to the given power of ten."""
    n, place = int(p["n"]), int(p["place"])
    unit = 10 ** place
    return (n + unit // 2) // unit * unit


@solver("shape_faces")
def _shape_faces(p):
    """Faces, edges or vertices of a prism whose base has n sides."""
    n = int(p["sides"])
    return {"faces": n + 2, "edges": 3 * n, "vertices": 2 * n}[p["what"]]


@solver("polygon_by_sides")
def _polygon_by_sides(p):
    names = {3: "삼각형", 4: "사각형", 5: "오각형", 6: "육각형", 7: "칠각형", 8: "팔각형", 9: "구각형", 10: "십각형"}
    return names[int(p["sides"])]


@solver("mode_label")
def _mode_label(p):
    """The label with the largest value in a table of (label, value)."""
    best = max(p["data"], key=lambda lv: lv[1])
    return best[0]


def _card_numbers(digits):
    big = int("".join(str(d) for d in sorted(digits, reverse=True)))
    rest = sorted(digits)
    lead = min(d for d in rest if d != 0)
    rest.remove(lead)
    small = int(str(lead) + "".join(str(d) for d in rest))
    return big, small


@solver("number_cards")
def _number_cards(p):
    """The largest and the smallest number made of all the cards, combined by p['op']."""
    big, small = _card_numbers(p["digits"])
    return {"sum": big + small, "diff": big - small, "big": big, "small": small}[p["op"]]


@solver("ratio_simplify")
def _ratio_simplify(p):
    """The ratio a : b in its simplest whole-number terms."""
    a, b = Fraction(p["a"]), Fraction(p["b"])
    r = a / b
    return (r.numerator, r.denominator)
