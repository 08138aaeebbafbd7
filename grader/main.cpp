// grade: grades one submission, or with --contest a whole contest folder, or with
// --similarity compares a contest's sources alone. They share nothing here but the
// choice: none runs under another.
#include "grader/contest/command_line.h"
#include "grader/contest/contest.h"
#include "grader/contest/similarity_run.h"
#include "grader/grading/grading.h"

int main(int argc, char** argv)
{
    if (command_line_names(argc, argv, "--similarity"))
        return similarity_main(argc, argv);
    if (command_line_names(argc, argv, "--contest"))
        return contest_main(argc, argv);
    return grading_main(argc, argv);
}
