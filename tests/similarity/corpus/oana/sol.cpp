/*
 * Turns each multiple into a string and looks for exactly one change between neighbouring digits,
 * whose position gives both run lengths.
 */
#include <iostream>
#include <string>
using namespace std;

int main()
{
    freopen("duodigit.in", "r", stdin);
    freopen("duodigit.out", "w", stdout);
    long long n;
    cin >> n;
    for (long long m = n; m <= 999999990LL; m += n) {
        string buf = to_string(m);
        int len = buf.size(), changes = 0, at = 0;
        for (int i = 1; i < len; i++)
            if (buf[i] != buf[i - 1]) {
                changes++;
                at = i;
            }
        // 777 has no change and 1221 has two; both are passed over.
        if (changes == 1) {
            cout << at << " " << buf[0] << " " << len - at << " " << buf[len - 1] << "\n";
            return 0;
        }
    }
    cout << "-1\n";
    return 0;
}
