import sys


def two_runs(x):
    s = str(x)
    i = 1
    while i < len(s) and s[i] == s[0]:
        i += 1
    if i == len(s):
        return None
    j = i
    while j < len(s) and s[j] == s[i]:
        j += 1
    if j != len(s):
        return None
    return (i, s[0], len(s) - i, s[i])


def main():
    n = int(open("duodigit.in").read().split()[0])
    m = n
    out = open("duodigit.out", "w")
    while m <= 999999990:
        r = two_runs(m)
        if r:
            out.write("%d %s %d %s\n" % r)
            return
        m += n
    out.write("-1\n")


main()
