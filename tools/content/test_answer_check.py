#!/usr/bin/env python3
"""The answer check on its own: rows as they stand in a table, some right and some with the
faults it is there to find (among them rows the generators once wrote)."""
import os
import sys
import unittest
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import answer_check  # noqa: E402


def row(text, choices, answer, explanation, hint="힌트", picture="False"):
    return ["1", text, picture, *choices, str(answer), hint, explanation, ""]


class Answers(unittest.TestCase):
    # (question, choices, marked, explanation, expected fragment or None for no problem)
    CASES = [
        # □ first in a proportion: the other ratio's term was marked and the solved value missing.
        ("비례식에서 □ 안에 알맞은 수는 무엇일까요?   {□ : 3 = 10 : 15}", ["10", "7", "3", "4"], 1,
         "□ × 15 = 3 × 10 = 30\\n□ = 30 ÷ 15 = 2", "no choice is the recomputed answer 2"),
        ("비례식에서 □ 안에 알맞은 수는 무엇일까요?   {□ : 3 = 10 : 15}", ["10", "2", "30", "5"], 2,
         "□ × 15 = 3 × 10 = 30\\n□ = 30 ÷ 15 = 2", None),
        ("비례식에서 □ 안에 알맞은 수는 무엇일까요?   {4 : 6 = 10 : □}", ["15", "12", "60", "9"], 2,
         "4 × □ = 6 × 10 = 60\\n□ = 60 ÷ 4 = 15", "is not the recomputed answer 15"),
        # A mixed number whose numerator was taken from the reduced fraction.
        ("우유가 3과 3/6 L 있었어요. 그중에서 2/6 L를 마셨다면 {남은 우유}는 몇 L일까요?",
         ["1 L", "2 L", "3과 5/6 L", "3과 1/6 L"], 1, "= 7/6 - 1/6\\n= 6/6 = 1", "is not the recomputed answer 19/6"),
        ("{3과 1/4 - 1과 3/4}을 계산하면 얼마일까요?", ["1과 2/4", "2와 2/4", "1과 1/4", "4와 3/4"], 1,
         "13/4 - 7/4 = 6/4\\n= 1과 2/4", None),
        ("{12 + 36 ÷ 4 × 2}를 계산하면 얼마일까요?", ["30", "24", "18", "31"], 1, "36 ÷ 4 = 9\\n9 × 2 = 18\\n12 + 18 = 30", None),
        ("{157 ÷ 9}의 몫과 나머지를 구하면 무엇일까요?", ["몫 17, 나머지 4", "몫 16, 나머지 13", "몫 17, 나머지 5", "몫 18, 나머지 4"],
         1, "9 × 17 = 153\\n157 - 153 = 4\\n따라서 몫은 17, 나머지는 4예요.", None),
        # Two choices that both read as the answer.
        ("{1.5 + 2.25}를 계산하면 얼마일까요?", ["3.75", "3.750", "4.75", "3.65"], 1, "따라서 3.75", "are all the recomputed"),
        ("물통에 물이 3 L 700 mL 들어 있어요. 여기에 1 L 750 mL를 더 부으면 {모두 몇 L 몇 mL}일까요?",
         ["4 L 450 mL", "5 L 450 mL", "6 L 450 mL", "4 L 550 mL"], 1, "따라서 4 L 450 mL예요.",
         "is not the recomputed answer"),
        ("영화가 2시 10분에 시작해서 4시 5분에 끝났어요. 영화는 {몇 시간 몇 분} 동안 했을까요?",
         ["1시간 55분", "2시간 5분", "1시간 5분", "2시간 55분"], 1, "= 1시간 55분", None),
        ("○ 안에 들어갈 알맞은 기호는 무엇일까요?   {8.8 ○ 8.4}", ["<", ">", "=", "≠"], 1, "따라서 8.8 < 8.4",
         "is not the recomputed answer text >"),
        ("주사위 한 개를 굴려요. 나온 눈의 수가 짝수일 {가능성}을 말로 나타내면 무엇일까요?",
         ["확실하다", "반반이다", "불가능하다", "~일 것 같다"], 1, "따라서 가능성은 '확실하다'예요.", "recomputed answer text 반반이다"),
        ("주머니에 빨간 구슬 3개만 들어 있어요. 구슬 한 개를 꺼낼 때 노란 구슬이 나올 {가능성}을 수로 나타내면 얼마일까요?",
         ["0", "1/2", "1", "3"], 1, "따라서 0이에요.", None),
        ("{4억 7878만 893, 5억 7877만 894, 5억 7887만 894} 중에서 {가장 큰 수}는 어느 것일까요?",
         ["5억 7877만 894", "5억 7887만 894", "4억 7878만 893", "5억 7777만 894"], 1, "따라서 가장 큰 수는 5억 7877만 894예요.",
         "recomputed answer text 5억 7887만 894"),
        ("{74,352,950}을 반올림하여 만의 자리까지 나타내면 얼마일까요?", ["74,350,000", "74,360,000", "74,300,000", "74,400,000"],
         2, "천의 자리 숫자가 2이므로 버려요.\\n따라서 74,350,000이에요.", "is not the recomputed answer 74350000"),
    ]

    def test_rows(self):
        for text, choices, marked, explanation, fragment in self.CASES:
            with self.subTest(text=text, choices=choices):
                found = answer_check.problems(row(text, choices, marked, explanation))
                if fragment is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(fragment in p for p in found), found)

    def test_question_no_rule_reads(self):
        found = answer_check.problems(row("하늘을 나는 기계는 몇 대일까요?", ["1대", "2대", "3대", "4대"], 1, "따라서 1대예요."))
        self.assertTrue(any("no rule of the answer check" in p for p in found), found)
        # A picture question may need the picture; it is not reported.
        self.assertEqual(answer_check.problems(row("그림의 구슬은 몇 개일까요?", ["1개", "2개", "3개", "4개"], 1,
                                                   "따라서 1개예요.", picture="True")), [])


class Working(unittest.TestCase):
    def test_equations_of_the_explanation(self):
        # Rounding 2.4 to 1 (its reduced numerator 12 divided by 10) and still writing 12.
        self.assertEqual(answer_check.check_working("2.4 → 1\\n1 × 6 = 12\\n따라서 약 12예요."), ["the working '1 × 6 = 12' is not right"])
        self.assertEqual(answer_check.check_working("3과 3/6 - 2/6\\n= 7/6 - 1/6 = 1"), [])
        self.assertEqual(answer_check.check_working("(7 + 3) × 2 = 20, 13/4 - 7/4 = 6/4 = 1과 2/4"), [])
        self.assertEqual(answer_check.check_working("12 + 36 ÷ 4 × 2 = 30"), [])
        self.assertEqual(answer_check.check_working("12 + 36 ÷ 4 × 2 = 96"), ["the working '12 + 36 ÷ 4 × 2 = 96' is not right"])
        # Equations of measures, remainders and proportions are left to the other checks.
        for text in ("1 L = 1000 mL", "157 ÷ 9 = 17 … 4", "2 : 1000 = 7 : □", "1 m² = 10000 cm²", "7430만 = 74300000"):
            self.assertEqual(answer_check.check_working(text), [], text)


class Hints(unittest.TestCase):
    def test_hint_that_gives_the_answer_away(self):
        choices = ["30°", "60°", "90°", "15°"]
        text = "시계의 긴바늘과 짧은바늘이 이루는 {작은 쪽의 각도}는 몇 도일까요?"
        self.assertIn("gives the answer '30°' away",
                      answer_check.check_hint("한 칸의 각도는 360° ÷ 12 = 30°예요.", text, choices, 0) or "")
        # A hint naming every choice, or a number the question shows anyway, gives nothing away.
        self.assertIsNone(answer_check.check_hint("한 칸은 30°, 두 칸은 60°예요.", text, choices, 0))
        self.assertIsNone(answer_check.check_hint("직각보다 작은 각은 예각, 큰 각은 둔각이에요.", "각은?", ["예각", "둔각", "직각", "평각"], 0))
        self.assertIn("away", answer_check.check_hint("한 각이 직각인 삼각형이에요. 직각은 1개예요.", "{직각삼각형}에는 직각이 몇 개 있을까요?",
                                                      ["1개", "3개", "2개", "4개"], 0) or "")


class Placement(unittest.TestCase):
    def test_implausible_choices_and_grades(self):
        self.assertTrue(answer_check.check_choices("시각은?", ["0시 28분", "5시 15분", "6시", "7시"]))
        self.assertTrue(answer_check.check_choices("언제일까요?", ["오전 12시", "오전 9시", "오전 10시", "오전 11시"]))
        self.assertTrue(answer_check.check_choices("기호는?", [">", "<", "=", "알 수 없어요"]))
        self.assertTrue(answer_check.check_choices("표의 수를 바르게 읽은 것은?", ["7430만 2950", "칠천", "팔천", "구천"]))
        self.assertEqual(answer_check.check_choices("표의 수를 바르게 읽은 것은?", ["칠천사백", "칠천", "팔천", "구천"]), [])
        self.assertTrue(answer_check.check_grade(4, "{1001 ÷ 32}의 몫과 나머지를 구해 보세요."))
        self.assertEqual(answer_check.check_grade(4, "{999 ÷ 32}의 몫과 나머지를 구해 보세요."), [])
        self.assertTrue(answer_check.check_grade(4, "{74,352,950}을 반올림하여 만의 자리까지 나타내면 얼마일까요?"))
        self.assertEqual(answer_check.check_grade(5, "{74,352,950}을 반올림하여 만의 자리까지 나타내면 얼마일까요?"), [])


class Explanations(unittest.TestCase):
    CASES = [
        ("7", "외항의 곱과 내항의 곱은 같아요.\\n□ = 28 ÷ 4 = 7", None),
        ("28", "외항의 곱과 내항의 곱은 같아요.\\n□ = 28 ÷ 4 = 7", "ends with 7"),
        ("몫 17, 나머지 4", "157 ÷ 9 = 17 … 4\\n확인: 9 × 17 + 4 = 157", "ends with 4, 157"),
        ("7430만 2950", "만 단위 7430, 일 단위 2950이므로 7430만 2950으로 읽어요.", None),
        ("1과 2/10 L", "= 12/10 = 1과 2/10\\n따라서 1과 2/10 L예요.", None),
        ("3/4", "따라서 6/8이에요.", None),
        ("예각", "25°는 0°보다 크고 90°보다 작아요.\\n따라서 예각이에요.", None),
        ("둔각", "25°는 0°보다 크고 90°보다 작아요.\\n따라서 예각이에요.", "does not say the marked choice"),
    ]

    def test_last_numbers(self):
        for choice, explanation, fragment in self.CASES:
            with self.subTest(choice=choice, explanation=explanation):
                found = answer_check.check_explanation(explanation, choice)
                if fragment is None:
                    self.assertIsNone(found)
                else:
                    self.assertIn(fragment, found or "")


class Particles(unittest.TestCase):
    CASES = [
        ("가장 큰 수와 가장 작은 수의 {합}는 얼마일까요?", "'합}는' should end in '은'"),
        ("따라서 157 ÷ 9 = 17 … 4 이에요.", "written apart"),
        ("따라서 4이에요.", "should end in '예요'"),
        ("2/3을 구해요.", "should end in '를'"),  # read 삼분의 이
        ("10를 더해요.", "should end in '을'"),  # 십
        ("5 kg를 더해요.", "should end in '을'"),  # 킬로그램
        ("3 cm을 더해요.", "should end in '를'"),  # 센티미터
        ("7로 나누어요.", None), ("6로 나누어요.", "should end in '으로'"),
        ("1000은 10이 100개예요.", None), ("0.5는 1/2예요.", "should end in '이에요'"),
        ("반 학생 12명 중 {2/3}가 안경을 썼어요.", None),
    ]

    def test_particles(self):
        for text, fragment in self.CASES:
            with self.subTest(text=text):
                found = answer_check.check_particles(text)
                if fragment is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(fragment in p for p in found), found)


class Reading(unittest.TestCase):
    def test_numbers_and_readings(self):
        self.assertEqual(answer_check.numbers("3억 20만 5와 2와 3/4, 1,200"), [300200005, Fraction(11, 4), 1200])
        self.assertEqual(answer_check.read_korean("칠천사백삼십만 이천구백오십"), 74302950)
        self.assertEqual(answer_check.read_korean("삼억 오백만"), 305000000)
        self.assertEqual(answer_check.choice_numbers("십만"), [100000])


if __name__ == "__main__":
    unittest.main()
