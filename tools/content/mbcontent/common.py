"""Question records, the per-stage question builder and Korean number formatting."""
import random
import re
from dataclasses import dataclass, field
from fractions import Fraction

from . import solvers

QUESTIONS_PER_STAGE = 25


@dataclass
class Question:
    qid: int
    kind: str
    params: dict
    text: str
    choices: list
    answer: int            # number of the right choice, 1-4
    hint: str
    explanation: str
    picture: object = None  # draw.Picture or None
    values: list = field(default_factory=list)  # the choices' values, for the equality check
    fmt: object = str       # how a value is written as a choice

    def row(self):
        return [str(self.qid), self.text, "True" if self.picture else "False", *self.choices,
                str(self.answer), self.hint, self.explanation, ""]


# ---------------------------------------------------------------------------------------------
# Formatting

def fmt_int(n):
    n = int(n)
    return f"{n:,}" if abs(n) >= 10000 else str(n)


def fmt_dec(x):
    """A decimal from a Fraction (or int) with no trailing zeros."""
    x = Fraction(x)
    sign = "-" if x < 0 else ""
    x = abs(x)
    whole = x.numerator // x.denominator
    rest = x - whole
    digits = ""
    for _ in range(6):
        if rest == 0:
            break
        rest *= 10
        d = rest.numerator // rest.denominator
        digits += str(d)
        rest -= d
    if rest != 0:
        raise ValueError(f"{x} is not a short decimal")
    return f"{sign}{fmt_int(whole)}" + (f".{digits}" if digits else "")


def fmt_frac(x, mixed=True):
    """A fraction as "3/4", a mixed number as "1과 2/3", a whole number plainly."""
    x = Fraction(x)
    if x.denominator == 1:
        return fmt_int(x.numerator)
    if mixed and x > 1:
        whole = x.numerator // x.denominator
        rest = x - whole
        return f"{wa(str(whole))} {rest.numerator}/{rest.denominator}"
    return f"{x.numerator}/{x.denominator}"


def fmt_frac_raw(num, den):
    return f"{num}/{den}"


def fmt_time(minutes_of_day):
    """A clock time as a child reads it off the clock face: hours 1-12."""
    h, m = divmod(int(minutes_of_day), 60)
    h = h % 12 or 12
    return f"{h}시 {m}분" if m else f"{h}시"


def fmt_time_of_day(minutes_of_day):
    """A time of day with 오전, 낮 (for 12시) or 오후."""
    h, m = divmod(int(minutes_of_day), 60)
    part = "오전" if h < 12 else "낮" if h == 12 else "오후"
    h = h if h <= 12 else h - 12
    return f"{part} {h}시 {m}분" if m else f"{part} {h}시"


# ---------------------------------------------------------------------------------------------
# Korean particles. Numbers are read the Sino-Korean way; a number ending in 0 ends in 십, 백,
# 천 or 만, all of which end in a consonant.

_DIGIT_BATCHIM = {"0": True, "1": True, "2": False, "3": True, "4": False, "5": False, "6": True, "7": True,
                  "8": True, "9": False}


def _has_batchim(word):
    word = word.rstrip(" )}")
    if not word:
        return False
    ch = word[-1]
    if "가" <= ch <= "힣":
        return (ord(ch) - 0xAC00) % 28 != 0
    if ch.isdigit():
        return _DIGIT_BATCHIM[ch]
    if ch == "g":  # 그램, 킬로그램
        return True
    return False


_PAIRS = {"이에요": ("이에요", "예요"), "예요": ("이에요", "예요"), "이었어요": ("이었어요", "였어요"),
          "였어요": ("이었어요", "였어요"), "을": ("을", "를"), "를": ("을", "를"), "은": ("은", "는"), "는": ("은", "는"),
          "이": ("이", "가"), "가": ("이", "가"), "과": ("과", "와"), "와": ("과", "와"), "으로": ("으로", "로"),
          "로": ("으로", "로")}
_AFTER_NUMBER = re.compile(r"([0-9A-Za-z°%℃²³])([})]*)(이에요|이었어요|였어요|예요|으로|을|를|은|는|이|가|과|와|로)(?=[\s.,?!)~]|$)")
_AFTER_HANGUL = re.compile(r"([가-힣])(이에요|예요)")


def _reading_ends_in_consonant(text, end):
    """Whether the number or unit that ends at text[end-1] is read with a final consonant, and
    whether that consonant is ㄹ."""
    ch = text[end - 1]
    if ch in "0123456789":
        start = end
        while start > 0 and text[start - 1] in "0123456789":
            start -= 1
        if start > 1 and text[start - 1] == "/" and text[start - 2] in "0123456789":
            ch = text[start - 2]  # "3/4" is read "4분의 3"
        if ch == "0":
            return True, False
        return _DIGIT_BATCHIM[ch], ch in "178"
    if ch.isalpha():
        start = end
        while start > 0 and text[start - 1].isalpha() and text[start - 1].isascii():
            start -= 1
        word = text[start:end]
        return word in ("g", "kg"), False
    return False, False


def fix_josa(text):
    """Makes the particles after numbers and units agree with how they are read."""
    def after_number(m):
        if m.group(1) == "n" and m.start(1) > 0 and m.string[m.start(1) - 1] == "\\":
            return m.group(0)  # a line break, not a unit
        cons, rieul = _reading_ends_in_consonant(m.string, m.start(1) + 1)
        particle = m.group(3)
        with_c, without_c = _PAIRS[particle]
        if particle in ("으로", "로"):
            chosen = "로" if (not cons or rieul) else "으로"
        else:
            chosen = with_c if cons else without_c
        return m.group(1) + m.group(2) + chosen

    def after_hangul(m):
        return m.group(1) + ("이에요" if _has_batchim(m.group(1)) else "예요")

    return _AFTER_HANGUL.sub(after_hangul, _AFTER_NUMBER.sub(after_number, text))


def josa(word, with_batchim, without_batchim):
    return word + (with_batchim if _has_batchim(word) else without_batchim)


def eul(word):
    return josa(word, "을", "를")


def eun(word):
    return josa(word, "은", "는")


def i_ga(word):
    return josa(word, "이", "가")


def ieyo(word):
    return josa(word, "이에요", "예요")


def ieosseoyo(word):
    return josa(word, "이었어요", "였어요")


def iran(word):
    return josa(word, "이", "")


def red(s):
    """Marks a key word to be shown in red."""
    return "{" + str(s) + "}"


def wa(word):
    return josa(word, "과", "와")


# ---------------------------------------------------------------------------------------------
# Building one stage

class StageBuilder:
    """Builds the 25 questions of one stage with a deterministic random source.

    The right answer's place among the four choices follows a shuffled plan so that every place
    is used about equally often within a stage.
    """

    def __init__(self, grade, stage):
        self.grade = grade
        self.stage = stage
        self.rng = random.Random(f"mossbrick-quiz-{grade}-{stage}")
        plan = [0, 1, 2, 3] * 7
        self.rng.shuffle(plan)
        self._plan = plan[:QUESTIONS_PER_STAGE]
        self.questions = []
        self._texts = set()

    @property
    def number(self):
        return len(self.questions)

    def qid(self):
        return self.grade * 10000 + self.stage * 1000 + self.number

    def picture_path(self):
        g, s, n = self.grade, self.stage, self.number
        return f"01. Texture/{g}_{s}/Q_{g}_{s}_{n}"

    def is_new(self, text):
        return text not in self._texts

    def add(self, kind, params, text, hint, explanation, answer, distractors, fmt=str, picture=None):
        """Adds a question whose right answer is `answer`; it must be what the kind's solver gives."""
        key = text + repr(sorted(params.items()))
        if key in self._texts:
            raise DuplicateQuestion(text)
        solved = solvers.solve(kind, params)
        if solved != answer:
            raise AssertionError(f"{self.qid()}: {kind} solver gives {solved!r}, generator used {answer!r}")
        values = [answer]
        for d in list(distractors) + _fallback_distractors(answer, self.rng):
            if len(values) == 4:
                break
            if d is None or any(_same(d, v) for v in values) or fmt(d) in [fmt(v) for v in values]:
                continue
            if isinstance(d, (int, Fraction)) and isinstance(answer, (int, Fraction)) and answer >= 0 and d < 0:
                continue
            values.append(d)
        if len(values) < 4:
            raise AssertionError(f"{self.qid()}: not enough distinct choices for {kind} {params}")
        wrong = values[1:]
        self.rng.shuffle(wrong)
        place = self._plan[self.number]
        ordered = wrong[:place] + [answer] + wrong[place:]
        text, hint, explanation = fix_josa(text), fix_josa(hint), fix_josa(explanation)
        for column in (text, hint, explanation, *map(fmt, ordered)):
            if "\t" in column or "\n" in column:
                raise AssertionError(f"{self.qid()}: tab or raw line break in {column!r}")
        q = Question(self.qid(), kind, params, text, [fmt(v) for v in ordered], place + 1, hint, explanation,
                     picture, ordered, fmt)
        self._texts.add(key)
        self.questions.append(q)
        return q


class DuplicateQuestion(Exception):
    pass


def run_plan(sb, plan):
    """Calls each slot of the plan once, in order; a slot that repeats an earlier question's text
    is drawn again from the random source."""
    for slot in plan:
        for _ in range(40):
            try:
                slot(sb, sb.rng)
                break
            except DuplicateQuestion:
                continue
        else:
            raise AssertionError(f"{sb.qid()}: no new question from {slot.__name__}")
    if len(sb.questions) != QUESTIONS_PER_STAGE:
        raise AssertionError(f"grade {sb.grade} stage {sb.stage}: {len(sb.questions)} questions")
    return sb.questions


def unit(u, fmt=None):
    """Writes a value with its unit: counting words stick to the number ("3개"), measures
    stand apart ("3 cm")."""
    fmt = fmt or fmt_int
    if not u:
        return fmt
    sep = "" if "가" <= u[0] <= "힣" or u in ("°", "%") else " "
    return lambda v: f"{fmt(v)}{sep}{u}"


def _same(a, b):
    if isinstance(a, (int, Fraction)) and isinstance(b, (int, Fraction)):
        return Fraction(a) == Fraction(b)
    return a == b


def _fallback_distractors(answer, rng):
    if isinstance(answer, bool) or not isinstance(answer, (int, Fraction)):
        return []
    if isinstance(answer, Fraction) and answer.denominator != 1:
        step = Fraction(1, answer.denominator)
    else:
        step = 1 if abs(answer) < 50 else 10
    out = []
    for k in (1, -1, 2, -2, 3, -3, 5, -5, 10, -10):
        out.append(answer + k * step)
    rng.shuffle(out)
    return out
