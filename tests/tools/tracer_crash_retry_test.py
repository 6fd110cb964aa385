#!/usr/bin/env python3
"""tools/tracer_crash_retry.py on records that CTest itself writes: small runs of
stand-in tests that print what a GL test under the sanitizers prints (the leak
checker's crash, alone or beside a failure of the test's own), recorded the way
tools/test.sh records a run. A retry is allowed only for the crash alone."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RULE = os.path.join(ROOT, "tools", "tracer_crash_retry.py")
CTEST = os.environ.get("CTEST", "ctest")

CRASH = ("==4242==Tracer caught signal 11: addr=0x0 pc=0x7f00 sp=0x7f10\n"
         "==4242==LeakSanitizer has encountered a fatal error.\n"
         "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n")
PASSED = "[ RUN      ] Sprites.Draw\n[       OK ] Sprites.Draw (12 ms)\n[  PASSED  ] 1 test.\n"
ASSERTION = ("[ RUN      ] Sprites.Draw\n../tests/gfx2d/sprite_test.cpp:40: Failure\n"
             "Expected equality of these values:\n  pixel\n    Which is: 0\n  0xff\n"
             "[  FAILED  ] Sprites.Draw (12 ms)\n[  FAILED  ] 1 test, listed below:\n")

# name: (label, output, exit status, seconds it runs). Every stand-in but
# "passes" fails by its exit status, as the leak checker's crash makes a test do.
STAND_INS = {
    "crash_alone": ("gfx2d", PASSED + CRASH, 23, 0),
    "crash_beside_an_assertion": ("gfx2d", ASSERTION + CRASH, 23, 0),
    "crash_beside_a_leak_report": ("frame", PASSED + "==4242==ERROR: LeakSanitizer: detected memory leaks\n" + CRASH, 23, 0),
    "crash_beside_a_runtime_error": ("scene3d", "../scene3d/x.cpp:9:5: runtime error: signed integer overflow\n"
                                     + PASSED + CRASH, 23, 0),
    "example_exit_from_the_crash": ("examples", "check: hello_sprite did not exit 0\n--- out.txt\n" + CRASH, 1, 0),
    "example_complaint_beside_the_crash": ("examples", "check: hello_sprite did not draw its sprite\n--- out.txt\n"
                                           + CRASH, 1, 0),
    "crash_outside_gl": ("files", PASSED + CRASH, 23, 0),
    "assertion_alone": ("gfx2d", ASSERTION, 1, 0),
    "crash_then_timeout": ("gfx2d", PASSED + CRASH, 0, 600),
    "passes": ("gfx2d", PASSED, 0, 0),
}
GL_LABELS = {"gfx2d", "scene3d", "input", "frame", "game", "examples"}


class TracerCrashRetry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tracer_retry_")
        lines = []
        for name, (label, output, status, seconds) in STAND_INS.items():
            with open(os.path.join(cls.dir, name + ".txt"), "w") as f:
                f.write(output)
            # The shell gives way to the sleep, so the time limit's kill ends the test. Only the
            # stand-in that must time out has a short limit: the others' is a bound against a
            # hang that no loaded machine reaches, so each ends by its own status.
            ending = f"exec sleep {seconds}" if seconds else f"exit {status}"
            script = f"cat '{cls.dir}/{name}.txt'; {ending}"
            lines.append(f'add_test({name} "/bin/sh" "-c" "{script}")')
            limit = 1 if seconds else 600
            lines.append(f'set_tests_properties({name} PROPERTIES LABELS "{label}" TIMEOUT {limit})')
        with open(os.path.join(cls.dir, "CTestTestfile.cmake"), "w") as f:
            f.write("\n".join(lines) + "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_ctest(self, *names):
        """Runs the named stand-ins as test.sh runs a suite; gives the record's folder."""
        record = os.path.join(self.dir, "run")
        shutil.rmtree(record, ignore_errors=True)
        os.makedirs(record)
        open(os.path.join(record, "started"), "w").close()
        subprocess.run([CTEST, "--output-on-failure", "-j", "4", "--output-log", os.path.join(record, "ctest.log"),
                        "--output-junit", os.path.join(record, "junit.xml"), "-R", "^(" + "|".join(names) + ")$"],
                       cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1200)
        return record

    def rule(self, record):
        """What the rule answers: (exit status, names to retry, reasons)."""
        gl = "".join(n + "\n" for n, (label, *_) in STAND_INS.items() if label in GL_LABELS)
        r = subprocess.run([sys.executable, RULE, record], input=gl, capture_output=True, text=True, timeout=600)
        return r.returncode, r.stdout.split(), r.stderr

    def test_a_crash_alone_is_retried(self):
        for names in (["crash_alone"], ["crash_alone", "example_exit_from_the_crash", "passes"]):
            with self.subTest(names=names):
                status, retry, why = self.rule(self.run_ctest(*names))
                self.assertEqual(status, 0, why)
                self.assertEqual(retry, sorted(n for n in names if n != "passes"))

    def test_an_assertion_failure_beside_the_crash_is_not_retried_and_the_pass_fails(self):
        status, retry, why = self.rule(self.run_ctest("crash_beside_an_assertion"))
        self.assertEqual((status, retry), (1, []))
        self.assertIn("crash_beside_an_assertion: a failure beside the crash: ../tests/gfx2d/sprite_test.cpp:40: Failure",
                      why)

    def test_every_other_failure_is_refused_for_its_own_reason_and_takes_the_crash_alone_with_it(self):
        refused = {
            "crash_beside_a_leak_report": "ERROR: LeakSanitizer: detected memory leaks",
            "crash_beside_a_runtime_error": "runtime error: signed integer overflow",
            "example_complaint_beside_the_crash": "check: hello_sprite did not draw its sprite",
            "crash_outside_gl": "not a test that draws with GL",
            "crash_then_timeout": "it failed as Timeout",
            "assertion_alone": "no leak checker crash in its output",
        }
        status, retry, why = self.rule(self.run_ctest("crash_alone", *refused))
        self.assertEqual((status, retry), (1, []), "the pass must fail")
        for name, reason in refused.items():
            self.assertRegex(why, f"not retried: {name}: .*{reason}")
        self.assertNotIn("crash_alone:", why)

    def test_a_run_without_failures_has_nothing_to_retry(self):
        status, retry, why = self.rule(self.run_ctest("passes"))
        self.assertEqual((status, retry), (1, []))
        self.assertIn("CTest names no failed test", why)

    def test_a_record_of_an_earlier_run_is_not_used(self):
        # An earlier run left a record that would allow a retry; this run wrote
        # none of its own (CTest never got as far), or only one of its files.
        earlier_run = self.run_ctest("crash_alone")
        self.assertEqual(self.rule(earlier_run)[0], 0)
        cases = ((["ctest.log", "junit.xml"], []), (["junit.xml"], []), ([], ["junit.xml"]))
        for k, (stale, missing) in enumerate(cases):
            with self.subTest(stale=stale, missing=missing):
                record = os.path.join(self.dir, f"record_{k}")
                shutil.copytree(earlier_run, record)
                started = os.path.join(record, "started")
                then = os.path.getmtime(started) - 60
                for name in stale:
                    os.utime(os.path.join(record, name), (then, then))
                for name in missing:
                    os.remove(os.path.join(record, name))
                status, retry, why = self.rule(record)
                self.assertEqual((status, retry), (1, []), why)
                self.assertIn("older than this run" if stale else "no record of this run", why)


if __name__ == "__main__":
    unittest.main()
