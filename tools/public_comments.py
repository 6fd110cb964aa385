#!/usr/bin/env python3
"""Counts the public command declarations that carry a comment of their own.

A declaration is a function declared at namespace scope in a public header, or
a public member function of a struct or class there (constructors,
destructors, operators and deleted or defaulted members are not commands). It
counts as commented when
- a comment stands on the line right above it, or
- it belongs to a run of at most three declarations of any kind (no blank
  line, comment or other line between them) and a comment stands right above
  the run.
A comment does not count when it is only a banner (a rule of dashes, equals
signs, stars) or a section heading (a comment that ends in a colon, or
opens with a one-word label and a colon: "Seams: ..."); the
comment above a struct is the struct's, not its members', and a struct's
closing line ends any run.

The public headers are the command headers (*_commands.h) and those the README
and the docs pages name. Prints one line per header and the total; with
--missing, every declaration without a comment; with --min P, fails (exit 1)
when fewer than P percent carry one. tests/tools/public_comments_test.py holds
these rules.

The README and the docs pages must name only commands the headers declare, so a
renamed command cannot leave a page stale: a command there is a snake_case name
with an underscore, alone in backticks or called in them ("`ini_put`",
"`sound_play(slot, pan, volume)`"), or called in a ```cpp block; it must stand as
a word in one of the runtime's headers (the examples' names, C++'s and CMake's
words and the packer program aside). Any that does not is listed, and the check
fails (exit 1).
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
RUN_MAX = 3


def guide_pages():
    """The README and the docs pages, the texts a user learns the commands from."""
    return [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))


def public_headers():
    names = {p.relative_to(ROOT).as_posix() for p in ROOT.glob("*/*_commands.h")}
    for page in guide_pages():
        text = page.read_text(encoding="utf-8")
        for name in re.findall(r"`([A-Za-z0-9_]+/[A-Za-z0-9_/]+\.h)`", text):
            if (ROOT / name).is_file():
                names.add(name)
    return sorted(n for n in names if not n.startswith(("tests/", "examples/", "bench/")))


COMMAND = r"[a-z][a-z0-9]*(?:_[a-z0-9]+)+"
# Words of that shape the pages name that are not the runtime's commands: C++'s own, CMake's,
# the archive packer program; and (below) the examples' names and type names.
NOT_COMMANDS = {"static_cast", "const_cast", "dynamic_cast", "reinterpret_cast", "static_assert",
                "find_package", "add_subdirectory", "tarmino_pack"}


def named_commands(text):
    """The commands a page names: (line number, name)."""
    found = []
    in_cpp = in_other = False
    for number, line in enumerate(text.split("\n"), 1):
        fence = line.strip()
        if fence.startswith("```"):
            if in_cpp or in_other:
                in_cpp = in_other = False
            elif fence == "```cpp":
                in_cpp = True
            else:
                in_other = True
            continue
        if in_other:
            continue
        if in_cpp:
            names = re.findall(r"(?<![\w:.>])(" + COMMAND + r")\s*\(", line)
        else:
            names = [m.group(1) for m in re.finditer(r"`(" + COMMAND + r")(?:`|\()", line)]
        found += [(number, n) for n in names if n not in NOT_COMMANDS and not n.endswith("_t")]
    return found


def runtime_headers():
    skip = ("tests/", "examples/", "bench/", "build")
    return [p for p in ROOT.glob("*/**/*.h") if not p.relative_to(ROOT).as_posix().startswith(skip)]


def stale_commands(pages, headers):
    """(page, line, name) for each command a page names that no header holds as a word."""
    words = set()
    for header in headers:
        words.update(re.findall(r"\b" + COMMAND + r"\b", header.read_text(encoding="utf-8")))
    examples = {p.name for p in (ROOT / "examples").iterdir() if p.is_dir()}
    stale = []
    for page in pages:
        for number, name in named_commands(page.read_text(encoding="utf-8")):
            if name not in words and name not in examples:
                stale.append((page, number, name))
    return stale


def split_lines(text):
    """Per line: (kind, comment text, code text); kind is 'blank', 'comment',
    'code' or 'directive'. Comments are cut out of the code and string
    literals are blanked, so braces and semicolons in either are not seen."""
    out = []
    in_block = False
    for raw in text.split("\n"):
        code, note, i, quote = [], [], 0, None
        while i < len(raw):
            c = raw[i]
            if in_block:
                end = raw.find("*/", i)
                note.append(raw[i:] if end < 0 else raw[i:end])
                if end < 0:
                    break
                in_block, i = False, end + 2
                continue
            if quote:
                if c == "\\":
                    i += 1
                elif c == quote:
                    quote = None
                    code.append(c)
                i += 1
                continue
            if c in "\"'":
                quote = c
                code.append(c)
            elif raw.startswith("//", i):
                note.append(raw[i + 2:])
                break
            elif raw.startswith("/*", i):
                in_block, i = True, i + 2
                continue
            else:
                code.append(c)
            i += 1
        code = "".join(code).strip()
        note = " ".join(note).strip()
        if code.startswith("#"):
            kind = "directive"
        elif code:
            kind = "code"
        elif note or in_block or raw.strip().startswith(("/*", "//", "*")):
            kind = "comment"
        else:
            kind = "blank"
        out.append((kind, note, code))
    return out


class Statement:
    def __init__(self, kind, first, last, text, counted, name=None, scope_line=-1):
        self.kind = kind          # 'function', 'other' (variables, aliases) or 'break'
        self.first, self.last = first, last
        self.text, self.name = text, name
        self.counted = counted    # a public command the count covers
        self.scope_line = scope_line  # line of the enclosing record's opening brace


RECORD = re.compile(r"^(?:template\s*<.*>\s*)?(struct|class|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)")
FUNCTION = re.compile(r"^(?:template\s*<.*>\s*)?(?:\[\[[^\]]*\]\]\s*)?[A-Za-z_][\w:<>,\s\*&]*?\b(\w+)\s*\(")
NOT_FUNCTIONS = ("using ", "typedef ", "static_assert", "friend ", "return ", "extern \"C\"")


class Scope:
    def __init__(self, kind, line, name=None, public=True, default_public=True):
        self.kind = kind          # 'namespace', 'record' or 'body'
        self.line = line
        self.name = name
        self.outer_public = public
        self.access_public = default_public

    def collects(self):
        return self.kind != "body"

    def public(self):
        return self.outer_public and self.access_public


def statements(lines):
    """Splits the code at namespace and record scope into statements."""
    found = []
    scopes = [Scope("namespace", -1)]
    text, first = "", None
    pending_body = None  # 'function' or 'other': what the open body belongs to

    def close(last):
        nonlocal text, first
        s = " ".join(text.split())
        scope = scopes[-1]
        if s:
            found.append(classify(s, first, last, scope))
        text, first = "", None

    for idx, (kind, _, code) in enumerate(lines):
        if kind != "code":
            continue
        i = 0
        while i < len(code):
            c = code[i]
            scope = scopes[-1]
            if not scope.collects():
                if c == "{":
                    scopes.append(Scope("body", idx))
                elif c == "}":
                    scopes.pop()
                    if scopes[-1].collects() and pending_body:
                        # A function's body ends it; an initializer's `;` is still to come.
                        if pending_body == "function":
                            close(idx)
                        pending_body = None
                i += 1
                continue
            if first is None and not c.isspace():
                first = idx
            if c == ";":
                close(idx)
            elif c == "{":
                head = " ".join(text.split())
                record = RECORD.match(head)
                if head.startswith(("namespace", "extern \"C\"")) or not head:
                    scopes.append(Scope("namespace", idx))
                    text, first = "", None
                elif record and "(" not in head.split("{")[0].split(":")[0]:
                    found.append(Statement("break", first, idx, head, False))
                    text, first = "", None
                    scopes.append(Scope("record", idx, record.group(2), scope.public(),
                                        record.group(1) != "class"))
                elif head.startswith("enum"):
                    found.append(Statement("break", first, idx, head, False))
                    text, first = "", None
                    scopes.append(Scope("body", idx))
                else:
                    pending_body = "function" if looks_like_function(head) else "other"
                    text += " {} "
                    scopes.append(Scope("body", idx))
            elif c == "}":
                close(idx)
                closed = scopes.pop()
                # The struct's closing line ends any run: it stands as a break.
                found.append(Statement("break", idx, idx, "}", False))
                if closed.kind == "record":
                    # The `};` after a record belongs to its closing line.
                    rest = code[i + 1:].lstrip()
                    if rest.startswith(";"):
                        i = code.index(";", i) + 1
                        continue
            elif c == ":" and scope.kind == "record" and not code.startswith("::", i) \
                    and " ".join(text.split()) in ("public", "private", "protected"):
                scope.access_public = text.strip() == "public"
                found.append(Statement("break", first, idx, text.strip() + ":", False))
                text, first = "", None
            else:
                text += c
            i += 1
        if scopes[-1].collects() and text:
            text += " "
    return found


def outside_templates(s):
    """`s` with template argument lists dropped, so `std::function<bool()> f;`
    shows no parenthesis (a `template <...>` head is kept)."""
    out, depth = [], 0
    for i, c in enumerate(s):
        if c == "<" and not s[:i].rstrip().endswith(("operator", "template")):
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif not depth:
            out.append(c)
    return "".join(out)


def looks_like_function(s):
    if s.startswith(NOT_FUNCTIONS):
        return False
    bare = outside_templates(s)
    return "(" in bare and "=" not in bare.split("(", 1)[0] and FUNCTION.match(s) is not None


def classify(s, first, last, scope):
    scope_line = scope.line if scope.kind == "record" else -1
    if not looks_like_function(s):
        return Statement("other", first, last, s, False, scope_line=scope_line)
    name = FUNCTION.match(s).group(1)
    special = ("operator" in s.split("(", 1)[0] or name == scope.name
               or re.search(r"=\s*(delete|default)\s*$", s) is not None)
    counted = scope.public() and not special
    return Statement("function", first, last, s, counted, name, scope_line)


def is_banner_line(note):
    """A rule of punctuation (`// -----`, `// ==== Sound ====`)."""
    t = note.strip().lstrip("*").strip()
    if not t:
        return False
    if not re.search(r"[A-Za-z0-9]", t):
        return True
    return re.match(r"^([-=*#~_+/])\1\1", t) is not None or re.search(r"([-=*#~_+/])\1\1$", t) is not None


# `// Seams: the clock ...` names a section, not a command.
SECTION_LABEL = re.compile(r"^[A-Z][a-z]+:\s")


def comment_above(lines, line):
    """The comment that applies to what starts at `line`: the block of comment
    lines right above it, after its last banner line. '' when there is none or
    it is a banner or a section heading."""
    j = line - 1
    block = []
    while j >= 0 and lines[j][0] == "comment":
        block.append(lines[j][1])
        j -= 1
    block.reverse()
    for k in range(len(block) - 1, -1, -1):
        if is_banner_line(block[k]):
            block = block[k + 1:]
            break
    text = " ".join(n.strip() for n in block if n.strip())
    if not text or text.endswith(":") or SECTION_LABEL.match(text):
        return ""
    return text


def judge(text):
    """[(line, name, commented)] for each public command declared in `text`."""
    lines = split_lines(text)
    stmts = [s for s in statements(lines) if s.first is not None]
    results = []
    run = []

    def settle(run):
        head = run[0]
        headed = comment_above(lines, head.first) != "" and head.first > head.scope_line
        for s in run:
            if s.kind != "function" or not s.counted:
                continue
            own = s is head and headed
            results.append((s.first, s.name, own or (headed and len(run) <= RUN_MAX)))

    for s in stmts:
        if s.kind == "break":
            if run:
                settle(run)
            run = []
            continue
        if run and s.first > run[-1].last + 1:
            settle(run)
            run = []
        run.append(s)
    if run:
        settle(run)
    return sorted(results)


def main():
    show_missing = "--missing" in sys.argv
    total = good = 0
    for name in public_headers():
        found = judge((ROOT / name).read_text(encoding="utf-8"))
        ok = sum(1 for _, _, c in found if c)
        total += len(found)
        good += ok
        print(f"{name}: {ok} of {len(found)}")
        if show_missing:
            for line, fn, c in found:
                if not c:
                    print(f"  {name}:{line + 1}: {fn}")
    share = 100.0 * good / total if total else 100.0
    print(f"commented: {good} of {total} public command declarations ({share:.1f} %)")
    status = 0
    stale = stale_commands(guide_pages(), runtime_headers())
    for page, number, name in stale:
        print(f"{page.relative_to(ROOT)}:{number}: {name} is declared in no header")
    if stale:
        status = 1
    if "--min" in sys.argv:
        floor = float(sys.argv[sys.argv.index("--min") + 1])
        if share < floor:
            print(f"below {floor:g} %: run with --missing to list them")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
