/*
 * Runs clipboard pastes and drag-and-drop moves one item at a time through transfer_item and
 * tallies the results into outcome structs. The text functions then turn those structs into
 * localized status lines or automation error text. A paste copies each item, or moves it when cut,
 * and keeps the failed items of a cut for the clipboard. A drop always moves, but first skips
 * items already in the target and targets that lie inside the item. All file system access goes
 * through the FsSeam passed in.
 */
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "fileops/fs_util.hpp"
#include "i18n/i18n.hpp"

#include <filesystem>

namespace file_explorer::fileops {

using model::RawPath;

PasteOutcome paste_items(std::vector<RawPath> const& items, RawPath const& folder, bool cut, FsSeam& seam)
{
    PasteOutcome outcome;
    for (auto const& item : items) {
        // The cut flag alone picks the mode: a cut moves, anything else copies.
        auto result = transfer_item(item, folder, cut ? TransferMode::Move : TransferMode::Copy, seam);
        if (result) {
            ++outcome.succeeded;
            continue;
        }
        outcome.failures.push_back({ item, result.error() });
        // remaining_clipboard lists only the failed items of a cut, in input order; for a copy it
        // stays empty.
        if (cut)
            outcome.remaining_clipboard.push_back(item);
    }
    return outcome;
}

std::string paste_status_text(PasteOutcome const& outcome)
{
    // With no failures the plain message is used, even when succeeded is 0 because items was
    // empty.
    if (outcome.failures.empty())
        return i18n::tr_args("files-pasted", { { "count", int64_t(outcome.succeeded) } });
    return i18n::tr_args("files-pasted-with-failures",
        { { "count", int64_t(outcome.succeeded) }, { "failed", int64_t(outcome.failures.size()) } });
}

std::string paste_automation_error(PasteOutcome const& outcome)
{
    if (outcome.failures.empty())
        return {};
    // Two failures give "paste failed: /x/a: e1; /x/b: e2", with entries in the order the items
    // were tried.
    std::string text = "paste failed: ";
    for (std::size_t i = 0; i < outcome.failures.size(); ++i) {
        if (i > 0)
            text += "; ";
        text += display_text(outcome.failures[i].path.native()) + ": " + outcome.failures[i].error;
    }
    return text;
}

namespace {

// Component-wise: "/a/b" is inside "/a", "/ab" is not. Equal paths count as inside.
bool lies_inside(std::filesystem::path const& inner, std::filesystem::path const& outer)
{
    // The loop walks outer's components, and inner must match each one. Inner "/a/b" against outer
    // "/a" matches "/" and "a" and gives true. Inner "/ab" fails on "ab" against "a".
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue; // a trailing "/" gives an empty last component
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

std::filesystem::path lexical(RawPath const& path)
{
    // lexically_normal drops "." and resolved ".." components and repeated separators without
    // touching the disk, so links are not resolved and the comparisons below are textual.
    return std::filesystem::path(path.native()).lexically_normal();
}

}

DropOutcome drop_items(std::vector<RawPath> const& items, RawPath const& target, FsSeam& seam)
{
    DropOutcome outcome;
    auto const split = split_path(target.native());
    // The destination label is the target's last name, or the whole target when it has none, as
    // for "/".
    outcome.destination = display_text(split.name.empty() ? target.native() : split.name);
    auto const target_path = lexical(target);
    for (auto const& item : items) {
        auto const item_path = lexical(item);
        auto const parent = split_path(item.native());
        // The item's parent is compared after the same normalization as the target. A bare name
        // with no parent never counts as already there.
        bool const already_there = parent.has_parent && lexical(RawPath(parent.parent)) == target_path;
        // The argument order asks whether the target is the item or lies below it, as when "/a" is
        // dropped onto "/a/b". Such items are counted as skipped, not failed.
        if (already_there || lies_inside(target_path, item_path)) {
            ++outcome.skipped;
            continue;
        }
        // The transfer's error text is dropped here; a drop only counts moves and failures.
        if (transfer_item(item, target, TransferMode::Move, seam))
            ++outcome.moved;
        else
            ++outcome.failed;
    }
    return outcome;
}

std::string drop_status_text(DropOutcome const& outcome)
{
    // Any failure selects the failure text, even when some items moved. The success text needs at
    // least one move and no failure. An all-skipped or empty drop reports nothing to move.
    if (outcome.failed > 0)
        return i18n::tr_args("files-moved-with-failures",
            { { "moved", int64_t(outcome.moved) }, { "failed", int64_t(outcome.failed) },
                { "destination", outcome.destination } });
    if (outcome.moved > 0)
        return i18n::tr_args("files-moved-to-folder",
            { { "count", int64_t(outcome.moved) }, { "destination", outcome.destination } });
    return i18n::tr("files-nothing-to-move");
}

}
