/*
 * Must not compile: the declaration of n lacks its semicolon.
 */
#include <stdio.h>

int main(void)
{
    int n = 0
    return n;
}
