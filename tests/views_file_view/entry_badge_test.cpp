/*
 * Covers the badge and accessible label computed for a file entry from its availability, sync
 * state, shares and history. It also tests the document card helpers for extension text and
 * category colours. Small builders produce availability projections with a given residency,
 * transfer phase, error, pin or replica count. A case table pairs each input with the expected
 * state, glyph, tone and label. The cases show a precedence: a transfer error beats the phase, and
 * availability beats sync state, which counts only when availability is absent.
 */
#include "views/file_view/document_card.hpp"
#include "views/file_view/entry_badge.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace file_explorer;
using namespace file_explorer::model;
using views::BadgeState;
using views::BadgeTone;
using platform::ui::Glyph;

namespace {

// Starts from a default projection, so cases differ only in residency and phase.
AvailabilityProjection availability(Residency residency, TransferPhase phase = TransferPhase::Idle)
{
    AvailabilityProjection a;
    a.residency = residency;
    a.transfer.phase = phase;
    return a;
}

// Takes the projection by value and returns the copy with last_error set.
AvailabilityProjection with_error(AvailabilityProjection a)
{
    a.transfer.last_error = "disk full";
    return a;
}

// A resident, pinned projection. inherited marks the pin as coming from a parent folder, which
// changes only the label.
AvailabilityProjection pinned(bool inherited = false)
{
    auto a = availability(ResidencyResident { 1 });
    a.policy = StoragePolicy::Pinned;
    a.policy_inherited = inherited;
    return a;
}

// A resident projection whose replicas are known, with 3 in the first field and durable in the
// second. In the cases, 2 counts as durably replicated and 0 does not.
AvailabilityProjection replicas(std::uint32_t durable)
{
    auto a = availability(ResidencyResident { 1 });
    a.replicas = ReplicasKnown { 3, durable };
    return a;
}

struct Case {
    char const* what;
    std::optional<AvailabilityProjection> availability;
    std::optional<SyncState> sync;
    std::optional<BadgeState> state;
    // The defaults match the row that expects no badge.
    Glyph glyph = Glyph::Cloud;
    BadgeTone tone = BadgeTone::Secondary;
    char const* label = "";
};

std::vector<Case> cases()
{
    using enum BadgeState;
    auto const none = ResidencyNotResident {};
    // Each entry is a 10-byte file, so every label starts with "File, 10 B". Labels built from
    // availability end with a replication clause, and the sync-only cases omit it.
    return {
        { "error wins over phase", with_error(availability(none, TransferPhase::Downloading)), {}, TransferFailed, Glyph::Error,
            BadgeTone::Accent, "File, 10\u00A0B. Transfer failed. Replication unknown" },
        { "queued", availability(none, TransferPhase::Queued), {}, TransferPending, Glyph::Clock, BadgeTone::Accent,
            "File, 10\u00A0B. Transfer queued. Replication unknown" },
        { "verifying", availability(none, TransferPhase::Verifying), {}, TransferPending, Glyph::Clock, BadgeTone::Accent,
            "File, 10\u00A0B. Verifying. Replication unknown" },
        { "downloading", availability(none, TransferPhase::Downloading), {}, Downloading, Glyph::Download, BadgeTone::Accent,
            "File, 10\u00A0B. Downloading. Replication unknown" },
        { "uploading", availability(ResidencyResident {}, TransferPhase::Uploading), {}, Uploading, Glyph::Upload,
            BadgeTone::Accent, "File, 10\u00A0B. Uploading. Replication unknown" },
        { "online only", availability(none), {}, OnlineOnly, Glyph::Cloud, BadgeTone::Secondary,
            "File, 10\u00A0B. Online only. Replication unknown" },
        { "partial", availability(ResidencyPartial { 5 }), {}, PartlyOffline, Glyph::Download, BadgeTone::Secondary,
            "File, 10\u00A0B. Partly available offline. Replication unknown" },
        { "pinned", pinned(), {}, KeptOffline, Glyph::Pin, BadgeTone::Accent,
            "File, 10\u00A0B. Available offline. Kept offline. Replication unknown" },
        { "pinned by parent", pinned(true), {}, KeptOffline, Glyph::Pin, BadgeTone::Accent,
            "File, 10\u00A0B. Available offline. Kept offline by a parent folder. Replication unknown" },
        { "durable", replicas(2), {}, DurablyReplicated, Glyph::CloudCheck, BadgeTone::Secondary,
            "File, 10\u00A0B. Available offline. Durably replicated" },
        { "no durable replica", replicas(0), {}, AvailableOffline, Glyph::CheckCircle, BadgeTone::Accent,
            "File, 10\u00A0B. Available offline. Not durably replicated" },
        { "replicas unknown", availability(ResidencyResident {}), {}, AvailableOffline, Glyph::CheckCircle,
            BadgeTone::Secondary, "File, 10\u00A0B. Available offline. Replication unknown" },
        { "fallback local", {}, SyncState::Local, LocalCopy, Glyph::Laptop, BadgeTone::Secondary,
            "File, 10\u00A0B. Available offline" },
        { "fallback projected", {}, SyncState::Projected, OnlineOnly, Glyph::Cloud, BadgeTone::Secondary,
            "File, 10\u00A0B. Online only" },
        { "fallback downloading", {}, SyncState::Downloading, Downloading, Glyph::Download, BadgeTone::Accent,
            "File, 10\u00A0B. Downloading" },
        { "availability wins over fallback", availability(none), SyncState::Local, OnlineOnly, Glyph::Cloud,
            BadgeTone::Secondary, "File, 10\u00A0B. Online only. Replication unknown" },
        { "nothing", {}, {}, std::nullopt, Glyph::Cloud, BadgeTone::Secondary, "File, 10\u00A0B" },
    };
}

TEST(EntryBadge, StateGlyphToneAndLabel)
{
    for (auto const& c : cases()) {
        FileEntry e;
        e.name = "x.odt";
        e.size = 10;
        e.availability = c.availability;
        e.sync = c.sync;
        auto const badge = views::badge_for(e);
        // The ASSERT stops the loop when a badge is present or absent contrary to the case, before
        // the dereference of c.state.
        ASSERT_EQ(badge.has_value(), c.state.has_value()) << c.what;
        if (badge) {
            EXPECT_EQ(badge->state, *c.state) << c.what;
            EXPECT_EQ(badge->glyph, c.glyph) << c.what;
            EXPECT_EQ(badge->tone, c.tone) << c.what;
        }
        EXPECT_EQ(views::accessible_label(e), c.label) << c.what;
    }
}

TEST(EntryBadge, EveryStateHasItsOwnGlyphExceptTheSharedPair)
{
    using enum BadgeState;
    // set::insert fails on a repeated glyph, so the nine states listed must map to distinct
    // glyphs. PartlyOffline is left out because it shares the download glyph.
    std::set<Glyph> glyphs;
    for (auto state : { TransferFailed, TransferPending, Downloading, Uploading, OnlineOnly, KeptOffline, DurablyReplicated,
             AvailableOffline, LocalCopy })
        EXPECT_TRUE(glyphs.insert(views::badge_glyph(state)).second);
    EXPECT_EQ(views::badge_glyph(PartlyOffline), views::badge_glyph(Downloading));
}

TEST(EntryBadge, FolderSharesAndConflictsInLabel)
{
    FileEntry folder;
    folder.is_dir = true;
    EXPECT_EQ(views::accessible_label(folder), "Folder");

    FileEntry e;
    e.size = 2000;
    ShareProjection share;
    // One of the three grants is revoked, so the label counts 2 recipients. One of the two
    // conflicts is still open, which adds the conflict clause, and 2000 bytes prints as 2 kB.
    share.grants.resize(3);
    share.grants[1].status = ShareGrantStatus::Revoked;
    e.share = share;
    HistoryProjection history;
    history.conflicts.resize(2);
    history.conflicts[0].status = ConflictStatus::Resolved;
    EXPECT_FALSE(views::has_open_conflict(e));
    e.history = history;
    EXPECT_TRUE(views::has_open_conflict(e));
    EXPECT_EQ(views::accessible_label(e), "File, 2\u00A0kB. Shared with 2 recipients. Version conflict");
    history.conflicts[1].status = ConflictStatus::Resolved;
    e.history = history;
    EXPECT_FALSE(views::has_open_conflict(e));
}

TEST(DocumentCard, ExtensionLabel)
{
    struct Case {
        char const* path;
        char const* label;
    };
    // Only the last extension counts, cut to four characters and upper-cased. A name with no
    // extension, only a leading dot, a trailing dot or invalid UTF-8 gets no label, and a dot in a
    // parent folder is ignored. "é" is kept as written.
    Case const cases[] = {
        { "/d/photos.tar.gz", "GZ" }, { "/d/db.backup", "BACK" }, { "/d/Report.docx", "DOCX" }, { "/d/readme", "" },
        { "/d/.bashrc", "" }, { "/d/trailing.", "" }, { "/d/bad.\xff\xfe", "" }, { "/d/x.émoji", "éMOJ" },
        { "/d.dir/plain", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(views::card_extension(c.path), c.label) << c.path;
}

TEST(DocumentCard, CategoryColours)
{
    EXPECT_EQ(views::category_color(0), platform::ui::Color::rgb(0x3ba776));
    EXPECT_EQ(views::category_color(12), platform::ui::Color::rgb(0x8a93a0));
    // Indices 99 and −1 both give the same colour as 12.
    EXPECT_EQ(views::category_color(99), views::category_color(12));
    EXPECT_EQ(views::category_color(-1), views::category_color(12));
}

}

TEST(EntryBadge, TransferProgressRingAndPercentage)
{
    struct Case {
        char const* what;
        TransferPhase phase;
        std::optional<TransferProgress> progress;
        bool error = false;
        std::optional<int> percent;
    } const cases[] = {
        { "a quarter down", TransferPhase::Downloading, TransferProgress { 1, 4 }, false, 25 },
        { "uploading, rounded down", TransferPhase::Uploading, TransferProgress { 999, 1000 }, false, 99 },
        { "huge sizes, never 100 before the end", TransferPhase::Downloading,
            TransferProgress { std::numeric_limits<std::uint64_t>::max() - 1, std::numeric_limits<std::uint64_t>::max() },
            false, 99 },
        { "complete", TransferPhase::Downloading, TransferProgress { 7, 7 }, false, 100 },
        { "size unknown", TransferPhase::Downloading, TransferProgress { 7, std::nullopt }, false, std::nullopt },
        { "empty file", TransferPhase::Downloading, TransferProgress { 0, 0 }, false, std::nullopt },
        { "queued shows no ring", TransferPhase::Queued, TransferProgress { 1, 4 }, false, std::nullopt },
        { "a failed transfer shows its failure instead", TransferPhase::Downloading, TransferProgress { 1, 4 }, true,
            std::nullopt },
    };
    for (auto const& c : cases) {
        FileEntry e;
        e.size = 10;
        auto a = availability(ResidencyPartial { 1 }, c.phase);
        a.transfer.progress = c.progress;
        if (c.error)
            a = with_error(a);
        e.availability = a;
        EXPECT_EQ(views::transfer_percent(e), c.percent) << c.what;
        EXPECT_EQ(views::transfer_fraction(e).has_value(), c.percent.has_value()) << c.what;
    }
    FileEntry e;
    e.size = 10;
    auto a = availability(ResidencyPartial { 1 }, TransferPhase::Downloading);
    a.transfer.progress = TransferProgress { 1, 4 };
    e.availability = a;
    // A known percent adds "25% transferred" between the phase and the replication clause.
    EXPECT_EQ(views::accessible_label(e), "File, 10\u00A0B. Downloading. 25% transferred. Replication unknown");
}
