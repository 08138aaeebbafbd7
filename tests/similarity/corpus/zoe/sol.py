def main():
    with open("duodigit.in") as f:
        n = int(f.readline())
    best = None
    for size in range(2, 10):
        for first in range(1, 10):
            for second in range(0, 10):
                if first == second:
                    continue
                for cut in range(1, size):
                    number = 0
                    for pos in range(size):
                        number = number * 10 + (first if pos < cut else second)
                    if number > 999999990 or number % n:
                        continue
                    if best is None or number < best[0]:
                        best = (number, cut, first, size - cut, second)
        if best:
            break
    with open("duodigit.out", "w") as g:
        if best:
            g.write("%d %d %d %d\n" % best[1:])
        else:
            g.write("-1\n")


main()
