"""Written-out working for column addition and subtraction."""
from .common import eul

PLACES = ["일의", "십의", "백의", "천의", "만의"]
NL = "\\n"  # the tables write a line break as backslash-n


DECIMAL_PLACES = {1: ["소수 첫째", "일의", "십의"], 2: ["소수 둘째", "소수 첫째", "일의", "십의"]}


def add_steps(a, b, places=PLACES):
    steps = []
    carry = 0
    width = max(len(str(a)), len(str(b)))
    for k in range(width):
        da, db = a // 10 ** k % 10, b // 10 ** k % 10
        s = da + db + carry
        expr = f"{da}+{db}" + (f"+{carry}" if carry else "")
        if s >= 10 and k < width - 1:
            steps.append(f"{places[k]} 자리: {expr}={s} → {eul(str(s % 10))} 쓰고 1을 받아올려요.")
        else:
            steps.append(f"{places[k]} 자리: {expr}={s}")
        carry = s // 10
    return steps


def sub_steps(a, b, places=PLACES):
    steps = []
    borrow = 0
    width = len(str(a))
    for k in range(width):
        d, db = a // 10 ** k % 10, b // 10 ** k % 10
        da = d - borrow
        place = places[k]
        if k >= len(str(b)):
            # Only the digit of the first number is left (less what it lent).
            if da < 0:
                steps.append(f"{place} 자리: 0은 윗자리에서 받아내림해 10이 되고, 아랫자리에 1을 빌려주면 9")
            else:
                steps.append(f"{place} 자리: {d}-{borrow}={da}" if borrow else f"{place} 자리: {d}")
            borrow = 1 if da < 0 else 0
        elif da < 0:
            steps.append(f"{place} 자리: 0은 아랫자리에 빌려줄 수 없어 윗자리에서 받아내림해요. 10에서 1을 빌려주면 9, 9-{db}={9 - db}")
            borrow = 1
        elif da < db:
            steps.append(f"{place} 자리: {da}에서 {eul(str(db))} 뺄 수 없어 받아내림해요. {da + 10}-{db}={da + 10 - db}")
            borrow = 1
        else:
            steps.append(f"{place} 자리: {da}-{db}={da - db}")
            borrow = 0
    # A leading zero of the difference is not written.
    if steps and a - b < 10 ** (width - 1):
        steps = steps[:-1] if steps[-1].endswith("=0") else steps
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
