// Does not compile: a statement without its semicolon.
int main()
{
    int n = 0
    return n;
}
