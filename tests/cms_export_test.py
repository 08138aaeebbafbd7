"""The CMS task export: every file the italy_yaml importer reads, consistent with task.yaml."""
import os
import subprocess
import sys
import tempfile

import yaml


def main(export, checker, statement, statement_ro, testset, facts):
    with open(facts) as f:
        fact = dict(line.split()[:2] for line in f if line.split() and not line.startswith("#"))
    with tempfile.TemporaryDirectory() as tmp:
        task = os.path.join(tmp, "duodigit")
        subprocess.run([export, checker, statement, statement_ro, testset, task], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(task, "task.yaml")) as f:
            conf = yaml.safe_load(f)
        problems = []

        def expect(ok, what):
            if not ok:
                problems.append(what)

        for key in ("name", "title", "time_limit", "memory_limit", "n_input", "infile", "outfile",
                    "token_mode", "public_testcases", "total_value", "primary_language", "score_mode"):
            expect(key in conf, "task.yaml lacks " + key)
        expect(conf.get("time_limit") == float(fact["time_s"]), "the statement's time limit")
        expect(conf.get("memory_limit") == int(fact["memory_mib"]), "the statement's memory limit")
        expect(conf.get("primary_language") == "en", "statement.pdf is labelled English")
        expect(conf.get("score_mode") == "max", "the best submission counts")
        expect(conf.get("infile") == "duodigit.in" and conf.get("outfile") == "duodigit.out", "file names")
        expect(conf.get("token_mode") == "disabled", "tokens disabled")
        n = conf.get("n_input", 0)
        expect(n == 10, "ten tests")
        expect(len(os.listdir(os.path.join(task, "input"))) == n, "inputs agree with n_input")
        expect(len(os.listdir(os.path.join(task, "output"))) == n, "outputs agree with n_input")
        for k in range(n):
            for sub, name, ours in (("input", "input%d.txt", "duodigit.in"), ("output", "output%d.txt", "duodigit.ok")):
                with open(os.path.join(task, sub, name % k), "rb") as a, open(os.path.join(testset, str(k), ours), "rb") as b:
                    expect(a.read() == b.read(), "%s/%s equals test %d's %s" % (sub, name % k, k, ours))
        public = [int(p) for p in str(conf.get("public_testcases", "")).split(",") if p.strip()]
        expect(all(0 <= p < n for p in public), "public test cases exist")
        checker_out = os.path.join(task, "check", "checker")
        expect(os.access(checker_out, os.X_OK), "check/checker is executable")
        for name, built in (("statement.pdf", statement), ("statement.ro.pdf", statement_ro)):
            with open(os.path.join(task, "statement", name), "rb") as f, open(built, "rb") as b:
                expect(f.read() == b.read(), "statement/%s is the built statement" % name)
        for p in problems:
            print("FAILED:", p)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
