"""What the tests of the source checks share: loading a check and running it on a small tree."""

import importlib.util
import io
import os
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, script):
    """The tools/ script as a module."""
    found = importlib.util.spec_from_file_location(name, os.path.join(HERE, "..", script))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def run(check, tree, changes, doc):
    """check(root, out) on a tree of the files given (None: left out) with docs/ARCHITECTURE.md
    holding doc; its count of problems and what it printed."""
    files = dict(tree)
    files.update(changes or {})
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w") as f:
            f.write(doc)
        for path, text in files.items():
            if text is None:
                continue
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        out = io.StringIO()
        problems = check(root, out)
        return problems, out.getvalue()
