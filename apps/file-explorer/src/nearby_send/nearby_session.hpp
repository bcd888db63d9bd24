// The explorer's side of Nearby Send: the request queue with its counter, the two-second poll
// that never stacks, and what each answer means for the user — status texts, the device and
// destination menus, the offer and failed sheets — returned as effects for the explorer to carry out.
#pragma once

#include "platform/ui/host_requests/nearby_messages.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace file_explorer::nearby_send {

namespace nb = platform::ui::nearby;
using TimePoint = std::chrono::steady_clock::time_point;

enum class RequestKind : std::uint8_t { Poll = 0, DeviceRefresh = 1, Send = 2, Decide = 3, Cancel = 4, Retry = 5 };

// A status line: a catalog message with its arguments, or a plain English text.
struct Status {
    std::string message_id;
    std::vector<std::pair<std::string, std::string>> args {};
    std::string plain {};
    bool operator==(Status const&) const = default;
};
struct OpenDeviceMenu {
    std::vector<nb::Device> devices; // certified, in snapshot order
};
struct OpenDestinationMenu {
    nb::Id16 transfer {};
    std::vector<nb::Destination> destinations;
};
struct RaiseOfferSheet {
    nb::Transfer transfer;
    std::size_t destinations = 0;
};
struct RaiseFailedSheet {
    nb::Transfer transfer;
};
// The waiting action invocation's answer: nothing for success, else the failure text.
struct AnswerInvocation {
    std::optional<std::string> failure;
};
using Effect = std::variant<Status, OpenDeviceMenu, OpenDestinationMenu, RaiseOfferSheet, RaiseFailedSheet, AnswerInvocation>;
using Effects = std::vector<Effect>;

class NearbySession {
public:
    static constexpr auto poll_interval = std::chrono::seconds(2);

    // The poll step, then every queued request, handed over and cleared.
    [[nodiscard]] std::vector<nb::Outgoing> drain(TimePoint now);
    // One answer; an id that is not pending changes nothing.
    [[nodiscard]] Effects handle(std::uint64_t id, nb::Response const& response);

    [[nodiscard]] Effects send_nearby(std::vector<std::filesystem::path> const& selection);
    [[nodiscard]] Effects send_to_device(nb::Id16 const& device, std::vector<std::filesystem::path> const& selection);
    // An action's send: its own item, whatever the device menu left as the send source.
    [[nodiscard]] Effects send_item(nb::Id16 const& device, std::filesystem::path const& item);
    [[nodiscard]] Effects choose_destination(nb::Id16 const& transfer);
    [[nodiscard]] Effects accept(nb::Id16 const& transfer, nb::Id16 const& destination, bool remember);
    [[nodiscard]] Effects decide(nb::Id16 const& transfer, std::optional<nb::Id16> const& destination, bool remember);
    [[nodiscard]] Effects retry(nb::Id16 const& transfer);
    [[nodiscard]] Effects cancel(nb::Id16 const& transfer);

    nb::Snapshot const& snapshot() const { return m_snapshot; }
    std::optional<TimePoint> next_poll() const { return m_next_poll; }
    std::optional<nb::Id16> offer_shown() const { return m_offer_shown; }
    std::size_t pending() const { return m_pending.size(); }
    // The id the latest queued request took, so an answer can be matched to who asked.
    std::uint64_t last_queued() const { return m_last_queued; }
    // Sets the counter (tests of its wrap).
    void set_counter(std::uint64_t value) { m_counter = value; }

    // "Sending report.pdf · 25%" and the other texts of a transfer's state; nothing for offers.
    [[nodiscard]] static std::optional<std::string> state_text(nb::Transfer const& t);
    [[nodiscard]] static std::uint64_t percent(std::uint64_t transferred, std::uint64_t total);

private:
    void queue(RequestKind kind, nb::Request request);
    void take_snapshot(RequestKind kind, nb::Snapshot snapshot, Effects& out);

    std::vector<nb::Outgoing> m_outgoing;
    std::uint64_t m_counter = 1;
    std::map<std::uint64_t, RequestKind> m_pending;
    std::optional<TimePoint> m_next_poll;
    nb::Snapshot m_snapshot;
    std::map<nb::Id16, std::uint8_t> m_last_state;
    std::optional<nb::Id16> m_offer_shown;
    std::optional<std::filesystem::path> m_send_source;
    // The last poll got a snapshot: a poll that then cannot reach the runtime says so, once.
    bool m_runtime_reached = false;
    std::uint64_t m_last_queued = 0;
};

}
