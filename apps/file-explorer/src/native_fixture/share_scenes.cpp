/*
 * Prepares and drives the two sharing scenes. share_demo writes a folder's share setup as extended
 * attributes: a control socket path on the folder, and on the report file a sync state, a 16-byte
 * record id and a JSON share record with four grants. apply_share_scene gives the controller two
 * demo people and selects the report in the window's current location. It then runs the sharing
 * command or opens the row's context menu with a secondary press. The window must therefore
 * already show the folder share_demo filled.
 */
#include "native_fixture/share_scenes.hpp"

#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/automation/automation_ops.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sys/xattr.h>

namespace file_explorer::native_fixture {

namespace {

using namespace platform::ui;
using files_app::FileExplorerWidget;
namespace fs = std::filesystem;

// The file that carries the share data and that both scenes select by name.
constexpr char const* shared_file = "Quarterly report.pdf";

// All 32 bytes are `fill`.
identity::Key32 key(std::uint8_t fill)
{
    identity::Key32 k {};
    k.fill(fill);
    return k;
}

// The same key as 32 numbers, so key_json(0x0a) names the first demo person, whose key is
// key(0x0a); the 0x5c grant matches neither demo person.
nlohmann::json key_json(std::uint8_t fill) { return std::vector<int>(32, fill); }

// Failures are ignored.
void attribute(fs::path const& file, char const* name, std::string_view value)
{
    (void)::setxattr(file.c_str(), name, value.data(), value.size(), 0);
}

nlohmann::json grant(char const* id, nlohmann::json subject, char const* permission, char const* status,
    nlohmann::json expires)
{
    // Each grant starts unrevoked, unexpired, unused, with no redemptions and no limit on them;
    // the exhausted flag follows the status, true only for "exhausted".
    return { { "grant_id", id }, { "subject", std::move(subject) }, { "permission", permission },
        { "expires_at_ms", std::move(expires) }, { "revoked", false }, { "expired", false }, { "used", false },
        { "exhausted", std::string_view(status) == "exhausted" }, { "status", status }, { "redemptions", 0 },
        { "max_redemptions", nullptr } };
}

identity::Device device(std::string label, std::uint8_t fill, bool host)
{
    identity::Device d;
    d.label = std::move(label);
    d.public_key = key(fill);
    d.issued = 1'788'300'000'000'000'000ULL;
    // Only host devices get an expiry, and host sets the first and third capability flags.
    d.expiry = host ? std::optional<std::uint64_t>(1'819'836'000'000'000'000ULL) : std::nullopt;
    d.capabilities = { host, false, host, false };
    return d;
}

identity::IdentityList demo_people()
{
    return { { "Ann Møller", { device("Ann's laptop", 0xa1, true), device("Ann's phone", 0xa2, false) }, key(0x0a) },
        { "Ben Ortiz", { device("Ben's desktop", 0xb1, false) }, key(0x0b) } };
}

std::optional<Point> row_center(FileExplorerWidget& widget, std::string const& name)
{
    // The same pre-order search for the "file_row:" node as in the scene states, written as a
    // recursive std::function.
    std::function<AccessibilityNode const*(AccessibilityNode const&)> find = [&](AccessibilityNode const& n) {
        if (n.id == "file_row:" + name)
            return &n;
        for (auto const& child : n.children)
            if (auto const* found = find(child))
                return found;
        return static_cast<AccessibilityNode const*>(nullptr);
    };
    auto tree = accessibility_tree(widget);
    auto const* row = find(tree);
    if (!row || row->bounds.is_empty())
        return std::nullopt;
    return row->bounds.center();
}

}

bool is_share_scene(std::string_view scene) { return scene == "share-menu" || scene == "sharing-sheet"; }

void share_demo(fs::path const& folder)
{
    // The share service itself is not needed for a picture: its socket path only has to be published.
    attribute(folder, "user.zarn.share-control", "/run/zarn/share.sock");
    auto const file = folder / shared_file;
    // The file holds only a PDF header line.
    std::ofstream(file) << "%PDF-1.4\n";
    std::ofstream(folder / "Team offsite agenda.docx") << "agenda";
    attribute(file, "user.zarn.sync", "local");
    // The explicit length keeps exactly 16 bytes.
    std::string const record { "\x6a\x1f\x3c\x90\x12\x44\x4b\x8e\x9a\x11\x20\x33\x44\x55\x66\x77", 16 };
    attribute(file, "user.zarn.record-id", record);
    nlohmann::json grants = nlohmann::json::array({
        grant("5f0c1e2a-7b3d-4c8e-9f10-2a3b4c5d6e7f", { { "kind", "person" }, { "person", key_json(0x0a) } }, "Edit",
            "active", nullptr),
        grant("8e2d4f6a-1b3c-4d5e-8f70-8192a3b4c5d6", { { "kind", "bearer_link" } }, "View", "active", 1'789'000'000'000),
        grant("c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f", { { "kind", "bearer_link" } }, "View", "exhausted",
            1'788'500'000'000),
        grant("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", { { "kind", "person" }, { "person", key_json(0x5c) } }, "View",
            "active", nullptr),
    });
    // This record_id is a text label, not the dashed id stored on the file.
    nlohmann::json share { { "schema_version", 1 }, { "record_id", "quarterly-report" }, { "observed_at_ms", 1'788'400'000'000 },
        { "grants", grants } };
    attribute(file, "user.zarn.share", share.dump());
}

bool apply_share_scene(FileExplorerWidget& widget, std::string_view scene, Context& ctx)
{
    if (!is_share_scene(scene))
        return false;
    auto& controller = widget.controller();
    controller.set_identities(demo_people());
    // Selected by path first, so both the sharing command and the context menu act on the report.
    controller.select_path(controller.state().location / shared_file);
    if (scene == "sharing-sheet") {
        widget.perform(command::Run { "sharing" });
        return true;
    }
    // If the row is not laid out, no menu opens, yet the scene still counts as handled.
    if (auto at = row_center(widget, shared_file)) {
        (void)widget.handle_event(PointerMoveEvent { *at }, ctx);
        (void)widget.handle_event(PointerButtonEvent { *at, PointerButton::Secondary, true }, ctx);
    }
    return true;
}

}
