"""The statements: every language states the same numbers, the facts and the test set's
examples among them, for both judges; each PDF shows every letter of its source and
each example, keeps to the text width and is the same file on every build."""
import collections
import os
import re
import subprocess
import sys
import tempfile
import time

LANGUAGES = ("en", "ro")
# Romanian's ș and ț take a comma below; the cedilla forms are another language's.
CEDILLA = "şţŞŢ"


def numbers(text):
    """The numbers a reader sees, with the thin spaces between thousands taken out."""
    text = re.sub(r"\\\[[^]]*\]", "", text)  # groff's named glyphs, such as \[u0103] for ă
    text = re.sub(r"(\d)(?:\\\||\\,)(?=\d)", r"\1", text).replace("\\-", "-")
    return collections.Counter(re.findall(r"-?\d+", text))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def accented_words(text):
    """The words holding a letter beyond ASCII, as many times as they occur."""
    return collections.Counter(w for w in re.findall(r"[^\W\d_]+", text) if not w.isascii())


def judge_text(source, judge):
    """The source's lines one judge's statement is made from."""
    lines = []
    for line in source.splitlines():
        m = re.match(r"\[(files|stdio)\] (.*)", line)
        if m and m.group(1) != judge:
            continue
        lines.append(m.group(2) if m else line)
    return "\n".join(lines)


def text_edges(pdf):
    """The text width on the page, from where the words lie: the left edge where the
    lines start, the right edge where most lines end (justified lines end there)."""
    bbox = subprocess.run(["pdftotext", "-bbox", pdf, "-"], check=True, capture_output=True, text=True).stdout
    words = [tuple(float(v) for v in m) for m in
             re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)"', bbox)]
    line_ends = collections.defaultdict(float)
    for x_min, y_min, x_max in words:
        line_ends[y_min] = max(line_ends[y_min], x_max)
    right = collections.Counter(round(x, 1) for x in line_ends.values()).most_common(1)[0][0]
    return min(w[0] for w in words), right, max(w[2] for w in words)


def rules(pdf, dpi=144):
    """The horizontal lines drawn on the page, an inch long at least, as (y, x0, x1)
    in points, found in the page rendered without antialiasing."""
    image = subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-aa", "no", "-aaVector", "no", "-f", "1",
                            "-l", "1", pdf], check=True, capture_output=True).stdout
    _, width, height, _, pixels = image.split(maxsplit=4)
    width, height = int(width), int(height)
    dark = bytes.maketrans(bytes(range(256)), b"#" * 128 + b"." * 128)
    found = []
    for y in range(height):
        row = pixels[y * width:(y + 1) * width].translate(dark)
        found += [(y * 72 / dpi, m.start() * 72 / dpi, m.end() * 72 / dpi)
                  for m in re.finditer(rb"#{%d,}" % dpi, row)]
    return found


def check_pdf(expect, pdf, lang, source, examples):
    """What a contestant reads in the PDF: every accented word of the source, each
    example's row, and the examples' frame closed and within the text width."""
    text = subprocess.run(["pdftotext", pdf, "-"], check=True, capture_output=True, text=True).stdout
    missing = accented_words(judge_text(source, "files")) - accented_words(text)
    expect(not missing, "%s PDF shows every accented word of its source, missing %s" % (lang, sorted(missing)))
    title = next(l[2:] for l in source.splitlines() if l.startswith("= "))
    expect(text.split("\n", 1)[0] == title, "%s PDF is titled %r, as its source: %r" % (lang, title, text.split("\n", 1)[0]))
    layout = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True, text=True).stdout
    for n, answer in examples:
        row = r"^\s*%s\s+%s\s" % (re.escape(n), r"\s*".join(re.escape(t) for t in answer.split()))
        expect(re.search(row, layout, re.M), "%s PDF shows the example %s -> %s" % (lang, n, answer))
        # copied from the PDF, the answer is the file's bytes, blanks and all
        expect(re.search(r"^%s$" % re.escape(answer), text, re.M), "%s PDF copies the example's %r as it is" % (lang, answer))
    left, right, widest = text_edges(pdf)
    expect(widest <= right + 0.5, "%s PDF: no word past the text's right edge %.1f (%.1f)" % (lang, right, widest))
    # A rule is drawn about its coordinate, so it may pass the edge by half its width.
    frame = rules(pdf)
    expect(len(frame) >= 3, "%s PDF: the examples' frame, its top, head and bottom rules: %s" % (lang, frame))
    for y, x0, x1 in frame:
        expect(abs(x0 - frame[0][1]) <= 1 and abs(x1 - frame[0][2]) <= 1,
               "%s PDF: the frame's rule at y %.1f spans %.1f..%.1f, its others %.1f..%.1f"
               % (lang, y, x0, x1, frame[0][1], frame[0][2]))
        expect(left - 1 <= x0 and x1 <= right + 1,
               "%s PDF: the frame's rule at y %.1f (%.1f..%.1f) within the text width %.1f..%.1f"
               % (lang, y, x0, x1, left, right))
    fonts = subprocess.run(["pdffonts", pdf], check=True, capture_output=True, text=True).stdout.splitlines()[2:]
    # Every font is in the file: a reader's own stand-in for a standard font has other metrics.
    expect(len(fonts) > 0, "%s PDF lists its fonts" % lang)
    for line in fonts:
        name, embedded = line.split()[0], line.split()[-5]
        expect(embedded == "yes", "%s PDF embeds %s" % (lang, name))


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
                        row = "\n\\f(CW" + n + "\\fP\t\\f(CW" + answer.replace("-", "\\-") + "\\fP\t"
                    else:
                        row = "\\item $N = %s$, \\texttt{%s}: " % (n, answer)
                    expect(row in text, "%s %s shows the example %s -> %s" % (lang, fmt, n, answer))
                with open(os.path.join(tmp, "%s.%s" % (lang, fmt)), "w", encoding="utf-8") as f:
                    f.write(text)
            for lang in LANGUAGES[1:]:
                expect(said[lang] == said["en"], "%s and en (%s) state the same numbers: %s"
                       % (lang, fmt, sorted((said[lang] - said["en"]) + (said["en"] - said[lang]))))

        sources = {lang: read(os.path.join(statement_dir, lang + ".txt")) for lang in LANGUAGES}
        for lang, source in sources.items():
            cedillas = sorted(set(source) & set(CEDILLA))
            expect(not cedillas, "%s.txt writes ș and ț with a comma below, not %s" % (lang, cedillas))
            tex = read(os.path.join(tmp, lang + ".tex"))
            # No examples table there: the judge shows the samples, the statement explains them.
            prose = "\n".join(l for l in judge_text(source, "stdio").splitlines() if not l.startswith("@examples "))
            missing = accented_words(prose) - accented_words(tex)
            expect(not missing, "%s tex carries every accented word of its source, missing %s" % (lang, sorted(missing)))
        expect(sum(accented_words(sources["ro"]).values()) > 0, "ro.txt has its diacritics")

        # Each language built twice, a second apart, without SOURCE_DATE_EPOCH: the same
        # bytes, and not a warning from groff (it only warns of a letter it cannot set).
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        for lang in LANGUAGES:
            inputs = [os.path.join(statement_dir, lang + ".txt"), os.path.join(statement_dir, "facts")]
            builds = []
            for i in range(2):
                if i:
                    time.sleep(1.1)
                out = os.path.join(tmp, "%s%d.pdf" % (lang, i))
                r = subprocess.run([pdf_sh, os.path.join(tmp, lang + ".ms"), out] + inputs, env=env,
                                   capture_output=True, text=True)
                expect(r.returncode == 0 and not r.stderr, "%s PDF built without a warning: %s" % (lang, r.stderr))
                if r.returncode != 0:
                    break
                with open(out, "rb") as f:
                    builds.append(f.read())
            if len(builds) < 2:
                continue
            expect(builds[0].startswith(b"%PDF-"), "%s: a PDF" % lang)
            expect(builds[0] == builds[1], "two builds of the %s PDF are byte for byte the same" % lang)
            check_pdf(expect, os.path.join(tmp, lang + "0.pdf"), lang, sources[lang], examples)
        env["SOURCE_DATE_EPOCH"] = "86400"
        out = os.path.join(tmp, "dated.pdf")
        subprocess.run([pdf_sh, os.path.join(tmp, "en.ms"), out, os.path.join(statement_dir, "en.txt")],
                       check=True, env=env)
        with open(out, "rb") as f:
            expect(b"/CreationDate (D:19700102000000" in f.read(), "SOURCE_DATE_EPOCH dates the PDF")

    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
