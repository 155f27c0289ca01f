#!/usr/bin/python3
"""Holds the GoogleTest sources against the test conventions of docs/ARCHITECTURE.md
(section Tests) and prints each file that breaks them.

- A `*Test.cpp` in a folder `tests/` is a test program of its own (rn_add_tests of the
  nearest CMakeLists.txt above that folder); one anywhere else must be named, with its path
  in backticks, in the section, which tells where it is linked. A path the section names
  must exist.
- Its suites are named after the file: every TEST's suite is the file's name, a TEST_F's
  or TEST_P's that or a fixture class the file defines itself, and the file's own name is
  among them.

Exits 1 on any such file.
"""

import os
import re
import sys

SKIPPED_TOP = {"build", ".git"}
SECTION = "## Tests"
SUITE = re.compile(r"^\s*(TEST|TEST_F|TEST_P)\s*\(\s*(\w+)\s*,", re.M)
FIXTURE = re.compile(r"^\s*(?:class|struct)\s+(\w+)\b[^;]*$", re.M)
NAMED = re.compile(r"`([\w./-]+/\w+Test\.cpp)`")


def test_sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIPPED_TOP]
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith("Test.cpp"):
                yield name if rel == "." else rel + "/" + name


def named_in_section(text):
    """The test sources that the Tests section names by path."""
    if SECTION not in text:
        return None
    section = text.split(SECTION, 1)[1]
    section = re.split(r"^## ", section, maxsplit=1, flags=re.M)[0]
    return set(NAMED.findall(section))


def registers_tests(root, tests_dir):
    """Whether the nearest CMakeLists.txt above the tests folder calls rn_add_tests."""
    folder = os.path.dirname(tests_dir)
    while True:
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if os.path.exists(cmake):
            with open(cmake, encoding="utf-8", errors="replace") as f:
                return "rn_add_tests(" in f.read()
        if not folder:
            return False
        folder = os.path.dirname(folder)


def suite_problems(path, text):
    """One line for each suite not named after the file, at its first test."""
    stem = os.path.basename(path)[: -len(".cpp")]
    fixtures = set(FIXTURE.findall(text))
    problems, seen = [], set()
    for m in SUITE.finditer(text):
        macro, suite = m.groups()
        seen.add(suite)
        if suite == stem or (macro != "TEST" and suite in fixtures) or (macro, suite) in seen:
            continue
        seen.add((macro, suite))
        line = text.count("\n", 0, m.start(2)) + 1
        problems.append("%s:%d: %s(%s, ...) is named neither after the file (%s) nor after a fixture it defines"
                        % (path, line, macro, suite, stem))
    if not seen:
        problems.append("%s: holds no test" % path)
    elif stem not in seen:
        problems.append("%s: holds no suite %s" % (path, stem))
    return problems


def check(root, out=sys.stdout):
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
        named = named_in_section(f.read())
    if named is None:
        print("docs/ARCHITECTURE.md has no section %r" % SECTION, file=out)
        return 1
    problems = []
    files = list(test_sources(root))
    for path in files:
        tests_dir = os.path.dirname(path)
        if os.path.basename(tests_dir) == "tests":
            if not registers_tests(root, tests_dir):
                problems.append("%s: no CMakeLists.txt above %s calls rn_add_tests" % (path, tests_dir))
        elif path not in named:
            problems.append("%s: not in a folder tests/, and the Tests section of docs/ARCHITECTURE.md "
                            "does not say where it is linked" % path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            problems.extend(suite_problems(path, f.read()))
    for path in sorted(named - set(files)):
        problems.append("docs/ARCHITECTURE.md names %s, which does not exist" % path)
    for problem in problems:
        print(problem, file=out)
    return len(problems)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = check(root)
    if problems:
        print("test names: %d place(s) break the conventions of docs/ARCHITECTURE.md" % problems, file=sys.stderr)
        return 1
    print("test names: every test source keeps to docs/ARCHITECTURE.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
