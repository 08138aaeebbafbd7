// grade: grades one submission, or with --contest a whole contest folder. The two
// share nothing here but the choice: neither runs under the other.
#include "grader/contest/command_line.h"
#include "grader/contest/contest.h"
#include "grader/grading/grading.h"

int main(int argc, char** argv)
{
    if (contest_wanted(argc, argv))
        return contest_main(argc, argv);
    return grading_main(argc, argv);
}
