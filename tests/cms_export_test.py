"""The CMS task export: every file the italy_yaml importer reads, consistent with task.yaml."""
import os
import subprocess
import sys
import tempfile

import yaml


def main(export, checker, statement, testset):
    with tempfile.TemporaryDirectory() as tmp:
        task = os.path.join(tmp, "duodigit")
        subprocess.run([export, checker, statement, testset, task], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(task, "task.yaml")) as f:
            conf = yaml.safe_load(f)
        problems = []

        def expect(ok, what):
            if not ok:
                problems.append(what)

        for key in ("name", "title", "time_limit", "memory_limit", "n_input", "infile", "outfile",
                    "token_mode", "public_testcases", "total_value"):
            expect(key in conf, "task.yaml lacks " + key)
        expect(conf.get("time_limit") == 1.0, "time limit 1 s")
        expect(conf.get("memory_limit") == 256, "memory limit 256 MiB")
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
        with open(os.path.join(task, "statement", "statement.pdf"), "rb") as f:
            expect(f.read(5) == b"%PDF-", "the statement is a PDF")
        for p in problems:
            print("FAILED:", p)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
