"""Builds all quiz questions and writes the quiz tables "03. Data/Q3" … "03. Data/Q6"."""
import os

from . import quiz_g3, quiz_g4, quiz_g5, quiz_g6
from .common import StageBuilder

GRADES = {3: quiz_g3, 4: quiz_g4, 5: quiz_g5, 6: quiz_g6}
HEADER = ["ID", "Question", "IsImage", "Example1", "Example2", "Example3", "Example4", "Answer", "Hint",
          "Explanation", "ExplanationImage"]


def build_grade(grade):
    module = GRADES[grade]
    questions = []
    for stage in range(1, 7):
        questions += module.STAGES[stage](StageBuilder(grade, stage))
    return questions


def build_all():
    return {grade: build_grade(grade) for grade in GRADES}


def table_text(questions):
    lines = ["\t".join(HEADER)]
    for q in questions:
        lines.append("\t".join(q.row()))
    return "\n".join(lines) + "\n"


def table_path(resources, grade):
    return os.path.join(resources, "03. Data", f"Q{grade}.txt")


def write_tables(resources, built):
    os.makedirs(os.path.join(resources, "03. Data"), exist_ok=True)
    for grade, questions in built.items():
        with open(table_path(resources, grade), "w", encoding="utf-8", newline="\n") as f:
            f.write(table_text(questions))


def pictures(built):
    return [q.picture for qs in built.values() for q in qs if q.picture is not None]


def topics():
    return {grade: module.TOPICS for grade, module in GRADES.items()}
