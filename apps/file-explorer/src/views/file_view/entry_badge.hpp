// Which status badge an entry shows for its collaborative state, and how assistive tools hear it.
#pragma once

#include "model/file_entry.hpp"
#include "platform/ui/glyphs.hpp"

#include <optional>
#include <string>

namespace file_explorer::views {

// One value per badge the view can show; the glyph of each is its own except where two states
// deliberately share one (queued and verifying; partly offline and downloading).
enum class BadgeState {
    TransferFailed,
    TransferPending,
    Downloading,
    Uploading,
    OnlineOnly,
    PartlyOffline,
    KeptOffline,
    DurablyReplicated,
    AvailableOffline,
    LocalCopy,
};

enum class BadgeTone { Accent, Secondary };

struct Badge {
    BadgeState state = BadgeState::OnlineOnly;
    platform::ui::Glyph glyph = platform::ui::Glyph::Cloud;
    BadgeTone tone = BadgeTone::Secondary;
    bool operator==(Badge const&) const = default;
};

// The badge of an entry, or nothing when it has no state to show.
std::optional<Badge> badge_for(model::FileEntry const& entry);
platform::ui::Glyph badge_glyph(BadgeState state);

// How far a running download or upload has come, 0 to 1, when the service reports its size; the
// badge draws it as a ring and the spoken description says the percentage.
std::optional<double> transfer_fraction(model::FileEntry const& entry);
// The whole percent done (rounded down, so 100 only once everything is there).
std::optional<int> transfer_percent(model::FileEntry const& entry);

// An entry has an open conflict when its history lists a conflict not yet resolved.
bool has_open_conflict(model::FileEntry const& entry);

// The spoken description of an entry: its kind and size, then its availability, pin, replicas,
// shares and conflict, joined by ". ".
std::string accessible_label(model::FileEntry const& entry);

}
