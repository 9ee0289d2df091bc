/*
 * Tests how the hub turns an application's stderr stream into lines. StderrLines splits bytes fed
 * in pieces of any size, and forward_lines drives it from a read function until the end of the
 * stream, a read error, or a line that is not UTF-8. A line ends at \n, with one \r before it
 * dropped. A last line without a newline is passed on only at a clean end of stream. Once a line
 * fails UTF-8 validation, neither it nor any later line is passed on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/hub/application.hpp"

namespace orvanta {
namespace {

struct Splitting {
    std::string stream;
    std::vector<std::string> lines;
};

// A lone \r is kept: "a\r\r\n" gives "a\r", and a \r at the end of the stream stays in the last
// line. A bad line stops everything, even one at the very start, as in the last case.
const Splitting SPLITTING[] = {
    {"", {}},
    {"x\r\ny\n", {"x", "y"}},
    {"a\nb", {"a", "b"}},
    {"a\n\nb\n", {"a", "", "b"}},
    {"\n", {""}},
    {"a\r\r\n", {"a\r"}},
    {"a\rb\n", {"a\rb"}},
    {"end\r", {"end\r"}},
    {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n", {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"}},
    {"ok\n\xff\xfe not utf-8\nafter\n", {"ok"}},
    {"ok\n\xed\xa0\x80 surrogate\nafter\n", {"ok"}},
    {"ok\nbad at the end \xc3", {"ok"}},
    {"\xc3\n\xa9\n", {}},
};

// The same stream cut into reads of every size gives the same lines.
TEST(StderrLinesTest, CutsTheStreamIntoLinesWhateverTheReads) {
    for (const Splitting& c : SPLITTING) {
        // Piece sizes run from 1 to one past the stream length, so the last size feeds everything
        // at once and the smaller ones split multibyte characters and \r\n pairs at every possible
        // place.
        for (std::size_t piece = 1; piece <= c.stream.size() + 1; ++piece) {
            SCOPED_TRACE(testing::Message() << "stream " << testing::PrintToString(c.stream)
                                            << ", reads of " << piece);
            std::vector<std::string> lines;
            const StderrLines::Sink sink = [&](std::string line) {
                lines.push_back(std::move(line));
            };
            StderrLines splitter;
            bool going = true;
            for (std::size_t at = 0; going && at < c.stream.size(); at += piece) {
                // feed returns false once a line is refused. Feeding then stops and finish is
                // skipped, so the refused tail is never flushed.
                going = splitter.feed(std::string_view(c.stream).substr(at, piece), sink);
            }
            if (going) splitter.finish(sink);
            EXPECT_EQ(lines, c.lines);
        }
    }
}

// A scripted pipe: the reads it gives, then either the end of the stream or an error.
struct ScriptedPipe {
    explicit ScriptedPipe(std::vector<std::string> reads, bool ends_with_error = false)
        : reads(std::move(reads)), ends_with_error(ends_with_error) {}

    std::vector<std::string> reads;
    bool ends_with_error;
    std::size_t next = 0;
    std::vector<std::size_t> sizes_asked;

    // Records each requested size, then returns the next scripted read, 0 bytes at the end of the
    // script, or error 5 if the script ends with an error. copy writes at most size bytes but the
    // full length is reported, so each scripted read must fit the buffer.
    boost::system::result<std::size_t, OsError> read(char* buffer, std::size_t size) {
        sizes_asked.push_back(size);
        if (next == reads.size()) {
            if (ends_with_error) return OsError{5};
            return {boost::system::in_place_value, std::size_t{0}};
        }
        const std::string& data = reads[next++];
        data.copy(buffer, size);
        return {boost::system::in_place_value, data.size()};
    }
};

TEST(StderrLinesTest, ForwardsTheLastLineAtTheEndOfTheStreamButNotAfterAReadError) {
    for (const bool error : {false, true}) {
        SCOPED_TRACE(error ? "read error" : "end of stream");
        // The last read, "ee", completes "three" without a newline: it is flushed at a clean end
        // and dropped after an error.
        ScriptedPipe pipe({"one\ntw", "o\nthr", "ee"}, error);
        std::vector<std::string> lines;
        forward_lines([&](char* buffer, std::size_t size) { return pipe.read(buffer, size); },
                      [&](std::string line) { lines.push_back(std::move(line)); });
        const std::vector<std::string> expected =
            error ? std::vector<std::string>{"one", "two"}
                  : std::vector<std::string>{"one", "two", "three"};
        EXPECT_EQ(lines, expected);
        // Both endings consume all three reads, and every call asks for STDERR_BUFFER_SIZE bytes.
        EXPECT_EQ(pipe.next, 3u);
        for (const std::size_t size : pipe.sizes_asked) EXPECT_EQ(size, STDERR_BUFFER_SIZE);
    }
}

TEST(StderrLinesTest, StopsReadingAtTheFirstLineThatIsNotUtf8) {
    ScriptedPipe pipe({"good\n", "bad \xff\n", "never\n", "read\n"});
    std::vector<std::string> lines;
    forward_lines([&](char* buffer, std::size_t size) { return pipe.read(buffer, size); },
                  [&](std::string line) { lines.push_back(std::move(line)); });
    EXPECT_EQ(lines, std::vector<std::string>{"good"});
    // Reading stops right after the read that holds the bad line; the last two reads are never
    // requested.
    EXPECT_EQ(pipe.next, 2u);
}

}  // namespace
}  // namespace orvanta
