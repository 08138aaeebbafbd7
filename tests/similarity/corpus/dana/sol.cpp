// duodigit: try every multiple of N in turn
#include <iostream>
#include <fstream>
using namespace std;

// true when x is a run of one digit followed by a run of another
bool split_runs(long long x, int &lead, int &first, int &trail, int &last)
{
    int a = 0, b = 0, d = x % 10, e;
    while (x > 0 && x % 10 == d) {
        x /= 10;
        ++b;
    }
    if (x == 0)
        return false;
    e = x % 10;
    while (x > 0 && x % 10 == e) {
        x /= 10;
        ++a;
    }
    if (x > 0)
        return false;
    lead = a;
    first = e;
    trail = b;
    last = d;
    return true;
}

int main()
{
    ifstream in("duodigit.in");
    ofstream out("duodigit.out");
    long long n;
    in >> n;
    int a, s, b, t;
    for (long long p = n; p <= 999999990LL; p += n) {
        if (split_runs(p, a, s, b, t)) {
            out << a << " " << s << " " << b << " " << t << endl;
            return 0;
        }
    }
    out << -1 << endl;
    return 0;
}
