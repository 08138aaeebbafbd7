// Builds for seconds: a test watches its compiler while it runs. Each loop stays
// under the compiler's count of iterations; the work is far over what a test waits.
constexpr long spin(long n)
{
    long s = 0;
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < 200000; ++j)
            s += (i ^ j) & 1;
    return s;
}
constexpr long spun = spin(200000);
int main() { return spun == 0; }
