/*
 * Decides what a path is and provides its entries: the Trash and plain folders are local folders
 * with different capabilities, and a folder inside an archive is listed through the archive
 * reader. A local folder lists itself at once when it has few names; otherwise it hands its reader
 * and the names read so far to a ListingJob. Local listings collect leftover transfer folders from
 * names already read, for take_leftovers. Archive folders are relisted only when the archive
 * file's stamp changes. The base begin_listing wraps list() for sources that do not list in the
 * background.
 */
#include "files_app/location_source.hpp"

#include "files_app/command_table.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/transfer.hpp"
#include "fileops/trash_commands.hpp"
#include "model/folder_listing.hpp"
#include "model/folder_names.hpp"
#include "model/workspace.hpp"

#include <sys/stat.h>

namespace file_explorer::files_app {

namespace {

// Every Needs bit; only a plain local folder grants them all.
constexpr unsigned everything = NeedsCreate | NeedsRename | NeedsTake | NeedsRemove | NeedsFolder;

class LocalFolder : public LocationSource {
public:
    LocalFolder(std::filesystem::path path, std::vector<std::filesystem::path> roots,
        LocationCapabilities capabilities, LocationEnvironment const& env)
        : LocationSource(capabilities)
        , m_path(std::move(path))
        , m_roots(std::move(roots))
        , m_background_above(env.background_above)
        , m_gate(env.listing_gate)
    {
    }

    platform::Result<BegunListing> begin_listing(ListingStart const& start) override
    {
        // Cleared first so take_leftovers reports only what this listing found.
        m_leftovers.clear();
        auto reader = model::FolderReader::open(m_path);
        if (!reader)
            return platform::error(reader.error());
        model::FolderNames names;
        bool const workspace = model::is_in_workspace(m_path, m_roots);
        // Reading one name past the limit proves the folder is large without reading it all: with
        // 4096, a 4097th name sends it to the worker; the synchronous path is taken only when read
        // returns true and at most the limit came in.
        if (reader->read(names, m_background_above + 1) && names.size() <= m_background_above) {
            // A null job means these entries are the complete listing.
            BegunListing begun { model::entries_of(m_path, reader->fd(), names, workspace), nullptr };
            note_leftovers(begun.entries);
            return begun;
        }
        // Too many to read before the next frame: the rest of the names, the order and the
        // statuses come from a worker; the names read so far go with it.
        auto shared_reader = std::make_shared<model::FolderReader>(std::move(*reader));
        // Shared pointers keep the lambda copyable, as std::function requires; the factory moves
        // their contents out, so it can build only one listing.
        auto shared_names = std::make_shared<model::FolderNames>(std::move(names));
        auto make = [path = m_path, shared_reader, shared_names, workspace, start](std::atomic<bool> const* cancel) {
            model::ListingOptions options { .workspace = workspace, .show_hidden = start.show_hidden, .sort = start.sort,
                .notable = [](std::string_view name) { return fileops::is_leftover_name(name); }, .cancel = cancel };
            return std::make_unique<model::StreamedListing>(path, std::move(*shared_reader), std::move(*shared_names),
                std::move(options));
        };
        // The entries stay empty; the job delivers rows, filtered and sorted with start.sort.
        return BegunListing { {}, std::make_unique<ListingJob>(std::move(make), start.sort, m_gate) };
    }

    // The folder's own stat, whose times move when an item is added, removed or renamed inside it.
    std::optional<ChangeStamp> folder_stamp() const override { return change_stamp_of(m_path); }

    platform::Result<std::vector<model::FileEntry>> list() override
    {
        auto listing = model::read_folder(m_path, m_roots);
        // Cleared even when reading fails, so leftovers of an earlier listing are not reported
        // again.
        m_leftovers.clear();
        if (listing)
            note_leftovers(*listing);
        return listing;
    }

    // Leftovers are noticed among the names already read: no extra pass over the folder.
    void note_leftovers(std::vector<model::FileEntry> const& entries)
    {
        for (auto const& entry : entries) {
            if (!fileops::is_leftover_name(entry.name))
                continue;
            // Only names that inspect_leftover accepts are kept; other matching names are skipped.
            if (auto leftover = fileops::inspect_leftover(model::RawPath(m_path), entry.path.filename()))
                m_leftovers.push_back(std::move(*leftover));
        }
    }

    std::vector<fileops::LeftoverTransfer> take_leftovers() override { return std::exchange(m_leftovers, {}); }

private:
    std::filesystem::path m_path;
    std::vector<std::filesystem::path> m_roots;
    std::size_t m_background_above;
    ListingGate m_gate;
    std::vector<fileops::LeftoverTransfer> m_leftovers;
};

class ArchiveFolder : public LocationSource {
public:
    explicit ArchiveFolder(fileops::ArchiveLocation located)
        : LocationSource(LocationCapabilities {
              .grants = NeedsNothing,
              .menu = InArchiveMenu,
              .read_only_notice = true,
              .extractable = true,
              .empty_message = "files-empty-folder",
              .refusal_message = "files-archive-read-only",
              .refusal_text = "Archives are read-only until extracted",
          })
        , m_located(std::move(located))
    {
    }

    platform::Result<std::vector<model::FileEntry>> list() override
    {
        // Lists only the inner folder of the located archive, not the whole archive.
        return fileops::list_archive_folder(m_located.archive, m_located.inner);
    }

    // Reading a large archive again costs far more than a folder; it is read-only here, so only a
    // changed archive file is listed again.
    std::optional<ChangeStamp> change_stamp() const override
    {
        // The stamp of the archive file itself, not of the path inside it.
        return change_stamp_of(std::filesystem::path(m_located.archive));
    }

private:
    fileops::ArchiveLocation m_located;
};

}

platform::Result<BegunListing> LocationSource::begin_listing(ListingStart const&)
{
    // Sources without a background listing return every entry at once and no job.
    auto listing = list();
    if (!listing)
        return platform::error(listing.error());
    return BegunListing { std::move(*listing), nullptr };
}

std::optional<ChangeStamp> change_stamp_of(std::filesystem::path const& file)
{
    struct stat st {};
    // A failed stat means the stamp is unknown, which callers treat as no stamp.
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    // Device and inode are included, so a file replaced under the same name compares different
    // even with equal size and times.
    return ChangeStamp { st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
        st.st_ctim.tv_nsec };
}

std::unique_ptr<LocationSource> open_location(std::filesystem::path const& path, LocationEnvironment const& env)
{
    model::RawPath const raw(path);
    // The Trash is tested before archives, so a Trash path is always a local folder.
    if (fileops::is_trash_view(raw, env.trash_folder)) {
        fileops::prepare_trash_view(raw, env.trash_folder);
        // The Trash holds what was moved there, each with its info file: an item made or renamed
        // there would have none and could never be restored.
        return std::make_unique<LocalFolder>(path, env.workspace_roots,
            LocationCapabilities {
                .grants = NeedsTake | NeedsRemove | NeedsFolder,
                .menu = InTrashMenu,
                .on_disk = true,
                .holds_trash = true,
                .empty_message = "files-empty-trash",
                .refusal_message = "files-trash-read-only",
                .refusal_text = "Items in the Trash can only be restored or deleted",
            },
            env);
    }
    // The archive is located once here; ArchiveFolder keeps the result for every later listing.
    if (auto located = fileops::locate_archive(raw))
        return std::make_unique<ArchiveFolder>(std::move(*located));
    // Everything else is a plain local folder with every command granted.
    return std::make_unique<LocalFolder>(path, env.workspace_roots,
        LocationCapabilities {
            .grants = everything, .menu = InPlainMenu, .on_disk = true, .empty_message = "files-empty-folder" },
        env);
}

}
