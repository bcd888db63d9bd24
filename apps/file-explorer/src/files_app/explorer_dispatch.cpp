// Invocations that reach the root widget: the address, its operation kind, then its payload. Every
// refusal leaves the state as it was.
#include "command/folder_commands.hpp"
#include "files_app/explorer_resources.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/i18n.hpp"
#include "model/uuid.hpp"
#include "platform/ui/widgets/button.hpp"
#include "views/file_view/file_view.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <array>

namespace file_explorer::files_app {

using namespace platform::ui;
using nlohmann::json;

namespace {

// Kinds other than 0 and 1 count as navigation.
int normal_kind(int kind) { return kind == 0 || kind == OperationEffect ? kind : OperationNavigation; }

constexpr char const* invalid_kind = "file command has an invalid operation kind";
constexpr char const* not_visible = "file entry is no longer visible";

// The strings of a JSON array, or nothing when it is not an array of strings.
std::optional<std::vector<std::string>> string_list(json const& payload)
{
    if (!payload.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (auto const& item : payload) {
        if (!item.is_string())
            return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

// A 16-byte id sent as an array of 16 integers 0 … 255.
std::optional<std::array<uint8_t, 16>> byte_id(json const& value)
{
    if (!value.is_array() || value.size() != 16)
        return std::nullopt;
    std::array<uint8_t, 16> out {};
    for (std::size_t i = 0; i < 16; ++i) {
        if (!value[i].is_number_integer())
            return std::nullopt;
        auto v = value[i].get<int64_t>();
        if (v < 0 || v > 255)
            return std::nullopt;
        out[i] = static_cast<uint8_t>(v);
    }
    return out;
}

struct EntryOperation {
    std::string_view name;
    int kind;
};

constexpr EntryOperation entry_operations[] = {
    { "copy", OperationEffect }, { "cut", OperationEffect }, { "restore", OperationEffect },
    { "purge", OperationEffect }, { "trash", OperationEffect }, { "extract", OperationEffect },
    { "compress", OperationEffect }, { "keep-offline", OperationEffect }, { "automatic-storage", OperationEffect },
    { "free-local-space", OperationEffect }, { "retry-transfer", OperationEffect },
    { "properties", OperationNavigation }, { "sharing", OperationNavigation }, { "history", OperationNavigation },
    { "availability", OperationNavigation }, { "send-nearby", OperationNavigation },
};

}

InvokeAnswer FileExplorerWidget::read_only_answer() { return InvokeAnswer::failed(i18n::tr("files-archive-read-only")); }

std::optional<std::size_t> FileExplorerWidget::find_entry_by_resource(std::string_view id) const
{
    return find_entry_by_resource_id(m_entries, id);
}

InvokeAnswer FileExplorerWidget::invoke(std::string_view address, int raw_kind, json const& payload,
    ActionArgs const& args)
{
    int const kind = normal_kind(raw_kind);
    auto const answer = [&]() -> InvokeAnswer {
        if (address == "files.refresh") {
            if (kind != OperationEffect)
                return InvokeAnswer::not_handled();
            refresh();
            return InvokeAnswer::handled();
        }
        if (address == "zarn.ui.control.invoke") {
            if (!payload.is_string())
                return InvokeAnswer::not_handled();
            auto const control = payload.get<std::string>();
            if (page() == ContentPage::Error && (control == "files.retry" || control == "files-retry-folder")) {
                refresh();
                return InvokeAnswer::handled();
            }
            // Buttons first, then the rows of the sidebar and the crumbs of the path bar.
            if (!press_button(*m_shell, control) && !m_sidebar->perform_node_action(control, "open")
                && !m_toolbar->path_bar().perform_node_action(control, "open"))
                return InvokeAnswer::not_handled();
            apply_commands(Clock::now());
            return InvokeAnswer::handled();
        }
        if (address == "zarn.ui.segmented.select") {
            auto index = args.integer("index");
            if (!payload.is_string() || !index || *index < 0
                || !m_toolbar->select_segment(payload.get<std::string>(), static_cast<std::size_t>(*index)))
                return InvokeAnswer::not_handled();
            apply_commands(Clock::now());
            return InvokeAnswer::handled();
        }
        if (address == "files.folder-command") {
            if (!payload.is_string())
                return InvokeAnswer::failed("missing file command");
            return dispatch_folder_command(payload.get<std::string>(), kind);
        }
        if (address == "files.entry-command") {
            auto list = string_list(payload);
            if (!list || list->empty())
                return InvokeAnswer::failed("missing file command");
            if (list->size() < 2)
                return InvokeAnswer::failed("missing file resource");
            return dispatch_entry_command((*list)[0], (*list)[1], kind);
        }
        if (kind == 0)
            return InvokeAnswer::not_handled();

        // Addresses with one kind of their own.
        static constexpr std::pair<std::string_view, int> own_kinds[] = {
            { "files.open", OperationNavigation }, { "files.reveal-record", OperationNavigation },
            { "files.remote-account", OperationNavigation }, { "files.new-folder", OperationEffect },
            { "files.new-from-template", OperationEffect }, { "files.paste", OperationEffect },
            { "files.rename", OperationEffect }, { "files.share-link", OperationEffect },
            { "files.nearby-send", OperationEffect }, { "files.nearby-decide", OperationEffect },
            { "files.nearby-retry", OperationEffect }, { "files.nearby-cancel", OperationEffect },
        };
        auto own = std::find_if(std::begin(own_kinds), std::end(own_kinds), [&](auto const& p) { return p.first == address; });
        if (own == std::end(own_kinds) || own->second != kind)
            return InvokeAnswer::not_handled();

        if (address == "files.open") {
            if (!payload.is_string())
                return InvokeAnswer::failed("file location is no longer available");
            auto const id = payload.get<std::string>();
            if (auto index = find_entry_by_resource(id)) {
                open_path(std::filesystem::path(m_entries[*index].path));
                return InvokeAnswer::handled();
            }
            if (auto place = find_place_by_resource(id)) {
                open_path(*place);
                return InvokeAnswer::handled();
            }
            return InvokeAnswer::failed("file location is no longer available");
        }
        if (address == "files.new-folder") {
            if (!payload.is_string())
                return InvokeAnswer::failed("missing new file name");
            if (refuse_in_archive(command::NewFolder {}))
                return read_only_answer();
            auto created = fileops::create_folder(model::RawPath(m_location), payload.get<std::string>());
            if (!created)
                return InvokeAnswer::failed(created.error());
            refresh();
            return InvokeAnswer::handled();
        }
        if (address == "files.paste") {
            if (refuse_in_archive(command::Paste {}))
                return read_only_answer();
            if (m_clipboard.empty())
                return InvokeAnswer::failed("The clipboard is empty");
            if (auto error = fileops::paste_automation_error(paste_clipboard()); !error.empty())
                return InvokeAnswer::failed(error);
            return InvokeAnswer::handled();
        }
        if (address == "files.reveal-record") {
            if (!payload.is_string() || !model::parse_uuid(payload.get<std::string>()))
                return InvokeAnswer::failed("invalid collaborative record id");
            // The record index is not walked yet: nothing is indexed.
            return InvokeAnswer::failed("collaborative record is not indexed yet");
        }
        if (address == "files.new-from-template")
            return invoke_new_from_template(payload);
        if (address == "files.rename") {
            auto list = payload.is_array() ? string_list(payload) : std::nullopt;
            if (!list || list->empty())
                return InvokeAnswer::failed("missing file resource");
            if (list->size() < 2)
                return InvokeAnswer::failed("missing new file name");
            if (refuse_in_archive(command::CommitRename {}))
                return read_only_answer();
            auto index = find_entry_by_resource((*list)[0]);
            if (!index)
                return InvokeAnswer::failed(not_visible);
            auto renamed = fileops::rename_item(m_entries[*index].path, (*list)[1]);
            if (!renamed)
                return InvokeAnswer::failed(renamed.error());
            refresh();
            return InvokeAnswer::handled();
        }
        if (address == "files.share-link") {
            if (!payload.is_string() || !find_entry_by_resource(payload.get<std::string>()))
                return InvokeAnswer::failed(not_visible);
            m_selection.select_only(*find_entry_by_resource(payload.get<std::string>()));
            // No share service is reachable from here yet, so no creation starts.
            return InvokeAnswer::failed("sharing is unavailable for this file");
        }
        if (address == "files.remote-account") {
            auto list = string_list(payload);
            if (!list || list->empty())
                return InvokeAnswer::failed("missing remote account operation");
            if (list->size() < 2)
                return InvokeAnswer::failed("missing remote account id");
            // No remote accounts are known yet.
            return InvokeAnswer::failed("remote account is no longer available");
        }
        if (address == "files.nearby-send") {
            if (!payload.is_array() || payload.empty() || !payload[0].is_string()
                || !find_entry_by_resource(payload[0].get<std::string>()))
                return InvokeAnswer::failed(not_visible);
            // The device list is empty until the nearby runtime reports devices.
            return InvokeAnswer::failed("nearby device is no longer available");
        }
        if (address == "files.nearby-decide") {
            if (!payload.is_array() || payload.size() != 3 || !byte_id(payload[0]))
                return InvokeAnswer::failed("nearby transfer is no longer available");
            return InvokeAnswer::failed("nearby transfer is no longer available");
        }
        if (address == "files.nearby-retry")
            return InvokeAnswer::failed("nearby transfer is not retryable");
        if (address == "files.nearby-cancel")
            return InvokeAnswer::failed("nearby transfer is not cancellable");
        return InvokeAnswer::not_handled();
    }();
    m_entries_changed = true;
    return answer;
}

InvokeAnswer FileExplorerWidget::dispatch_folder_command(std::string_view operation, int kind)
{
    if (auto const* command = command::find_folder_command(operation)) {
        if (kind != command->kind)
            return InvokeAnswer::failed(invalid_kind);
        command->run(*this);
        return InvokeAnswer::handled();
    }
    static constexpr std::string_view effect_operations[] = { "terminal", "add-favorite", "remove-favorite",
        "empty-trash", "undo-trash" };
    if (std::find(std::begin(effect_operations), std::end(effect_operations), operation) == std::end(effect_operations))
        return InvokeAnswer::not_handled();
    if (kind != OperationEffect)
        return InvokeAnswer::failed(invalid_kind);
    if (operation == "terminal") {
        if (refuse_in_archive(command::OpenTerminal {}))
            return read_only_answer();
        if (auto error = start_terminal(); !error.empty())
            return InvokeAnswer::failed(error);
        return InvokeAnswer::handled();
    }
    return dispatch_file_folder_command(operation);
}

InvokeAnswer FileExplorerWidget::dispatch_entry_command(std::string_view operation, std::string_view resource, int kind)
{
    auto index = find_entry_by_resource(resource);
    if (!index)
        return InvokeAnswer::failed(not_visible);
    auto op = std::find_if(std::begin(entry_operations), std::end(entry_operations),
        [&](auto const& e) { return e.name == operation; });
    if (op == std::end(entry_operations))
        return InvokeAnswer::not_handled();
    if (kind != op->kind)
        return InvokeAnswer::failed(invalid_kind);
    bool const trash_view = is_trash_view();
    if ((operation == "restore" || operation == "purge") && !trash_view)
        return InvokeAnswer::not_handled();
    if (operation == "trash" && trash_view)
        return InvokeAnswer::failed("Use the separately confirmed permanent-delete action for items already in Trash");
    auto const now = Clock::now();
    using namespace command;
    if (operation == "purge") {
        select_path(std::filesystem::path(m_entries[*index].path));
        return invoke_purge_selection();
    }
    std::optional<ExplorerCommand> command;
    if (operation == "copy")
        command = Copy {};
    else if (operation == "cut")
        command = Cut {};
    else if (operation == "trash")
        command = MoveToTrash {};
    else if (operation == "restore")
        command = Restore {};
    else if (operation == "extract")
        command = ExtractSelected {};
    else if (operation == "compress")
        command = Compress {};
    else if (operation == "properties")
        command = ShowProperties {};
    // A refusal must leave the selection as it was, so the entry is selected only now.
    if (!command)
        return InvokeAnswer::failed("file operation could not be applied");
    if (refuse_in_archive(*command))
        return read_only_answer();
    select_path(std::filesystem::path(m_entries[*index].path));
    apply_command(*command, now);
    return InvokeAnswer::handled();
}

InvokeAnswer FileExplorerWidget::invoke_effect(std::string_view address, int raw_kind, json const& payload,
    ActionArgs const& args, uint64_t invocation)
{
    if (m_effect_pending)
        return InvokeAnswer::failed("another file operation is still running");
    if (address == "files.remote-dav") {
        if (normal_kind(raw_kind) != OperationEffect)
            return InvokeAnswer::failed("remote file operations must be effect actions");
        auto list = string_list(payload);
        if (!list || list->empty())
            return InvokeAnswer::failed("missing remote DAV operation");
        if (list->size() < 2)
            return InvokeAnswer::failed("missing remote account id");
        return InvokeAnswer::failed("remote account is no longer available");
    }
    auto answer = invoke(address, raw_kind, payload, args);
    (void)invocation;
    return answer;
}

std::optional<EffectCompletion> FileExplorerWidget::take_effect_completion(uint64_t invocation)
{
    if (!m_completion || m_completion->first != invocation)
        return std::nullopt;
    auto done = std::move(m_completion->second);
    m_completion.reset();
    return done;
}

}
