// Every committed expected answer is what the reference solver writes for its input.
#include "harness.h"

#include <sys/stat.h>

namespace {

TEST(TestSet, ExpectedAnswersAreTheSolvers)
{
    const std::string tests = TESTSET_DIR;
    for (int k = 0; k <= 9; ++k) {
        std::string folder = tests + "/" + std::to_string(k);
        SCOPED_TRACE(folder);
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << "ten tests, 0 to 9";
        std::string in = read_file(folder + "/duodigit.in");
        ASSERT_GE(in.size(), 3u);
        EXPECT_EQ(in.substr(in.size() - 2), "\r\n");
        temp_dir dir;
        run_result r = run_in(dir.path, DUODIGIT_BIN, {.files = {{"duodigit.in", in}}});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(same_bytes(read_file(folder + "/duodigit.ok"), r.files["duodigit.out"]));
    }
}

} // namespace
