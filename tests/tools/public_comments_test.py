#!/usr/bin/env python3
"""Holds tools/public_comments.py to its rules on public_comments_fixture.h,
so the count of commented commands cannot quietly loosen again."""
import pathlib
import re
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tools"))
import public_comments  # noqa: E402

FIXTURE = (HERE / "public_comments_fixture.h").read_text(encoding="utf-8")


class FixtureRules(unittest.TestCase):
    def test_every_command_is_judged_as_its_name_says(self):
        judged = {name: ok for _, name, ok in public_comments.judge(FIXTURE)}
        expected = set(re.findall(r"\b((?:counted|missing)_\w+)\s*\(", FIXTURE))
        self.assertEqual(set(judged), expected)
        for name, ok in sorted(judged.items()):
            with self.subTest(name=name):
                self.assertEqual(ok, name.startswith("counted_"))

    def test_each_line_is_judged_once(self):
        lines = [line for line, _, _ in public_comments.judge(FIXTURE)]
        self.assertEqual(len(lines), len(set(lines)))


if __name__ == "__main__":
    unittest.main()
