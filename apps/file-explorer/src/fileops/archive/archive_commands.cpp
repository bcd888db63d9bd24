/*
 * Turns the archive commands into a localized status line and a reload flag. There are three
 * commands: extracting each selected archive, extracting the archive being browsed, and packing a
 * selection into a new ZIP. Each one picks its destination with extraction_destination or
 * zip_target, calls extract_archive or create_zip, and formats either the number of files or the
 * error through i18n messages.
 */
#include "fileops/archive/archive_commands.hpp"

#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/archive/zip_create.hpp"
#include "fileops/names.hpp"
#include "i18n/i18n.hpp"

namespace file_explorer::fileops {

ArchiveCommandOutcome extract_selected_archives(std::vector<model::RawPath> const& selection,
    model::RawPath const& current_folder)
{
    // The selection is filtered by name only; when no archive is selected, the result is a prompt
    // with no reload.
    std::vector<model::RawPath> archives;
    for (auto const& path : selection) {
        if (is_archive_name(path.filename()))
            archives.push_back(path);
    }
    if (archives.empty())
        return { i18n::tr("files-archive-select"), false };
    std::int64_t count = 0;
    std::string failures;
    // Each archive is extracted on its own, and one failure does not stop the rest. Failures are
    // joined as "name: error; name: error" for the partial message.
    for (auto const& archive : archives) {
        auto const extracted = extract_archive(archive, extraction_destination(archive, current_folder));
        if (extracted) {
            // count adds the file paths extract_archive returns, so folders are not counted.
            // Example: archives of 3 and 4 files give 7.
            count += static_cast<std::int64_t>(extracted->size());
            continue;
        }
        if (!failures.empty())
            failures += "; ";
        failures += display_text(archive.native()) + ": " + extracted.error();
    }
    if (!failures.empty())
        return { i18n::tr_args("files-archive-extracted-partial", { { "count", count }, { "failures", failures } }), true };
    return { i18n::tr_args("files-archive-extracted", { { "count", count } }), true };
}

std::optional<ArchiveCommandOutcome> extract_browsed_archive(model::RawPath const& location,
    model::RawPath const& current_folder)
{
    // A location outside any archive gives nullopt, so the caller can treat the command as not
    // applicable.
    auto const located = locate_archive(location);
    if (!located)
        return std::nullopt;
    auto const extracted = extract_archive(located->archive, extraction_destination(located->archive, current_folder));
    if (!extracted)
        return ArchiveCommandOutcome { i18n::tr_args("files-archive-extract-failed", { { "error", extracted.error() } }), false };
    return ArchiveCommandOutcome {
        i18n::tr_args("files-archive-extracted", { { "count", static_cast<std::int64_t>(extracted->size()) } }), false
    };
}

ArchiveCommandOutcome compress_selection(std::vector<model::RawPath> const& selection,
    model::RawPath const& current_folder)
{
    if (selection.empty())
        return { i18n::tr("files-archive-select-compress"), false };
    // The status names only the new file's name, not its folder.
    model::RawPath const target = zip_target(selection, current_folder);
    auto const made = create_zip(selection, target);
    if (!made)
        return { i18n::tr_args("files-archive-create-failed", { { "error", made.error() } }), false };
    return { i18n::tr_args("files-archive-created", { { "name", display_text(target.filename()) } }), true };
}

}
