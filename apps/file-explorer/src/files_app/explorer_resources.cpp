#include "files_app/explorer_resources.hpp"

#include "command/folder_commands.hpp"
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

using platform::ui::ActionInput;
using platform::ui::ActionSpec;
using platform::ui::Availability;
using platform::ui::Execution;
using platform::ui::OperationEffect;
using platform::ui::OperationNavigation;
using platform::ui::Resource;

namespace {

bool is_record(model::FileEntry const& entry) { return entry.record_id.has_value(); }

ActionSpec entry_command(std::string id, std::string label, std::string_view operation, int kind,
    std::string const& resource_id)
{
    return ActionSpec { .id = std::move(id), .label = std::move(label), .address = "files.entry-command", .kind = kind,
        .payload = nlohmann::json::array({ std::string(operation), resource_id }) };
}

ActionSpec folder_command(std::string_view id, std::string_view label, std::string_view operation, int kind)
{
    return ActionSpec { .id = std::string(id), .label = std::string(label), .address = "files.folder-command",
        .kind = kind, .payload = std::string(operation) };
}

bool entry_is_archive(ResourceContext const& ctx, model::FileEntry const& entry)
{
    if (ctx.is_archive_file)
        return ctx.is_archive_file(entry);
    return !entry.is_dir && fileops::is_archive_name(entry.path.filename());
}

// The view and navigation commands in the order they are published; rows come from the shared
// folder command table, the terminal row is kept here when the table does not carry it.
constexpr std::string_view folder_command_order[] = { "up", "back", "forward", "terminal", "hidden", "list", "grid",
    "sort-name", "sort-size", "sort-type", "sort-modified", "sort-ascending", "sort-descending", "zoom-in", "zoom-out",
    "shortcuts" };

}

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

Resource folder_resource(ResourceContext const& ctx)
{
    Resource folder { .kind = "files.folder", .id = folder_resource_id(ctx.location), .label = ctx.location_text };

    ActionSpec refresh { .id = "refresh", .label = "Refresh folder", .address = "files.refresh", .kind = OperationEffect,
        .payload = nullptr };
    if (!ctx.location_exists)
        refresh.availability = Availability::no("location_missing", "The current folder no longer exists");
    folder.with_action(std::move(refresh));

    for (auto const operation : folder_command_order) {
        if (auto const* row = command::find_folder_command(operation))
            folder.with_action(folder_command(row->id, row->label, row->payload, row->kind));
        else if (operation == "terminal")
            folder.with_action(folder_command("open-terminal", "Open terminal here", "terminal", OperationEffect));
    }

    auto favourite = ctx.location_is_favourite
        ? folder_command("remove-favorite", "Remove from Favourites", "remove-favorite", OperationEffect)
        : folder_command("add-favorite", "Add to Favourites", "add-favorite", OperationEffect);
    if (!ctx.location_is_folder)
        favourite.availability = Availability::no("location_unavailable", "The current location cannot be a favourite");
    folder.with_action(std::move(favourite));

    ActionSpec new_folder { .id = "new-folder", .label = "New folder", .address = "files.new-folder",
        .kind = OperationEffect, .payload = "New Folder" };
    new_folder.with_contract({ ActionInput { .name = "value", .kind = platform::ui::InputKind::Text,
        .label = "Folder name", .default_value = nlohmann::json("New Folder") } });
    if (!ctx.can_create_items)
        new_folder.availability
            = Availability::no("location_unavailable", "The current location cannot contain a new folder");
    folder.with_action(std::move(new_folder));

    ActionSpec paste { .id = "paste", .label = "Paste", .address = "files.paste", .kind = OperationEffect,
        .payload = nullptr };
    if (ctx.clipboard_empty)
        paste.availability = Availability::no("clipboard_empty", "Copy or cut files before pasting");
    folder.with_action(std::move(paste));

    if (ctx.undo_trash_available)
        folder.with_action(folder_command("undo-trash", "files-undo-move-trash", "undo-trash", OperationEffect));
    if (ctx.in_trash)
        folder.with_action(
            folder_command("empty-trash", "files-menu-empty-trash", "empty-trash", OperationEffect).as_destructive());
    return folder;
}

Resource entry_resource(ResourceContext const& ctx, model::FileEntry const& entry, bool published)
{
    std::string const id = entry_resource_id(entry);
    Resource r { .kind = is_record(entry) ? "files.record" : "files.entry", .id = id, .label = entry.name };

    if (entry.record_id)
        r.with_action(ActionSpec { .id = "reveal", .label = "files-action-reveal", .address = "files.reveal-record",
            .kind = OperationNavigation, .payload = model::format_uuid(*entry.record_id) });
    r.with_action(ActionSpec { .id = "open", .label = "files-menu-open", .address = "files.open",
        .kind = OperationNavigation, .payload = id });

    if (!ctx.in_trash) {
        ActionSpec rename { .id = "rename", .label = "files-menu-rename", .address = "files.rename",
            .kind = OperationEffect, .payload = nlohmann::json::array({ id, entry.name }) };
        rename.with_contract({ ActionInput { .name = "value", .kind = platform::ui::InputKind::Text,
            .label = "files-action-rename-prompt", .default_value = std::nullopt } });
        r.with_action(std::move(rename));
        if (!published) {
            r.with_action(entry_command("send-nearby", "files-menu-send-nearby", "send-nearby", OperationNavigation, id));
            // One send action per certified device joins here once the device list is wired in.
        }
    }

    if (ctx.in_trash) {
        r.with_action(entry_command("restore", "files-menu-restore", "restore", OperationEffect, id));
        r.with_action(
            entry_command("delete-permanently", "files-menu-delete-permanently", "purge", OperationEffect, id)
                .as_destructive());
        r.with_action(entry_command("properties", "files-menu-properties", "properties", OperationNavigation, id));
    } else {
        r.with_action(entry_command("copy", "files-menu-copy", "copy", OperationEffect, id));
        r.with_action(entry_command("cut", "files-menu-cut", "cut", OperationEffect, id));
        r.with_action(entry_command("trash", "files-menu-move-trash", "trash", OperationEffect, id));
        r.with_action(entry_command("properties", "files-menu-properties", "properties", OperationNavigation, id));
        r.with_action(entry_command("sharing", "files-sharing-access", "sharing", OperationNavigation, id));
        r.with_action(entry_command("history", "files-version-history", "history", OperationNavigation, id));
        if (published) {
            r.with_action(entry_command("compress", "files-archive-compress", "compress", OperationEffect, id));
            if (entry_is_archive(ctx, entry))
                r.with_action(entry_command("extract", "files-archive-extract-here", "extract", OperationEffect, id));
        }
    }

    if (entry.availability) {
        r.with_action(
            entry_command("availability", "files-availability-title-short", "availability", OperationNavigation, id));
        // The storage actions (keep offline, automatic storage, free space, retry) follow here,
        // each as the entry's availability state allows.
    }

    if (is_record(entry))
        r.with_action(ActionSpec { .id = "share-link", .label = "Create one-time share link",
            .address = "files.share-link", .kind = OperationEffect, .payload = id }
                .with_execution(Execution::Deferred, true));
    return r;
}

Resource place_resource(favorites::PlaceRecord const& place)
{
    return views::place_resources(std::span(&place, 1), {}).front();
}

Resource template_resource(ResourceContext const& ctx, TemplateItem const& item)
{
    std::string id = template_resource_id(item.path.native());
    Resource r { .kind = "files.template", .id = id, .label = item.name };
    ActionSpec create { .id = "create", .label = item.name, .address = "files.new-from-template",
        .kind = OperationEffect, .payload = std::move(id) };
    if (!ctx.can_create_items)
        create.availability = Availability::no("location_unavailable", "The current location cannot contain a new file");
    r.with_action(std::move(create));
    return r;
}

Resource retry_button_resource(std::string label)
{
    Resource r { .kind = "zarn.control.button", .id = "files.retry", .label = label };
    r.with_action(ActionSpec { .id = "activate", .label = std::move(label), .address = "zarn.ui.control.invoke",
        .kind = OperationEffect, .payload = "files.retry" });
    return r;
}

std::vector<Resource> build_resources(ResourceContext const& ctx)
{
    Resource folder = folder_resource(ctx);
    // Nearby transfers with at least one action come first, once they are wired in.
    if (ctx.error_page_shown)
        for (auto const& r : ctx.retry_resources)
            folder.with_child(r);
    if (!ctx.in_trash)
        for (auto const& t : ctx.templates)
            folder.with_child(template_resource(ctx, t));
    for (auto const& place : ctx.places)
        folder.with_child(place_resource(place));
    // Remote accounts with their listings go here.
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
        if (!record || record_resource_id(*record) != id)
            return std::nullopt;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].record_id == *record)
                return i;
        return std::nullopt;
    }
    if (!id.starts_with(entry_prefix))
        return std::nullopt;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].record_id && entry_resource_id(entries[i]) == id)
            return i;
    return std::nullopt;
}

std::optional<Resource> lookup_resource(ResourceContext const& ctx, std::string_view id)
{
    if (id == folder_resource_id(ctx.location))
        return folder_resource(ctx);
    if (auto const index = find_entry_by_resource_id(ctx.entries, id))
        return entry_resource(ctx, ctx.entries[*index], false);
    for (auto const& place : ctx.places)
        if (place_resource_id(place.path) == id)
            return place_resource(place);
    // Search records and remote accounts are tried here, in that order, once they are wired in.
    if (ctx.error_page_shown)
        if (auto const* found = platform::ui::find_resource(ctx.retry_resources, id))
            return *found;
    // Templates are published, so they are found too.
    if (!ctx.in_trash)
        for (auto const& t : ctx.templates)
            if (template_resource_id(t.path.native()) == id)
                return template_resource(ctx, t);
    return std::nullopt;
}

}
