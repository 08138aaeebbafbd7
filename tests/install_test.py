"""The installed tree and the Debian package, used as an organiser would use them.

  install_test.py tree BUILD VERSION SOLVER   install into a DESTDIR, move the tree, run from there
  install_test.py deb BUILD VERSION           build the .deb twice with scripts/package: the same
                                              bytes, lintian's approval, its contents and fields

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
import time

# The pages, named after the commands; the exports and the comparator share one.
PAGES = ("duodigit", "duodigit-checker", "duodigit-grade", "duodigit-cms-export")
PAGE_LINKS = {"duodigit-kattis-export": "duodigit-cms-export", "duodigit-cms-checker": "duodigit-cms-export"}
# Every command on PATH, by its installed name.
COMMANDS = ("duodigit", "duodigit-checker", "duodigit-grade", "duodigit-cms-checker", "duodigit-cms-export",
            "duodigit-kattis-export")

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
    ["bin/" + c for c in COMMANDS]
    + ["libexec/duodigit/grade-run", "libexec/duodigit/cms-export", "libexec/duodigit/kattis-export",
       "share/duodigit/statement.pdf", "share/duodigit/statement.ro.pdf", "share/doc/duodigit/README.md",
       "share/doc/duodigit/copyright", "share/doc/duodigit/changelog.gz", "share/lintian/overrides/duodigit"]
    + ["share/duodigit/kattis/checker/" + f for f in CHECKER_SOURCES]
    + ["share/duodigit/kattis/package/" + f for f in KATTIS_FILES]
    + ["share/duodigit/kattis/statement/problem.%s.tex" % lang for lang in ("en", "ro")]
    + ["share/duodigit/testset/%d/duodigit.%s" % (k, ext) for k in range(10) for ext in ("in", "ok")]
    + ["share/man/man1/%s.1.gz" % page for page in PAGES + tuple(PAGE_LINKS)])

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
        for part in ("bin/duodigit-grade", "bin/duodigit-checker", "libexec/duodigit/grade-run"):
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
        os.symlink(os.path.join(bin_, "duodigit-grade"), os.path.join(work, "grade-link"))
        graded = run([os.path.join(work, "grade-link"), "--", program], cwd=os.path.join(work, "grade"), env=env)
        out = graded.stdout.decode()
        expect(graded.returncode == 0 and "total 100 of 100" in out,
               "grade from the moved tree: %d\n%s%s" % (graded.returncode, out, graded.stderr.decode()))
        expect(os.listdir(env["TMPDIR"]) == [], "grade left %s in TMPDIR" % os.listdir(env["TMPDIR"]))
        missing = run([os.path.join(bin_, "duodigit-grade"), "--", program], cwd=os.path.join(work, "grade"),
                      env=dict(os.environ, TMPDIR=os.path.join(tmp, "none")))
        expect(missing.returncode == 2 and os.path.join(tmp, "none") in missing.stderr.decode(),
               "grade makes its work folders under TMPDIR: " + missing.stderr.decode())
        shown = run([os.path.join(bin_, "duodigit-grade"), "--version"])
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
        done = run([os.path.join(bin_, "duodigit-checker"), "duodigit", "9"], cwd=solve)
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
    """mandoc -Tlint finds no fault, and man renders every page as installed, by each
    command's name."""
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
    for name in COMMANDS:
        page = os.path.join(tree, "share/man/man1/%s.1.gz" % name)
        shown = run(["man", "-l", page], env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
        text = shown.stdout.decode()
        expect(shown.returncode == 0 and shown.stderr == b"", "man -l %s: %s" % (name, shown.stderr.decode()))
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
            expect(re.search("^" + heading + "$", text, re.M), "%s(1) has no %s" % (name, heading))
        with gzip.open(page) as f:
            head = f.read().split(b".Sh SYNOPSIS", 1)[0]
        expect(re.search(b"^\\.Nm %s( ,)?$" % re.escape(name.encode()), head, re.M), "%s(1) names %s" % (name, name))
        if name in PAGE_LINKS:
            expect(os.readlink(page) == PAGE_LINKS[name] + ".1.gz", "%s(1) links to %s(1)" % (name, PAGE_LINKS[name]))


def start_package(folder):
    """scripts/package in a fresh build folder, started: finish it with package_made."""
    return subprocess.Popen([os.path.join(SOURCE, "scripts/package"), folder], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def package_made(started):
    """The paths of the .deb and the .ddeb that started made, or None."""
    out, err = started.communicate()
    if not expect(started.returncode == 0, "scripts/package: " + (out + err).decode()):
        return None
    return out.decode().split()


def check_deb(version):
    with tempfile.TemporaryDirectory() as tmp:
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.decode().strip()
        name = "duodigit_%s_%s.deb" % (version, arch)
        debug = "duodigit-dbgsym_%s_%s.ddeb" % (version, arch)
        # A folder that is no build folder is never emptied to build in.
        kept = os.path.join(tmp, "kept")
        os.makedirs(kept)
        with open(os.path.join(kept, "notes.txt"), "w") as f:
            f.write("the organiser's\n")
        refused = run([os.path.join(SOURCE, "scripts/package"), kept])
        expect(refused.returncode == 2 and os.listdir(kept) == ["notes.txt"],
               "scripts/package on a folder of other files: %d %s" % (refused.returncode, refused.stderr.decode()))
        # Two builds of this commit at once, in folders of different names and
        # depths, started a second apart: the same bytes.
        first = start_package(os.path.join(tmp, "one", "build"))
        time.sleep(1)
        second = start_package(os.path.join(tmp, "two", "elsewhere", "build-again"))
        one, two = package_made(first), package_made(second)
        if one is None or two is None:
            return
        expect(sorted(os.path.basename(f) for f in one) == sorted([name, debug]), "made %s" % one)
        for made in (name, debug):
            a, b = [next((f for f in files if f.endswith("/" + made)), "") for files in (one, two)]
            same = run(["cmp", a, b])
            expect(same.returncode == 0, "two builds of %s differ: %s" % (made, (same.stdout + same.stderr).decode()))
        deb = os.path.join(tmp, "one", "build", name)
        if not os.path.exists(deb):
            return

        # Every tag, the overridden ones (O:) with their reasons too, in one run; its
        # verdict is that no error (E:) or warning (W:) stands. --fail-on would count
        # the overridden tags it is asked to show.
        lint = run(["lintian", "--pedantic", "--display-info", "--show-overrides", "--fail-on", "none", deb])
        shown = lint.stdout.decode()
        print("lintian --pedantic --display-info --show-overrides:\n" + shown, end="")
        standing = [line for line in shown.splitlines() if line.startswith(("E: ", "W: "))]
        expect(lint.returncode == 0 and not standing, "lintian finds errors or warnings (exit %d):\n%s%s"
               % (lint.returncode, "\n".join(standing), lint.stderr.decode()))

        listing = run(["dpkg-deb", "-c", deb], check=True).stdout.decode().splitlines()
        files = sorted(line.split()[5][len("./usr/"):] for line in listing if not line.startswith("d"))
        expect(files == LAYOUT, "package files: %s" % files)
        modes = {line.split()[5]: line.split()[0] for line in listing}
        for program in ["bin/" + c for c in COMMANDS] + ["libexec/duodigit/grade-run"]:
            expect(modes.get("./usr/" + program, "").startswith("-rwxr-xr-x"), program + " is executable")
        expect(not any(f.startswith("bin/") and not f.startswith("bin/duodigit") for f in files),
               "a command without the prefix: %s" % [f for f in files if f.startswith("bin/")])
        ddeb = os.path.join(tmp, "one", "build", debug)
        debug_files = run(["dpkg-deb", "-c", ddeb], check=True).stdout.decode()
        expect(len(re.findall(r"^-rw-r--r-- .* \./usr/lib/debug/\.build-id/../.*\.debug$", debug_files, re.M)) == 5,
               "debug symbols of the five programs:\n" + debug_files)
        sums = run(["dpkg-deb", "-I", ddeb, "md5sums"], check=True).stdout.decode().splitlines()
        expect(len(sums) == 5 and all(re.match(r"^[0-9a-f]{32}  usr/lib/debug/\.build-id/", line) for line in sums),
               "the dbgsym package's md5sums: %s" % sums)

        info = run(["dpkg-deb", "-I", deb], check=True).stdout.decode()
        fields = dict(re.findall(r"^ ([A-Za-z-]+): (.*)$", info, re.M))
        expect(fields.get("Package") == "duodigit", "Package")
        expect(fields.get("Version") == version, "Version %s" % fields.get("Version"))
        expect(fields.get("Architecture") == arch, "Architecture")
        expect(fields.get("Section") == "education", "Section %s" % fields.get("Section"))
        depends = [d.strip() for d in fields.get("Depends", "").split(",")]
        expect("bubblewrap" in depends, "Depends on bubblewrap: %s" % depends)
        expect(any(d.startswith("libc6 (>=") for d in depends), "Depends from dpkg-shlibdeps: %s" % depends)
        expect(fields.get("Recommends") == "gcc, g++, fp-compiler, python3", "Recommends")
        expect(fields.get("Maintainer") == "duodigit maintainers <duodigit@localhost>",
               "Maintainer %s" % fields.get("Maintainer"))
        long_text = info.split(" Description: ", 1)[-1].splitlines()
        expect(len(long_text) > 3 and long_text[0].startswith("reference solver"), "short and long description")


def main(mode, build, version, solver=None):
    if mode == "tree":
        check_tree(build, version, solver)
    else:
        check_deb(version)
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
