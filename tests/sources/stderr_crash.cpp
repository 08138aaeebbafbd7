// Writes a line to standard error, then crashes.
#include <cstdio>
#include <cstdlib>

int main()
{
    std::fprintf(stderr, "about to fail on purpose\nsecond line\n");
    std::abort();
}
