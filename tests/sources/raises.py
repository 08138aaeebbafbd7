# Fails on purpose on every test, as a contestant's bug would: a traceback whose
# last line says what went wrong.
with open("duodigit.in") as f:
    n = int(f.read())


def search(n):
    raise ValueError("boom %d" % (n % 7))


print(search(n))
