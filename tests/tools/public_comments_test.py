#!/usr/bin/env python3
"""Holds tools/public_comments.py to its rules on public_comments_fixture.h,
so the count of commented commands cannot quietly loosen again."""
import pathlib
import re
import sys
import tempfile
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


class PagesNameDeclaredCommands(unittest.TestCase):
    """A page naming a command no header declares fails the check; what is declared, or is no
    command (a C++ word, a type, a shell line, a file name), passes."""

    HEADER = "// Plays a sound.\nint32_t sound_play(int32_t slot, double pan, double volume);\n" \
             "bool ini_put(const RtString* section, const RtString* key, const RtString* value);\n"
    PAGE = "\n".join([
        "- `sound_play(slot, pan, volume)` and `ini_put` are declared;",
        "- `sound_playing` was renamed away, and so was `ini_set(a, b)`;",
        "- `tools/test.sh`, `build/net_tests --gtest_filter=...`, `TARMINO_JOBS` and `ErrorLog.txt`",
        "  are no commands, nor is `music_play something` in running words.",
        "```cpp",
        "const int32_t channel = sound_play(1, 0.0, static_cast<double>(v));",
        "uint32_t x = uint32_t(3); gone_command(x); std::some_call(x);",
        "```",
        "```sh",
        "not_a_command(here)",
        "```",
    ])

    def test_only_undeclared_commands_are_named(self):
        with tempfile.TemporaryDirectory() as folder:
            header, page = pathlib.Path(folder, "sound.h"), pathlib.Path(folder, "page.md")
            header.write_text(self.HEADER, encoding="utf-8")
            page.write_text(self.PAGE, encoding="utf-8")
            stale = [(line, name) for _, line, name in public_comments.stale_commands([page], [header])]
        self.assertEqual(stale, [(2, "sound_playing"), (2, "ini_set"), (7, "gone_command")])

    def test_the_pages_name_only_declared_commands(self):
        stale = public_comments.stale_commands(public_comments.guide_pages(), public_comments.runtime_headers())
        self.assertEqual([f"{p.name}:{line}: {name}" for p, line, name in stale], [])


if __name__ == "__main__":
    unittest.main()
