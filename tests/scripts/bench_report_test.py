#!/usr/bin/python3
"""The report writer of scripts/bench: how figures are read and judged."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import bench_report  # noqa: E402


def figure(value, goal, baseline_value=None, ratio=None):
    return {"metric": "m", "value": value, "goal": goal, "baseline_value": baseline_value,
            "baseline": None if baseline_value is None else "b", "ratio": ratio}


class Judging(unittest.TestCase):
    def test_goals(self):
        cases = [
            # ratio bounds
            (figure(1850, ">= 0.95", 1900, 0.974), "yes"),
            (figure(1700, ">= 0.95", 1900, 0.895), "no"),
            (figure(900, "<= 1.10", 800, 1.125), "no"),
            (figure(820, "<= 1.10", 800, 1.025), "yes"),
            # an allowance over the baseline, whatever the ratio says
            (figure(95.0, "<= baseline + 10 MB", 80.0, 1.19), "no"),
            (figure(89.5, "<= baseline + 10 MB", 80.0, 1.12), "yes"),
            (figure(0.4, "<= baseline + 2 ms", 0.0, None), "yes"),
            # an absolute bound on the value itself
            (figure(0.94, "<= 2 us"), "yes"),
            (figure(5.2, "<= 5 MB"), "no"),
            # nothing to judge
            (figure(62923, "reported"), ""),
            (figure(None, "<= 1.10", None, None), "not measured"),
        ]
        for m, expected in cases:
            with self.subTest(value=m["value"], goal=m["goal"]):
                self.assertEqual(bench_report.met(m), expected)


class Reading(unittest.TestCase):
    def test_only_whole_shared_lines_count(self):
        text = "\n".join([
            "some human text {\"metric\": in the middle",
            '{"metric":"a","value":1.5,"unit":"ms"}',
            '{"metric":"truncated","value":',
            '  {"series":"soak_rss","x":10000,"y":1234,"unit":"kB"}',
        ])
        metrics, series = bench_report.shared_lines(text)
        self.assertEqual([m["metric"] for m in metrics], ["a"])
        self.assertEqual(series, [{"series": "soak_rss", "x": 10000, "y": 1234, "unit": "kB"}])

    def test_earlier_bridge_text(self):
        text = ("invoke of a trivial command, 2000 sequential calls per figure\n"
                "  engine floor (custom-scheme fetch, no bridge):       1145 calls/s\n"
                "  invoke over the ipc custom scheme:                    872 calls/s  (bridge/floor 0.76)\n"
                "  invoke over post-message:                             584 calls/s  (bridge/floor 0.51)\n")
        found = {m["metric"]: m for m in bench_report.old_bridge_format(text)}
        self.assertEqual(set(found), {"invoke_scheme_sequential", "invoke_post_message_sequential"})
        self.assertAlmostEqual(found["invoke_scheme_sequential"]["ratio"], 872 / 1145)
        self.assertEqual(found["invoke_post_message_sequential"]["baseline_value"], 1145)
        self.assertEqual(bench_report.old_bridge_format("no figures here"), [])

    def test_native_takes_the_median_in_microseconds(self):
        runs = []
        for name in ("BM_GrantedLocalCall", "BM_GrantedRemoteCall", "BM_RefusedCall"):
            for aggregate, ns in (("mean", 999.0), ("median", 280.0), ("stddev", 3.0)):
                runs.append({"name": name + "_" + aggregate, "run_name": name,
                             "aggregate_name": aggregate, "real_time": ns, "time_unit": "ns",
                             "repetitions": 5})
        found = bench_report.native_metrics(json.dumps({"benchmarks": runs}))
        self.assertEqual([(m["metric"], m["value"]) for m in found],
                         [("handle_page_request_local", 0.28), ("handle_page_request_remote", 0.28)])
        self.assertEqual(bench_report.native_metrics("not json"), [])


class Report(unittest.TestCase):
    def test_missing_failed_and_silent_programs_show_as_not_measured(self):
        with tempfile.TemporaryDirectory() as results:
            def put(name, text):
                with open(os.path.join(results, name), "w") as f:
                    f.write(text)
            put("startup_bench.out", '{"metric":"startup_to_first_script","value":800,"unit":"ms",'
                '"baseline":"bare","baseline_value":760,"ratio":1.05,"goal":"<= 1.10"}\n')
            put("startup_bench.status", "0")
            put("channel_bench.missing", "")
            put("soak_bench.out", "human text only\n")
            put("soak_bench.status", "1")
            put("soak_bench.err", "soak_bench: FAILED: a call did not settle exactly once\n")
            put("orvel.size", "2090584")
            report = os.path.join(results, "performance.md")
            argv = sys.argv
            sys.argv = ["bench_report", results, report, os.path.join(results, "images")]
            try:
                bench_report.main()
            finally:
                sys.argv = argv
            with open(report) as f:
                text = f.read()
        rows = {line.split("|")[1].strip(): line for line in text.splitlines()
                if line.startswith("| `")}
        self.assertIn("| yes |", rows["`startup_to_first_script`"])
        self.assertIn("not measured: the program is not built", rows["`channel_bench`"])
        self.assertIn("not measured: no figures", rows["`soak_bench`"])
        self.assertIn("a call did not settle exactly once", text)
        self.assertIn("2.09 MB", rows["`orvel_stripped_size`"])


if __name__ == "__main__":
    unittest.main()
