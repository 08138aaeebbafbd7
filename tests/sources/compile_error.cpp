/*
 * Must not compile: main prints a name that nothing declares.
 */
#include <iostream>

int main()
{
    std::cout << undeclared_name;
    return 0;
}
