#!/usr/bin/python3
"""Compares every #include "..." of our C and C++ sources with the layering table of
docs/ARCHITECTURE.md and prints each include that the table does not allow.

A bare-name include is resolved as the compiler does: first beside the including file,
then to the folder that holds a header of that name. Includes in <...> and names no
folder of ours holds (system and third-party headers) are not ours and pass. Exits 1
on any offending include, on a source in a folder the table lacks, or on a broken table.
"""

import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp", ".rc")
SKIPPED_TOP = {"build", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TABLE_HEADING = "## Layering"


class TableError(Exception):
    pass


def split_entries(cell):
    """Splits "a, b (X.h, Y*.h), c" at the commas outside parentheses."""
    entries, depth, current = [], 0, ""
    for ch in cell:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            entries.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        entries.append(current.strip())
    return entries


def parse_entry(entry):
    """'fwcore (FWApp*.h)' -> ('fwcore', ['FWApp*.h']); 'script' -> ('script', None)."""
    m = re.fullmatch(r"`?([\w./*-]+)/?`?\s*(?:\(([^)]*)\))?", entry)
    if not m:
        raise TableError("cannot read the entry %r" % entry)
    headers = None
    if m.group(2) is not None:
        headers = [h.strip().strip("`") for h in m.group(2).split(",") if h.strip()]
    return m.group(1).rstrip("/"), headers


def read_table(text):
    """The rows of the layering table: {folder: (entries, built)}; entries is None for any."""
    if TABLE_HEADING not in text:
        raise TableError("no section %r" % TABLE_HEADING)
    section = text.split(TABLE_HEADING, 1)[1]
    rows = {}
    for line in section.splitlines():
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or cells[0] in ("folder", "") or set(cells[0]) <= set("-: "):
            continue
        folder = cells[0].strip("`").rstrip("/")
        uses = cells[1]
        if uses == "any":
            entries = None
        elif uses == "nothing":
            entries = []
        else:
            entries = [parse_entry(e) for e in split_entries(uses)]
        rows[folder] = (entries, cells[2] != "not built yet")
    if not rows:
        raise TableError("the layering table has no rows")
    return rows


def row_of(rows, path):
    """The row key whose folder holds path: the longest match, patterns allowed."""
    best = None
    for key in rows:
        parts = key.split("/")
        prefix = "/".join(path.split("/")[: len(parts)])
        if fnmatch.fnmatchcase(prefix, key) and len(prefix) < len(path):
            if best is None or len(parts) > len(best.split("/")):
                best = key
    return best


def allowed_of(rows, key):
    """What the files of row key may include: [(folder, header patterns or None)] or None
    for anything. Whole folders bring what their own rows allow; header lists do not."""
    result, todo, seen = [], [key], set()
    while todo:
        k = todo.pop()
        if k in seen:
            continue
        seen.add(k)
        entries = rows[k][0] if k in rows else []
        if entries is None:
            return None
        for folder, headers in entries:
            result.append((folder, headers))
            if headers is None:
                todo.extend(r for r in rows if r == folder or r.startswith(folder + "/"))
    return result


def in_folder(path, folder):
    return path == folder or path.startswith(folder + "/")


def instance_of(key, path):
    """The folder that row key names for path ("foundation/*/tests" -> "foundation/xml/tests")."""
    return "/".join(path.split("/")[: len(key.split("/"))])


def tests_dir_of(path):
    """The tests folder that holds path ("a/tests/x/y.h" -> "a/tests"), or None."""
    parts = path.split("/")
    if "tests" not in parts[:-1]:
        return None
    return "/".join(parts[: len(parts) - parts[::-1].index("tests")])


def allows(folder, headers, target):
    """Whether an entry of a row (a folder, perhaps with a list of its headers) allows target."""
    return in_folder(target, folder) and (
        headers is None or any(fnmatch.fnmatchcase(os.path.basename(target), h) for h in headers))


def permitted(rows, includer, target):
    key = row_of(rows, includer)
    # A folder's tests and their helpers are its own: only the tests beside them see them,
    # and those of a row that names that tests folder itself.
    target_tests = tests_dir_of(target)
    if target_tests is not None:
        named = rows[key][0] if key in rows else None
        return in_folder(includer, target_tests) or any(
            in_folder(folder, target_tests) and allows(folder, headers, target) for folder, headers in named or [])
    # Every folder may include its own headers, but not those of a folder with a row of its own.
    if row_of(rows, target) == key and instance_of(key, target) == instance_of(key, includer):
        return True
    # Tests may also include the headers beside them and the shared test support.
    if tests_dir_of(includer) is not None and in_folder(target, "foundation/testsupport"):
        return True
    allowed = allowed_of(rows, key)
    if allowed is None:
        return True
    return any(allows(folder, headers, target) for folder, headers in allowed)


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIPPED_TOP and not d.startswith(".")]
            rel = ""
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES) and rel:
                yield rel + "/" + name


def check(root, out=sys.stdout):
    """Prints each problem; answers their number."""
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
        rows = read_table(f.read())
    files = list(sources(root))
    by_name = {}
    for path in files:
        by_name.setdefault(os.path.basename(path), []).append(path)
    problems = 0
    for key, (_, built) in sorted(rows.items()):
        present = "*" in key or any(in_folder(p, key) for p in files)
        if built and not present:
            print("docs/ARCHITECTURE.md: %s is marked built but holds no source" % key, file=out)
            problems += 1
        elif not built and present:
            print("note: %s holds sources but is marked not built yet" % key, file=out)
    for path in files:
        key = row_of(rows, path)
        if key is None:
            print("%s: its folder has no row in the layering table of docs/ARCHITECTURE.md" % path, file=out)
            problems += 1
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
            if beside in files:
                targets = [beside]
            else:
                targets = [p for p in by_name.get(os.path.basename(name), []) if p.endswith("/" + name)]
            if not targets:
                continue  # not one of ours
            if not any(permitted(rows, path, t) for t in targets):
                print("%s:%d: %s  (%s may not include %s)"
                      % (path, number, line.strip(), row_of(rows, path), " or ".join(targets)), file=out)
                problems += 1
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    try:
        problems = check(root)
    except (OSError, TableError) as error:
        print("layering check: %s" % error, file=sys.stderr)
        return 1
    if problems:
        print("layering check: %d problem(s); the table is in docs/ARCHITECTURE.md" % problems, file=sys.stderr)
        return 1
    print("layering check: every include keeps to docs/ARCHITECTURE.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
