# two runs of digits
MAXV = 999999990


def gen():
    # every number made of two runs, with how it is made
    out = []
    size = 2
    while size < 10:
        for first_len in range(1, size):
            for d1 in range(1, 10):
                for d2 in range(10):
                    if d1 == d2:
                        continue
                    num = int(str(d1) * first_len + str(d2) * (size - first_len))
                    if num <= MAXV:
                        out.append((num, first_len, d1, size - first_len, d2))
        size += 1
    out.sort()
    return out


def answer(k):
    for num, first_len, d1, second_len, d2 in gen():
        if num % k == 0:
            return "%d %d %d %d" % (first_len, d1, second_len, d2)
    return "-1"


with open("duodigit.in") as src:
    k = int(src.read())
with open("duodigit.out", "w") as dst:
    dst.write(answer(k) + "\n")
