#!/usr/bin/env python3
"""Lists the functions of the runtime's C++ sources longer than a limit.

Usage: tools/function_lengths.py [--limit N] [folder ...]   (default: 120 lines,
the runtime folders, game/ and media/). Prints "file:first-last lines name" per
long function and exits 1 when there is one, so a check can run it.

A brace scan, not a parser: comments, strings and character literals are blanked
first, then every top-level `{` (or one inside a namespace, class or struct) whose
head ends in `)` plus optional qualifiers is a function body; a lambda inside a
body counts toward its function. Good enough for this tree's plain style, and it
needs no compiler.
"""
import argparse
import os
import re
import sys

DEFAULT_FOLDERS = ["platform", "core", "files", "gfx2d", "audio", "net", "pathfind",
                   "input", "scene3d", "frame", "game", "media"]
SCOPE_HEAD = re.compile(r"\b(namespace|class|struct|union|enum)\b[^;{}()]*$")
FUNC_HEAD = re.compile(r"\)\s*(const|noexcept|override|final|mutable|->\s*[\w:<>,\s*&]+|\s)*$")
CONTROL = re.compile(r"\b(if|for|while|switch|catch|return)\s*\($")


def blank_comments_and_literals(text):
    """Replaces comments and literals by spaces, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def long_functions(path, limit):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_comments_and_literals(f.read())
    # Preprocessor lines hold no braces of interest and may hold unbalanced ones.
    text = re.sub(r"(?m)^[ \t]*#.*$", "", text)
    found = []
    stack = []  # per open brace: ("scope"|"func"|"other", start offset, name)
    head_start = 0
    for i, c in enumerate(text):
        if c == "{":
            head = text[head_start:i].strip()
            inside_function = any(kind == "func" for kind, _, _ in stack)
            kind, name = "other", ""
            if not inside_function:
                if SCOPE_HEAD.search(head) or head.startswith("extern"):
                    kind = "scope"
                elif FUNC_HEAD.search(head) and not CONTROL.search(head.split(")")[0] + "("):
                    kind = "func"
                    m = re.search(r"([~\w:]+(?:operator\s*\S+)?)\s*\(", head)
                    name = m.group(1) if m else "?"
            stack.append((kind, i, name))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, start, name = stack.pop()
                if kind == "func":
                    first = text.count("\n", 0, start) + 1
                    last = text.count("\n", 0, i) + 1
                    if last - first + 1 > limit:
                        found.append((first, last, name))
            head_start = i + 1
        elif c in ";":
            head_start = i + 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limit", type=int, default=120)
    parser.add_argument("folders", nargs="*", default=DEFAULT_FOLDERS)
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    any_long = False
    for folder in args.folders:
        base = os.path.join(root, folder)
        for dirpath, _, files in sorted(os.walk(base)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c", ".hpp")):
                    continue
                path = os.path.join(dirpath, name)
                for first, last, fn in long_functions(path, args.limit):
                    any_long = True
                    rel = os.path.relpath(path, root)
                    print(f"{rel}:{first}-{last} {last - first + 1} {fn}")
    return 1 if any_long else 0


if __name__ == "__main__":
    sys.exit(main())
