#!/usr/bin/env python3
"""render.py FORMAT JUDGE SOURCE FACTS TESTSET: one language's statement as groff ms
(FORMAT ms) or as LaTeX for a problem package (FORMAT tex), written to standard output.

JUDGE is "files" (CMS: the program reads duodigit.in and writes duodigit.out) or
"stdio" (ICPC-style judges: standard input and output). The prose lives in SOURCE,
one file per language; every limit comes from FACTS and every example from the
test set, so that no two statements can disagree on them.

SOURCE, line by line: "= Title"; "== Section"; a blank line ends a paragraph;
"[files] " or "[stdio] " keeps a line for that judge alone; "@examples A | B | C"
heads the examples table, "@example K | why" adds test K of the test set.
Inline: *italic*, `code`, $math$ (with <=, -, ...), {fact}.
"""
import os
import re
import sys

INLINE = re.compile(r"(\$[^$]*\$|\*[^*]+\*|`[^`]+`|\{[a-z_]+\})")


def read_facts(path):
    facts = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                facts[line[0]] = line[1]
    return facts


def grouped(digits, sep):
    """Thousands apart by a thin space, as both languages accept."""
    if len(digits) < 5 or not digits.isdigit():
        return digits
    head = len(digits) % 3 or 3
    parts = [digits[:head]] + [digits[i:i + 3] for i in range(head, len(digits), 3)]
    return sep.join(parts)


class Ms:
    thin = "\\|"

    @staticmethod
    def text(s):
        # Any letter beyond ASCII as groff's named glyph, so that the source's
        # encoding cannot depend on how groff is told to read it.
        s = s.replace("\\", "\\e")
        return "".join(c if ord(c) < 128 else "\\[u%04X]" % ord(c) for c in s)

    def math(self, s):
        # Variables in italics; the rest escaped only after, so that no escape's
        # own letters are taken for a variable.
        parts = re.split(r"([A-Za-z]+)", s)
        return "".join("\\fI" + p + "\\fP" if i % 2 else self.text(p).replace("<=", "\\(<=").replace("-", "\\-")
                       for i, p in enumerate(parts))

    @staticmethod
    def math_wrap(s):
        return s

    def italic(self, s):
        return "\\fI" + self.text(s) + "\\fP"

    def code(self, s):
        return "\\f(CW" + self.text(s) + "\\fP"

    @staticmethod
    def line(s):
        # A line that starts with a dot or an apostrophe would be a request.
        return "\\&" + s if s[:1] in (".", "'") else s

    def title(self, s):
        return ".TL\n" + s

    def section(self, s):
        return ".SH\n" + s

    def paragraph(self, lines):
        return ".PP\n" + "\n".join(self.line(l) for l in lines)

    def examples(self, head, rows):
        # .LP, not .PP: a paragraph's first-line indent would shift the box's top
        # rule to the right of its sides, past the right margin.
        out = [".LP", ".TS", "box;", "l l l.", "\t".join(head), "_"]
        out += ["\t".join(row) for row in rows]
        return "\n".join(out + [".TE"])

    def value(self, s):
        # In the typewriter face, as the files hold them: its blank is as wide as a
        # digit, so a reader copies "2 1 1 0" with its blanks, not "2110".
        return "\\f(CW" + s.replace("-", "\\-") + "\\fP"


class Tex:
    thin = "\\,"
    special = {c: "\\" + c for c in "&%$#_{}"}
    special.update({"\\": "\\textbackslash{}", "~": "\\textasciitilde{}", "^": "\\textasciicircum{}"})

    def text(self, s):
        s = "".join(self.special.get(c, c) for c in s)
        return s.replace("...", "\\ldots{}")

    @staticmethod
    def math(s):
        return s.replace("<=", "\\le ").replace("...", "\\ldots ")

    @staticmethod
    def math_wrap(s):
        return "$" + s + "$"

    def italic(self, s):
        return "\\emph{" + self.text(s) + "}"

    def code(self, s):
        return "\\texttt{" + self.text(s) + "}"

    def title(self, s):
        return "\\problemname{" + self.text(s) + "}"

    def section(self, s):
        return "\\section*{" + self.text(s) + "}"

    def paragraph(self, lines):
        return "\n".join(lines)

    def examples(self, head, rows):
        # The judge prints the samples themselves; the statement adds why.
        items = ["\\item $N = %s$, \\texttt{%s}: %s" % (r[0], r[1], r[2]) for r in rows]
        return "\\begin{itemize}\n" + "\n".join(items) + "\n\\end{itemize}"

    def value(self, s):
        return s


def render(fmt, judge, source, facts, testset):
    out = Ms() if fmt == "ms" else Tex()

    def fact(name):
        if name not in facts:
            sys.exit("render.py: %s names an unknown fact {%s}" % (source, name))
        return grouped(facts[name], out.thin)

    def inline(s):
        pieces = []
        for part in INLINE.split(s):
            if not part:
                continue
            if part.startswith("$") and part.endswith("$") and len(part) > 1:
                body = re.split(r"\{([a-z_]+)\}", part[1:-1])
                pieces.append(out.math_wrap("".join(fact(b) if i % 2 else out.math(b)
                                                    for i, b in enumerate(body))))
            elif part.startswith("*") and part.endswith("*") and len(part) > 2:
                pieces.append(out.italic(part[1:-1]))
            elif part.startswith("`") and part.endswith("`") and len(part) > 2:
                pieces.append(out.code(part[1:-1]))
            elif INLINE.fullmatch(part):
                pieces.append(fact(part[1:-1]))
            else:
                pieces.append(out.text(part))
        return "".join(pieces)

    def test_file(k, name):
        with open(os.path.join(testset, k, name), encoding="ascii") as f:
            return " ".join(f.read().split())

    blocks, para, head, rows = [], [], None, []

    def flush():
        nonlocal para, head, rows
        if para:
            blocks.append(out.paragraph(para))
        if head is not None:
            blocks.append(out.examples(head, rows))
        para, head, rows = [], None, []

    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for raw in lines:
        m = re.match(r"\[(files|stdio)\] (.*)", raw)
        if m:
            if m.group(1) != judge:
                continue
            raw = m.group(2)
        if not raw.strip():
            flush()
        elif raw.startswith("== "):
            flush()
            blocks.append(out.section(inline(raw[3:])))
        elif raw.startswith("= "):
            flush()
            blocks.append(out.title(inline(raw[2:])))
        elif raw.startswith("@examples "):
            flush()
            head = [inline(c.strip()) for c in raw[len("@examples "):].split("|")]
        elif raw.startswith("@example "):
            k, why = (c.strip() for c in raw[len("@example "):].split("|", 1))
            rows.append([out.value(test_file(k, "duodigit.in")), out.value(test_file(k, "duodigit.ok")),
                         inline(why)])
        else:
            para.append(inline(raw.strip()))
    flush()
    return ("\n" if fmt == "ms" else "\n\n").join(blocks) + "\n"


def main(argv):
    if len(argv) != 6 or argv[1] not in ("ms", "tex") or argv[2] not in ("files", "stdio"):
        sys.exit("usage: render.py ms|tex files|stdio SOURCE FACTS TESTSET")
    fmt, judge, source, facts, testset = argv[1:]
    sys.stdout.write(render(fmt, judge, source, read_facts(facts), testset))


if __name__ == "__main__":
    main(sys.argv)
