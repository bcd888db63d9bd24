// The explorer's one modal sheet: the record a caller fills (title, summary, detail lines, an optional
// confirmation with its payload) and the overlay widget that lays it out, draws it, takes every event
// while it is open and hands the confirmation back to the root widget.
#pragma once

#include "model/uuid.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/button.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <span>
#include <vector>

namespace file_explorer::files_app {

// The alternatives of SheetConfirm, in kind order; each carries exactly what its command needs.
struct DestructiveEviction {
    std::vector<std::filesystem::path> paths;
    bool operator==(DestructiveEviction const&) const = default;
};
struct PermanentDelete {
    std::vector<std::filesystem::path> paths;
    bool operator==(PermanentDelete const&) const = default;
};
struct EmptyTrash {
    bool operator==(EmptyTrash const&) const = default;
};
struct ApplySafeMerge {
    model::Uuid conflict_id {};
    model::Uuid version_id {};
    bool operator==(ApplySafeMerge const&) const = default;
};
struct NearbyChooseDestination {
    model::Uuid transfer_id {};
    bool operator==(NearbyChooseDestination const&) const = default;
};
struct NearbyRetry {
    model::Uuid transfer_id {};
    bool operator==(NearbyRetry const&) const = default;
};

// The decision a sheet offers; the variant index is the kind (0 … 5).
using SheetConfirm = std::variant<DestructiveEviction, PermanentDelete, EmptyTrash, ApplySafeMerge,
    NearbyChooseDestination, NearbyRetry>;

// How a kind's button reads and looks: catalog ids of its label and accessible description.
struct ConfirmLook {
    std::string_view label_id;
    std::string_view description_id;
    platform::ui::ButtonStyle style;
};
ConfirmLook confirm_look(SheetConfirm const& confirm);
inline int confirm_kind(SheetConfirm const& confirm) { return static_cast<int>(confirm.index()); }

// One sheet; every text is already localised. Any number of details may be stored; 14 are drawn.
struct DetailSheet {
    std::string title;
    std::string summary;
    std::vector<std::string> details;
    std::optional<SheetConfirm> confirm;
    bool operator==(DetailSheet const&) const = default;
};

inline constexpr std::size_t sheet_max_drawn_details = 14;

// The panel and its input areas, in logical pixels over the content rectangle.
struct SheetGeometry {
    platform::ui::Rect panel;
    std::optional<platform::ui::Rect> confirm;
    platform::ui::Rect close_area;
    platform::ui::Rect close_glyph;
};

// A detail wraps onto at most this many lines before it is shortened.
inline constexpr int sheet_detail_max_lines = 3;

// `wrapped` holds, per detail, the lines it takes (one when absent): a wrapped detail pushes the
// ones below it down and makes the panel taller.
double sheet_natural_height(std::size_t detail_count, bool has_confirm, std::span<int const> wrapped = {});
SheetGeometry sheet_geometry(platform::ui::Rect content, std::size_t detail_count, bool has_confirm,
    std::span<int const> wrapped = {});
// How many detail lines fit the panel (at least one when there are any, at most 14).
std::size_t sheet_drawn_details(SheetGeometry const& geometry, std::size_t detail_count, std::span<int const> wrapped = {});
// The lines each detail takes in a panel of this width.
std::vector<int> sheet_detail_lines(std::vector<std::string> const& details, double panel_width,
    platform::ui::Theme const& theme);

// The overlay that shows the open sheet over the content rectangle given by apply_layout.
// It is a plain widget: the root widget routes events, drawing and focus to it.
class ModalSheet final : public platform::ui::Widget {
public:
    // Replaces any open sheet in one step (its confirmation is dropped unrun) and takes the focus.
    void open(DetailSheet sheet);
    // Drops the open sheet with its payload and gives up the focus.
    void close();
    bool is_open() const { return m_sheet.has_value(); }
    DetailSheet const* sheet() const { return m_sheet ? &*m_sheet : nullptr; }
    // The confirmation chosen by the last event, handed out once; the sheet is already closed by
    // then, so running it may open a new sheet. Take it right after handle_event.
    std::optional<SheetConfirm> take_confirmation();

    // Geometry of the open sheet over the current content rectangle.
    std::optional<SheetGeometry> geometry() const;

    // Takes the content rectangle and measures how the details wrap in it.
    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;

    // Widget protocol; bounds are the content rectangle the scrim covers.
    void draw_overlay(cairo_t* cr, platform::ui::Context& ctx) override;
    // Handled for every event while open; Ignored when closed.
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    bool is_focusable() const override { return is_open(); }
    void set_focus(bool focused) override { m_focused = focused && is_open(); }
    // The dialog node of the open sheet (an empty group when closed).
    platform::ui::AccessibilityNode accessibility() const override;

private:
    void confirm();

    std::optional<DetailSheet> m_sheet;
    std::vector<int> m_wrapped; // lines per detail at the last layout
    std::optional<SheetConfirm> m_taken;
    platform::ui::Point m_pointer { -1e9, -1e9 };
    bool m_pressed_confirm = false;
    bool m_pressed_dismiss = false;
};

}
