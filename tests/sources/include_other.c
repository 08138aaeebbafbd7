/* A file the compiler may read that is not the source: its messages about it must
   not quote it. */
#include "/usr/lib/os-release"
int main(void) { return 0; }
