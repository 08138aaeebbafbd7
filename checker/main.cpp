// checker: grades one test of the task duodigit (duodigit.out against duodigit.ok).
#include "run.h"
#include "textfile.h"

int main(int argc, char** argv)
{
    start_text_files();
    run_checker(argc, argv);
}
