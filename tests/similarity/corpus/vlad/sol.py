LIMIT = 999999990


def candidates():
    result = []
    for length in range(2, 10):
        for lead in range(1, length):
            for a in range(1, 10):
                for b in range(10):
                    if a == b:
                        continue
                    value = int(str(a) * lead + str(b) * (length - lead))
                    if value <= LIMIT:
                        result.append((value, lead, a, length - lead, b))
    result.sort()
    return result


def solve(n):
    for value, lead, a, trail, b in candidates():
        if value % n == 0:
            return "%d %d %d %d" % (lead, a, trail, b)
    return "-1"


with open("duodigit.in") as f:
    n = int(f.read())
with open("duodigit.out", "w") as g:
    g.write(solve(n) + "\n")
