#include "files_app/location_source.hpp"

#include "files_app/command_table.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/transfer.hpp"
#include "fileops/trash_commands.hpp"
#include "model/folder_listing.hpp"

#include <sys/stat.h>

namespace file_explorer::files_app {

namespace {

constexpr unsigned everything = NeedsCreate | NeedsRename | NeedsTake | NeedsRemove | NeedsFolder;

class LocalFolder : public LocationSource {
public:
    LocalFolder(std::filesystem::path path, std::vector<std::filesystem::path> roots,
        LocationCapabilities capabilities)
        : LocationSource(capabilities)
        , m_path(std::move(path))
        , m_roots(std::move(roots))
    {
    }

    platform::Result<std::vector<model::FileEntry>> list() override
    {
        auto listing = model::read_folder(m_path, m_roots);
        m_leftovers.clear();
        if (!listing)
            return listing;
        // Leftovers are noticed among the names already read: no extra pass over the folder.
        for (auto const& entry : *listing) {
            if (!fileops::is_leftover_name(entry.name))
                continue;
            if (auto leftover = fileops::inspect_leftover(model::RawPath(m_path), entry.path.filename()))
                m_leftovers.push_back(std::move(*leftover));
        }
        return listing;
    }

    std::vector<fileops::LeftoverTransfer> take_leftovers() override { return std::exchange(m_leftovers, {}); }

private:
    std::filesystem::path m_path;
    std::vector<std::filesystem::path> m_roots;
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
        return fileops::list_archive_folder(m_located.archive, m_located.inner);
    }

    // Reading a large archive again costs far more than a folder; it is read-only here, so only a
    // changed archive file is listed again.
    std::optional<ChangeStamp> change_stamp() const override
    {
        return change_stamp_of(std::filesystem::path(m_located.archive));
    }

private:
    fileops::ArchiveLocation m_located;
};

}

std::optional<ChangeStamp> change_stamp_of(std::filesystem::path const& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return ChangeStamp { st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
        st.st_ctim.tv_nsec };
}

std::unique_ptr<LocationSource> open_location(std::filesystem::path const& path, LocationEnvironment const& env)
{
    model::RawPath const raw(path);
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
            });
    }
    if (auto located = fileops::locate_archive(raw))
        return std::make_unique<ArchiveFolder>(std::move(*located));
    return std::make_unique<LocalFolder>(path, env.workspace_roots,
        LocationCapabilities {
            .grants = everything, .menu = InPlainMenu, .on_disk = true, .empty_message = "files-empty-folder" });
}

}
