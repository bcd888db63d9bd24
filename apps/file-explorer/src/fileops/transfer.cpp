/*
 * Copies or moves one item into a destination folder without ever replacing an existing name.
 * transfer_item checks the source, tries a single no-replace rename for moves, and otherwise runs
 * a Transfer. A Transfer makes a private staging folder in the destination and copies the item
 * into it as "payload". For a move it then syncs and retires the source through a randomly named
 * quarantine checked against a SourceManifest. Finally it renames the payload to the first free
 * numbered name. StagingGuard removes the staging folder if a step returns without disarming it,
 * while cleanup, restore and put_back build error texts that say where any data was left.
 */
#include "fileops/transfer.hpp"

#include "fileops/fs_util.hpp"
#include "fileops/names.hpp"
#include "fileops/source_manifest.hpp"
#include "fileops/tree_copy.hpp"
#include "i18n/i18n.hpp"
#include "model/uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spdlog/spdlog.h>
#include <sys/random.h>
#include <sys/stat.h>

namespace file_explorer::fileops {

using model::RawPath;

namespace {

// The number of random names tried for a staging folder or quarantine. Only an EEXIST collision
// uses up an attempt.
constexpr int max_private_name_attempts = 32;
constexpr char payload_name[] = "payload";

std::string random_uuid()
{
    model::Uuid id {};
    std::size_t got = 0;
    // The loop runs until every byte is filled; a short read just continues from where it stopped.
    while (got < id.size()) {
        ssize_t const n = getrandom(id.data() + got, id.size() - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    // Sets the version nibble to 4 and the top two variant bits to 10, as for a random RFC 4122
    // UUID.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
    return model::format_uuid(id);
}

std::optional<std::filesystem::path> canonical(std::string const& path, std::string* error = nullptr)
{
    std::error_code ec;
    // canonical resolves links and "..", and fails when the path does not exist. The failure's
    // message goes to error when asked.
    auto result = std::filesystem::canonical(std::filesystem::path(path), ec);
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return result;
}

// Component-wise prefix: "/a/b" lies inside "/a" and inside itself, "/ab" not inside "/a".
bool inside_or_equal(std::filesystem::path const& inner, std::filesystem::path const& outer)
{
    // Both paths are canonical here, so comparing component by component is enough. "/a" lies
    // inside "/a" and inside "/", but not inside "/ab".
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

// The staging folder of one transfer; removes it when abandoned unless disarmed.
class StagingGuard {
public:
    StagingGuard(FsSeam& seam, int dest_dir, std::string name, std::string path)
        : m_seam(seam)
        , m_dest_dir(dest_dir)
        , m_name(std::move(name))
        , m_path(std::move(path))
    {
    }
    // Runs only on an early return that did not disarm the guard. The failure can only be logged,
    // because a destructor cannot return an error.
    ~StagingGuard()
    {
        if (m_disarmed)
            return;
        // The staging descriptor is closed before the tree is removed.
        m_fd.reset();
        if (remove_tree(m_seam, FsStep::StagingRemove, m_dest_dir, m_name) != 0)
            spdlog::warn("Files transfer staging cleanup failed during unwinding: {}", display_text(m_path));
    }
    StagingGuard(StagingGuard const&) = delete;
    StagingGuard& operator=(StagingGuard const&) = delete;

    void disarm() { m_disarmed = true; }
    std::string const& name() const { return m_name; }
    std::string const& path() const { return m_path; }
    int fd() const { return m_fd.get(); }
    void set_fd(Fd fd) { m_fd = std::move(fd); }

private:
    FsSeam& m_seam;
    int m_dest_dir;
    std::string m_name;
    std::string m_path;
    Fd m_fd;
    bool m_disarmed = false;
};

// One transfer after the checks: staging, copy, retiring the source, placement, and the
// Cleanup / Restore paths that say exactly what was left where.
class Transfer {
public:
    Transfer(FsSeam& seam, std::string source_parent, std::string source_name, RawPath destination, TransferMode mode)
        : m_seam(seam)
        , m_source_parent(std::move(source_parent))
        , m_source_name(std::move(source_name))
        , m_destination(std::move(destination))
        , m_mode(mode)
    {
    }

    TransferResult run();

private:
    std::optional<std::string> stage();
    std::string cleanup(std::string error);
    std::string restore(std::string error, std::optional<std::string> const& quarantine);
    std::string fail(std::string error)
    {
        // fail is reached only from place, after the copy and, for a move, after the source was
        // deleted. For a move it copies the staged payload back under the source name; for a copy
        // it only removes the staging folder.
        return m_mode == TransferMode::Move ? restore(std::move(error), std::nullopt) : cleanup(std::move(error));
    }
    std::optional<std::string> retire_source();
    std::string put_back(std::string const& quarantine);
    std::string changed_source_text();
    TransferResult place();

    FsSeam& m_seam;
    std::string m_source_parent;
    std::string m_source_name;
    RawPath m_destination;
    TransferMode m_mode;
    Fd m_dest_dir;
    Fd m_source_dir;
    std::optional<StagingGuard> m_staging;
    // The payload folder's mode is held back during the copy, together with a descriptor to that
    // folder, and applied once the payload is placed or restored.
    DeferredMode m_deferred;
    SourceManifest m_manifest;
    // The moved-aside source still holding what changed in it during the move.
    std::optional<std::string> m_changed_quarantine;
};

std::string Transfer::cleanup(std::string error)
{
    // Both descriptors are closed before removal. disarm then keeps the guard from trying the
    // removal a second time.
    m_staging->set_fd(Fd());
    m_deferred.fd.reset();
    int const removal = remove_tree(m_seam, FsStep::StagingRemove, m_dest_dir.get(), m_staging->name());
    m_staging->disarm();
    if (removal != 0)
        error += "; private staging retained at " + display_text(m_staging->path()) + ": " + errno_text(removal);
    return error;
}

std::string Transfer::restore(std::string error, std::optional<std::string> const& quarantine)
{
    std::optional<std::string> quarantine_error;
    if (quarantine) {
        // Only what was copied goes: anything written into the source meanwhile stays.
        bool kept = false;
        // A nonzero return is an error code. kept means items added or changed after the check are
        // still in the quarantine.
        if (int const removal = remove_copied(m_seam, FsStep::QuarantineDelete, m_source_dir.get(), *quarantine,
                m_manifest, kept))
            quarantine_error = errno_text(removal);
        else if (kept)
            quarantine_error = "it holds items added or changed during the move";
    }
    // The payload's own folder mode is still held back; the copy back takes its mode from the
    // payload, so give it now (inside the private staging folder nobody else can reach it).
    if (m_deferred.fd.valid())
        m_seam.fchmod(FsStep::Restore, m_deferred.fd.get(), m_deferred.mode);
    m_deferred.fd.reset();
    // On a failed copy back, the staging folder holds the only copy of the data. It is disarmed
    // and left in place, and its path is reported.
    if (auto copy_error = copy_tree(m_seam, FsStep::Restore, m_staging->fd(), payload_name, m_source_dir.get(),
            m_source_name)) {
        m_staging->disarm();
        return error + "; source restoration failed: " + *copy_error + "; staged data retained at "
            + display_text(m_staging->path());
    }
    // The staging folder is removed only after the source has been rebuilt from it.
    error = cleanup(std::move(error));
    if (quarantine_error)
        error += "; partial source quarantine retained at "
            + display_text(join_path(m_source_parent, *quarantine)) + ": " + *quarantine_error;
    else if (m_changed_quarantine)
        error += "; items added or changed during the move are at "
            + display_text(join_path(m_source_parent, *m_changed_quarantine));
    return error;
}

// The source changed between the copy and its retirement: give it its name back, untouched.
std::string Transfer::put_back(std::string const& quarantine)
{
    // where starts as the source's own name. If renaming back fails, the quarantine name is
    // reported instead.
    std::string where = join_path(m_source_parent, m_source_name);
    if (rename_no_replace(m_seam, FsStep::QuarantineRename, m_source_dir.get(), quarantine.c_str(),
            m_source_dir.get(), m_source_name.c_str())
        != 0)
        where = join_path(m_source_parent, quarantine);
    return cleanup("the source changed during the move, so nothing was moved; its items are at " + display_text(where));
}

std::optional<std::string> Transfer::retire_source()
{
    for (int attempt = 0; attempt < max_private_name_attempts; ++attempt) {
        // Each attempt renames the source to a new random name in its own parent, so the rename
        // never leaves that folder's file system.
        std::string const quarantine = std::string(quarantine_prefix) + random_uuid();
        int const moved = rename_no_replace(m_seam, FsStep::QuarantineRename, m_source_dir.get(),
            m_source_name.c_str(), m_source_dir.get(), quarantine.c_str());
        if (moved == EEXIST)
            continue;
        // Any error other than EEXIST means the source never moved; only the staging folder is
        // removed.
        if (moved != 0)
            return cleanup(errno_text(moved));
        // Another program may have written into the source while it was copied; what is not in
        // the copy must not be deleted with it.
        if (!holds_only_copied(m_seam, m_source_dir.get(), quarantine, m_manifest))
            return put_back(quarantine);
        // kept is set when items arrived after the check but before deletion; remove_copied leaves
        // those in place.
        bool kept = false;
        if (int const removal
            = remove_copied(m_seam, FsStep::QuarantineDelete, m_source_dir.get(), quarantine, m_manifest, kept))
            return restore(errno_text(removal), quarantine);
        if (kept)
            m_changed_quarantine = quarantine;
        return std::nullopt;
    }
    // Reached only after 32 EEXIST collisions in a row.
    return cleanup("could not allocate private source quarantine");
}

// What changed in the source arrived after it was checked: the copy is placed, and the rest
// is given the source's name back.
std::string Transfer::changed_source_text()
{
    // If the leftover quarantine can take the source's name again, the report points there;
    // otherwise it points at the quarantine name.
    std::string where = join_path(m_source_parent, *m_changed_quarantine);
    if (rename_no_replace(m_seam, FsStep::QuarantineRename, m_source_dir.get(), m_changed_quarantine->c_str(),
            m_source_dir.get(), m_source_name.c_str())
        == 0)
        where = join_path(m_source_parent, m_source_name);
    return "the source changed during the move, so it was moved only in part; items added or changed meanwhile are at "
        + display_text(where);
}

TransferResult Transfer::place()
{
    auto const parts = name_parts(m_source_name);
    // Tries numbered variants of the source name from k = 1 up to max_name_variant.
    for (int k = 1; k <= max_name_variant; ++k) {
        std::string const variant = numbered_variant(parts, k);
        RawPath candidate(join_path(m_destination.native(), variant));
        auto const slot = inspect_slot(candidate, m_seam);
        if (!slot)
            return platform::error(fail(slot.error()));
        // inspect_slot only skips names already in use. The no-replace rename below is what
        // ensures nothing is overwritten, and an EEXIST from a name taken in between moves on to
        // the next k.
        if (*slot == SlotState::Taken)
            continue;
        int const placed = rename_no_replace(m_seam, FsStep::Placement, m_staging->fd(), payload_name,
            m_dest_dir.get(), variant.c_str());
        if (placed == EEXIST)
            continue;
        if (placed != 0)
            return platform::error(fail(errno_text(placed)));
        // The descriptor follows the folder through the rename, so the held-back mode lands on it.
        if (m_deferred.fd.valid() && m_seam.fchmod(FsStep::Placement, m_deferred.fd.get(), m_deferred.mode) != 0)
            spdlog::warn("Files could not apply the permissions of {}: {}", display_text(candidate.native()),
                errno_text(errno));
        m_deferred.fd.reset();
        m_staging->set_fd(Fd());
        // The payload is gone, so the staging folder is empty and AT_REMOVEDIR is enough. Failure
        // is logged, and the transfer still succeeds.
        if (m_seam.unlinkat(FsStep::StagingRemove, m_dest_dir.get(), m_staging->name().c_str(), AT_REMOVEDIR) != 0)
            spdlog::warn("empty Files transfer staging container could not be removed: {}",
                display_text(m_staging->path()));
        m_staging->disarm();
        return candidate;
    }
    // Every variant up to max_name_variant was taken or raced away.
    return platform::error(fail(i18n::tr_args("files-destination-names-exhausted",
        { { "name", display_text(m_source_name) }, { "path", display_text(m_destination.native()) } })));
}

// Makes the private staging folder in the destination; the failure text, or nothing.
std::optional<std::string> Transfer::stage()
{
    m_dest_dir = Fd(open_folder(m_seam, FsStep::StagingCreate, std::string(m_destination.native())));
    if (!m_dest_dir.valid())
        return errno_text(errno);
    for (int attempt = 0; attempt < max_private_name_attempts && !m_staging; ++attempt) {
        std::string const name = std::string(staging_prefix) + random_uuid();
        // S_IRWXU leaves only the owner with access to the staging folder. EEXIST retries with a
        // fresh name; any other error ends staging.
        if (m_seam.mkdirat(FsStep::StagingCreate, m_dest_dir.get(), name.c_str(), S_IRWXU) == 0) {
            m_staging.emplace(m_seam, m_dest_dir.get(), name, join_path(m_destination.native(), name));
            break;
        }
        if (errno != EEXIST)
            return errno_text(errno);
    }
    if (!m_staging)
        return "could not allocate private transfer staging";
    // O_DIRECTORY and O_NOFOLLOW make the open fail unless the name is still a real folder and not
    // a link.
    m_staging->set_fd(Fd(m_seam.openat(FsStep::StagingCreate, m_dest_dir.get(), m_staging->name().c_str(),
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW)));
    // The folder was created but could not be opened, so cleanup removes it again.
    if (m_staging->fd() < 0)
        return cleanup(errno_text(errno));
    return std::nullopt;
}

TransferResult Transfer::run()
{
    // stage has already cleaned up after itself when it returns an error.
    if (auto error = stage())
        return platform::error(std::move(*error));
    m_source_dir = Fd(open_folder(m_seam, FsStep::Copy, m_source_parent));
    if (!m_source_dir.valid())
        return platform::error(cleanup(errno_text(errno)));
    // The manifest is filled only for a move, since only a move later deletes the source.
    CopyOptions const options { &m_deferred, m_mode == TransferMode::Move ? &m_manifest : nullptr };
    if (auto error = copy_tree(m_seam, FsStep::Copy, m_source_dir.get(), m_source_name, m_staging->fd(), payload_name,
            options))
        return platform::error(cleanup(std::move(*error)));

    if (m_mode == TransferMode::Move) {
        // The copy must be on disk before the only other copy is deleted.
        if (m_seam.syncfs(FsStep::Copy, m_staging->fd()) != 0)
            return platform::error(cleanup(errno_text(errno)));
        if (auto error = retire_source())
            return platform::error(std::move(*error));
    }
    auto placed = place();
    // The copy is in place, but part of the source stayed behind. The result is an error text, and
    // the placed path is not returned.
    if (placed && m_changed_quarantine)
        return platform::error(changed_source_text());
    return placed;
}

}

namespace {

// A move inside one file system: one no-replace rename under the first free name. Nothing when
// the item has to be copied instead (another file system, or no safe rename there).
std::optional<TransferResult> move_by_rename(FsSeam& seam, RawPath const& source, RawPath const& destination_folder,
    NameParts const& parts)
{
    // Any rename error other than EEXIST, such as crossing file systems, ends the loop with
    // nothing, so the caller falls back to copying.
    for (int k = 1; k <= max_name_variant; ++k) {
        RawPath candidate(join_path(destination_folder.native(), numbered_variant(parts, k)));
        auto const slot = inspect_slot(candidate, seam);
        if (!slot)
            return std::unexpected(slot.error());
        if (*slot == SlotState::Taken)
            continue;
        int const moved
            = rename_no_replace(seam, FsStep::DirectRename, AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str());
        if (moved == 0)
            return candidate;
        if (moved != EEXIST)
            break;
    }
    return std::nullopt;
}

}

TransferResult transfer_item(RawPath const& source, RawPath const& destination_folder, TransferMode mode, FsSeam& seam)
{
    struct stat st {};
    // The final link is not followed, so a link to a folder is not treated as a folder by the
    // check below.
    if (seam.fstatat(FsStep::Inspect, AT_FDCWD, source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return platform::error(errno_text(errno));
    if (S_ISDIR(st.st_mode)) {
        std::string error;
        // Both sides are made canonical before comparing. Moving "/a" into "/a/b", or into "/a"
        // itself, is refused this way even through links.
        auto const src = canonical(std::string(source.native()), &error);
        if (!src)
            return platform::error(error);
        auto const dest = canonical(std::string(destination_folder.native()), &error);
        if (!dest)
            return platform::error(error);
        if (inside_or_equal(*dest, *src))
            return platform::error("cannot copy or move a folder into itself");
    }
    auto const split = split_path(source.native());
    // Paths such as "/" or "x/.." name no item that could be placed.
    if (split.name.empty() || split.name == "." || split.name == "..")
        return platform::error(i18n::tr("files-source-no-name"));
    if (mode == TransferMode::Move) {
        // Moving into the folder that already holds the item is refused. If either path cannot be
        // resolved, this check is skipped.
        auto const parent = canonical(split.parent);
        auto const dest = canonical(std::string(destination_folder.native()));
        if (parent && dest && *parent == *dest)
            return platform::error("the item is already in this folder");
    }
    auto const parts = name_parts(split.name);
    // Only an inspection error matters here; the slot's state itself is ignored, and later steps
    // pick the free name.
    if (auto slot = inspect_slot(RawPath(join_path(destination_folder.native(), split.name)), seam); !slot)
        return std::unexpected(slot.error());
    if (mode == TransferMode::Move) {
        if (auto moved = move_by_rename(seam, source, destination_folder, parts))
            return std::move(*moved);
    }
    // The copy engine works on a descriptor of the parent folder, so a source with no parent
    // cannot be transferred.
    if (!split.has_parent)
        return platform::error("source has no parent directory");
    Transfer transfer(seam, split.parent, split.name, destination_folder, mode);
    return transfer.run();
}

}
