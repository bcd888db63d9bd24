#include "files_app/explorer_menus.hpp"

#include "fileops/archive/archive_scan.hpp"
#include "i18n/i18n.hpp"

#include <charconv>

namespace file_explorer::files_app {

namespace cmd = command;

namespace {

// Component by component: repeated separators, a trailing separator and "." make no difference.
bool same_folder_path(std::filesystem::path const& a, std::filesystem::path const& b)
{
    auto significant = [](std::filesystem::path const& p) {
        std::vector<std::string> parts;
        for (auto const& part : p) {
            auto const& s = part.native();
            if (s.empty() || s == ".")
                continue;
            parts.push_back(s);
        }
        return parts;
    };
    return a.is_absolute() == b.is_absolute() && significant(a) == significant(b);
}

// Builds a menu without a leading separator or two separators in a row, so a group that turns
// out empty leaves no stray line.
class MenuBuilder {
public:
    void separator() { m_pending_separator = true; }
    void item(std::string label, std::optional<cmd::ExplorerCommand> command)
    {
        flush();
        m_entries.push_back(MenuEntry { .label = std::move(label), .command = std::move(command) });
    }
    void submenu(std::string label, cmd::ExplorerCommand command)
    {
        flush();
        m_entries.push_back(
            MenuEntry { .label = std::move(label), .command = std::move(command), .opens_template_submenu = true });
    }
    std::vector<MenuEntry> take() { return std::move(m_entries); }

private:
    void flush()
    {
        if (m_pending_separator && !m_entries.empty())
            m_entries.push_back(MenuEntry { .separator = true });
        m_pending_separator = false;
    }
    std::vector<MenuEntry> m_entries;
    bool m_pending_separator = false;
};

struct Selection {
    std::vector<std::size_t> indices;
    std::optional<std::size_t> primary;
};

Selection selection_of(MenuContext const& ctx)
{
    Selection s;
    for (auto const i : ctx.selected)
        if (i < ctx.entries.size())
            s.indices.push_back(i);
    if (ctx.primary && *ctx.primary < ctx.entries.size())
        s.primary = ctx.primary;
    return s;
}

bool is_archive(MenuContext const& ctx, model::FileEntry const& entry)
{
    if (ctx.is_archive_file)
        return ctx.is_archive_file(entry);
    return !entry.is_dir && fileops::is_archive_name(entry.path.filename());
}

void add_open(MenuBuilder& menu, Selection const& s)
{
    std::optional<cmd::ExplorerCommand> open;
    if (s.primary)
        open = cmd::OpenPrimary {};
    menu.item("files-menu-open", std::move(open));
}

}

std::vector<MenuEntry> build_entry_menu(MenuContext const& ctx)
{
    MenuBuilder menu;
    Selection const s = selection_of(ctx);
    bool const any = !s.indices.empty();

    if (ctx.in_archive) {
        if (any) {
            add_open(menu, s);
            menu.separator();
        }
        menu.item("files-archive-extract", cmd::ExtractBrowsedArchive {});
        return menu.take();
    }

    if (ctx.in_trash) {
        if (any) {
            add_open(menu, s);
            menu.separator();
            menu.item("files-menu-restore", cmd::Restore {});
            menu.item("files-menu-delete-permanently", cmd::DeletePermanently {});
        }
        menu.separator();
        menu.item("files-menu-empty-trash", cmd::ConfirmEmptyTrash {});
        return menu.take();
    }

    bool const one = s.indices.size() == 1;
    if (any) {
        add_open(menu, s);
        menu.item("files-menu-rename", cmd::BeginRename {});
        menu.separator();
        menu.item("files-menu-cut", cmd::Cut {});
        menu.item("files-menu-copy", cmd::Copy {});
        // "files-menu-send-nearby" for a single entry joins here once the device picker exists.
        bool any_archive = false;
        for (auto const i : s.indices)
            any_archive = any_archive || is_archive(ctx, ctx.entries[i]);
        if (any_archive)
            menu.item("files-archive-extract-here", cmd::ExtractSelected {});
        menu.item("files-archive-compress", cmd::Compress {});
        // The storage entries for selections with availability data join here.
        if (one && s.primary == s.indices.front()) {
            menu.item("files-menu-properties", cmd::ShowProperties {});
            // Sharing, version history and conflict entries of a workspace record join here.
        }
    }
    if (ctx.clipboard_has_items)
        menu.item("files-menu-paste", cmd::Paste {});
    menu.separator();
    menu.item("files-menu-new-folder", cmd::NewFolder {});
    if (ctx.has_templates)
        menu.submenu("files-menu-new-file", cmd::ShowTemplateMenu {});
    if (any) {
        menu.separator();
        menu.item("files-menu-move-trash", cmd::MoveToTrash {});
    }
    if (one && ctx.entries[s.indices.front()].is_dir) {
        menu.separator();
        menu.item("files-menu-add-favourite",
            cmd::AddFavourite { std::filesystem::path(ctx.entries[s.indices.front()].path) });
    } else {
        for (auto const& f : ctx.favourites) {
            if (!f.fixed && same_folder_path(f.path, ctx.location)) {
                menu.separator();
                menu.item("files-menu-remove-favourite", cmd::RemoveFavourite { ctx.location });
                break;
            }
        }
    }
    menu.separator();
    menu.item(ctx.show_hidden ? "files-menu-hide-hidden" : "files-menu-show-hidden", cmd::ToggleHidden {});
    menu.separator();
    menu.item("files-menu-sort-name", cmd::SetSortKey { model::SortKey::Name });
    menu.item("files-menu-sort-size", cmd::SetSortKey { model::SortKey::Size });
    menu.item("files-menu-sort-type", cmd::SetSortKey { model::SortKey::Type });
    menu.item("files-menu-sort-date", cmd::SetSortKey { model::SortKey::Modified });
    menu.separator();
    menu.item("files-menu-open-terminal", cmd::OpenTerminal {});
    return menu.take();
}

std::vector<MenuEntry> build_template_menu(std::span<TemplateItem const> templates)
{
    std::vector<MenuEntry> out;
    out.reserve(templates.size());
    for (auto const& t : templates)
        out.push_back(
            MenuEntry { .label = t.name, .command = cmd::NewFileFromTemplate { t.path }, .label_is_text = true });
    return out;
}

std::vector<MenuEntry> build_favourite_menu(std::filesystem::path const& path,
    std::span<favorites::PlaceRecord const> favourites)
{
    MenuBuilder menu;
    menu.item("files-menu-open", cmd::OpenPlace { path });
    bool fixed = false;
    for (auto const& f : favourites)
        fixed = fixed || (f.fixed && same_folder_path(f.path, path));
    if (!fixed) {
        menu.separator();
        menu.item("files-menu-remove-favourite", cmd::RemoveFavourite { path });
    }
    return menu.take();
}

std::string menu_item_id(std::size_t index) { return "menu:" + std::to_string(index); }

std::optional<std::size_t> menu_index_of(std::string_view item_id)
{
    constexpr std::string_view prefix = "menu:";
    if (!item_id.starts_with(prefix) || item_id.size() == prefix.size())
        return std::nullopt;
    auto const digits = item_id.substr(prefix.size());
    std::size_t value = 0;
    auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::vector<platform::ui::MenuItem> to_menu_items(std::span<MenuEntry const> entries)
{
    std::vector<platform::ui::MenuItem> items;
    items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto const& e = entries[i];
        if (e.separator) {
            items.push_back(platform::ui::MenuItem::separator());
            continue;
        }
        std::string label = e.label_is_text ? e.label : i18n::tr(e.label);
        items.push_back(platform::ui::MenuItem::entry(e.command ? menu_item_id(i) : std::string(), std::move(label)));
    }
    return items;
}

}
