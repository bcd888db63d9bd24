// Invocations that reach the root widget: the address, its operation kind, then its payload.
#include "command/folder_commands.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/widgets/button.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

// Kinds other than 0 and 1 count as navigation.
int normal_kind(int kind) { return kind == 0 || kind == OperationEffect ? kind : OperationNavigation; }

constexpr char const* invalid_kind = "file command has an invalid operation kind";

}

InvokeAnswer FileExplorerWidget::invoke(std::string_view address, int raw_kind, nlohmann::json const& payload,
    ActionArgs const&)
{
    int kind = normal_kind(raw_kind);
    if (address == "files.refresh") {
        if (kind != OperationEffect)
            return InvokeAnswer::not_handled();
        refresh();
        return InvokeAnswer::handled();
    }
    if (address == "zarn.ui.control.invoke") {
        if (!payload.is_string())
            return InvokeAnswer::not_handled();
        if (page() == ContentPage::Error && payload.get<std::string>() == "files.retry") {
            refresh();
            return InvokeAnswer::handled();
        }
        if (!press_button(*m_shell, payload.get<std::string>()))
            return InvokeAnswer::not_handled();
        apply_commands(Clock::now());
        return InvokeAnswer::handled();
    }
    if (address == "files.folder-command") {
        if (!payload.is_string())
            return InvokeAnswer::failed("missing file command");
        auto const* command = command::find_folder_command(payload.get<std::string>());
        if (!command)
            return InvokeAnswer::not_handled();
        if (kind != command->kind)
            return InvokeAnswer::failed(invalid_kind);
        command->run(*this);
        return InvokeAnswer::handled();
    }
    return InvokeAnswer::not_handled();
}

}
