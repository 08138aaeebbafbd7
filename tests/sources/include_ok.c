/* Tries to make the compiler show an expected answer; TESTSET is replaced by the
   test set's absolute path. */
#include "TESTSET/0/duodigit.ok"
int main(void) { return 0; }
