"""The judges' check, the steps inside CMS (run with CMS's own Python, the venv's):
  contest TASK USER PASSWORD      a contest holding TASK, in every language the table
                                  uses, and USER taking part; prints the contest's id
  results CONTEST COUNT SECONDS   waits until COUNT submissions of the contest are
                                  scored (or given up), at most SECONDS, then prints
                                  them as JSON; exit code 1 when time ran out
"""
import json
import sys
import time

from cms.db import Contest, Group, Participation, SessionGen, Submission, Task, User

LANGUAGES = ["C11 / gcc", "C++17 / g++", "Pascal / fpc", "Python 3 / CPython"]
# CMS's own: an evaluation is given up after this many tries.
MAX_TRIES = 3


def make_contest(task_name, username, password):
    with SessionGen() as session:
        contest = Contest(name="duodigit-check", description="the judges' check", languages=LANGUAGES)
        group = Group(name="default", contest=contest)
        contest.main_group = group
        task = session.query(Task).filter(Task.name == task_name).one()
        task.contest = contest
        task.num = 0
        user = User(username=username, password="plaintext:" + password, first_name="Check", last_name="User")
        session.add(Participation(user=user, contest=contest, group=group))
        session.commit()
        print(contest.id)


def state(result):
    """done, given up, or None while CMS still works on it."""
    if result is None:
        return None
    if result.scored():
        return "scored"
    if result.compilation_tries >= MAX_TRIES and result.compilation_outcome is None:
        return "compilation given up"
    if result.evaluation_tries >= MAX_TRIES and result.evaluation_outcome is None:
        return "evaluation given up"
    return None


def read_results(contest_id, count, seconds):
    deadline = time.monotonic() + seconds
    while True:
        with SessionGen() as session:
            subs = (session.query(Submission).join(Submission.participation)
                    .filter(Participation.contest_id == contest_id).order_by(Submission.id).all())
            states = [state(s.get_result()) for s in subs]
            done = len(subs) >= count and all(states)
            if done or time.monotonic() > deadline:
                print(json.dumps([describe(s, st or "still waiting") for s, st in zip(subs, states)]))
                return 0 if done else 1
        time.sleep(1)


def describe(sub, st):
    r = sub.get_result()
    tests = []
    for ev in sorted(r.evaluations if r else [], key=lambda e: int(e.codename)):
        tests.append({"testcase": ev.codename, "outcome": ev.outcome, "text": list(ev.text or [])})
    return {"id": sub.id, "state": st, "score": r.score if r else None,
            "compilation": r.compilation_outcome if r else None, "tests": tests}


def main():
    if sys.argv[1] == "contest":
        make_contest(*sys.argv[2:5])
        return 0
    if sys.argv[1] == "results":
        return read_results(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
