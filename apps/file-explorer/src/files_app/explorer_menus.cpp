/*
 * Turns the explorer's context menus into plain lists of MenuEntry and back. The entry menu takes
 * the command-table rows whose menu bits match the location's set, in menu_place order, and asks
 * each row's offer whether to hide it, run it or show an inert line. Lines are grouped by hundreds
 * of menu_place; MenuBuilder joins the groups with separators while dropping leading, doubled and
 * trailing ones. to_menu_items localises labels and tags runnable entries "menu:<index>", and
 * menu_index_of parses such ids back. The MenuContext queries ignore selected indices that fall
 * past the entries.
 */
#include "files_app/explorer_menus.hpp"

#include "files_app/command_table.hpp"

#include "fileops/archive/archive_scan.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <charconv>

namespace file_explorer::files_app {

namespace cmd = command;

namespace {

// Component by component: repeated separators, a trailing separator and "." make no difference.
bool same_folder_path(std::filesystem::path const& a, std::filesystem::path const& b)
{
    // Compares path elements after dropping empty ones and ".". So "/a//b/." and "/a/b" are equal:
    // both give "/", "a", "b". ".." and symlinks are not resolved.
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
    // A separator is only recorded here and is emitted when the next entry arrives. Several calls
    // in a row collapse into one, and one at the end is never emitted.
    void separator() { m_pending_separator = true; }
    void item(std::string label, std::optional<cmd::ExplorerCommand> command)
    {
        add(MenuEntry { .label = std::move(label), .command = std::move(command) });
    }
    // Flushing before each push is what places a pending separator in front of this entry.
    void add(MenuEntry entry)
    {
        flush();
        m_entries.push_back(std::move(entry));
    }
    // The entries are moved out, so the builder is meant to be read once.
    std::vector<MenuEntry> take() { return std::move(m_entries); }

private:
    void flush()
    {
        // An empty list gets no separator, so a menu never starts with a line.
        if (m_pending_separator && !m_entries.empty())
            m_entries.push_back(MenuEntry { .separator = true });
        m_pending_separator = false;
    }
    std::vector<MenuEntry> m_entries;
    bool m_pending_separator = false;
};

// A predicate from the caller decides alone; otherwise only non-folders whose file name is an
// archive name count.
bool is_archive(MenuContext const& ctx, model::FileEntry const& entry)
{
    if (ctx.is_archive_file)
        return ctx.is_archive_file(entry);
    return !entry.is_dir && fileops::is_archive_name(entry.path.filename());
}

}

// Counts in-range indices, duplicates included. With 3 entries and selected {0, 5, 0}, the result
// is 2.
std::size_t MenuContext::selection_size() const
{
    std::size_t n = 0;
    for (auto const i : selected)
        n += i < entries.size() ? 1 : 0;
    return n;
}

// The first in-range index in the order of selected, which need not be the lowest.
std::optional<std::size_t> MenuContext::first_selected() const
{
    for (auto const i : selected)
        if (i < entries.size())
            return i;
    return std::nullopt;
}

std::optional<std::size_t> MenuContext::valid_primary() const
{
    if (primary && *primary < entries.size())
        return primary;
    return std::nullopt;
}

// True as soon as one in-range selected entry is an archive.
bool MenuContext::selects_archive() const
{
    for (auto const i : selected)
        if (i < entries.size() && is_archive(*this, entries[i]))
            return true;
    return false;
}

std::optional<std::filesystem::path> MenuContext::single_selected_folder() const
{
    auto const first = first_selected();
    // A size of one guarantees first_selected found an index, so the dereference is backed by that
    // check.
    if (selection_size() != 1 || !entries[*first].is_dir)
        return std::nullopt;
    return std::filesystem::path(entries[*first].path);
}

bool MenuContext::location_is_removable_favourite() const
{
    // Fixed places are skipped, and the paths are compared by same_folder_path.
    for (auto const& f : favourites)
        if (!f.fixed && same_folder_path(f.path, location))
            return true;
    return false;
}

std::vector<MenuEntry> build_entry_menu(MenuContext const& ctx)
{
    unsigned const menu = ctx.menu;
    std::vector<CommandRow const*> rows;
    for (auto const& row : command_table())
        if (row.menus & menu)
            rows.push_back(&row);
    // The stable sort keeps table order among rows with the same menu_place.
    std::ranges::stable_sort(rows, {}, &CommandRow::menu_place);

    MenuBuilder builder;
    std::optional<int> group;
    bool separated_run = false;
    for (auto const* row : rows) {
        auto const offer = row->offer ? row->offer(ctx) : MenuOffer::runs();
        // Hidden rows are skipped before the group is recorded, so they cause no separator.
        if (offer.kind == MenuOffer::Kind::Hidden)
            continue;
        // Example: rows with places 110, 120 and 230 give groups 1, 1 and 2, so one line falls
        // between 120 and 230. A run of menu_separated rows also gets a line where the run begins.
        if ((group && *group != row->menu_place / 100) || (row->menu_separated && !separated_run))
            builder.separator();
        group = row->menu_place / 100;
        separated_run = row->menu_separated;
        // Expanding rows splice in their own entries and separators, which still pass through the
        // builder's rules.
        if (row->expand) {
            for (auto& entry : row->expand(ctx)) {
                if (entry.separator)
                    builder.separator();
                else
                    builder.add(std::move(entry));
            }
            continue;
        }
        std::optional<cmd::ExplorerCommand> command;
        // Offers that are neither hidden nor runnable give an inert line. The offer's label, when
        // set, replaces the row's label.
        if (offer.kind == MenuOffer::Kind::Runs)
            command = cmd::Run { std::string(row->id), offer.path };
        builder.add(MenuEntry { .label = std::string(offer.label.empty() ? row->menu_label : offer.label),
            .command = std::move(command), .opens_template_submenu = row->id == "new-file" });
    }
    return builder.take();
}

// Labels are template names shown as they are, not catalog ids.
std::vector<MenuEntry> build_template_menu(std::span<TemplateItem const> templates)
{
    std::vector<MenuEntry> out;
    out.reserve(templates.size());
    for (auto const& t : templates)
        out.push_back(MenuEntry {
            .label = t.name, .command = cmd::Run { "new-from-template", t.path }, .label_is_text = true });
    return out;
}

std::vector<MenuEntry> build_favourite_menu(std::filesystem::path const& path,
    std::span<favorites::PlaceRecord const> favourites)
{
    MenuBuilder menu;
    menu.item("files-menu-open", cmd::OpenPlace { path });
    bool fixed = false;
    // A favourite counts as fixed only if a fixed record has the same folder path; then the
    // separator and the remove item are left out.
    for (auto const& f : favourites)
        fixed = fixed || (f.fixed && same_folder_path(f.path, path));
    if (!fixed) {
        menu.separator();
        menu.item("files-menu-remove-favourite", cmd::Run { "remove-favorite", path });
    }
    return menu.take();
}

std::string menu_item_id(std::size_t index) { return "menu:" + std::to_string(index); }

std::optional<std::size_t> menu_index_of(std::string_view item_id)
{
    constexpr std::string_view prefix = "menu:";
    // Example: "menu:12" gives 12. "menu:", "menu:1x" and "menu:-1" give none, and so does a
    // number too large for size_t, through the error code.
    if (!item_id.starts_with(prefix) || item_id.size() == prefix.size())
        return std::nullopt;
    auto const digits = item_id.substr(prefix.size());
    std::size_t value = 0;
    auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The id uses each entry's position counting separators, so it matches the index that
// handle_menu_event uses on the same entries. When label_args are present, the message is
// formatted from the label id even if label_is_text is set. The suffix is appended after
// localising.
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
        if (!e.label_args.empty()) {
            i18n::Args args;
            for (auto const& [name, value] : e.label_args)
                args.emplace_back(name, value);
            label = i18n::tr_args(e.label, args);
        }
        label += e.label_suffix;
        items.push_back(platform::ui::MenuItem::entry(e.command ? menu_item_id(i) : std::string(), std::move(label)));
    }
    return items;
}

}
