"""The installed tree and the Debian package, used as an organiser would use them.

  install_test.py tree BUILD VERSION SOLVER   install into a DESTDIR, move the tree, run from there
  install_test.py deb BUILD VERSION           build the .deb and check its contents and fields

SOLVER is the program to grade from the moved tree: "installed" for its own
duodigit, or a path (a sanitized solver cannot run under the memory limit).
"""
import filecmp
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

PAGES = ("duodigit", "checker", "grade")

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))


def source_files(folder, keep):
    """The files of a folder of the clone, relative to it, that keep() takes."""
    found = []
    for where, _, names in os.walk(os.path.join(SOURCE, folder)):
        found += [os.path.relpath(os.path.join(where, n), os.path.join(SOURCE, folder)) for n in names]
    return sorted(f for f in found if keep(f))


# What the problem package export needs: the checker's layers without its main,
# and the package's own files without the export script itself.
CHECKER_SOURCES = source_files("checker", lambda f: f.endswith((".h", ".cpp")) and f != "main.cpp")
KATTIS_FILES = source_files("kattis", lambda f: f != "export.sh")

# Every file of the installed tree, relative to the prefix.
LAYOUT = sorted(
    ["bin/duodigit", "bin/checker", "bin/grade", "bin/cms-checker", "bin/duodigit-cms-export",
     "bin/duodigit-kattis-export",
     "libexec/duodigit/grade-run", "libexec/duodigit/cms-export", "libexec/duodigit/kattis-export",
     "share/duodigit/statement.pdf", "share/duodigit/statement.ro.pdf", "share/doc/duodigit/README.md"]
    + ["share/duodigit/kattis/checker/" + f for f in CHECKER_SOURCES]
    + ["share/duodigit/kattis/package/" + f for f in KATTIS_FILES]
    + ["share/duodigit/kattis/statement/problem.%s.tex" % lang for lang in ("en", "ro")]
    + ["share/duodigit/testset/%d/duodigit.%s" % (k, ext) for k in range(10) for ext in ("in", "ok")]
    + ["share/man/man1/%s.1.gz" % page for page in PAGES])

problems = []


def expect(ok, what):
    if not ok:
        problems.append(what)
    return ok


def run(words, **kw):
    return subprocess.run(words, capture_output=True, **kw)


def same_trees(a, b):
    """Two folders hold the same names, links and bytes."""
    names = files_under(a)
    if names != files_under(b):
        return False
    for f in names:
        pa, pb = os.path.join(a, f), os.path.join(b, f)
        if os.path.islink(pa) or os.path.islink(pb):
            if not (os.path.islink(pa) and os.path.islink(pb) and os.readlink(pa) == os.readlink(pb)):
                return False
        elif not filecmp.cmp(pa, pb, shallow=False):
            return False
    return True


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def install(build, tmp):
    """The build installed for prefix /usr into a DESTDIR, then moved elsewhere: the tree."""
    dest = os.path.join(tmp, "dest")
    env = dict(os.environ, DESTDIR=dest)
    done = run(["cmake", "--install", build, "--prefix", "/usr"], env=env)
    if not expect(done.returncode == 0, "cmake --install: " + done.stderr.decode()):
        return None
    tree = os.path.join(tmp, "moved", "elsewhere")
    os.makedirs(os.path.dirname(tree))
    os.rename(os.path.join(dest, "usr"), tree)
    shutil.rmtree(dest)
    return tree


def check_tree(build, version, solver):
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o711)    # without a sandbox the contestant runs as nobody in a folder below
        tree = install(build, tmp)
        if tree is None:
            return
        expect(files_under(tree) == LAYOUT, "installed files: %s" % files_under(tree))
        bin_ = os.path.join(tree, "bin")
        source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
        for part in ("bin/grade", "bin/checker", "libexec/duodigit/grade-run"):
            rodata = os.path.join(tmp, "rodata")
            run(["objcopy", "-O", "binary", "--only-section=.rodata", os.path.join(tree, part), rodata])
            with open(rodata, "rb") as f:
                data = f.read()
            # Sanitizers keep source file names for their reports: only the build tree then.
            for where in (os.path.realpath(build),) + ((source,) if solver == "installed" else ()):
                expect(where.encode() not in data, "%s has %s compiled in" % (part, where))

        work = os.path.join(tmp, "work")
        os.mkdir(work)
        os.chmod(work, 0o711)
        for sub in ("grade", "cms", "kattis", "solve", "check"):
            os.mkdir(os.path.join(work, sub))
        program = os.path.join(bin_, "duodigit") if solver == "installed" else solver
        env = dict(os.environ, TMPDIR=os.path.join(tmp, "tmp"))
        os.mkdir(env["TMPDIR"])
        # Through a link, as when the tree's bin/ is linked into PATH.
        os.symlink(os.path.join(bin_, "grade"), os.path.join(work, "grade-link"))
        graded = run([os.path.join(work, "grade-link"), "--", program], cwd=os.path.join(work, "grade"), env=env)
        out = graded.stdout.decode()
        expect(graded.returncode == 0 and "total 100 of 100" in out,
               "grade from the moved tree: %d\n%s%s" % (graded.returncode, out, graded.stderr.decode()))
        expect(os.listdir(env["TMPDIR"]) == [], "grade left %s in TMPDIR" % os.listdir(env["TMPDIR"]))
        missing = run([os.path.join(bin_, "grade"), "--", program], cwd=os.path.join(work, "grade"),
                      env=dict(os.environ, TMPDIR=os.path.join(tmp, "none")))
        expect(missing.returncode == 2 and os.path.join(tmp, "none") in missing.stderr.decode(),
               "grade makes its work folders under TMPDIR: " + missing.stderr.decode())
        shown = run([os.path.join(bin_, "grade"), "--version"])
        expect(shown.returncode == 0 and shown.stdout.decode() == "grade (duodigit) %s\n" % version,
               "grade --version: %r" % shown.stdout)

        # The solver and the checker from the tree, on test 9, as a harness runs them.
        solve, tests = os.path.join(work, "solve"), os.path.join(tree, "share/duodigit/testset")
        for name in ("duodigit.in", "duodigit.ok"):
            shutil.copy(os.path.join(tests, "9", name), solve)
        done = run([os.path.join(bin_, "duodigit")], cwd=solve)
        expect(done.returncode == 0 and filecmp.cmp(os.path.join(solve, "duodigit.out"),
                                                    os.path.join(solve, "duodigit.ok"), shallow=False),
               "duodigit from the moved tree")
        done = run([os.path.join(bin_, "checker"), "duodigit", "9"], cwd=solve)
        expect(done.returncode == 0 and done.stdout == b"Test 9 puncte   10 puncte\r\n",
               "checker from the moved tree: %d %r" % (done.returncode, done.stdout))

        # The installed CMS export writes what the clone's export writes from the build.
        ours, theirs = os.path.join(work, "cms", "installed"), os.path.join(work, "cms", "built")
        done = run([os.path.join(bin_, "duodigit-cms-export"), ours])
        expect(done.returncode == 0, "duodigit-cms-export: " + done.stderr.decode())
        run([os.path.join(source, "cms/export.sh"), os.path.join(build, "cms/cms-checker"),
             os.path.join(build, "cms/statement.pdf"), os.path.join(build, "cms/statement.ro.pdf"),
             os.path.join(source, "testset"), theirs], check=True)
        expect(same_trees(ours, theirs), "the installed CMS export differs from the clone's")
        # And the problem package, likewise.
        ours, theirs = os.path.join(work, "kattis", "installed"), os.path.join(work, "kattis", "built")
        done = run([os.path.join(bin_, "duodigit-kattis-export"), ours])
        expect(done.returncode == 0, "duodigit-kattis-export: " + done.stderr.decode())
        run([os.path.join(source, "kattis/export.sh"), os.path.join(source, "kattis"), os.path.join(source, "checker"),
             os.path.join(build, "statement"), os.path.join(source, "testset"), theirs], check=True)
        expect(same_trees(ours, theirs), "the installed problem package differs from the clone's")
        for name in ("cms", "kattis"):
            usage = run([os.path.join(bin_, "duodigit-%s-export" % name)])
            expect(usage.returncode == 2 and b"usage: duodigit-%s-export DIR" % name.encode() in usage.stderr,
                   name + " export usage")

        check_pages(tree, tmp)


def check_pages(tree, tmp):
    """mandoc -Tlint finds no fault, and man renders every page as installed."""
    # -Tlint alone looks up cross references only in /usr/share/man, where the pages
    # lie once the package is installed; -W style looks along MANPATH, here a folder
    # with the installed pages and the one other page they name.
    manpath = os.path.join(tmp, "manpath")
    os.makedirs(os.path.join(manpath, "man1"))
    pages = [os.path.join(tree, "share/man/man1/%s.1.gz" % page) for page in PAGES]
    texts = [os.path.join(manpath, "man1", "%s.1" % page) for page in PAGES]
    for page, text in zip(pages, texts):
        with gzip.open(page) as f, open(text, "wb") as g:
            g.write(f.read())
    shutil.copy("/usr/share/man/man1/bwrap.1.gz", os.path.join(manpath, "man1"))
    run(["makewhatis", manpath], check=True)
    lint = run(["mandoc", "-Tlint", "-W", "style"] + texts, env=dict(os.environ, MANPATH=manpath))
    expect(lint.returncode == 0 and lint.stdout + lint.stderr == b"",
           "mandoc -Tlint:\n" + (lint.stdout + lint.stderr).decode(errors="replace")[:4000])
    for page, name in zip(pages, PAGES):
        shown = run(["man", "-l", page], env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
        text = shown.stdout.decode()
        expect(shown.returncode == 0 and shown.stderr == b"", "man -l %s: %s" % (name, shown.stderr.decode()))
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
            expect(re.search("^" + heading + "$", text, re.M), "%s(1) has no %s" % (name, heading))
        with gzip.open(page) as f:
            expect(b".Sh NAME\n.Nm %s\n" % name.encode() in f.read(), "%s(1) names %s" % (name, name))


def check_deb(build, version):
    with tempfile.TemporaryDirectory() as tmp:
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", tmp])
        if not expect(made.returncode == 0, "cpack: " + (made.stdout + made.stderr).decode()):
            return
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.decode().strip()
        name = "duodigit_%s_%s.deb" % (version, arch)
        debs = [f for f in os.listdir(tmp) if f.endswith(".deb")]
        if not expect(debs == [name], "package files %s, not %s" % (debs, name)):
            return
        deb = os.path.join(tmp, name)
        listing = run(["dpkg-deb", "-c", deb], check=True).stdout.decode().splitlines()
        files = sorted(line.split()[5][len("./usr/"):] for line in listing if not line.startswith("d"))
        expect(files == LAYOUT, "package files: %s" % files)
        modes = {line.split()[5]: line.split()[0] for line in listing}
        for program in ("bin/grade", "bin/duodigit-cms-export", "bin/duodigit-kattis-export",
                        "libexec/duodigit/grade-run"):
            expect(modes.get("./usr/" + program, "").startswith("-rwxr-xr-x"), program + " is executable")

        info = run(["dpkg-deb", "-I", deb], check=True).stdout.decode()
        fields = dict(re.findall(r"^ ([A-Za-z-]+): (.*)$", info, re.M))
        expect(fields.get("Package") == "duodigit", "Package")
        expect(fields.get("Version") == version, "Version %s" % fields.get("Version"))
        expect(fields.get("Architecture") == arch, "Architecture")
        depends = [d.strip() for d in fields.get("Depends", "").split(",")]
        expect("bubblewrap" in depends, "Depends on bubblewrap: %s" % depends)
        expect(any(d.startswith("libc6 (>=") for d in depends), "Depends from dpkg-shlibdeps: %s" % depends)
        expect(any(d.startswith("libstdc++6") for d in depends), "grade needs libstdc++6: %s" % depends)
        expect(fields.get("Recommends") == "gcc, g++, fp-compiler, python3", "Recommends")
        expect(fields.get("Maintainer", "") != "", "Maintainer")
        long_text = info.split(" Description: ", 1)[-1].splitlines()
        expect(len(long_text) > 3 and long_text[0].startswith("reference solver"), "short and long description")


def main(mode, build, version, solver=None):
    if mode == "tree":
        check_tree(build, version, solver)
    else:
        check_deb(build, version)
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
