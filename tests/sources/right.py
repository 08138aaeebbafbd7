# A right answer in Python 3. Trying the multiples of N one by one would take millions
# of steps for some N; there are only a few thousand two-run numbers up to the bound,
# so this tries those in increasing order instead.
BOUND = 999999990


def two_run_numbers():
    found = []
    for length in range(2, 11):
        for lead in range(1, length):
            for s in range(1, 10):
                for t in range(10):
                    if t != s:
                        value = int(str(s) * lead + str(t) * (length - lead))
                        if value <= BOUND:
                            found.append((value, lead, s, length - lead, t))
    return sorted(found)


def main():
    with open("duodigit.in") as f:
        n = int(f.read().split()[0])
    answer = "-1"
    for value, m, s, k, t in two_run_numbers():
        if n > 0 and value % n == 0:
            answer = "%d %d %d %d" % (m, s, k, t)
            break
    with open("duodigit.out", "w") as f:
        f.write(answer)


main()
