/*
 * Builds the resources the explorer publishes and finds them again by id, all from a
 * ResourceContext snapshot. Each id is a kind prefix plus a locator. Folders and plain entries use
 * a hashed path. Entries with a record id use the formatted uuid. Nearby transfers use a truncated
 * SHA-256 of a domain-separated id. build_resources makes one folder resource whose children are
 * the other resources and the first entries. lookup_resource recomputes the same ids to find any
 * of them, including entries past the published limit. Actions come from the shared command table,
 * which published_in filters row by row.
 */
#include "files_app/explorer_resources.hpp"

#include "files_app/command_table.hpp"
#include "files_app/nearby_presentation.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/templates.hpp"
#include "views/places_sidebar/place_resources.hpp"
#include "model/utf8.hpp"
#include "model/uuid.hpp"
#include "platform/ui/hex.hpp"
#include "platform/ui/invocation.hpp"

#include <array>
#include <sodium.h>
#include <cstdint>

namespace file_explorer::files_app {

using platform::ui::ActionSpec;
using platform::ui::Availability;
using platform::ui::OperationEffect;
using platform::ui::Resource;

std::string path_locator(std::string_view path_bytes) { return views::path_locator(path_bytes); }

std::string folder_resource_id(std::filesystem::path const& folder)
{
    return "files.folder:" + path_locator(folder.native());
}

std::string place_resource_id(std::filesystem::path const& place) { return views::place_resource_id(place); }

std::string record_resource_id(model::RecordId const& record)
{
    return "files.record:" + model::format_uuid(record);
}

// An entry that carries a record id is named by that id alone, so its path never enters the id and
// a rename keeps it.
std::string entry_resource_id(model::FileEntry const& entry)
{
    if (entry.record_id)
        return record_resource_id(*entry.record_id);
    return "files.entry:" + path_locator(entry.path.native());
}

std::string nearby_locator(NearbyLocatorKind kind, std::span<std::uint8_t const, 16> id)
{
    // 38 bytes of domain, then NUL, the word, NUL and the id: the same id never names both kinds.
    std::string input("so.zarn.files.nearby-action-locator.v1");
    input.push_back('\0');
    input += kind == NearbyLocatorKind::Transfer ? "transfer" : "destination";
    input.push_back('\0');
    input.append(reinterpret_cast<char const*>(id.data()), id.size());
    // The SHA-256 digest is 32 bytes, and only its first 16 are hexed below, giving the 32-digit
    // locator.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(input.data()), input.size());
    return platform::to_hex(std::span<std::uint8_t const>(digest, 16));
}

std::string nearby_transfer_resource_id(std::span<std::uint8_t const, 16> transfer_id)
{
    return "nearby-transfer:" + nearby_locator(NearbyLocatorKind::Transfer, transfer_id);
}

std::string template_resource_id(std::string_view template_path_bytes)
{
    return fileops::template_resource_id(model::RawPath(template_path_bytes));
}

bool ResourceContext::entry_is_archive(model::FileEntry const& entry) const
{
    // A predicate set by the caller replaces the name test entirely. Without one, a directory
    // never counts, whatever its name.
    if (is_archive_file)
        return is_archive_file(entry);
    return !entry.is_dir && fileops::is_archive_name(entry.path.filename());
}

Resource folder_resource(ResourceContext const& ctx)
{
    Resource folder { .kind = "files.folder", .id = folder_resource_id(ctx.location), .label = ctx.location_text };
    // A null entry with published set to true selects the folder-level rows of the command table.
    for (auto const& row : command_table())
        if (published_in(row, ctx, nullptr, true))
            folder.with_action(action_of(row, ctx, nullptr));
    return folder;
}

Resource entry_resource(ResourceContext const& ctx, model::FileEntry const& entry, bool published)
{
    // The kind follows the same rule as entry_resource_id, so the kind and the id prefix always
    // agree.
    Resource r { .kind = entry.record_id ? "files.record" : "files.entry", .id = entry_resource_id(entry),
        .label = entry.name };
    for (auto const& row : command_table()) {
        if (!published_in(row, ctx, &entry, published))
            continue;
        r.with_action(action_of(row, ctx, &entry));
        // The device picker is followed by one send action per certified device.
        if (row.id == "send-nearby")
            for (auto& send : nearby_send_actions(r.id, ctx.nearby_devices))
                r.with_action(std::move(send));
    }
    return r;
}

Resource place_resource(favorites::PlaceRecord const& place)
{
    // The sidebar builds the resource from a one-element span, so this stays identical to what the
    // sidebar itself publishes.
    return views::place_resources(std::span(&place, 1), {}).front();
}

Resource template_resource(ResourceContext const& ctx, TemplateItem const& item)
{
    std::string id = template_resource_id(item.path.native());
    Resource r { .kind = "files.template", .id = id, .label = item.name };
    // Dereferenced without a check: the command table must contain a "new-from-template" row.
    auto const& row = *find_command("new-from-template");
    // The template's id travels as the payload, so the handler of the create action can find the
    // same template again.
    ActionSpec create { .id = "create", .label = item.name, .address = std::string(row.address), .kind = row.kind,
        .payload = std::move(id) };
    // The action is still published when creation is impossible, but it is marked unavailable with
    // a reason.
    if (!ctx.can_create_items)
        create.availability = Availability::no("location_unavailable", "The current location cannot contain a new file");
    r.with_action(std::move(create));
    return r;
}

Resource retry_button_resource(std::string label)
{
    // The resource takes a copy of the label before the action below moves it away, so both carry
    // the same text.
    Resource r { .kind = "zarn.control.button", .id = "files.retry", .label = label };
    r.with_action(ActionSpec { .id = "activate", .label = std::move(label), .address = "zarn.ui.control.invoke",
        .kind = OperationEffect, .payload = "files.retry" });
    return r;
}

std::vector<Resource> build_resources(ResourceContext const& ctx)
{
    // Children are added in a fixed order: transfers, retry controls, templates, places, remote
    // accounts, then entries.
    Resource folder = folder_resource(ctx);
    for (auto const& transfer : ctx.nearby_transfers)
        folder.with_child(transfer);
    if (ctx.error_page_shown)
        for (auto const& r : ctx.retry_resources)
            folder.with_child(r);
    // Templates are left out while the location holds trash. lookup_resource applies the same
    // condition, so hidden templates cannot be found either.
    if (!ctx.holds_trash)
        for (auto const& t : ctx.templates)
            folder.with_child(template_resource(ctx, t));
    for (auto const& place : ctx.places)
        folder.with_child(place_resource(place));
    for (auto const& account : ctx.remote_accounts)
        folder.with_child(account);
    // For example, 300 entries publish 128 entry children. Entries 128 to 299 are still answered
    // by lookup_resource.
    std::size_t const published = std::min(ctx.entries.size(), published_entry_limit);
    for (std::size_t i = 0; i < published; ++i)
        folder.with_child(entry_resource(ctx, ctx.entries[i], true));
    std::vector<Resource> tree;
    tree.push_back(std::move(folder));
    return tree;
}

std::optional<std::size_t> find_entry_by_resource_id(std::span<model::FileEntry const> entries, std::string_view id)
{
    constexpr std::string_view record_prefix = "files.record:";
    constexpr std::string_view entry_prefix = "files.entry:";
    if (id.starts_with(record_prefix)) {
        auto const record = model::parse_uuid(id.substr(record_prefix.size()));
        // Formatting the parsed uuid again and comparing it with the id accepts only the exact
        // spelling record_resource_id produces. Any other spelling of the same uuid is rejected.
        if (!record || record_resource_id(*record) != id)
            return std::nullopt;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].record_id == *record)
                return i;
        return std::nullopt;
    }
    if (!id.starts_with(entry_prefix))
        return std::nullopt;
    // Each candidate's locator is recomputed, which costs one hash per entry. Entries with a
    // record id are skipped because their ids never carry this prefix.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].record_id && entry_resource_id(entries[i]) == id)
            return i;
    return std::nullopt;
}

// The checks run in a fixed order and the first match wins.
std::optional<Resource> lookup_resource(ResourceContext const& ctx, std::string_view id)
{
    if (id == folder_resource_id(ctx.location))
        return folder_resource(ctx);
    if (auto const index = find_entry_by_resource_id(ctx.entries, id))
        return entry_resource(ctx, ctx.entries[*index], false);
    for (auto const& place : ctx.places)
        if (place_resource_id(place.path) == id)
            return place_resource(place);
    if (ctx.search_record)
        if (auto record = ctx.search_record(id))
            return record;
    for (auto const& account : ctx.remote_accounts)
        if (account.id == id)
            return account;
    // Retry resources are found only while the error page shows, matching the condition
    // build_resources uses.
    if (ctx.error_page_shown)
        if (auto const* found = platform::ui::find_resource(ctx.retry_resources, id))
            return *found;
    // Templates are published, so they are found too.
    if (!ctx.holds_trash)
        for (auto const& t : ctx.templates)
            if (template_resource_id(t.path.native()) == id)
                return template_resource(ctx, t);
    return std::nullopt;
}

}
