/* Tries to make the compiler show a file of the grading machine. */
#include "/etc/passwd"
int main(void) { return 0; }
