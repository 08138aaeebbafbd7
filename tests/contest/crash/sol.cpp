// Says why on standard error, then crashes.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "giving up on N\n");
    volatile int* nowhere = nullptr;
    return *nowhere;
}
