/*
 * Loads the trusted-identity list. The directory file is read with a size bound and parsed
 * strictly, then dispatched on schema_version to the version 1 or version 2 decoder, checked, and
 * sorted by display name. A missing file gives an empty list; every other failure gives a
 * user-facing error text. The lookup helpers then work on that list, falling back to a short key
 * form for unknown keys.
 */
#include "identity/trusted_identities.hpp"

#include "identity/identity_decoding.hpp"
#include "model/strict_json.hpp"
#include "platform/ui/hex.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::identity {

namespace {

using platform::error;
using platform::Result;
namespace pid = platform::services::identity;

constexpr char default_location[] = "/run/zarn/identity-projection/trusted-identities.json";

std::string unavailable(int code) { return std::string("Identity directory unavailable: ") + std::strerror(code); }

// Reads at most one byte more than the bound, so a file that grew after its size was read is caught.
// A file that is not a regular file (a FIFO would block the reader) is refused.
Result<std::optional<std::string>> read_bounded(std::string const& path)
{
    // stat runs before open, so a missing file (ENOENT) becomes an empty result and an oversized
    // file is refused without reading it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return error(unavailable(errno));
    }
    if (static_cast<std::uint64_t>(st.st_size) > identity_file_bound)
        return error("Identity directory exceeds its size bound");
    // O_NONBLOCK keeps open from waiting on a FIFO; the fstat below then checks the type of the
    // file actually opened, not of whatever the path named at stat time.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return error(unavailable(errno));
    std::string text;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        int const code = S_ISREG(opened.st_mode) ? errno : EINVAL;
        ::close(fd);
        return error(code == EINVAL ? "Identity directory unavailable: not a regular file" : unavailable(code));
    }
    // Reading up to bound + 1 bytes detects growth: with the bound of 131072, a file that reached
    // 131073 bytes after stat leaves got above the bound and is refused.
    text.resize(identity_file_bound + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // An interrupted read is retried; a zero-byte read marks the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int const code = errno;
            ::close(fd);
            return error(unavailable(code));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > identity_file_bound)
        return error("Identity directory exceeds its size bound");
    text.resize(got);
    return std::optional<std::string>(std::move(text));
}

// The parser's own words for a document that does not parse.
std::string parse_problem(std::string const& text)
{
    // Called only after the strict parse failed. The ordinary parser's exception text is returned
    // when it also rejects the text; otherwise a fixed text naming likely causes is returned.
    try {
        auto const parsed = nlohmann::json::parse(text);
        (void)parsed;
    } catch (std::exception const& e) {
        return e.what();
    }
    return "a key is repeated within an object, or the text is not one JSON document";
}

std::string lower_case(std::string const& name)
{
    std::string out;
    // The root locale gives language-neutral case mapping, so the order does not change with the
    // user's locale.
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

IdentityList sorted(IdentityList list)
{
    // Each name is lowered once rather than on every comparison; names equal after lowering, such
    // as "alice" and "Alice", fall back to the root key.
    std::vector<std::pair<std::string, Identity>> keyed;
    keyed.reserve(list.size());
    for (auto& identity : list)
        keyed.emplace_back(lower_case(identity.display_name), std::move(identity));
    std::stable_sort(keyed.begin(), keyed.end(), [](auto const& a, auto const& b) {
        if (a.first != b.first)
            return a.first < b.first; // std::string compares bytes as unsigned char
        return a.second.root_key < b.second.root_key;
    });
    IdentityList out;
    out.reserve(keyed.size());
    for (auto& [_, identity] : keyed)
        out.push_back(std::move(identity));
    return out;
}

Result<IdentityList> from_v1(nlohmann::json const& document)
{
    auto decoded = decode_v1(document);
    if (!decoded)
        return error("Identity directory is invalid: " + decoded.error());
    if (auto valid = decoded->validate(); !valid)
        return error("Identity directory is invalid: " + valid.error());
    IdentityList list;
    for (auto const& human : decoded->humans) {
        if (!pid::is_valid_public_key(human.root_public_key))
            return error("Identity directory contains an invalid human root key");
        // Version 1 rejects a repeated root key or an unacceptable name, and it stores the name as
        // returned by trim_white_space.
        if (find_identity(list, human.root_public_key))
            return error("Identity directory contains a duplicate human root key");
        if (!pid::is_acceptable_name(human.display_name))
            return error("Identity directory contains an invalid display name");
        list.push_back({ std::string(pid::trim_white_space(human.display_name)), {}, human.root_public_key });
    }
    return list;
}

Result<IdentityList> from_v2(nlohmann::json const& document, std::uint64_t now)
{
    auto decoded = decode_v2(document);
    if (!decoded)
        return error("Identity directory is invalid: " + decoded.error());
    if (auto valid = decoded->validate(); !valid)
        return error("Identity directory is invalid: " + valid.error());
    IdentityList list;
    for (auto const& human : decoded->humans) {
        Identity identity { human.display_name, {}, human.root_public_key };
        for (auto const& [cert] : human.devices) {
            // A certificate whose expiry is at or before now is dropped: expires_at_ns 1000 with
            // now 1000 is left out. A certificate without an expiry is always kept, and the
            // identity is kept even with no devices left.
            if (cert.expires_at_ns && now >= *cert.expires_at_ns)
                continue;
            identity.devices.push_back({ cert.expires_at_ns, cert.device_label, cert.device_public_key, cert.issued_at_ns,
                cert.capabilities });
        }
        list.push_back(std::move(identity));
    }
    return list;
}

}

std::string identity_directory_path()
{
    char const* set = std::getenv("ZARN_TRUSTED_IDENTITIES");
    // An empty variable counts as unset, and the default path is used.
    return set && *set ? std::string(set) : std::string(default_location);
}

std::uint64_t now_ns()
{
    auto const since = std::chrono::system_clock::now().time_since_epoch();
    auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock reading before the epoch gives UINT64_MAX, so every certificate that has an expiry
    // counts as expired.
    return ns < 0 ? UINT64_MAX : static_cast<std::uint64_t>(ns);
}

Result<IdentityList> load_trusted_identities() { return load_trusted_identities_from(identity_directory_path(), now_ns()); }

Result<IdentityList> load_trusted_identities_from(std::string const& path, std::uint64_t now)
{
    auto text = read_bounded(path);
    if (!text)
        return error(text.error());
    if (!*text)
        return IdentityList {};
    auto document = model::json::parse_strict(**text);
    if (!document)
        return error("Identity directory is invalid: " + parse_problem(**text));
    auto version = document->is_object() ? document->find("schema_version") : document->end();
    // schema_version must be a JSON integer equal to 1 or 2; 1.0 or "1" is an unsupported schema.
    if (!document->is_object() || version == document->end() || !version->is_number_integer()
        || (*version != 1 && *version != 2))
        return error("Identity directory has an unsupported schema");
    auto list = *version == 1 ? from_v1(*document) : from_v2(*document, now);
    if (!list)
        return list;
    // Only a successful decode is sorted; errors pass through unchanged.
    return sorted(std::move(*list));
}

Identity const* find_identity(IdentityList const& list, Key32 const& root_key)
{
    // A linear scan that returns the first match; from_v1 also uses it to detect repeated keys.
    auto it = std::find_if(list.begin(), list.end(), [&](Identity const& i) { return i.root_key == root_key; });
    return it == list.end() ? nullptr : &*it;
}

std::string display_name_of(IdentityList const& list, Key32 const& key)
{
    if (auto const* identity = find_identity(list, key))
        return identity->display_name;
    return short_key_form(key);
}

std::string short_key_form(Key32 const& key)
{
    std::span<std::uint8_t const> const bytes(key);
    return platform::to_hex(bytes.first(6)) + "\u2026" + platform::to_hex(bytes.last(6));
}

std::vector<std::string_view> capability_label_ids(DeviceCapabilities const& c)
{
    std::vector<std::string_view> ids;
    if (c.can_own_workspaces)
        ids.push_back("files-device-cap-own");
    if (c.can_admit_devices)
        ids.push_back("files-device-cap-admit");
    if (c.can_act_as_host)
        ids.push_back("files-device-cap-host");
    if (c.can_read_all_workspaces)
        ids.push_back("files-device-cap-read-all");
    // With only can_admit_devices and can_act_as_host set, the result is "files-device-cap-admit"
    // then "files-device-cap-host".
    if (ids.empty())
        ids.push_back("files-device-cap-member");
    return ids;
}

}
