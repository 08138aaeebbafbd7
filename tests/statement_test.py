"""The statements: every language states the same numbers, the facts and the test set's
examples among them, for both judges; and the PDF is the same file on every build."""
import collections
import os
import re
import subprocess
import sys
import tempfile
import time

LANGUAGES = ("en", "ro")


def numbers(text):
    """The numbers a reader sees, with the thin spaces between thousands taken out."""
    text = re.sub(r"(\d)(?:\\\||\\,)(?=\d)", r"\1", text).replace("\\-", "-")
    return collections.Counter(re.findall(r"-?\d+", text))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main(render, pdf_sh, statement_dir, testset):
    problems = []

    def expect(ok, what):
        if not ok:
            problems.append(what)

    facts = {}
    for line in read(os.path.join(statement_dir, "facts")).splitlines():
        words = line.split("#", 1)[0].split()
        if words:
            facts[words[0]] = words[1]
    examples = []
    for line in read(os.path.join(statement_dir, "en.txt")).splitlines():
        if line.startswith("@example "):
            k = line.split()[1].strip()
            examples.append(tuple(" ".join(read(os.path.join(testset, k, name)).split())
                                  for name in ("duodigit.in", "duodigit.ok")))
    expect(len(examples) == 2, "two examples")

    with tempfile.TemporaryDirectory() as tmp:
        for fmt, judge in (("ms", "files"), ("tex", "stdio")):
            said = {}
            for lang in LANGUAGES:
                text = subprocess.run([sys.executable, render, fmt, judge, os.path.join(statement_dir, lang + ".txt"),
                                       os.path.join(statement_dir, "facts"), testset],
                                      check=True, capture_output=True, text=True).stdout
                said[lang] = numbers(text)
                for name, value in facts.items():
                    if name != "time_s" or judge == "files":
                        expect(said[lang][value] > 0, "%s %s states %s = %s" % (lang, fmt, name, value))
                for n, answer in examples:
                    if fmt == "ms":
                        row = "\n" + n + "\t" + answer.replace("-", "\\-") + "\t"
                    else:
                        row = "\\item $N = %s$, \\texttt{%s}: " % (n, answer)
                    expect(row in text, "%s %s shows the example %s -> %s" % (lang, fmt, n, answer))
                with open(os.path.join(tmp, "%s.%s" % (lang, fmt)), "w", encoding="utf-8") as f:
                    f.write(text)
            for lang in LANGUAGES[1:]:
                expect(said[lang] == said["en"], "%s and en (%s) state the same numbers: %s"
                       % (lang, fmt, sorted((said[lang] - said["en"]) + (said["en"] - said[lang]))))

        # Two builds a second apart, without SOURCE_DATE_EPOCH: the same bytes.
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        sources = [os.path.join(statement_dir, "en.txt"), os.path.join(statement_dir, "facts")]
        builds = []
        for i in range(2):
            if i:
                time.sleep(1.1)
            out = os.path.join(tmp, "build%d.pdf" % i)
            subprocess.run([pdf_sh, os.path.join(tmp, "en.ms"), out] + sources, check=True, env=env)
            with open(out, "rb") as f:
                builds.append(f.read())
        expect(builds[0].startswith(b"%PDF-"), "a PDF")
        expect(builds[0] == builds[1], "two builds of the PDF are byte for byte the same")
        env["SOURCE_DATE_EPOCH"] = "86400"
        out = os.path.join(tmp, "dated.pdf")
        subprocess.run([pdf_sh, os.path.join(tmp, "en.ms"), out] + sources, check=True, env=env)
        with open(out, "rb") as f:
            expect(b"/CreationDate (D:19700102000000" in f.read(), "SOURCE_DATE_EPOCH dates the PDF")

    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
