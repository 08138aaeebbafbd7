#!/usr/bin/env python3
"""Writes a contest folder of COUNT generated sources, and its labels, for the
similarity benchmark.

make_corpus.py OUT COUNT [SEED]: OUT/contest holds one folder per contestant with
one source in C, C++ or Python, and OUT/labels says each contestant's family
("-" for a source of its own). Every source is a program drawn at random (a few
functions of loops, conditions and arithmetic over its input, then its output);
about one in ten is a copy of another, the same program written again with other
names, layout, comments, loop forms, input and output style, integer types,
function order and some dead code, some of them translated from C to C++."""
import os
import random
import sys

VARS = ["a", "b", "c", "d", "k", "m", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "acc", "cnt",
        "tot", "lo", "hi", "cur", "val", "res", "tmp", "best", "step", "sum", "prod", "num", "len", "pos",
        "left", "right", "mid", "top", "base", "digit", "rest", "part", "seen", "flag", "limit", "delta"]
FUNCS = ["f", "g", "h", "solve", "calc", "work", "step_of", "count_runs", "digits", "check", "mix", "fold",
         "walk", "scan", "reduce_to", "spread", "weigh", "measure", "probe", "shift", "blend", "trim", "gauge"]
OPS = ["+", "-", "*", "%", "/"]
CMPS = ["<", ">", "<=", ">=", "==", "!="]


def expr(rng, names, funcs, depth=0):
    roll = rng.random()
    if depth >= 2 or roll < 0.3:
        return ("var", rng.choice(names)) if rng.random() < 0.7 else ("num", rng.randint(1, 97))
    if funcs and roll < 0.4:
        f = rng.choice(funcs)
        return ("call", f[0], [expr(rng, names, [], depth + 1) for _ in range(f[1])])
    return ("bin", rng.choice(OPS), expr(rng, names, funcs, depth + 1), expr(rng, names, funcs, depth + 1))


def block(rng, names, funcs, depth, size):
    out = []
    for _ in range(size):
        roll = rng.random()
        if depth < 2 and roll < 0.25:
            var = rng.choice(names)
            out.append(("loop", var, ("num", rng.randint(0, 3)), expr(rng, names, [], 1),
                        block(rng, names, funcs, depth + 1, rng.randint(1, 3))))
        elif depth < 2 and roll < 0.45:
            cond = (rng.choice(CMPS), expr(rng, names, [], 1), expr(rng, names, [], 1))
            out.append(("if", cond, block(rng, names, funcs, depth + 1, rng.randint(1, 3)),
                        block(rng, names, funcs, depth + 1, rng.randint(0, 2))))
        else:
            out.append(("set", rng.choice(names), expr(rng, names, funcs)))
    return out


def program(rng):
    """A list of functions (name, params, locals, body, result) and main's body."""
    funcs, made = [], []
    for _ in range(rng.randint(2, 4)):
        name = rng.choice([f for f in FUNCS if f not in [m[0] for m in funcs]])
        params = rng.sample(VARS, rng.randint(1, 3))
        local = rng.sample([v for v in VARS if v not in params], rng.randint(1, 3))
        body = block(rng, params + local, made, 0, rng.randint(3, 7))
        funcs.append((name, params, local, body, expr(rng, params + local, made)))
        made.append((name, len(params)))
    local = rng.sample(VARS, 3)
    main = block(rng, ["n"] + local, made, 0, rng.randint(2, 5))
    return {"funcs": funcs, "main_locals": local, "main": main, "out": rng.sample(["n"] + local, 2)}


def dead_code(rng, prog):
    """Unused work: an assignment to a fresh variable in each function, and a function never called."""
    funcs = []
    for name, params, local, body, result in prog["funcs"]:
        spare = "unused_" + str(rng.randint(0, 99))
        body = list(body)
        body.insert(rng.randint(0, len(body)), ("set", spare, expr(rng, params + local, [])))
        funcs.append((name, params, local + [spare], body, result))
    extra = ("never_called", ["e"], ["o"], [("set", "o", ("bin", "*", ("var", "e"), ("num", 3)))], ("var", "o"))
    funcs.insert(rng.randint(0, len(funcs)), extra)
    return dict(prog, funcs=funcs)


class Style:
    def __init__(self, rng, lang):
        self.lang = lang
        self.loop = rng.choice(["for", "while"])
        self.inc = rng.choice(["i++", "++i", "i += 1"])
        self.brace_own_line = rng.random() < 0.3
        self.indent = rng.choice(["    ", "  ", "\t"])
        self.int_type = rng.choice(["int", "long long", "long"])
        self.comments = rng.random() < 0.5
        self.cpp_io = lang == "cpp" and rng.random() < 0.8
        self.rename = {}
        self.rng = rng

    def name(self, n):
        if n == "main":
            return n
        if n not in self.rename:
            self.rename[n] = n
        return self.rename[n]


def renamed(rng, prog):
    names = set(VARS) | set(FUNCS) | {"n", "e", "o", "never_called"} | {f[0] for f in prog["funcs"]}
    fresh = {}
    for n in sorted(names):
        fresh[n] = rng.choice(["v", "w", "t", "my", "the", "x"]) + "_" + n[::-1] + str(rng.randint(0, 9))
    return fresh


def c_expr(e, st):
    kind = e[0]
    if kind == "var":
        return st.name(e[1])
    if kind == "num":
        return str(e[1])
    if kind == "call":
        return st.name(e[1]) + "(" + ", ".join(c_expr(a, st) for a in e[2]) + ")"
    op = e[1]
    right = c_expr(e[3], st)
    if op in "%/":
        right = "(" + right + " == 0 ? 1 : " + right + ")"
    return "(" + c_expr(e[2], st) + " " + op + " " + right + ")"


def c_block(body, st, depth, out):
    pad = st.indent * depth
    for s in body:
        if s[0] == "set":
            out.append(pad + st.name(s[1]) + " = " + c_expr(s[2], st) + ";")
        elif s[0] == "if":
            op, a, b = s[1]
            out.append(pad + "if (" + c_expr(a, st) + " " + op + " " + c_expr(b, st) + ")" + open_brace(st, pad))
            c_block(s[2], st, depth + 1, out)
            if s[3]:
                out.append(pad + "} else" + open_brace(st, pad))
                c_block(s[3], st, depth + 1, out)
            out.append(pad + "}")
        else:
            _, var, lo, hi, inner = s
            i = st.name(var)
            step = st.inc.replace("i", i)
            bound = "(" + c_expr(hi, st) + ") % 50"
            if st.loop == "for":
                out.append(pad + "for (" + i + " = " + c_expr(lo, st) + "; " + i + " < " + bound + "; " + step + ")" +
                           open_brace(st, pad))
                c_block(inner, st, depth + 1, out)
            else:
                out.append(pad + i + " = " + c_expr(lo, st) + ";")
                out.append(pad + "while (" + i + " < " + bound + ")" + open_brace(st, pad))
                c_block(inner, st, depth + 1, out)
                out.append(pad + st.indent + step + ";")
            out.append(pad + "}")


def open_brace(st, pad):
    return "\n" + pad + "{" if st.brace_own_line else " {"


def render_c(prog, st):
    t = st.int_type
    out = ["#include <iostream>" if st.cpp_io else "#include <stdio.h>"]
    if st.cpp_io:
        out.append("using namespace std;")
    if st.comments:
        out.append("/* " + st.rng.choice(["the task", "my solution", "read n, work, write"]) + " */")
    for name, params, local, body, result in prog["funcs"]:
        out.append("")
        if st.comments:
            out.append("// " + st.name(name) + ": a step of the work")
        out.append(t + " " + st.name(name) + "(" + ", ".join(t + " " + st.name(p) for p in params) + ")" +
                   open_brace(st, ""))
        out.append(st.indent + t + " " + ", ".join(st.name(v) + " = 0" for v in local) + ";")
        c_block(body, st, 1, out)
        out.append(st.indent + "return " + c_expr(result, st) + ";")
        out.append("}")
    out.append("")
    out.append("int main()" + open_brace(st, ""))
    names = [st.name(v) for v in prog["main_locals"]]
    n = st.name("n")
    out.append(st.indent + t + " " + n + " = 0, " + ", ".join(v + " = 0" for v in names) + ";")
    fmt = "%lld" if t == "long long" else "%ld" if t == "long" else "%d"
    out.append(st.indent + ("cin >> " + n + ";" if st.cpp_io else 'scanf("' + fmt + '", &' + n + ");"))
    c_block(prog["main"], st, 1, out)
    a, b = (st.name(v) for v in prog["out"])
    if st.cpp_io:
        out.append(st.indent + "cout << " + a + ' << " " << ' + b + " << endl;")
    else:
        out.append(st.indent + 'printf("' + fmt + " " + fmt + '\\n", ' + a + ", " + b + ");")
    out.append(st.indent + "return 0;")
    out.append("}")
    return "\n".join(out) + "\n"


def py_expr(e, st):
    kind = e[0]
    if kind == "var":
        return st.name(e[1])
    if kind == "num":
        return str(e[1])
    if kind == "call":
        return st.name(e[1]) + "(" + ", ".join(py_expr(a, st) for a in e[2]) + ")"
    op = "//" if e[1] == "/" else e[1]
    right = py_expr(e[3], st)
    if op in ("%", "//"):
        right = "(" + right + " or 1)"
    return "(" + py_expr(e[2], st) + " " + op + " " + right + ")"


def py_block(body, st, depth, out):
    pad = "    " * depth
    if not body:
        out.append(pad + "pass")
    for s in body:
        if s[0] == "set":
            out.append(pad + st.name(s[1]) + " = " + py_expr(s[2], st))
        elif s[0] == "if":
            op, a, b = s[1]
            out.append(pad + "if " + py_expr(a, st) + " " + op + " " + py_expr(b, st) + ":")
            py_block(s[2], st, depth + 1, out)
            if s[3]:
                out.append(pad + "else:")
                py_block(s[3], st, depth + 1, out)
        else:
            _, var, lo, hi, inner = s
            i = st.name(var)
            bound = "(" + py_expr(hi, st) + ") % 50"
            if st.loop == "for":
                out.append(pad + "for " + i + " in range(" + py_expr(lo, st) + ", " + bound + "):")
                py_block(inner, st, depth + 1, out)
            else:
                out.append(pad + i + " = " + py_expr(lo, st))
                out.append(pad + "while " + i + " < " + bound + ":")
                py_block(inner, st, depth + 1, out)
                out.append(pad + "    " + i + " += 1")


def render_py(prog, st):
    out = []
    if st.comments:
        out.append("# " + st.rng.choice(["the task", "my solution", "read n, work, write"]))
    for name, params, local, body, result in prog["funcs"]:
        out.append("")
        out.append("def " + st.name(name) + "(" + ", ".join(st.name(p) for p in params) + "):")
        out.append("    " + " = ".join(st.name(v) for v in local) + " = 0")
        py_block(body, st, 1, out)
        out.append("    return " + py_expr(result, st))
    out.append("")
    out.append("")
    names = [st.name(v) for v in prog["main_locals"]]
    n = st.name("n")
    out.append(n + " = int(input())")
    out.append(" = ".join(names) + " = 0")
    py_block(prog["main"], st, 0, out)
    a, b = (st.name(v) for v in prog["out"])
    out.append("print(" + a + ", " + b + ")")
    return "\n".join(out) + "\n"


def write(out_dir, name, lang, text):
    folder = os.path.join(out_dir, "contest", name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "sol." + lang), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    out_dir, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 36)
    labels, made, family = [], 0, 0
    while made < count:
        prog = program(rng)
        lang = rng.choice(["c", "c", "cpp", "cpp", "py"])
        copies = rng.choice([0] * 17 + [1, 1, 2]) if made + 1 < count else 0
        copies = min(copies, count - made - 1)
        tag = "-" if copies == 0 else "F%d" % family
        family += copies > 0
        render = render_py if lang == "py" else render_c
        name = "s%05d" % made
        write(out_dir, name, lang, render(prog, Style(rng, lang)))
        labels.append((name, tag, lang))
        made += 1
        for _ in range(copies):
            changed = prog
            if rng.random() < 0.5:
                changed = dead_code(rng, changed)
            if rng.random() < 0.5:
                changed = dict(changed, funcs=list(reversed(changed["funcs"])))
            # a translation from C to C++ now and then
            copy_lang = "cpp" if lang == "c" and rng.random() < 0.3 else lang
            st = Style(rng, copy_lang)
            st.rename = renamed(rng, changed)
            name = "s%05d" % made
            write(out_dir, name, copy_lang, (render_py if lang == "py" else render_c)(changed, st))
            labels.append((name, tag, copy_lang))
            made += 1
    with open(os.path.join(out_dir, "labels"), "w", encoding="utf-8") as f:
        f.write("# made by make_corpus.py: contestant, family (- alone), language\n")
        for name, tag, lang in labels:
            f.write("%s %s %s\n" % (name, tag, lang))


if __name__ == "__main__":
    main()
