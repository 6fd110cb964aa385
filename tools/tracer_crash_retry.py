#!/usr/bin/env python3
"""Which failed tests of a sanitizer run tools/test.sh may run once more.

The leak checker's stop-the-world now and then crashes on the dynamic TLS of the
dlopen'ed GL driver, a fault of the sanitizer runtime, not of the test. A failed
test is retried only when its own output shows that crash and no failure of its
own beside it: a crash must never hide an assertion or a sanitizer report.

A run's record is a folder that test.sh makes afresh for each run: `started`, a
mark made before CTest starts, then CTest's own console log (`ctest.log`, from
--output-log; it names every failed test and how it failed) and its JUnit record
(`junit.xml`, from --output-junit; each test's output). Files older than the mark
belong to an earlier run and say nothing about this one.

Usage: tracer_crash_retry.py RECORD_DIR < names of the tests that may be retried

stdin lists the tests that may be retried at all (those that draw with GL), one a
line. Prints the tests to run again, one a line, and exits 0 when every failure
of the run is such a crash; otherwise prints nothing and exits 1, saying why on
stderr.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

USAGE = "usage: tracer_crash_retry.py RECORD_DIR < names of the tests that may be retried"

TRACER_CRASH = re.compile(r"Tracer caught signal 11|LeakSanitizer has encountered a fatal error")

# A failure the test reports itself: GoogleTest's failed assertions and results, a
# sanitizer's error report or runtime error, an example check's complaint. An
# example check stops at its first complaint, and a crash at the program's exit
# gives "<program> did not exit 0", which is the crash itself.
FAILURE_LINE = re.compile(
    r"^\[  FAILED  \]"
    r"|: Failure$"
    r"|ERROR: \w*Sanitizer"
    r"|WARNING: ThreadSanitizer"
    r"|SUMMARY: \w*Sanitizer"
    r"|runtime error:"
    r"|^check: (?!.*did not exit 0$)",
    re.MULTILINE,
)

# "	 12 - Suite.Name (Failed)" under "The following tests FAILED:".
FAILED_ENTRY = re.compile(r"^\s+\d+ - (\S.*?) \(([^()]*)\)")


def refusal(output):
    """Why a failed test's output rules out a retry, or None when it may run again."""
    if not TRACER_CRASH.search(output):
        return "no leak checker crash in its output"
    line = FAILURE_LINE.search(output)
    if line:
        start = output.rfind("\n", 0, line.start()) + 1
        end = output.find("\n", line.start())
        return "a failure beside the crash: " + output[start : end if end >= 0 else None].strip()
    return None


def failed_tests(console_log):
    """{name: how it failed} from CTest's list of failed tests."""
    failed, listing = {}, False
    for line in console_log.splitlines():
        if line.endswith("The following tests FAILED:"):
            listing = True
            continue
        entry = FAILED_ENTRY.match(line) if listing else None
        if entry:
            failed[entry.group(1)] = entry.group(2)
        else:
            listing = False
    return failed


def outputs(junit_path):
    """{name: output} of every test in a CTest JUnit record."""
    return {case.get("name", ""): case.findtext("system-out") or ""
            for case in ET.parse(junit_path).getroot().iter("testcase")}


def tests_to_retry(record_dir, retryable):
    """(names to run again, []) or (None, reasons why the run's failures stand)."""
    started, log, junit = (os.path.join(record_dir, f) for f in ("started", "ctest.log", "junit.xml"))
    if not os.path.exists(started):
        return None, ["no mark of this run's start: " + started]
    for path in (log, junit):
        if not os.path.exists(path):
            return None, ["no record of this run: " + path]
        if os.path.getmtime(path) < os.path.getmtime(started):
            return None, ["a record older than this run: " + path]
    with open(log, encoding="utf-8", errors="replace") as f:
        failed = failed_tests(f.read())
    if not failed:
        return None, ["CTest names no failed test"]
    out = outputs(junit)
    reasons = []
    for name, how in failed.items():
        if how != "Failed":
            why = f"it failed as {how}, not by its exit status"
        elif name not in retryable:
            why = "not a test that draws with GL"
        elif name not in out:
            why = "no output recorded"
        else:
            why = refusal(out[name])
        if why:
            reasons.append(f"{name}: {why}")
    if reasons:
        return None, reasons
    return sorted(failed), []


def main(argv):
    if len(argv) != 2:
        print(USAGE, file=sys.stderr)
        return 2
    retryable = {line.strip() for line in sys.stdin if line.strip()}
    names, reasons = tests_to_retry(argv[1], retryable)
    for why in reasons:
        print("not retried: " + why, file=sys.stderr)
    if names is None:
        return 1
    print("\n".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
