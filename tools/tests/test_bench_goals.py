"""Tests of tools/bench-goals.py, the verdict of tools/bench.sh on its goals, on small
benchmark outputs: a missed goal must fail the run."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GOALS = os.path.normpath(os.path.join(HERE, "..", "bench-goals.py"))


def output(*rows):
    return {"context": {"date": "today"}, "benchmarks": list(rows)}


def row(name, **counters):
    fields = {"run_name": name + "/iterations:5/manual_time", "iterations": 5, "real_time": 1000.0}
    fields.update({key.replace("_", ":", 1): value for key, value in counters.items()})
    return fields


MET = output(row("BM_XmlParse", ratio_peer=0.8, goal_peer=1.0), row("BM_Md5", ratio_libc=1.3))
MISSED = output(row("BM_RegexMatch", ratio_peer=1.21, goal_peer=1.2))


class BenchGoals(unittest.TestCase):
    def run_on(self, *documents):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for i, document in enumerate(documents):
                paths.append(os.path.join(folder, "Bench%d.json" % i))
                with open(paths[-1], "w") as f:
                    f.write(document if isinstance(document, str) else json.dumps(document))
            done = subprocess.run([sys.executable, GOALS] + paths, capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def test_verdicts(self):
        cases = [
            # outputs, exit code, words of the report
            ((MET,), 0, "0 goal(s) missed"),
            ((MISSED,), 1, "goal at most 1.20: MISSED"),
            ((MET, MISSED), 1, "1 goal(s) missed"),
            ((output(row("BM_Same", ratio_peer=1.0, goal_peer=1.0)),), 0, "goal at most 1.00: met"),
            ((output(row("BM_NoGoal", ratio_peer=9.0)),), 0, "BM_NoGoal"),
            ((MET, "{not json"), 2, "cannot read"),
            ((output(row("BM_Lost", goal_peer=1.0)),), 2, "a goal for peer without its ratio"),
            (({"context": {}},), 2, "no list of benchmarks"),
        ]
        for documents, code, words in cases:
            with self.subTest(words=words):
                got, out = self.run_on(*documents)
                self.assertEqual(code, got, out)
                self.assertIn(words, out)

    def test_each_ratio_is_printed_under_its_benchmark_and_peer(self):
        code, out = self.run_on(MET)
        self.assertEqual(0, code, out)
        self.assertRegex(out, r"BM_XmlParse +÷ peer +0\.80  goal at most 1\.00: met")
        self.assertRegex(out, r"BM_Md5 +÷ libc +1\.30\n")


if __name__ == "__main__":
    unittest.main()
