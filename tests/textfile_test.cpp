// Text files under a pending failure, and openings that must fail with DOS numbers.
#include "harness.h"
#include "scan.h"
#include "status.h"

#include <gtest/gtest.h>

#include <list>
#include <sys/stat.h>

namespace {

// The pending number is global and outlives a test, so the fixture zeroes it on both sides;
// otherwise one test's leftover failure would make the next test's calls do nothing.
class TextFile : public ::testing::Test {
protected:
    void SetUp() override { io_status = 0; }
    void TearDown() override { io_status = 0; }
    text_file bind(const std::string& name)
    {
        // The list never moves its elements, so the pointer from c_str() stays valid when a later
        // bind adds another name.
        names.push_back(dir / name);
        text_file f;
        assign_file(f, names.back().c_str());
        return f;
    }
    temp_dir dir;
    std::list<std::string> names;   // stable storage for the bound names
};

TEST_F(TextFile, FailedOpeningStaysPendingThroughAGoodOne)
{
    ASSERT_TRUE(write_file(dir / "there", "42"));
    text_file missing = bind("missing"), there = bind("there");
    open_read(missing);
    EXPECT_EQ(io_status, 2);
    EXPECT_EQ(missing.mode, file_mode::closed);
    open_read(there);
    EXPECT_EQ(there.mode, file_mode::input);
    // A successful opening does not clear the earlier number. The first query returns 2 and resets
    // it, the second returns 0, and only then can the read deliver 42.
    EXPECT_EQ(io_status, 2);
    EXPECT_EQ(query_io_status(), 2);
    EXPECT_EQ(query_io_status(), 0);
    EXPECT_EQ(read_number(there), 42);
}

TEST_F(TextFile, PendingFailureReadsAndWritesNothing)
{
    ASSERT_TRUE(write_file(dir / "in", "x 42"));
    text_file in = bind("in"), out = bind("out");
    open_read(in);
    create_file(out);
    write_text(out, "kept");
    ASSERT_EQ(io_status, 0);

    set_io_status(5);
    EXPECT_EQ(read_number(in), 0);
    // While a number is pending, end of data is reported even though "x 42" is unread.
    EXPECT_TRUE(at_end_of_data(in));
    write_text(out, "lost");
    write_number(out, 7);
    end_line(out);
    close_file(out);                        // done all the same: held text goes out
    EXPECT_EQ(io_status, 5);
    EXPECT_EQ(out.mode, file_mode::closed);
    EXPECT_TRUE(same_bytes("kept", read_file(dir / "out")));

    EXPECT_EQ(query_io_status(), 5);
    EXPECT_FALSE(at_end_of_data(in));  // nothing was consumed while pending
    EXPECT_EQ(peek_byte(in), 'x');
}

TEST_F(TextFile, WriteToAClosedFileIs105AndSkipsTheLine)
{
    text_file never = bind("never");
    write_text(never, "Test ");
    EXPECT_EQ(io_status, 105);
    write_number(never, 3);
    end_line(never);
    EXPECT_EQ(io_status, 105);
}

TEST_F(TextFile, OpeningsFailWithDosNumbers)
{
    // A regular file used as a directory gives 3 for "plain/below", while a missing last name
    // gives 2.
    ASSERT_TRUE(write_file(dir / "plain", "1"));
    ::mkdir((dir / "folder").c_str(), 0755);
    struct {
        const char* name;
        void (*open)(text_file&);
        std::uint16_t number;
    } cases[] = {
        {"missing", open_read, 2},
        {"plain/below", open_read, 3},
        {"folder", open_read, 5},
        {"missing", open_append, 2},
        {"folder", open_append, 5},
        {"plain", create_file, 80},     // never empties an existing file
        {"folder", create_file, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text_file f = bind(c.name);
        c.open(f);
        // Querying also clears the number, so each row starts from 0.
        EXPECT_EQ(query_io_status(), c.number);
        EXPECT_EQ(f.mode, file_mode::closed);
    }
    EXPECT_EQ(read_file(dir / "plain"), "1");
}

TEST_F(TextFile, OutputGoesOutInBlocksOf128)
{
    text_file f = bind("out");
    create_file(f);
    write_text(f, std::string(127, 'a'));
    EXPECT_EQ(read_file(dir / "out").size(), 0u);
    // This makes 129 bytes: the first 128 go out as a block and 'c' stays held until the close.
    write_text(f, "bc");
    EXPECT_EQ(read_file(dir / "out").size(), 128u);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int.
    write_number(f, -2147483647 - 1);
    end_line(f);
    // Closing sends the 14 held bytes: 'c', 11 characters of number and the line end, 142 in all.
    close_file(f);
    EXPECT_EQ(io_status, 0);
    EXPECT_TRUE(same_bytes(std::string(127, 'a') + "bc-2147483648\r\n", read_file(dir / "out")));
}

} // namespace
