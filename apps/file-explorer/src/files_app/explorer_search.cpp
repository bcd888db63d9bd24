// The root widget's search field: opened by Primary + F or "/", it shows the search catalog's
// collaborative records and selects the first item of the shown folder that matches as the user
// types. Escape closes it; choosing a record reveals it, choosing an item opens it.
#include "files_app/file_explorer_widget.hpp"

#include "platform/ui/search/search_catalog.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

// Frames stay smooth while a large folder is filtered: the rest waits for the next frame.
constexpr auto filter_budget = std::chrono::milliseconds(6);
constexpr std::size_t records_asked = 5;

bool opens_search(KeyEvent const& key)
{
    if (!key.pressed)
        return false;
    if (key.key == "/" && (key.mods & (ModCtrl | ModAlt | ModSuper)) == 0)
        return true;
    return (key.key == "f" || key.key == "F") && has_primary(key.mods) && !(key.mods & ModShift);
}

}

bool FileExplorerWidget::try_open_search(Event const& event)
{
    auto const* key = std::get_if<KeyEvent>(&event);
    if (!key || !opens_search(*key) || editing_text())
        return false;
    m_search_panel.open();
    m_search_panel.set_items([this](std::size_t i) {
        auto const& entries = state().entries;
        return i < entries.size() ? std::pair(entries[i].name, entries[i].is_dir) : std::pair(std::string(), false);
    });
    m_search_items = {};
    m_search_selected.reset();
    // The "/" that opened the field also arrives as text: it is not part of the query.
    m_swallow_slash = key->key == "/";
    m_overlay_changed = true;
    return true;
}

EventResult FileExplorerWidget::handle_search_event(Event const& event, Context& ctx)
{
    if (auto const* text = std::get_if<TextInputEvent>(&event); text && std::exchange(m_swallow_slash, false) && text->text == "/")
        return EventResult::Handled;
    if (!std::holds_alternative<PointerMoveEvent>(event))
        m_swallow_slash = false;
    SearchChoice choice;
    auto result = m_search_panel.handle_event(event, ctx, choice);
    m_overlay_changed = true;
    switch (choice.kind) {
    case SearchChoice::Kind::None:
    case SearchChoice::Kind::Close: break;
    case SearchChoice::Kind::Reveal: {
        m_search_panel.close();
        auto answer = m_controller->invoke("files.reveal-record", 2, nlohmann::json::parse(choice.payload, nullptr, false), {});
        if (answer.kind == InvokeAnswer::Kind::Error)
            m_controller->show_status(answer.error);
        break;
    }
    case SearchChoice::Kind::Open:
        m_search_panel.close();
        if (choice.entry && *choice.entry < state().entries.size())
            m_controller->open_entry(*choice.entry);
        break;
    }
    return result;
}

void FileExplorerWidget::sync_search()
{
    if (!m_search_panel.is_open())
        return;
    auto& filter = m_search_panel.filter();
    auto const& entries = state().entries;
    SearchItems const items { state().load_generation, entries.data(), entries.size() };
    if (items != m_search_items) {
        m_search_items = items;
        m_search_panel.set_current_entry(std::nullopt);
        filter.set_items(entries.size(), [this](std::size_t i) {
            auto const& shown = state().entries;
            return i < shown.size() ? shown[i].name : std::string();
        });
        m_search_selected.reset();
    }
    auto& catalog = search::SearchCatalog::shared();
    auto query = m_search_panel.take_query();
    // Records still arriving from the index join the results of the query as it stands.
    if (!query && catalog.size() != m_search_catalog_size && !filter.query().empty())
        query = filter.query();
    if (query) {
        m_search_catalog_size = catalog.size();
        std::vector<search::SearchResult> records;
        for (auto const* result : catalog.query(*query, records_asked))
            records.push_back(*result);
        m_search_panel.set_records(std::move(records));
        if (*query != filter.query()) {
            filter.set_query(*query);
            m_search_selected.reset();
        }
        m_overlay_changed = true;
    }
    if (!filter.done()) {
        filter.advance(filter_budget);
        m_overlay_changed = true;
    }
    // Type-to-find: the first match in display order becomes the selection.
    if (auto first = filter.first_match(); first && first != m_search_selected && *first < entries.size()) {
        m_search_selected = first;
        move_cursor(*first, false);
    }
    m_search_panel.set_current_entry(m_search_selected);
}

}
