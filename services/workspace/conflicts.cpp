// Conflicts: an edit from another device on an older parent, its merge preflight and its resolution.
#include "attribute_names.hpp"
#include "identity.hpp"
#include "json_values.hpp"
#include "merge_text.hpp"
#include "workspace.hpp"

#include <spdlog/spdlog.h>


namespace workspace {

namespace {

// Texts larger than this are not merged: the preflight answers unsafe.
constexpr std::size_t merge_limit = 1 << 20;

// A run of bytes counts as text when it holds no NUL byte; this is the only check before a line
// merge.
bool is_text(std::string_view bytes) { return bytes.find('\0') == std::string_view::npos; }

// "report.txt" → "report 2.txt": the numbering new copies get in Files.
std::string numbered_name(std::string const& name, int k)
{
    // A dot at position 0 counts as no extension: ".bashrc" becomes ".bashrc 2". Only the last dot
    // counts: "a.tar.gz" becomes "a.tar 2.gz".
    auto const dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + " " + std::to_string(k);
    return name.substr(0, dot) + " " + std::to_string(k) + name.substr(dot);
}

}

// Under the workspace mutex, stores the incoming bytes as a new version by an actor derived from
// `device`. It commits that version with its conflict without publishing. Only after the commit
// succeeds is the conflict added to m_conflicts and the history cache dropped. Returns text naming
// the conflict and version ids.
Result<std::string> Workspace::record_conflict(std::string_view path, std::string_view device, std::string_view content)
{
    std::lock_guard lock(m_mutex);
    Node* n = node_at(path);
    if (!n || n->kind != Kind::File || !n->version)
        return error("no file with a version at " + std::string(path));
    auto current = m_catalog->version(*n->version);
    if (!current || !*current)
        return error("cannot read the current version");
    auto digest = store_object(content);
    if (!digest)
        return error("cannot store the incoming content");
    Version v;
    v.id = random_id();
    v.record = n->id;
    // The other device edited the version before the current one: the two sides share that parent.
    std::optional<Id> base;
    // The base is the current version's first parent. A current version with no parents gives no
    // base, and conflict_sides then leaves the base text as Sides starts it.
    if (!(*current)->parents.empty())
        base = (*current)->parents.front();
    if (base)
        v.parents.push_back(*base);
    auto const other = derived_actor(device);
    v.person = other.person;
    v.device = other.device;
    v.time_ms = now_ms();
    v.content = *digest;
    // The metadata hash covers name, mode and content size, one per line.
    v.metadata_hash = sha256(n->name + "\n" + std::to_string(n->mode) + "\n" + std::to_string(content.size()));
    v.provenance = "Edit";
    Conflict c { .id = random_id(), .record = n->id, .current = *n->version, .incoming = v.id, .base = base };
    // Stands for another device's edit: not this store's change to publish.
    if (auto r = m_catalog->commit_version(v, *n, &c, nullptr, false); !r)
        return std::unexpected(r.error());
    m_conflicts[n->id].push_back(c);
    n->history_cache.reset();
    spdlog::info("{}: conflict {} with version {} from {}", path_of(*n), format_uuid(c.id), format_uuid(v.id), device);
    return "conflict " + format_uuid(c.id) + " version " + format_uuid(v.id);
}

// Searches only the conflicts of n's record. Returns nullptr when the record has none or the id is
// not among them.
Conflict* Workspace::find_conflict(Node const& n, Id const& id)
{
    auto it = m_conflicts.find(n.id);
    if (it == m_conflicts.end())
        return nullptr;
    for (auto& c : it->second)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The texts a merge works on; the current side is the file as it is now.
std::optional<Workspace::Sides> Workspace::conflict_sides(Node const& n, Conflict const& c)
{
    Sides sides;
    // A file with no version fails with ENOMSG, so no sides are built. Each read is capped at
    // merge_limit.
    auto current = n.version ? version_content(n, *n.version, merge_limit) : fail(ENOMSG);
    auto incoming = version_content(n, c.incoming, merge_limit);
    if (!current || !incoming)
        return std::nullopt;
    if (c.base) {
        auto base = version_content(n, *c.base, merge_limit);
        if (!base)
            return std::nullopt;
        sides.base = std::move(*base);
    }
    sides.current = std::move(*current);
    sides.incoming = std::move(*incoming);
    // A NUL byte in any side makes the whole set unmergeable: the preflight answers unsafe and a
    // Merge resolution fails with EINVAL.
    if (!is_text(sides.base) || !is_text(sides.current) || !is_text(sides.incoming))
        return std::nullopt;
    return sides;
}

// Unknown and settled conflicts give no JSON. Example summary for an unclean merge with 3 lines
// added, 1 removed and 2 overlapping regions: "+3 −1 lines, 2 overlapping regions".
std::optional<std::string> Workspace::merge_preflight_json(Node const& n, Id const& id)
{
    Conflict const* c = find_conflict(n, id);
    if (!c || !c->open)
        return std::nullopt;
    Json j;
    j["schema_version"] = 1;
    j["conflict_id"] = format_uuid(id);
    auto sides = conflict_sides(n, *c);
    if (!sides) {
        j["safe"] = false;
        j["explanation"] = "One of the revisions is not text that can be merged line by line.";
        j["diff_summary"] = "";
        return j.dump();
    }
    auto const merge = merge_text(sides->base, sides->current, sides->incoming);
    std::string const lines = "+" + std::to_string(merge.added) + " \u2212" + std::to_string(merge.removed) + " lines";
    j["safe"] = merge.clean;
    if (merge.clean) {
        j["explanation"] = "The two revisions change different lines; they merge without overlap.";
        j["diff_summary"] = lines;
    } else {
        j["explanation"] = "Both revisions change the same lines; choose one of them or merge by hand.";
        j["diff_summary"] = lines + ", " + std::to_string(merge.overlapping) + " overlapping "
            + (merge.overlapping == 1 ? "region" : "regions");
    }
    return j.dump();
}

// Tries "name 2" through "name 9999" in the same folder and takes the first free one. It makes a
// file with n's mode and owner, with one "Create" version of `content`. When every name is taken
// it fails with EEXIST.
Outcome<void> Workspace::keep_beside(Node& n, Digest const& content)
{
    Node& folder = *m_nodes.at(n.parent_ino);
    for (int k = 2; k <= 9999; ++k) {
        std::string const name = numbered_name(n.name, k);
        if (child(folder, name))
            continue;
        auto made = make_locked(folder, name, Kind::File, n.mode, Creator { n.uid, n.gid });
        if (!made)
            return fail(made.error());
        auto added = add_version(**made, random_id(), content, {}, "Create");
        return added ? Outcome<void> {} : fail(added.error());
    }
    return fail(EEXIST);
}

Outcome<void> Workspace::resolve_conflict(Node& n, Id const& id, std::string_view strategy, Id const& chosen)
{
    Conflict* found = find_conflict(n, id);
    if (!found)
        return fail(ENOENT);
    if (!found->open)
        return fail(EALREADY);
    if (chosen != found->current && chosen != found->incoming)
        return fail(EINVAL);
    // EAGAIN while the file has unsaved edits, is being fetched or has no version yet; the caller
    // can try again later.
    if (n.dirty || n.fetching || !n.version)
        return fail(EAGAIN);
    Id const other = chosen == found->current ? found->incoming : found->current;
    // The current side of a conflict is the file as it is now, later local edits included.
    auto content_of = [&](Id const& side) -> Outcome<std::optional<Digest>> {
        // The current side maps to the file's present version, not to the id the conflict
        // recorded. The content may be an empty optional.
        Id const version = side == found->current ? *n.version : side;
        auto v = m_catalog->version(version);
        if (!v || !*v)
            return fail(EIO);
        return (*v)->content;
    };
    std::optional<Digest> content;
    if (strategy == "Merge") {
        auto sides = conflict_sides(n, *found);
        if (!sides)
            return fail(EINVAL);
        auto const merge = merge_text(sides->base, sides->current, sides->incoming);
        // Overlapping changes are never applied: the preflight said so, the user chooses a side.
        if (!merge.clean)
            return fail(EINVAL);
        auto stored = store_object(merge.merged);
        if (!stored)
            return fail(stored.error());
        content = *stored;
    } else {
        // KeepBoth puts the other side in the file and keeps the chosen side beside it. Choosing
        // incoming gives the file the current content and a numbered copy with the incoming
        // content. Any strategy other than Merge or KeepBoth takes the chosen side.
        auto picked = content_of(strategy == "KeepBoth" ? other : chosen);
        if (!picked)
            return fail(picked.error());
        content = *picked;
    }
    if (strategy == "KeepBoth") {
        auto beside = content_of(chosen);
        if (!beside)
            return fail(beside.error());
        // A side without content gets no numbered copy.
        if (*beside)
            if (auto kept = keep_beside(n, **beside); !kept)
                return kept;
    }
    // Works on a copy: *found changes only after add_version succeeds, so a failure leaves the
    // conflict open in memory.
    Conflict settled = *found;
    settled.open = false;
    settled.strategy = std::string(strategy);
    settled.result = random_id();
    settled.person = m_person;
    settled.device = m_device;
    settled.time_ms = now_ms();
    // The new version descends from the present version and from the incoming one. When the file
    // already is at the incoming version, that parent is not listed twice.
    std::vector<Id> parents { *n.version };
    if (found->incoming != *n.version)
        parents.push_back(found->incoming);
    auto added = add_version(n, *settled.result, content, std::move(parents), "ConflictResolution", &settled);
    if (!added)
        return fail(added.error());
    *found = settled;
    n.history_cache.reset();
    return {};
}

}
