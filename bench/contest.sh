#!/usr/bin/env bash
# A whole contest as organisers see one: COUNT contestants (default 1000), each
# with a source of its own (40 % right C++, 20 % right C, 10 % right Pascal, 10 %
# right Python, 10 % C++ right on half the tests, 5 % compilation errors, 5 %
# endless loops), graded at grade's default jobs unless GRADE_OPTIONS say
# otherwise. Prints the wall time, contestants per minute, the efficiency against
# the lower bound (compile CPU + test CPU) / jobs and against all CPUs, the tail
# (from the last grading's start, when the queue is empty, to the last end) and
# the slot time idle in it and in the whole run, grade's own time a grading, the
# efficiency a scheduler that loses nothing would reach on the same work (with no
# time of grade's own, and with this run's), and whether every total is the one
# its source earns. A grading holds its own CPU from its start to its end (its
# result.json's "started" and "ended") and, where it ran on CPUs lent to it, the
# wall time of its compile and tests beyond that span, spread over it: a lent CPU
# running a test is busy, an idle one is not.
# Goals: efficiency >= 0.95 against the jobs at 1000 contestants, >= 0.9 at 100;
# >= 0.85 against all CPUs from 300 on; every total right.
# ONLY=KINDS (some of c++, c, pascal, python3, half, error, endless, by commas)
# keeps only those kinds in the mix, in their proportions.
# SPANS=FILE writes each grading's name, start, end and work wall time there.
# FLOOR=1 also runs the same compiler commands and programs without any sandbox,
# as many at once as the jobs, for the floor a grader cannot beat. SERIAL=1 also
# grades the contest one at a time and compares each test's mean CPU time, goal
# within 10 % (tests under 10 ms in the serial run are below what the clock tells
# apart and are left out).
set -euo pipefail
grade=${1:?usage: contest.sh GRADE SOURCES [COUNT], SOURCES being tests/sources}
sources=${2:?}
count=${3:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086 # GRADE_OPTIONS are words
python3 - "$grade" "$sources" "$count" "$work" "${FLOOR:-0}" "${SERIAL:-0}" "${ONLY:-}" ${GRADE_OPTIONS:-} <<'PY'
import concurrent.futures, datetime, json, os, resource, shutil, subprocess, sys, time

grade, sources, count, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
floor, serial, only = sys.argv[5] == "1", sys.argv[6] == "1", sys.argv[7]
options = sys.argv[8:]
tests = os.path.join(os.path.dirname(os.path.abspath(grade)), "..", "testset")

def read(path):
    with open(path) as f:
        return f.read()

HALF = """// Right only where the answer is -1.
#include <fstream>
int main()
{
    std::ofstream("duodigit.out") << "-1";
    return 0;
}
"""
ENDLESS = """/* Never stops. */
int main(void)
{
    volatile unsigned long spin = 0;
    for (;;)
        ++spin;
}
"""
# Of every 20 contestants: kind, file name, text, comment form, total it earns.
mix = ([("c++", "sol.cpp", read(f"{sources}/right.cpp"), "// ", 100)] * 8 +
       [("c", "sol.c", read(f"{sources}/right.c"), "/* ", 100)] * 4 +
       [("pascal", "sol.pas", read(f"{sources}/right.pas"), "{ ", 100)] * 2 +
       [("python3", "sol.py", read(f"{sources}/right.py"), "# ", 100)] * 2 +
       [("half", "sol.cpp", HALF, "// ", None)] * 2 +
       [("error", "sol.cpp", read(f"{sources}/compile_error.cpp"), "// ", 0)] +
       [("endless", "sol.c", ENDLESS, "/* ", 0)])
if only:
    mix = [m for m in mix if m[0] in only.split(",")]
    if not mix:
        sys.exit(f"contest.sh: ONLY={only} names none of the kinds")
ends = {"// ": "", "/* ": " */", "{ ": " }", "# ": ""}
contest = os.path.join(work, "contest")
expected, kind_of = {}, {}
for i in range(count):
    kind, name, text, comment, total = mix[i % len(mix)]
    who = f"c{i:05d}"
    os.makedirs(f"{contest}/{who}")
    # unique, as real sources are: nothing can be shared or cached between two
    with open(f"{contest}/{who}/{name}", "w") as f:
        f.write(f"{comment}contestant {who}{ends[comment]}\n{text}")
    expected[who], kind_of[who] = total, kind

def run_grade(more=()):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    start, epoch = time.monotonic(), time.time()
    with open(f"{work}/contest.json", "w+") as said:
        p = subprocess.Popen([grade, "--contest", contest, "--out", out, "--json", *options, *more],
                             stdout=said, stderr=subprocess.PIPE, text=True)
        p.stderr.read()
        p.wait()
        said.seek(0)
        doc = json.load(said)
    wall = time.monotonic() - start
    spans = []        # each grading: started, ended (in seconds from our start), the wall time of its work
    for c in doc["contestants"]:
        try:
            with open(f'{out}/{c["name"]}/result.json') as f:
                r = json.load(f)
        except (OSError, ValueError):
            continue
        if not r.get("started") or not r.get("ended"):
            continue
        at = [datetime.datetime.strptime(r[k], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
                  tzinfo=datetime.timezone.utc).timestamp() - epoch for k in ("started", "ended")]
        worked = (r.get("compile") or {}).get("wall_s", 0) + sum(t.get("wall_s", 0) for t in r.get("tests", []))
        spans.append((at[0], at[1], worked, c["name"]))
    return wall, doc, spans, p.returncode

load_before = os.getloadavg()
wall, doc, spans, code = run_grade()
load_after = os.getloadavg()

cpus = os.cpu_count()
jobs = doc.get("jobs")
for i, word in enumerate(options):
    if word.startswith("--jobs"):
        jobs = int(word.split("=", 1)[1] if "=" in word else options[i + 1])
if jobs is None:          # a grade that does not say: its old default, half the CPUs
    jobs = max(1, len(os.sched_getaffinity(0)) // 2)

test_cpu, compile_cpu, compile_known, wrong = 0.0, {}, True, []
for c in doc["contestants"]:
    test_cpu += sum(t["cpu_s"] for t in c["tests"])
    comp = c.get("compile") or {}
    if "cpu_s" in comp:
        compile_cpu[c["name"]] = comp["cpu_s"]
    else:
        compile_known = False
    want = expected.get(c["name"])
    if want is not None and c["total"] != want or want is None and kind_of.get(c["name"]) != "half":
        wrong.append(f'{c["name"]} ({kind_of.get(c["name"])}): {c["total"]}')
half = {c["total"] for c in doc["contestants"] if kind_of.get(c["name"]) == "half"}
if len(half) > 1:
    wrong.append(f"half-right contestants differ: {sorted(half)}")
if len(doc["contestants"]) != count:
    wrong.append(f'{len(doc["contestants"])} contestants in the results, not {count}')

def floor_run():
    """The same compiles and runs, bare, as many at once as the jobs."""
    commands = {"sol.c": ["gcc", "-std=gnu11", "-O2", "-pipe", "-static", "-s", "-o", "sol", "sol.c", "-lm"],
                "sol.cpp": ["g++", "-std=gnu++17", "-O2", "-pipe", "-static", "-s", "-o", "sol", "sol.cpp"],
                "sol.pas": ["fpc", "-O2", "-XS", "-Xt", "-osol", "sol.pas"],
                "sol.py": ["python3", "-m", "py_compile", "sol.py"]}
    def timed(argv, cwd, cpu_limit=None):
        def limit():
            if cpu_limit:
                resource.setrlimit(resource.RLIMIT_CPU, (cpu_limit, cpu_limit + 1))
        p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=limit)
        _, status, use = os.wait4(p.pid, 0)
        p.returncode = status
        return status, use.ru_utime + use.ru_stime
    def one(who):
        folder = f"{work}/floor/{who}"
        shutil.copytree(f"{contest}/{who}", folder)
        name = os.listdir(folder)[0]
        status, cpu = timed(commands[name], folder)
        run_cpu = 0.0
        if status == 0:
            program = ["python3", "sol.py"] if name == "sol.py" else ["./sol"]
            for k in sorted(os.listdir(tests), key=int):
                shutil.copy(f"{tests}/{k}/duodigit.in", folder)
                run_cpu += timed(program, folder, 1)[1]
        shutil.rmtree(folder)
        return cpu, run_cpu
    os.makedirs(f"{work}/floor")
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(one, sorted(expected)))
    return time.monotonic() - start, sum(r[0] for r in results), sum(r[1] for r in results)

floor_wall = None
if floor or not compile_known:
    floor_wall, floor_compile, floor_test = floor_run()
    if not compile_known:
        compile_cpu = {"all (bare, measured apart)": floor_compile}
compile_total = sum(compile_cpu.values())
work_cpu = compile_total + test_cpu

# The slot time held by gradings within [a, b]: each its own CPU over its span, and
# its work beyond the span (on lent CPUs) spread evenly over it.
def held(a, b):
    total = 0.0
    for s0, e0, worked, _ in spans:
        overlap = max(0.0, min(b, e0) - max(a, s0))
        if e0 > s0:
            total += overlap * max(1.0, worked / (e0 - s0))
    return total
tail = tail_idle = idle = 0.0
if spans:
    queue_empty, last_end = max(s[0] for s in spans), max(s[1] for s in spans)
    if os.environ.get("SPANS"):
        with open(os.environ["SPANS"], "w") as f:
            for s0, e0, worked, name in sorted(spans):
                f.write(f"{name} {s0:.2f} {e0:.2f} {worked:.2f}\n")
    tail = last_end - queue_empty
    tail_idle = max(0.0, jobs * tail - held(queue_empty, last_end))
    idle = max(0.0, jobs * last_end - held(0.0, last_end))
    after = wall - last_end

print(f"contest: {count} contestants, {jobs} jobs on {cpus} CPUs, load {load_before[0]:.1f} before and "
      f"{load_after[0]:.1f} after (1-minute), exit code {code}")
print(f"contest: wall {wall:.1f} s, {count / wall * 60:.0f} contestants per minute")
# grade's own time: a grading's span less its compile's and its tests' wall time,
# over the gradings that ran on their own CPU alone (a lent CPU's work overlaps)
own = [e0 - s0 - worked for s0, e0, worked, _ in spans if worked < e0 - s0]
mean_own = sum(own) / len(own) if own else None
if own:
    print(f"contest: grade's own time a grading (its span less the compile's and the tests' wall time) "
          f"{mean_own * 1000:.0f} ms on average, over {len(own)} gradings")
print(f"contest: compile CPU {compile_total:.1f} s, test CPU {test_cpu:.1f} s; lower bound "
      f"{work_cpu / jobs:.1f} s at {jobs} jobs")
print(f"contest: efficiency {work_cpu / (jobs * wall):.2f} against the jobs, "
      f"{work_cpu / (cpus * wall):.2f} against all {cpus} CPUs")
print(f"contest: tail {tail:.1f} s, {tail_idle / (jobs * wall) * 100:.1f} % of all slot time idle in it, "
      f"{idle / (jobs * wall) * 100:.1f} % in all the gradings' time; {after if spans else 0:.1f} s after the last")
def ideal_wall(own_s):
    """The wall time of a scheduler that loses nothing, on the same work: the jobs take
    the contestants in name order, each grading its own_s, its compile and its tests
    on its CPU, and once none waits every idle CPU runs a waiting test of the running
    grading with the most waiting."""
    import heapq
    gradings = [((c.get("compile") or {}).get("cpu_s", 0.0), [t["cpu_s"] for t in c["tests"]])
                for c in sorted(doc["contestants"], key=lambda c: c["name"])]
    queue, waiting, events, now, end, free = list(range(len(gradings)))[::-1], {}, [], 0.0, 0.0, jobs
    while queue or events:
        while free > 0 and (queue or any(waiting.values())):
            free -= 1
            if queue:
                i = queue.pop()
                heapq.heappush(events, (now + own_s + gradings[i][0], "own", i, True))
            else:
                i = max(waiting, key=lambda k: len(waiting[k]))
                heapq.heappush(events, (now + waiting[i].pop(0), "lent", i, False))
        now, kind, i, compiled = heapq.heappop(events)
        end = max(end, now)
        if kind == "own":
            if compiled:
                waiting[i] = list(gradings[i][1])
            if waiting[i]:
                heapq.heappush(events, (now + waiting[i].pop(0), "own", i, False))
                continue
        free += 1
    return end
if mean_own is not None:
    print(f"contest: an ideal scheduler on the same work: efficiency {work_cpu / (jobs * ideal_wall(0.0)):.2f} "
          f"with no time of grade's own, {work_cpu / (jobs * ideal_wall(mean_own)):.2f} with this run's "
          f"{mean_own * 1000:.0f} ms a grading")
if floor_wall is not None:
    print(f"contest: floor without a sandbox, {jobs} at once: {floor_wall:.1f} s "
          f"(grade takes {wall / floor_wall:.2f} times it)")
if serial:
    def cpu_by_test(d):
        by = {}
        for c in d["contestants"]:
            for t in c["tests"]:
                if t["verdict"] == "accepted":
                    by.setdefault((kind_of.get(c["name"]), t["test"]), []).append(t["cpu_s"])
        return {k: sum(v) / len(v) for k, v in by.items()}
    serial_wall, serial_doc, _, _ = run_grade(["--jobs", "1"])
    p, s = cpu_by_test(doc), cpu_by_test(serial_doc)
    print(f"contest: serial {serial_wall:.1f} s; each accepted test's mean CPU against the serial run's"
          f" (goal within 10 %):")
    for k in sorted(s):
        if s[k] >= 0.010 and k in p:
            print(f"contest:   {k[0]} test {k[1]}: {p[k] * 1000:.1f} ms, serial {s[k] * 1000:.1f} ms"
                  f" ({(p[k] / s[k] - 1) * 100:+.1f} %)")
if wrong:
    print(f"contest: WRONG totals ({len(wrong)}): " + "; ".join(wrong[:10]))
else:
    print("contest: every total right")
sys.exit(1 if wrong or code not in (0,) else 0)
PY
