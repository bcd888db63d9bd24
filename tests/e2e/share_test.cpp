// Sharing against a real workspace mount served by files-workspace: a file shared with a person of
// the identity directory from the menu (the grant and the person's certified devices in the
// sharing sheet), a link of two uses admitted by Files windows started by `files-workspace
// open-link` (the received file opens; the third admission is refused), and the grant revoked.
#include "e2e/input_fixture.hpp"
#include "e2e/workspace_service.hpp"
#include "sharing/share_exchange.hpp"
#include "support/nearby_devices.hpp"

#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace files_e2e {
namespace {

namespace fs = std::filesystem;
namespace wire = file_explorer::wire;

std::string raw_attribute(fs::path const& p, char const* name)
{
    char value[4096];
    ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, std::size_t(n));
}

std::string uuid_text(std::string const& bytes)
{
    std::string out;
    char hex[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(bytes[i])));
        out += hex;
    }
    return out;
}

// Files' own processes are quit by the fixture's teardown before the service member goes away.
class Sharing : public InputE2E {
protected:
    void SetUp() override
    {
        m_service.emplace(sandbox.root());
        ASSERT_TRUE(m_service->ready());
        std::ofstream(mount() / "plan.md") << "the plan\n";
        ASSERT_TRUE(m_service->ctl("wait-idle"));
        m_record = raw_attribute(mount() / "plan.md", "user.zarn.record-id");
        ASSERT_EQ(m_record.size(), 16u);
        m_socket = raw_attribute(mount(), "user.zarn.share-control");
        ASSERT_FALSE(m_socket.empty());
        namespace nb = files_test::nearby;
        nb::write_identities(identities(), { nb::person(0x41, "Ann", { { 0x51, "Ann's laptop" }, { 0x52, "Ann's phone" } }) });
    }
    fs::path mount() const { return m_service->mount(); }
    fs::path identities() const { return sandbox.root() / "trusted-identities.json"; }
    std::map<std::string, std::optional<std::string>> environment() const
    {
        return { { "ZARN_WORKSPACE_ROOTS", mount().string() }, { "ZARN_TRUSTED_IDENTITIES", identities().string() } };
    }
    std::string record_id() const { return "files.record:" + uuid_text(m_record); }

    // A Files window started by `files-workspace open-link` on `link`, served on a channel of its own.
    FilesProcess& open_link(std::string const& link, int n)
    {
        auto const channel = sandbox.root() / ("received-" + std::to_string(n) + ".sock");
        auto const wrapper = sandbox.root() / "files-headless";
        std::ofstream(wrapper) << "#!/bin/sh\nexec '" << FILES_BINARY << "' --headless --automation \"$FILES_CHANNEL\" \"$@\"\n";
        fs::permissions(wrapper, fs::perms::owner_all);
        auto env = environment();
        env["FILES_BIN"] = wrapper.string();
        env["FILES_CHANNEL"] = channel.string();
        auto& files = start({ .env = env, .stdin_bytes = link + "\n", .socket = channel,
            .launcher = { FILES_WORKSPACE_BINARY, "open-link", "--mount", mount().string() } });
        files.wait_for([](json const& s) { return s["ready"] == true || s["has_error"] == true; });
        return files;
    }

    std::optional<WorkspaceService> m_service;
    std::string m_record;
    std::string m_socket;
};

TEST_F(Sharing, AGrantToAPersonALinkOfTwoUsesAndRevoking)
{
    auto& files = start({ .args = { mount().string() }, .env = environment() });
    files.wait_ready();
    // The menu is long: a tall window shows all of it.
    files.result({ { "op", "resize" }, { "width", 1280 }, { "height", 1800 } });
    click_row(files, "plan.md");
    files.key("ContextMenu");
    choose(files, "Share with Ann");
    files.wait_for([&](json const&) { return status_text(files) == "Shared with Ann; delivery is pending"; });

    files.invoke("files.entry-command", 2, json::array({ "sharing", record_id() }));
    auto tree = files.a11y();
    auto const* dialog = find_node(tree, [](json const& n) { return n.value("role", "") == "dialog"; });
    ASSERT_NE(dialog, nullptr) << tree.dump();
    EXPECT_EQ(dialog->value("label", ""), "Sharing — plan.md");
    auto const sheet = dialog->value("value", "");
    EXPECT_NE(sheet.find("Ann (Ann's laptop, Ann's phone) · can view · active · no expiry"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Ann's laptop · "), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Ann's phone · "), std::string::npos) << sheet;
    files.key("Escape");

    // A link of two uses, asked of the share service with Files' client.
    wire::Uuid record {};
    std::copy(m_record.begin(), m_record.end(), record.begin());
    auto const now = file_explorer::sharing::now_ms();
    auto made = file_explorer::sharing::send_share_request(m_socket,
        wire::CreateLink { record, wire::Permission::View, now + 86'400'000, 2 }, std::chrono::seconds(10));
    ASSERT_TRUE(made) << made.error().message_id;
    auto const link = std::get<wire::LinkCreated>(*made).link;

    // Two admissions open the received copies; the third is refused.
    for (auto [n, name] : { std::pair { 1, "plan.md" }, std::pair { 2, "plan 2.md" } }) {
        auto& received = open_link(link, n);
        auto const s = received.snapshot();
        EXPECT_EQ(s["directory"], (mount() / "Received").string()) << s.dump();
        EXPECT_EQ(s["selected_names"], json::array({ name })) << s.dump();
        EXPECT_EQ(status_text(received), "Received shared file");
        // With FILES_E2E_SHOTS set, a picture of the received file as the window opened on it.
        if (char const* folder = std::getenv("FILES_E2E_SHOTS"); folder && n == 1) {
            fs::create_directories(folder);
            received.result({ { "op", "render" }, { "path", (fs::path(folder) / "workspace-received-file.png").string() } });
        }
        quit(received);
    }
    auto& refused = open_link(link, 3);
    EXPECT_NE(status_text(refused).find("LimitReached"), std::string::npos) << status_text(refused);
    quit(refused);

    // Revoking Ann's grant from the menu; the sheet shows it revoked.
    files.invoke("files.refresh", 1, nullptr);
    click_row(files, "plan.md");
    files.key("ContextMenu");
    choose(files, "Revoke Access for Ann");
    files.wait_for([&](json const&) { return status_text(files) == "Access revoked"; });
    files.invoke("files.entry-command", 2, json::array({ "sharing", record_id() }));
    tree = files.a11y();
    dialog = find_node(tree, [](json const& n) { return n.value("role", "") == "dialog"; });
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->value("value", "").find("Ann (Ann's laptop, Ann's phone) · can view · revoked"), std::string::npos)
        << dialog->value("value", "");
}

}
}
