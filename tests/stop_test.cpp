// The run-time error stop: its line after earlier output, its exit code, its location.
#include "harness.h"

namespace {

const std::string probe = STOP_PROBE_BIN;

TEST(RunTimeErrorStop, LineComesLastWithNumberAndSite)
{
    struct {
        const char* bytes;
        const char* number;
        const char* site;
        int code;
        std::string line;
    } cases[] = {
        {"3", "2", "a", 2, "Runtime error 002 at 0001:0010.\r\n"},
        {"3", "106", "b", 106, "Runtime error 106 at 0002:00A0.\r\n"},
        {"300", "5", "b", 5, "Runtime error 005 at 0002:00A0.\r\n"},  // output past one block
        {"0", "162", "a", 162, "Runtime error 162 at 0001:0010.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " at " + c.site);
        temp_dir dir;
        run_result r = run_in(dir.path, probe, {.args = {c.bytes, c.number, c.site}});
        EXPECT_EQ(r.code, c.code);
        std::string before(std::stoul(c.bytes), 'x');
        EXPECT_TRUE(same_bytes(before + "\r\n" + c.line, r.out));
        EXPECT_TRUE(same_bytes("", r.files["held.txt"]));   // report text is lost at a stop
    }
}

TEST(RunTimeErrorStop, SameSiteSameLocationEveryRun)
{
    temp_dir one, two;
    run_result a = run_in(one.path, probe, {.args = {"1", "2", "b"}});
    run_result b = run_in(two.path, probe, {.args = {"1", "2", "b"}});
    EXPECT_EQ(a.out, b.out);
}

} // namespace
