"""The problem package for ICPC-style judges, checked by the rules of its format
(legacy Kattis) the way its verifier and its judges use it: structure and YAML keys,
test data, both validators built with the judges' own command and run as they run
them, and the three submissions judged to their expected verdicts."""
import glob
import os
import re
import subprocess
import sys
import tempfile

import yaml

# What the judges run: C++ as g++ -O2 -std=gnu++17 -static, every source of a folder as one program.
JUDGE_CXX = ["g++", "-O2", "-std=gnu++17", "-static"]
ACCEPTED, REJECTED = 42, 43

LEGACY_KEYS = {"name", "type", "author", "source", "source_url", "license", "rights_owner", "limits",
               "validation", "validator_flags", "keywords"}
LIMIT_KEYS = {"time_multiplier", "time_safety_margin", "memory", "output", "code", "compilation_time",
              "compilation_memory", "validation_time", "validation_memory", "validation_output"}
LICENSES = {"unknown", "public domain", "cc0", "cc by", "cc by-sa", "educational", "permission"}
SAMPLES = ("1", "6")

problems = []


def expect(ok, what):
    if not ok:
        problems.append(what)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def build(folder, out):
    sources = sorted(glob.glob(os.path.join(folder, "*.cpp")) + glob.glob(os.path.join(folder, "*.cc")))
    subprocess.run(JUDGE_CXX + ["-o", out] + sources, check=True)
    return out


def validate_output(validator, tmp, input_text, answer, output):
    """One run as the judges do it: VALIDATOR input answer feedback_dir < output;
    output None runs it with standard input closed."""
    case = tempfile.mkdtemp(dir=tmp)
    feedback = os.path.join(case, "feedback")
    os.mkdir(feedback)
    for name, text in (("in", input_text), ("ans", answer)):
        with open(os.path.join(case, name), "wb") as f:
            f.write(text)
    args = [validator, os.path.join(case, "in"), os.path.join(case, "ans"), feedback]
    if output is None:
        r = subprocess.run(args, capture_output=True, preexec_fn=lambda: os.close(0))
    else:
        r = subprocess.run(args, input=output, capture_output=True)
    files = {name: read(os.path.join(feedback, name), "rb") for name in os.listdir(feedback)}
    return r.returncode, files, r.stderr


def same_as_reference(program, solver, tmp):
    """The accepted submission answers as the reference solver does, beyond the test set."""
    work, solver = tempfile.mkdtemp(dir=tmp), os.path.abspath(solver)
    for n in list(range(1, 301)) + [465, 9999, 12345, 99999999, 142857, 999999990, 999999991, 2000000000]:
        with open(os.path.join(work, "duodigit.in"), "w") as f:
            f.write("%d\r\n" % n)
        subprocess.run([solver], cwd=work, check=True)
        want = read(os.path.join(work, "duodigit.out"))
        got = subprocess.run([program], input=b"%d\n" % n, capture_output=True, check=True).stdout.decode()
        if got != want + "\n":
            return "N = %d: %r, the reference solver %r" % (n, got, want)
    return None


def main(export, kattis, checker, statements, testset, solver):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([export, kattis, checker, statements, testset, tmp], check=True, stdout=subprocess.DEVNULL)
        pkg = os.path.join(tmp, "duodigit")
        expect(re.fullmatch(r"[a-z0-9]+", os.path.basename(pkg)) is not None, "the folder's name")

        # problem.yaml: only keys the legacy format knows, the values the issue names.
        conf = yaml.safe_load(read(os.path.join(pkg, "problem.yaml")))
        expect(set(conf) <= LEGACY_KEYS, "unknown keys in problem.yaml: %s" % (set(conf) - LEGACY_KEYS))
        expect(set(conf.get("limits", {})) <= LIMIT_KEYS, "unknown limits")
        expect(conf.get("type") == "scoring" and conf.get("validation") == "custom score", "a scoring problem")
        expect(conf.get("license") in LICENSES, "a license of the format")
        expect(conf.get("license") in ("unknown", "public domain") or conf.get("rights_owner"), "a rights owner")
        expect(conf.get("author") and conf.get("source") and conf.get("name"), "name, author, source")
        expect(conf.get("limits", {}).get("memory") == 256, "256 MiB")

        # Statements: one per language, named as the format asks, each titled in its own
        # language; the contestants' (Romanian) as problem.yaml names the problem.
        expect(read(os.path.join(pkg, "problem_statement", "problem.ro.tex")).startswith(
            "\\problemname{%s}\n" % conf.get("name")), "problem.ro.tex titled as problem.yaml")
        for lang in ("en", "ro"):
            tex = read(os.path.join(pkg, "problem_statement", "problem.%s.tex" % lang))
            title = read(os.path.join(statements, "problem.%s.tex" % lang)).split("\n", 1)[0]
            expect(title.startswith("\\problemname{") and tex.startswith(title + "\n"),
                   "problem.%s.tex's \\problemname, as its statement's: %s" % (lang, title))
            for k in SAMPLES:
                n = read(os.path.join(testset, k, "duodigit.in")).split()[0]
                ok = " ".join(read(os.path.join(testset, k, "duodigit.ok")).split())
                expect("\\item $N = %s$, \\texttt{%s}:" % (n, ok) in tex, "problem.%s.tex explains sample %s" % (lang, k))

        # Test data: the test set with LF line ends; samples linked from secret.
        data = os.path.join(pkg, "data")
        tests = sorted(os.listdir(testset), key=int)
        expect(sorted(os.listdir(os.path.join(data, "secret"))) ==
               sorted([t + ".in" for t in tests] + [t + ".ans" for t in tests] + ["testdata.yaml"]), "secret: the ten tests")
        expect(sorted(os.listdir(os.path.join(data, "sample"))) ==
               sorted([t + e for t in SAMPLES for e in (".in", ".ans")] + ["testdata.yaml"]), "sample: the examples")
        for t in tests:
            ok = read(os.path.join(testset, t, "duodigit.ok"), "rb")
            given = read(os.path.join(testset, t, "duodigit.in"), "rb")
            for group in ("secret",) + (("sample",) if t in SAMPLES else ()):
                ans = read(os.path.join(data, group, t + ".ans"), "rb")
                expect(ans == ok + b"\n", "%s/%s.ans is the test set's answer with a line end: %r" % (group, t, ans))
                expect(read(os.path.join(data, group, t + ".in"), "rb") == given.replace(b"\r\n", b"\n"),
                       "%s/%s.in is the test set's input with LF" % (group, t))
            link = os.path.join(data, "secret", t + ".in")
            if t in SAMPLES:
                expect(os.path.islink(link) and not os.path.isabs(os.readlink(link)), "secret/%s links to its sample" % t)
        groups = {
            "": {"on_reject": "continue", "grader_flags": "ignore_sample", "range": "0 100"},
            "sample": {"grader_flags": "sum", "range": "0 20"},
            "secret": {"grader_flags": "sum", "range": "0 100"},
        }
        for group, want in groups.items():
            got = yaml.safe_load(read(os.path.join(data, group, "testdata.yaml")))
            expect(got == want, "data/%s/testdata.yaml: %s" % (group, got))

        # Input validator: every test accepted; anything else the statement does not promise rejected.
        in_validator = build(os.path.join(pkg, "input_validators", "duodigit"), os.path.join(tmp, "validate_input"))
        for path in sorted(glob.glob(os.path.join(data, "*", "*.in"))):
            r = subprocess.run([in_validator], stdin=open(path, "rb"))
            expect(r.returncode == ACCEPTED, "input validator accepts %s" % path)
        for text in (b"1\n", b"2000000000\n", b"999999991\n"):
            r = subprocess.run([in_validator], input=text)
            expect(r.returncode == ACCEPTED, "input validator accepts %r" % text)
        for text in (b"", b"\n", b"0\n", b"2000000001\n", b"9999999999\n", b"18446744073709551617\n", b"01\n",
                     b"+5\n", b"-5\n", b" 5\n", b"5 \n", b"5", b"5\r\n", b"5\n\n", b"5\n6\n", b"5 6\n", b"1e9\n",
                     b"0x10\n", b"abc\n", b"\x00\n", b"5\x1a\n", b"\xef\xbb\xbf5\n"):
            r = subprocess.run([in_validator], input=text)
            expect(r.returncode == REJECTED, "input validator rejects %r (exit %d)" % (text, r.returncode))

        # Output validator: the checker's verdicts, byte for byte.
        out_validator = build(os.path.join(pkg, "output_validators", "duodigit"), os.path.join(tmp, "validate_output"))
        cases = [
            ("right", b"3 1 2 5\n", b"3 1 2 5\n", ACCEPTED, b"10\n", b"puncte   10 puncte\r\n"),
            ("half", b"3 1 2 5\n", b"3 1 2 7", ACCEPTED, b"5\n", b"puncte   5 puncte\r\n"),
            ("none_right", b"3 1 2 5\n", b"1 3 5 2\n", REJECTED, None, b"puncte   0 puncte\r\n"),
            ("different_values", b"-1\n", b"3 1 2 5\n", REJECTED, None, b"Valori diferite 0 puncte\r\n"),
            ("too_many", b"3 1 2 5\n", b"1 3 5 2 9\n", REJECTED, None, b"Prea multe nr  0 puncte\r\n"),
            ("empty", b"3 1 2 5\n", b"", REJECTED, None, b"Fisier de iesire vid 0 puncte\r\n"),
            ("blank", b"3 1 2 5\n", b" \r\n\t\n", REJECTED, None, b"Fisier de iesire vid 0 puncte\r\n"),
            ("absent", b"3 1 2 5\n", None, REJECTED, None, b"Fisier de iesire absent 0 puncte\r\n"),
            ("malformed", b"3 1 2 5\n", b"3 x\n", REJECTED, None, b"malformed output: a token that is not a number\n"),
            ("random_text", b"3 1 2 5\n", b"the answer is 3 1 2 5\n", REJECTED, None,
             b"malformed output: a token that is not a number\n"),
            ("binary", b"3 1 2 5\n", bytes(range(0x1b, 256)) + bytes(range(0x1b)), REJECTED, None,
             b"malformed output: a token that is not a number\n"),
            ("binary_end_mark_first", b"3 1 2 5\n", bytes(range(256)), REJECTED, None,
             b"Fisier de iesire vid 0 puncte\r\n"),
            ("none_expected", b"-1\n", b"-1\n", ACCEPTED, b"10\n", b"puncte   10 puncte\r\n"),
        ]
        for name, answer, output, code, score, message in cases:
            got_code, files, err = validate_output(out_validator, tmp, b"11\n", answer, output)
            expect(got_code == code, "%s: exit %d, not %d" % (name, got_code, code))
            expect(files.get("judgemessage.txt") == message, "%s: judgemessage.txt %r" % (name, files.get("judgemessage.txt")))
            expect(files.get("score.txt") == score, "%s: score.txt %r" % (name, files.get("score.txt")))
            expect(set(files) <= {"judgemessage.txt", "score.txt"}, "%s: only the feedback files remain: %s" % (name, set(files)))
            expect(err == b"", "%s: nothing on stderr" % name)
        for name, answer in (("malformed", b"3 y\n"), ("empty", b""), ("blank", b" \n\n"), ("no_number", b"\x1a3 1 2 5")):
            got_code, files, err = validate_output(out_validator, tmp, b"11\n", answer, b"3 1 2 5\n")
            expect(got_code not in (ACCEPTED, REJECTED, 0), "%s expected answer: a judge error, not exit %d" % (name, got_code))
            expect(err.count(b"\n") == 1 and err.startswith(b"jury error: "), "%s expected answer: one line on stderr: %r" % (name, err))
            expect("score.txt" not in files, "%s expected answer: no score" % name)

        # Submissions, judged as the judges do: a rejected test makes the submission WA;
        # otherwise it is AC with the secret group's sum.
        want = {"accepted": ("AC", 100), "partially_accepted": ("AC", None), "wrong_answer": ("WA", None)}
        for kind, (verdict, total) in want.items():
            sources = glob.glob(os.path.join(pkg, "submissions", kind, "*.cpp"))
            expect(len(sources) == 1, "one submission in %s" % kind)
            program = os.path.join(tmp, kind)
            subprocess.run(JUDGE_CXX + ["-o", program] + sources, check=True)
            rejected, score = False, 0
            for group in ("sample", "secret"):
                for path in sorted(glob.glob(os.path.join(data, group, "*.in"))):
                    output = subprocess.run([program], stdin=open(path, "rb"), capture_output=True, check=True).stdout
                    code, files, _ = validate_output(out_validator, tmp, read(path, "rb"),
                                                     read(path[:-3] + ".ans", "rb"), output)
                    expect(code in (ACCEPTED, REJECTED), "%s on %s: exit %d" % (kind, path, code))
                    rejected |= code == REJECTED
                    if group == "secret" and code == ACCEPTED:
                        score += int(files["score.txt"])
            got = "WA" if rejected else "AC"
            expect(got == verdict, "%s: %s, not %s" % (kind, got, verdict))
            if kind == "accepted":
                expect(score == total, "accepted scores %d" % score)
                differs = same_as_reference(program, solver, tmp)
                expect(differs is None, "the accepted submission differs: %s" % differs)
            if kind == "partially_accepted":
                expect(0 < score < 100, "partially accepted scores %d" % score)

    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
