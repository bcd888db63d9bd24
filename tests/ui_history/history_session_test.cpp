/*
 * Drives a HistorySession through a fake transport and checks what the history mode shows: paged
 * rows newest first, a preselected version, row wording, previews, comparison with the current
 * text, restore outcomes, and the restore, undo and redo chain. Each test builds a Session helper
 * that owns the transport, a source made from it and the session under test, then calls open
 * before reading anything. The test can then inspect what the session asked of the fake through
 * its recorded page queries, content reads, review count and requests. The last two tests check
 * line_diff and HistoryTexts on their own.
 */
#include "fake_transport.hpp"

#include "platform/ui/history/history_session.hpp"
#include "platform/ui/history/line_diff.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace history_test;

namespace {

// Bundles a fake transport holding the given number of versions with a source and a session built
// from it. Members are initialized in declaration order, so transport and source exist before
// session reads the source's presentation and preview. Declaring session above source would
// dereference a null unique_ptr.
struct Session {
    std::shared_ptr<FakeTransport> transport;
    std::unique_ptr<HistorySource> source;
    HistorySession session;

    explicit Session(std::size_t versions, bool names = true)
        : transport(std::make_shared<FakeTransport>(versions))
        , source(make_source(transport, names))
        , session(HistoryTexts(&source->presentation()), source->preview())
    {
    }
    // Opens on the source's target. A version id asks the session to preselect that version, and
    // nullopt leaves the newest selected.
    void open(std::optional<std::string> version = std::nullopt) { session.open(source->target(), std::move(version)); }
};

// Checks the lowercase version 4 UUID form, where the version nibble is 4 and the variant nibble
// is 8, 9, a or b.
bool is_uuid_v4(std::string const& text)
{
    static std::regex const form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return std::regex_match(text, form);
}

}

TEST(HistorySession, ReadsTheTimelinePageByPageNewestFirst)
{
    // With 120 versions and pages of 50, the first page holds v0120 down to v0071. The second page
    // query therefore starts after v0071, and the third page, fetched by select(110), brings rows
    // 100 to 119.
    Session s(120);
    s.open();
    ASSERT_EQ(s.session.rows().size(), 50u);
    EXPECT_EQ(s.session.rows().front().id, "v0120");
    EXPECT_TRUE(s.session.rows().front().current);
    EXPECT_FALSE(s.session.rows()[1].current);
    EXPECT_EQ(s.session.total_versions(), 120u);
    EXPECT_EQ(s.session.selected(), 0u);
    EXPECT_TRUE(s.session.has_more());
    EXPECT_TRUE(s.session.load_more());
    EXPECT_EQ(s.session.rows().size(), 100u);
    EXPECT_EQ(s.transport->page_queries.back().after, "v0071");
    // Selecting past the listed rows reads on until the row is listed; past the end it fails.
    EXPECT_TRUE(s.session.select(110));
    // Row 110 is 110 steps below v0120, so it is v0010, and all 120 rows are now listed.
    EXPECT_EQ(s.session.rows()[110].id, "v0010");
    EXPECT_FALSE(s.session.has_more());
    EXPECT_FALSE(s.session.load_more());
    // Index 120 is one past the last row, so select fails and the previous selection stays.
    EXPECT_FALSE(s.session.select(120));
    EXPECT_EQ(s.session.selected(), 110u);
}

TEST(HistorySession, OpensOnAPreselectedVersionOnAnOlderPage)
{
    // v0003 is row 77 of 80, on the second page, so the session reads past the first page to find
    // it.
    Session s(80);
    s.open("v0003");
    ASSERT_TRUE(s.session.selected());
    EXPECT_EQ(s.session.rows()[*s.session.selected()].id, "v0003");
    EXPECT_EQ(s.session.preview().title, "File revision v0003");
    EXPECT_EQ(s.session.preview().body, "text 3\n");
    // An unknown version leaves the newest selected.
    s.open("nope");
    EXPECT_EQ(s.session.selected(), 0u);
}

TEST(HistorySession, RowsNameTheActionThePersonOrTheDeviceAndTheTime)
{
    struct Case {
        std::string provenance;
        std::string action;
    };
    // Provenances are added oldest first, so case i appears at row size-1-i. The unknown
    // provenance Teleport falls back to Changed.
    Case const cases[] = {
        { "Create", "Created" }, { "Edit", "Edited" }, { "Rename", "Renamed" }, { "Move", "Moved" },
        { "Delete", "Deleted" }, { "Restore", "Restored" }, { "ConflictResolution", "Resolved conflict" },
        { "Teleport", "Changed" },
    };
    // Runs once with names resolved and once without; without names, the person column shows the
    // device id.
    for (bool names : { true, false }) {
        Session s(0, names);
        for (auto const& c : cases)
            s.transport->add(c.provenance, "x");
        s.open();
        ASSERT_EQ(s.session.rows().size(), std::size(cases));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            auto const& row = s.session.rows()[std::size(cases) - 1 - i];
            EXPECT_EQ(row.action, cases[i].action) << cases[i].provenance;
            EXPECT_EQ(row.device, "a0a1a2a3a4a5");
            EXPECT_EQ(row.person, names ? "Ada" : "a0a1a2a3a4a5");
            EXPECT_FALSE(row.time.empty());
        }
    }
}

TEST(HistorySession, PreviewGetsTheBytesNoReferenceOrTheReadError)
{
    Session s(0);
    // These four versions cover the preview paths: readable text, no content reference, a read
    // failing with TooLarge, and a read reporting NoContent.
    auto const text = s.transport->add("Edit", "hello\n");
    auto const bare = s.transport->add("Edit", std::nullopt);
    auto const large = s.transport->add("Edit", "big");
    s.transport->content_errors[large] = ReadError::TooLarge;
    auto const gone = s.transport->add("Edit", "gone");
    s.transport->content_errors[gone] = ReadError::NoContent;
    struct Case {
        std::string id;
        std::string body;
    };
    // NoContent from a read gets the same wording as a version with no reference at all, while
    // TooLarge is named as an error.
    Case const cases[] = {
        { text, "hello\n" },
        { bare, "no content reference" },
        { large, "error TooLarge" },
        { gone, "no content reference" },
    };
    s.open();
    for (auto const& c : cases) {
        ASSERT_TRUE(s.session.select_id(c.id));
        EXPECT_EQ(s.session.preview().title, "File revision " + c.id);
        EXPECT_EQ(s.session.preview().body, c.body) << c.id;
    }
    // A version without a content reference is never read.
    EXPECT_EQ(std::ranges::count(s.transport->content_reads, bare), 0);
}

TEST(HistorySession, ComparesTextWithTheCurrentContent)
{
    Session s(0);
    // The version added last is the current content. Against it, old differs on one line and lacks
    // the last line, and binary holds a NUL byte.
    auto const old = s.transport->add("Create", "one\ntwo\nthree\n");
    auto const binary = s.transport->add("Edit", std::string("a\0b", 3));
    s.transport->add("Edit", "one\nTWO\nthree\nfour\n");
    s.open();
    ASSERT_TRUE(s.session.select_id(old));
    s.session.set_comparing(true);
    std::vector<DiffLine> const expected {
        { DiffLine::Kind::Same, "one" },
        { DiffLine::Kind::Removed, "two" },
        { DiffLine::Kind::Added, "TWO" },
        { DiffLine::Kind::Same, "three" },
        { DiffLine::Kind::Added, "four" },
    };
    // Lines are compared without their newline. The changed line shows as Removed then Added, and
    // the extra final line as Added.
    EXPECT_EQ(s.session.diff(), expected);
    EXPECT_TRUE(s.session.compare_note().empty());
    // Comparing stays on after set_comparing. Row 0 is the current version itself, so there is no
    // diff and the note says so instead.
    ASSERT_TRUE(s.session.select(0));
    EXPECT_EQ(s.session.compare_note(), "This version has the same text as the current one");
    ASSERT_TRUE(s.session.select_id(binary));
    // The NUL byte makes the version non-text, so there are no diff lines, only the note.
    EXPECT_TRUE(s.session.diff().empty());
    EXPECT_EQ(s.session.compare_note(), "Only text versions can be compared");
}

TEST(HistorySession, EveryOutcomeIsSaidInOneSentence)
{
    struct Case {
        OutcomeKind kind;
        std::string text;
    };
    Case const cases[] = {
        { OutcomeKind::Unchanged, "This restore was already applied; nothing changed" },
        { OutcomeKind::RecoveryPending, "This restore is being recovered after an interruption; check again shortly" },
        { OutcomeKind::ReviewRequired, "The history changed; review again" },
        { OutcomeKind::NotVisible, "This file or version is not visible to you" },
        { OutcomeKind::ReadOnly, "This file cannot be changed" },
        { OutcomeKind::PendingWrites, "Local changes are still being saved; try again shortly" },
        { OutcomeKind::UnsupportedOwner, "Restore is not possible here: no mapping" },
        { OutcomeKind::Unavailable, "The history service cannot answer right now" },
        { OutcomeKind::InvalidRequest, "The restore request was not valid" },
    };
    // Each outcome is produced twice: once as the review refusing before any restore is sent, and
    // once as the restore's own answer.
    for (bool from_review : { false, true }) {
        for (auto const& c : cases) {
            // Three versions give rows 0 to 2, so select(2) picks the oldest, which is not the
            // current version.
            Session s(3);
            Outcome outcome { .kind = c.kind, .mapping = "no mapping" };
            (from_review ? s.transport->review_error : s.transport->restore_outcome) = outcome;
            s.open();
            ASSERT_TRUE(s.session.select(2));
            s.session.restore();
            ASSERT_TRUE(s.session.last_outcome());
            EXPECT_EQ(s.session.last_outcome()->kind, c.kind);
            EXPECT_EQ(s.session.last_outcome()->text, c.text);
            // A refused review sends no restore.
            EXPECT_EQ(s.transport->requests.size(), from_review ? 0u : 1u);
            // Unchanged means the intent is applied: it can be undone like an applied one.
            EXPECT_EQ(s.session.can_undo(), c.kind == OutcomeKind::Unchanged && !from_review);
        }
    }
}

TEST(HistorySession, RestoreUndoAndRedoChainTheirIntentsAndReadTheHistoryAgain)
{
    // Three versions to start with. The restore adds a fourth, the undo a fifth and the redo a
    // sixth, and each is read back after its request.
    Session s(3);
    s.open();
    ASSERT_TRUE(s.session.select_id("v0001"));
    EXPECT_FALSE(s.session.can_undo());
    EXPECT_FALSE(s.session.can_redo());

    s.session.restore();
    ASSERT_EQ(s.transport->requests.size(), 1u);
    auto const restore = s.transport->requests[0];
    EXPECT_EQ(restore.operation, RestoreOperation::Restore);
    EXPECT_EQ(restore.target_id, "v0001");
    // The request carries the review value the fake returned from the review step.
    EXPECT_EQ(restore.review, s.transport->the_review);
    EXPECT_TRUE(is_uuid_v4(restore.intent_id)) << restore.intent_id;
    // Each operation gets a fresh version 4 intent id, and the outcome reports that id back.
    EXPECT_EQ(s.session.last_outcome()->intent_id, restore.intent_id);
    EXPECT_TRUE(s.session.last_outcome()->text.starts_with("Restored the version of "));
    // The new version is listed and the restored one stays selected.
    ASSERT_EQ(s.session.rows().size(), 4u);
    EXPECT_EQ(s.session.rows()[0].action, "Restored");
    EXPECT_TRUE(s.session.rows()[0].current);
    EXPECT_EQ(s.session.rows()[*s.session.selected()].id, "v0001");
    EXPECT_TRUE(s.session.can_undo());

    s.session.undo();
    ASSERT_EQ(s.transport->requests.size(), 2u);
    auto const undo = s.transport->requests[1];
    EXPECT_EQ(undo.operation, RestoreOperation::Undo);
    // Undo targets the restore's intent id, not a version id, and carries a new intent id of its
    // own.
    EXPECT_EQ(undo.target_id, restore.intent_id);
    EXPECT_NE(undo.intent_id, restore.intent_id);
    EXPECT_EQ(s.session.last_outcome()->text, "Undid the restore; the earlier content is back as a new version");
    EXPECT_FALSE(s.session.can_undo());
    EXPECT_TRUE(s.session.can_redo());

    s.session.redo();
    ASSERT_EQ(s.transport->requests.size(), 3u);
    auto const redo = s.transport->requests[2];
    EXPECT_EQ(redo.operation, RestoreOperation::Redo);
    // Redo targets the undo's intent, so each request names the operation it reverses. One review
    // preceded each of the three requests.
    EXPECT_EQ(redo.target_id, undo.intent_id);
    EXPECT_EQ(s.session.last_outcome()->text, "Redid the restore as a new version");
    EXPECT_EQ(s.session.rows().size(), 6u);
    // The redo is the restore now in effect: undo acts on it next.
    EXPECT_EQ(s.session.undoable(), redo.intent_id);
    EXPECT_FALSE(s.session.can_redo());
    EXPECT_EQ(s.transport->reviews, 3);
}

TEST(HistorySession, ATransportErrorIsSaidAndNothingCanBeRestored)
{
    Session s(5);
    // Every page read fails, so there are no rows, and the restore and compare calls below must
    // send nothing.
    s.transport->page_error = ReadError::Unavailable;
    s.open();
    EXPECT_TRUE(s.session.rows().empty());
    EXPECT_EQ(s.session.notice(), "The history could not be read (Unavailable)");
    EXPECT_FALSE(s.session.can_restore());
    s.session.restore();
    s.session.set_comparing(true);
    EXPECT_TRUE(s.transport->requests.empty());
    EXPECT_FALSE(s.session.select(0));

    // No target at all: the mode asks for a file.
    HistorySession none(HistoryTexts(&s.source->presentation()), s.source->preview());
    none.open(std::nullopt);
    EXPECT_EQ(none.notice(), "Select a file with a version history to see its versions");
    none.restore();
    EXPECT_FALSE(none.can_undo());
}

TEST(LineDiff, KeepsTheLongestCommonRun)
{
    using K = DiffLine::Kind;
    struct Case {
        std::string before;
        std::string after;
        std::vector<DiffLine> diff;
    };
    // A final newline adds no empty line, so the second case is all Same. In the last case x and y
    // are removed, a is kept as the common run, and z is added.
    Case const cases[] = {
        { "", "", {} },
        { "a\nb\n", "a\nb", { { K::Same, "a" }, { K::Same, "b" } } },
        { "", "x\n", { { K::Added, "x" } } },
        { "a\nb\nc\n", "a\nc\n", { { K::Same, "a" }, { K::Removed, "b" }, { K::Same, "c" } } },
        { "x\na\ny\n", "a\nz\n", { { K::Removed, "x" }, { K::Same, "a" }, { K::Removed, "y" }, { K::Added, "z" } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(line_diff(c.before, c.after), c.diff) << c.before << "→" << c.after;
    // Past the comparison bound the middle is shown removed, then added.
    std::vector<DiffLine> const bounded { { K::Same, "a" }, { K::Removed, "b" }, { K::Removed, "c" }, { K::Added, "x" },
        { K::Added, "b" }, { K::Same, "d" } };
    EXPECT_EQ(line_diff("a\nb\nc\nd\n", "a\nx\nb\nd\n", 3), bounded);
}

TEST(HistoryTexts, TheCatalogFirstThenPlainEnglish)
{
    Presentation presentation;
    // A catalog that knows one message and echoes unknown ids, as the application's does.
    presentation.format = [](std::string_view id, TextArgs const& args) {
        if (id == "files-history-outcome-restored")
            return "Version vom " + args.at(0).second + " wiederhergestellt";
        return std::string(id);
    };
    // The time callback returns an empty string, and the time check below relies on that.
    presentation.time = [](uint64_t) { return std::string(); };
    HistoryTexts texts(&presentation);
    // Restore with Applied is the one id the catalog knows, so its translation is used. Undo's id
    // is echoed back unchanged, and HistoryTexts answers it in English, as it does for the count
    // message.
    Outcome const applied { .kind = OutcomeKind::Applied };
    EXPECT_EQ(texts.outcome(applied, RestoreOperation::Restore, "1.2.2026"), "Version vom 1.2.2026 wiederhergestellt");
    EXPECT_EQ(texts.outcome(applied, RestoreOperation::Undo, ""),
        "Undid the restore; the earlier content is back as a new version");
    EXPECT_EQ(texts.get("files-history-mode-count", { { "count", "12" } }), "12 versions");
    // An empty time from the application falls back to the mode's own form.
    EXPECT_FALSE(texts.time(1'700'000'000'000).empty());
    // Without any presentation the mode still speaks.
    EXPECT_EQ(HistoryTexts().action("Move"), "Moved");
}
