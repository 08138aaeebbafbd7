# Half right: finds the answer, then gets the trailing digit wrong.
n = int(open("duodigit.in").read().split()[0])
found = None
for length in range(2, 10):
    for m in range(1, length):
        for s in range(1, 10):
            for t in range(10):
                v = int(str(s) * m + str(t) * (length - m))
                if t != s and v <= 999999990 and v % n == 0 and (found is None or v < found[0]):
                    found = (v, m, s, length - m, t)
with open("duodigit.out", "w") as out:
    if found is None:
        out.write("-1")
    else:
        v, m, s, k, t = found
        wrong = (t + 1) % 10 if (t + 1) % 10 != s else (t + 2) % 10
        out.write("%d %d %d %d" % (m, s, k, wrong))
