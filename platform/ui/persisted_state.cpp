/*
 * Keeps named JSON values across runs in one file, together with a 16-byte actor. open accepts a
 * file only when it holds a hex "actor" and an object "values"; any other readable file is renamed
 * aside. When no actor was loaded, open makes a random one and saves at once. set marks the
 * document dirty only when a value really changes, and save writes the version, the stored actor
 * and the values through write_file_atomically, which goes through a temporary file, fsync and
 * rename.
 */
#include "platform/ui/persisted_state.hpp"

#include "platform/ui/hex.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ui {

namespace {

std::vector<uint8_t> random_actor()
{
    std::vector<uint8_t> bytes(16);
    // getrandom can fail or return fewer than 16 bytes; either way every byte is refilled from
    // random_device, keeping the low 8 bits of each draw.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device rd;
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rd());
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> from_hex(std::string const& text)
{
    // Empty or odd-length text is rejected, and so is any pair that hex_digit_value scores
    // negative; "a3" gives 10 * 16 + 3 = 163.
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit_value(text[i]), lo = hex_digit_value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

}

std::string to_hex(std::vector<uint8_t> const& bytes) { return platform::to_hex(bytes); }

std::filesystem::path default_state_file(std::string const& app_id)
{
    std::filesystem::path base;
    // XDG_STATE_HOME counts only when it is absolute; an empty or relative value falls through to
    // HOME.
    if (char const* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (char const* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "state";
    else
        base = std::filesystem::temp_directory_path();
    return base / app_id / "state.json";
}

Result<std::unique_ptr<PersistedState>> PersistedState::open(PersistedStateContext const& context)
{
    auto state = std::make_unique<PersistedState>();
    state->m_file = context.file;
    std::ifstream in(context.file, std::ios::binary);
    if (in) {
        std::stringstream buffer;
        buffer << in.rdbuf();
        // With exceptions off, malformed JSON parses to a discarded value that fails is_object, so
        // it takes the damaged branch below.
        auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
        std::optional<std::vector<uint8_t>> actor;
        if (doc.is_object() && doc.contains("actor") && doc["actor"].is_string())
            actor = from_hex(doc["actor"].get<std::string>());
        if (actor && doc.contains("values") && doc["values"].is_object()) {
            state->m_stored_actor = *actor;
            state->m_values = doc["values"];
        } else {
            // Keep the damaged file for inspection instead of silently replacing it.
            std::error_code ec;
            // The rename error is ignored; open continues and writes a fresh document in its
            // place.
            std::filesystem::rename(context.file, context.file.string() + ".damaged", ec);
        }
    }
    // This covers a missing file, an unreadable file and a file set aside as damaged alike.
    if (state->m_stored_actor.empty()) {
        state->m_stored_actor = random_actor();
        state->m_dirty = true;
    }
    // The session actor starts as the stored one; set_actor changes only m_actor, and save always
    // writes m_stored_actor.
    state->m_actor = state->m_stored_actor;
    if (state->m_dirty)
        (void)state->save(); // a state folder we cannot write only loses persistence
    return state;
}

std::optional<nlohmann::json> PersistedState::get(std::string const& key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

void PersistedState::set(std::string const& key, nlohmann::json value)
{
    auto it = m_values.find(key);
    // Storing an equal value leaves the document clean, so the next save does nothing.
    if (it != m_values.end() && *it == value)
        return;
    m_values[key] = std::move(value);
    m_dirty = true;
}

Result<void> PersistedState::save()
{
    if (!m_dirty)
        return {};
    nlohmann::json doc = { { "version", 1 }, { "actor", to_hex(m_stored_actor) }, { "values", m_values } };
    std::error_code ec;
    // An error here is ignored; a missing folder makes mkstemp fail, and that error is returned.
    std::filesystem::create_directories(m_file.parent_path(), ec);
    auto written = write_file_atomically(m_file, doc.dump(2) + "\n");
    // On failure m_dirty stays true, so a later save tries again.
    if (written)
        m_dirty = false;
    return written;
}

Result<void> write_file_atomically(std::filesystem::path const& path, std::string_view bytes)
{
    auto temp = path.string() + ".tmp-XXXXXX";
    // mkstemp replaces the XXXXXX in temp in place. The file sits beside the target, so the rename
    // below stays within one directory.
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return error(std::string("cannot create a temporary file beside ") + path.string() + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return error(std::string("cannot write ") + path.string() + ": " + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
    // fsync runs before the rename, so the final name only ever points at contents already flushed
    // to disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return error(std::string("cannot write ") + path.string() + ": " + std::strerror(err));
    }
    ::chmod(temp.c_str(), 0644);
    // rename swaps the file in one step, so a reader sees either the old document or the new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return error(std::string("cannot write ") + path.string() + ": " + std::strerror(err));
    }
    return {};
}

}
