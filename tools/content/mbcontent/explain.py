"""Written-out working for column addition and subtraction."""
from .common import eul

PLACES = ["일", "십", "백", "천", "만"]
NL = "\\n"  # the tables write a line break as backslash-n


def add_steps(a, b):
    steps = []
    carry = 0
    width = max(len(str(a)), len(str(b)))
    for k in range(width):
        da, db = a // 10 ** k % 10, b // 10 ** k % 10
        s = da + db + carry
        expr = f"{da}+{db}" + (f"+{carry}" if carry else "")
        if s >= 10 and k < width - 1:
            steps.append(f"{PLACES[k]}의 자리: {expr}={s} → {eul(str(s % 10))} 쓰고 1을 받아올려요.")
        else:
            steps.append(f"{PLACES[k]}의 자리: {expr}={s}")
        carry = s // 10
    return steps


def sub_steps(a, b):
    steps = []
    borrow = 0
    width = len(str(a))
    for k in range(width):
        da, db = a // 10 ** k % 10 - borrow, b // 10 ** k % 10
        if da < db:
            steps.append(f"{PLACES[k]}의 자리: {da}에서 {eul(str(db))} 뺄 수 없어 받아내림해요. {da + 10}-{db}={da + 10 - db}")
            borrow = 1
        else:
            if k >= len(str(b)) and borrow == 0:
                steps.append(f"{PLACES[k]}의 자리: {da}")
            else:
                steps.append(f"{PLACES[k]}의 자리: {da}-{db}={da - db}")
            borrow = 0
    return steps


def lines(*parts):
    """Joins the lines of a working, leaving out empty ones and ones like "1/9 = 1/9"."""
    kept = []
    for p in parts:
        if not p:
            continue
        sides = [x.strip() for x in p.split(" = ")]
        if len(sides) == 2 and sides[0] == sides[1]:
            continue
        # "a = b = b" keeps its first equality only.
        if len(sides) >= 3 and sides[-1] == sides[-2]:
            p = " = ".join(sides[:-1])
        if kept and kept[-1] == p:
            continue
        kept.append(p)
    return NL.join(kept)
