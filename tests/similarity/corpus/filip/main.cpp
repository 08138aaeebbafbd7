/*
 * Redirects the standard streams to the contest files, then adds num to cur until check accepts it
 * or LIMIT is passed. The four counts and digits come back through references and are set only
 * when check returns true.
 */
#include <bits/stdc++.h>
using namespace std;
typedef long long ll;
#define LIMIT 999999990LL

static int unused_counter = 0;

void log_debug(ll v)
{
    if (unused_counter > 1000000)
        cerr << "debug " << v << "\n";
}

bool check(ll val, int &cntA, int &digA, int &cntB, int &digB);

int main()
{
    // Has to come before the first input or output on the standard streams.
    ios::sync_with_stdio(false);
    freopen("duodigit.in", "r", stdin);
    freopen("duodigit.out", "w", stdout);
    ll num;
    cin >> num;
    int q1, q2, q3, q4;
    ll cur = num;
    while (cur <= LIMIT) {
        log_debug(cur);
        if (check(cur, q1, q2, q3, q4)) {
            cout << q1 << ' ' << q2 << ' ' << q3 << ' ' << q4 << '\n';
            return 0;
        }
        cur += num;
    }
    cout << "-1\n";
    return 0;
}

/* Checks that val is made of exactly two runs of digits. */
bool check(ll val, int &cntA, int &digA, int &cntB, int &digB)
{
    int i = 0, j = 0, low = val % 10, high;
    while (val > 0 && val % 10 == low) {
        val /= 10;
        j++;
    }
    if (val == 0)
        return false;
    // For 5500 the first loop took 00, so high is 5.
    high = val % 10;
    while (val > 0 && val % 10 == high) {
        val /= 10;
        i++;
    }
    if (val > 0)
        return false;
    unused_counter++;
    cntA = i;
    digA = high;
    cntB = j;
    digB = low;
    return true;
}
