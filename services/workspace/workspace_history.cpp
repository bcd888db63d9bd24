// The history a file shows: its projection, heads and frontier, the restore review and the history reads.
#include "attribute_names.hpp"
#include "json_values.hpp"
#include "workspace.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace workspace {

namespace {

// Caps on the cached history projection: up to 12 versions, 8 heads and 8 conflicts are listed.
constexpr std::size_t listed_versions = 12;
constexpr std::size_t listed_heads = 8;
constexpr std::size_t listed_conflicts = 8;

// Versions are always the pair [current, incoming]. The resolution stays null while the conflict
// is open or has no recorded result; otherwise it carries the strategy, the result, the acting
// person and device, and the time.
Json conflict_json(Conflict const& c)
{
    Json j;
    j["id"] = format_uuid(c.id);
    j["record_id"] = format_uuid(c.record);
    j["versions"] = Json::array({ format_uuid(c.current), format_uuid(c.incoming) });
    j["status"] = c.open ? "Open" : "Resolved";
    if (c.open || !c.result)
        j["resolution"] = nullptr;
    else
        j["resolution"] = { { "strategy", c.strategy }, { "result", format_uuid(*c.result) },
            { "actor", { { "person", bytes32(c.person) }, { "device", bytes32(c.device) } } }, { "timestamp_ms", c.time_ms } };
    return j;
}

// "page.<limit>" or "page.<limit>.<after>".
struct PageQuery {
    // Always between 1 and 64 once page_query accepts it.
    std::size_t limit = 0;
    std::optional<Id> after;
};

// Parses the text after the page prefix: "20" gives limit 20 and no cursor, and "20.<uuid>" gives
// limit 20 after that version. "0", "65", "20x", an empty number or an unparsable id give nullopt.
std::optional<PageQuery> page_query(std::string_view rest)
{
    auto const dot = rest.find('.');
    std::string_view const number = rest.substr(0, dot);
    PageQuery q;
    // from_chars into an unsigned type rejects signs and values that overflow; the end check
    // rejects trailing characters before the dot.
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), q.limit);
    if (ec != std::errc() || end != number.data() + number.size() || number.empty() || q.limit < 1 || q.limit > 64)
        return std::nullopt;
    if (dot != std::string_view::npos) {
        q.after = parse_uuid(rest.substr(dot + 1));
        if (!q.after)
            return std::nullopt;
    }
    return q;
}

// Wraps a successful read in the envelope shared by every history read: schema version 1 and a
// result holding Ok.
Json read_ok(Json value) { return Json { { "schema_version", 1 }, { "result", { { "Ok", std::move(value) } } } }; }

}

// The workspace is identified by the root node's id; at() throws if no root node is present.
Id Workspace::workspace_id() const { return m_nodes.at(root_ino)->id; }

// The head is the version the file shows. An incoming version of an open conflict is not one: Files
// offers a conflict's resolutions only when exactly one of its versions is a head.
std::vector<Id> Workspace::heads_of(Node const& n) const
{
    // There is at most one head, the current version; a file with no version has none.
    std::vector<Id> heads;
    if (n.version)
        heads.push_back(*n.version);
    return heads;
}

// The frontier is a SHA-256 over the sorted textual ids of the heads, joined by newlines, so head
// order does not change it; with one head it is the hash of that id's text.
Digest Workspace::frontier_of(Node const& n) const
{
    std::vector<std::string> texts;
    for (auto const& h : heads_of(n))
        texts.push_back(format_uuid(h));
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i)
        joined += (i ? "\n" : "") + texts[i];
    return sha256(joined);
}

// The result is cached on the node until commit resets it after recording a version. A catalog
// failure returns an empty string and caches nothing.
std::string Workspace::history_json(Node& n)
{
    if (n.history_cache)
        return *n.history_cache;
    auto versions = m_catalog->versions(n.id, listed_versions);
    auto total = m_catalog->version_count(n.id);
    if (!versions || !total) {
        spdlog::error("{}: cannot read its history", path_of(n));
        return {};
    }
    Json list = Json::array();
    for (auto const& v : *versions)
        list.push_back(version_json(v));
    Json heads = Json::array();
    auto const all_heads = heads_of(n);
    // The head list is cut at listed_heads.
    for (std::size_t i = 0; i < all_heads.size() && i < listed_heads; ++i)
        heads.push_back(format_uuid(all_heads[i]));
    // Open conflicts first, then the latest resolved ones.
    std::vector<Conflict const*> conflicts;
    // Each group is walked in reverse storage order, so within the open and the resolved groups
    // the later stored conflicts come first.
    if (auto it = m_conflicts.find(n.id); it != m_conflicts.end()) {
        for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
            if (c->open)
                conflicts.push_back(&*c);
        for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
            if (!c->open)
                conflicts.push_back(&*c);
    }
    Json listed_conflict_values = Json::array();
    for (std::size_t i = 0; i < conflicts.size() && i < listed_conflicts; ++i)
        listed_conflict_values.push_back(conflict_json(*conflicts[i]));
    Json j;
    j["schema_version"] = 1;
    j["record_id"] = format_uuid(n.id);
    j["total_versions"] = *total;
    // Set when the catalog holds more versions than were fetched, e.g. 30 versions against 12
    // listed.
    j["versions_truncated"] = *total > versions->size();
    j["heads"] = heads;
    j["versions"] = list;
    j["conflicts_truncated"] = conflicts.size() > listed_conflicts;
    j["conflicts"] = listed_conflict_values;
    std::string text = j.dump();
    // Drop the oldest listed versions until the value fits its bound.
    while (text.size() > attr::history_bound && !j["versions"].empty()) {
        // Removes the last listed version. The loop also ends once no versions remain, whatever
        // the size of the text.
        j["versions"].erase(j["versions"].size() - 1);
        j["versions_truncated"] = true;
        text = j.dump();
    }
    // The trimmed text is cached, so later reads skip both the catalog and the trimming.
    n.history_cache = text;
    return text;
}

// Gives Err "not_visible" for a non-file, an unlinked file or one without a version; otherwise it
// gives the scope a restore is reviewed against: workspace, mount lifetime, record and frontier.
std::string Workspace::review_json(Node const& n) const
{
    Json result;
    if (n.kind != Kind::File || !n.version || n.unlinked)
        result = { { "Err", { { "outcome", "not_visible" } } } };
    else
        result = { { "Ok",
            { { "schema_version", 1 }, { "workspace_id", format_uuid(workspace_id()) },
                { "mount_lifetime", format_uuid(m_mount_lifetime) }, { "record_id", format_uuid(n.id) },
                { "frontier", bytes32(frontier_of(n)) } } } };
    return Json { { "schema_version", 1 }, { "result", result } }.dump();
}

// Reads a whole object, first from the local store and then from the replica if one is configured
// and reachable. An object over the limit gives E2BIG, and a failed stat or a short read gives
// EIO.
Outcome<std::string> Workspace::object_bytes(Digest const& digest, std::size_t limit)
{
    int fd = ::open(m_content->object_path(digest).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && m_replica && m_replica_reachable) {
        if (auto remote = m_replica->open(digest))
            fd = *remote;
    }
    if (fd < 0)
        return fail(EIO);
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) > limit) {
        ::close(fd);
        // st starts zeroed, so a failed fstat reports size 0 and ends in EIO, not E2BIG.
        return fail(std::uint64_t(st.st_size) > limit ? E2BIG : EIO);
    }
    out.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t r = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
        if (r < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes before the expected size ends the loop; the size check below then
        // gives EIO.
        if (r <= 0)
            break;
        done += std::size_t(r);
    }
    ::close(fd);
    if (done != out.size())
        return fail(EIO);
    return out;
}

// A catalog failure gives EIO, an unknown version or one of another record gives ENOENT, and a
// version with no content gives ENOMSG.
Outcome<std::string> Workspace::version_content(Node const& n, Id const& id, std::size_t limit)
{
    auto v = m_catalog->version(id);
    if (!v)
        return fail(EIO);
    if (!*v || (*v)->record != n.id)
        return fail(ENOENT);
    if (!(*v)->content)
        return fail(ENOMSG);
    return object_bytes(*(*v)->content, limit);
}

// Only page names reach the last branch from history_attribute, because review, result and
// preflight names are answered before it is called.
Outcome<std::string> Workspace::history_read(Node& n, std::string_view name)
{
    if (name.starts_with(attr::history_content_prefix)) {
        auto id = parse_uuid(name.substr(attr::history_content_prefix.size()));
        if (!id)
            return fail(EINVAL);
        return version_content(n, *id, attr::history_content_bound);
    }
    if (name.starts_with(attr::history_version_prefix)) {
        auto id = parse_uuid(name.substr(attr::history_version_prefix.size()));
        if (!id)
            return fail(EINVAL);
        auto v = m_catalog->version(*id);
        if (!v)
            return fail(EIO);
        if (!*v || (*v)->record != n.id)
            return fail(ENOENT);
        Json bytes = nullptr;
        if ((*v)->content) {
            // The size alone: a large version is still described, only its content read is refused.
            auto content = object_bytes(*(*v)->content, std::size_t(-1));
            if (content)
                bytes = content->size();
        }
        return read_ok({ { "kind", "Version" }, { "version", version_json(**v) }, { "bytes", bytes } }).dump();
    }
    auto query = page_query(name.substr(attr::history_page_prefix.size()));
    if (!query)
        return fail(EINVAL);
    return history_page(n, query->limit, query->after);
}

Outcome<std::string> Workspace::history_page(Node& n, std::size_t limit, std::optional<Id> const& after)
{
    // A cursor must name a version of this same record; otherwise the page fails with ENOENT.
    if (after) {
        auto known = m_catalog->version(*after);
        if (!known)
            return fail(EIO);
        if (!*known || (*known)->record != n.id)
            return fail(ENOENT);
    }
    // One extra version is requested to learn whether another page exists: with limit 10, 11 are
    // asked for, and if 11 come back the list is cut to 10 and the tenth id becomes next_after.
    auto versions = after ? m_catalog->versions_after(n.id, *after, limit + 1) : m_catalog->versions(n.id, limit + 1);
    auto total = m_catalog->version_count(n.id);
    if (!versions || !total)
        return fail(EIO);
    std::optional<Id> next_after;
    if (versions->size() > limit) {
        versions->resize(limit);
        next_after = versions->back().id;
    }
    Json list = Json::array();
    for (auto const& v : *versions)
        list.push_back(version_json(v));
    Json heads = Json::array();
    for (auto const& h : heads_of(n))
        heads.push_back(format_uuid(h));
    Json scope = { { "workspace_id", format_uuid(workspace_id()) }, { "mount_lifetime", format_uuid(m_mount_lifetime) },
        { "record_id", format_uuid(n.id) }, { "frontier", bytes32(frontier_of(n)) } };
    std::string text = read_ok({ { "kind", "Page" }, { "scope", scope }, { "versions", list }, { "total_versions", *total },
                                   { "heads", heads }, { "current_revision", uuid_or_null(n.version) },
                                   { "next_after", uuid_or_null(next_after) } })
                           .dump();
    // A page too large for its bound is refused whole with E2BIG; a smaller limit can be asked for
    // instead.
    if (text.size() > attr::history_read_bound)
        return fail(E2BIG);
    return text;
}

// The history attributes of an open file (and the merge preflight); nothing when `name` is none of them.
std::optional<std::string> Workspace::history_attribute(Node& n, std::string_view name, int& err)
{
    // Cleared first so the caller can tell "not a history name" (0) from a failed history read.
    err = 0;
    auto answer = [&](Outcome<std::string> value) -> std::optional<std::string> {
        if (!value) {
            err = value.error();
            return std::nullopt;
        }
        return std::move(*value);
    };
    // The review name is matched exactly and the others by prefix; anything else is left to the
    // projection path in get_attribute.
    bool const ours = name == attr::history_review || name.starts_with(attr::history_result_prefix)
        || name.starts_with(attr::history_page_prefix) || name.starts_with(attr::history_version_prefix)
        || name.starts_with(attr::history_content_prefix) || name.starts_with(attr::merge_preflight_prefix);
    if (!ours)
        return std::nullopt;
    // A history name on a folder, symlink or unlinked file reads as ENODATA.
    if (n.kind != Kind::File || n.unlinked) {
        err = ENODATA;
        return std::nullopt;
    }
    if (name == attr::history_review)
        return review_json(n);
    if (name.starts_with(attr::merge_preflight_prefix)) {
        auto id = parse_uuid(name.substr(attr::merge_preflight_prefix.size()));
        // An unparsable id and an id with no preflight answer both give ENODATA.
        auto value = id ? merge_preflight_json(n, *id) : std::nullopt;
        return answer(value ? Outcome<std::string>(std::move(*value)) : fail(ENODATA));
    }
    if (name.starts_with(attr::history_result_prefix)) {
        auto id = parse_uuid(name.substr(attr::history_result_prefix.size()));
        if (!id)
            return answer(fail(EINVAL));
        auto found = m_catalog->restore_intent(*id);
        if (!found)
            return answer(fail(EIO));
        if (!*found || (*found)->record != n.id)
            return answer(fail(ENODATA));
        // The response recorded with the restore intent is returned as stored, with no new JSON
        // built.
        return (*found)->response;
    }
    return answer(history_read(n, name));
}

// Stages the bytes in a uniquely named file under tmp, copies them into the object path for their
// SHA-256 digest while checking that digest, and removes the staged file whether or not the copy
// succeeded.
Outcome<Digest> Workspace::store_object(std::string_view bytes)
{
    auto const staged = m_content->root() / "tmp" / ("bytes-" + to_hex(random_id()));
    int fd = ::open(staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(EIO);
    // One write call must write every byte, so a short write counts as failure; the rewind lets
    // copy_and_hash read from the start.
    bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::lseek(fd, 0, SEEK_SET) == 0;
    Digest const digest = sha256(bytes);
    Result<FiledContent> filed = written ? copy_and_hash(fd, m_content->root() / "tmp", m_content->object_path(digest), {}, &digest)
                                         : Result<FiledContent>(error("short write"));
    ::close(fd);
    ::unlink(staged.c_str());
    if (!filed) {
        spdlog::error("cannot store content: {}", filed.error());
        return fail(EIO);
    }
    return digest;
}

}
