/*
 * Table-driven checks of small launch helpers: choosing an actor seed from an optional name, an
 * optional user and actor bytes, making a launch folder absolute without touching the disk,
 * bounding a share link read from a descriptor, and shortening paths and error texts for display.
 * The share-link cases go through a real pipe fed by a writer thread, so the reader's byte bound
 * and end-of-input handling are exercised as they would be on a live descriptor.
 */
#include "files_app/actor_seed.hpp"
#include "files_app/content_pages.hpp"
#include "files_app/folder_argument.hpp"
#include "files_app/launch_hooks.hpp"
#include "received_shares/share_link_input.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace file_explorer;

// Per the cases, a non-empty name wins, then a non-empty user gives "files-" plus that user, and
// otherwise the seed is the form derived from the actor bytes; the one-byte name in the fourth row
// is passed over just like an empty one.
TEST(ActorSeed, FirstUsableSourceWins)
{
    std::vector<uint8_t> actor { 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0x00 };
    struct Case {
        std::optional<std::string> vane;
        std::optional<std::string> user;
        std::string want;
    } cases[] = {
        { "my-app", "u1", "my-app" },
        { "", "u1", "files-u1" },
        { std::nullopt, "u1", "files-u1" },
        { std::string("\xff"), std::nullopt, "files-abcdef012345" },
        { std::nullopt, "", "files-abcdef012345" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(files_app::choose_actor_seed(c.vane, c.user, actor), c.want);
}

// Nothing is resolved or normalised: the relative path is joined to the working directory with its
// ".." kept, the absolute one returns unchanged with its "." kept, and an empty path is an error
// with a fixed text.
TEST(LaunchFolder, MadeAbsoluteLexically)
{
    auto cwd = std::filesystem::current_path();
    EXPECT_EQ(files_app::make_absolute_lexically("a/../b").value(), cwd / "a/../b");
    EXPECT_EQ(files_app::make_absolute_lexically("/x/./y").value(), std::filesystem::path("/x/./y"));
    auto empty = files_app::make_absolute_lexically("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "cannot make an empty path absolute");
}

namespace {

// Feeds `bytes` to read_share_link through a pipe, from a writer thread.
received_shares::LinkOutcome read_from_pipe(std::string const& bytes)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The writer has its own thread because a pipe holds only a limited amount, so writing the 10
    // MiB case before reading would block this thread.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            auto n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break; // the reader stopped at its bound
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    // The read end is closed only after the reader returns; from then on the writer's next write
    // fails, which ends its loop, and only then is it joined.
    auto outcome = received_shares::read_share_link(fds[0]);
    ::close(fds[0]);
    writer.join();
    return outcome;
}

// Reduces an outcome to its failure's message id, or "admitted" for any other outcome, so each
// case compares one string.
std::string failure_of(received_shares::LinkOutcome const& outcome)
{
    if (auto const* f = std::get_if<received_shares::LinkFailure>(&outcome))
        return f->message_id;
    return "admitted";
}

}

TEST(ShareLinkInput, BoundsTextAndLineEnds)
{
    // Ignored so that writing to a pipe whose reader has closed returns an error to the writer
    // thread instead of ending the test process.
    signal(SIGPIPE, SIG_IGN);
    // The bound lies between 16384 and 16385 bytes: the first passes it and fails later as not
    // available. Input made only of line ends counts as empty, while leading spaces and trailing
    // line ends still let a link reach the availability check.
    struct Case {
        std::string input;
        std::string want;
    } cases[] = {
        { std::string(16384, 'a'), "files-received-not-available" },
        { std::string(16385, 'a'), "files-received-link-too-large" },
        { std::string(10 << 20, 'a'), "files-received-link-too-large" },
        { "\r\n\r\n\n", "files-received-link-empty" },
        { "", "files-received-link-empty" },
        { "link\xff", "files-received-link-invalid-text" },
        { "  link\r\n\r\n", "files-received-not-available" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(failure_of(read_from_pipe(c.input)), c.want) << c.input.substr(0, 20);
    // An invalid descriptor gives the read-failed message, not the empty-link one.
    EXPECT_EQ(failure_of(received_shares::read_share_link(-1)), "files-received-link-read-failed");
}

TEST(ContentPages, ShortensPathsAndErrors)
{
    using files_app::error_excerpt;
    using files_app::shorten_path;
    EXPECT_EQ(shorten_path("/short", 22), "/short");
    // The end of the path is kept and the ellipsis counts toward the limit: a limit of 10 leaves
    // the ellipsis plus the last 9 characters.
    EXPECT_EQ(shorten_path("/a/very/long/path/that/goes/on", 10), "…t/goes/on");
    // Limits count characters, not bytes: a limit of 5 keeps four multi-byte characters and the
    // ellipsis.
    EXPECT_EQ(shorten_path("/ä/ö/ü/ß/é", 5), "…/ß/é");
    // Only the text after the colon and space is kept; a message without a colon stays whole.
    EXPECT_EQ(error_excerpt("Could not open this folder: Permission denied"), "Permission denied");
    EXPECT_EQ(error_excerpt("no colon here"), "no colon here");
    // 26 characters stay whole; 27 are cut to 25 and an ellipsis.
    EXPECT_EQ(error_excerpt("x: " + std::string(26, 'e')), std::string(26, 'e'));
    EXPECT_EQ(error_excerpt("x: " + std::string(27, 'e')), std::string(25, 'e') + "…");
    // Truncation also counts characters, so the two multi-byte letters kept are never split.
    EXPECT_EQ(files_app::truncate_chars("äöü", 2), "äö");
}
