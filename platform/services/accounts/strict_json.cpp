/*
 * Reads, parses and writes the small JSON files the accounts service keeps. read_bounded_file
 * returns a file's bytes up to a limit, parse_strict_json turns them into JSON while refusing a
 * key repeated within one object, and only_keys lets callers reject unknown members.
 * write_file_atomically writes a replacement beside the target and renames it over the target, so
 * a reader sees either the old file or the new one. None of these functions keep shared state.
 */
#include "platform/services/accounts/strict_json.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::services::accounts {

using nlohmann::json;

Result<json> parse_strict_json(std::string_view text)
{
    // One set of keys per open object; a key seen twice in the same object fails the parse.
    std::vector<std::set<std::string>> keys;
    bool repeated = false;
    // nlohmann calls this for each parse event, and returning true keeps every value, so the
    // callback only watches keys. Each nested object gets its own set: {"a":{"a":1}} passes, while
    // {"a":1,"a":2} sets `repeated`.
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            keys.emplace_back();
            break;
        case json::parse_event_t::object_end:
            if (!keys.empty())
                keys.pop_back();
            break;
        case json::parse_event_t::key:
            if (!keys.empty() && parsed.is_string() && !keys.back().insert(parsed.get<std::string>()).second)
                repeated = true;
            break;
        default:
            break;
        }
        return true;
    };
    // With exceptions turned off, malformed text yields a discarded value instead of a throw. The
    // repeated-key flag is only consulted once the text has parsed.
    json value = json::parse(text.begin(), text.end(), callback, false);
    if (value.is_discarded())
        return error("the file is not valid JSON");
    if (repeated)
        return error("the file repeats a key");
    return value;
}

Result<std::optional<std::string>> read_bounded_file(std::filesystem::path const& file, std::size_t limit)
{
    // O_NOFOLLOW makes open fail when the final component is a symbolic link. Only a missing file
    // (ENOENT) counts as none; every other failure is an error.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return error(std::string("cannot open ") + file.string() + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        auto n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved before close, which may overwrite it.
            int e = errno;
            ::close(fd);
            return error(std::string("cannot read ") + file.string() + ": " + std::strerror(e));
        }
        if (n == 0)
            break;
        text.append(buffer, std::size_t(n));
        // The size is checked after each chunk, so a file of exactly `limit` bytes passes and one
        // byte more fails. At most one 16384-byte buffer beyond the limit is read before stopping.
        if (text.size() > limit) {
            ::close(fd);
            return error(file.string() + " is larger than " + std::to_string(limit) + " bytes");
        }
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

bool only_keys(json const& object, std::initializer_list<std::string_view> allowed)
{
    // Any key outside `allowed` fails at once, and an empty object passes.
    for (auto const& [key, value] : object.items()) {
        bool known = false;
        for (auto a : allowed)
            known = known || key == a;
        if (!known)
            return false;
    }
    return true;
}

static Result<void> make_folders(std::filesystem::path const& folder, unsigned mode)
{
    // An empty path, such as the folder part of a bare file name, ends the recursion with nothing
    // to create.
    if (folder.empty())
        return {};
    struct stat st {};
    // Any existing path ends the recursion. Otherwise parents are made first, starting from the
    // outermost missing one.
    if (::stat(folder.c_str(), &st) == 0)
        return {};
    if (auto parent = make_folders(folder.parent_path(), mode); !parent)
        return parent;
    // EEXIST is tolerated, so another process creating the same folder between the stat and the
    // mkdir is not an error.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        return error(std::string("cannot create ") + folder.string() + ": " + std::strerror(errno));
    return {};
}

Result<void> write_file_atomically(std::filesystem::path const& file, std::string_view text, unsigned mode,
    unsigned folder_mode)
{
    auto const folder = file.parent_path();
    if (auto made = make_folders(folder, folder_mode); !made)
        return made;
    // The temporary sits in the target's folder so that the rename stays on one file system.
    // mkstemp replaces the six X's in `name` with a unique suffix.
    auto temporary = folder / ("." + file.filename().string() + ".XXXXXX");
    std::string name = temporary.string();
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return error(std::string("cannot write in ") + folder.string() + ": " + std::strerror(errno));
    // Captures errno first, then closes and unlinks the temporary, so a failed write leaves no
    // partial file behind.
    auto fail = [&](char const* what) {
        int e = errno;
        ::close(fd);
        ::unlink(name.c_str());
        return error(std::string(what) + " " + file.string() + ": " + std::strerror(e));
    };
    // fchmod sets the requested mode exactly, since mkstemp alone creates the file 0600.
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the mode of");
    std::size_t written = 0;
    while (written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is treated as failure, so the loop cannot spin without making
        // progress.
        if (n <= 0)
            return fail("cannot write");
        written += std::size_t(n);
    }
    // Flushing before the rename means that the file the rename publishes already has its contents
    // on disk.
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    ::close(fd);
    // On failure the temporary is removed and the old file stays as it was.
    if (::rename(name.c_str(), file.c_str()) != 0) {
        int e = errno;
        ::unlink(name.c_str());
        return error(std::string("cannot replace ") + file.string() + ": " + std::strerror(e));
    }
    return {};
}

}
