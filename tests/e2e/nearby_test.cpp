// Nearby Send between two windows of one person, each with its own home and its own runtime on
// this machine, driven as an assistive tool would: the published send action on one side, the
// offer's published decision on the other.
#include "e2e/input_fixture.hpp"
#include "support/nearby_devices.hpp"

#include <csignal>
#include <fstream>
#include <sstream>

namespace files_e2e {
namespace {

namespace nearby = files_test::nearby;

// Copies the whole stream buffer into a string. Binary mode keeps every byte as stored, so the
// comparison of sent and received files is exact.
std::string read_all(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test has one person with two devices: laptop 10 and desktop 11. Each device gets its own
// runtime, and both runtimes share one identities file and one rendezvous folder. Laptop windows
// use the sandbox home, and desktop windows use the second sandbox m_other.
class NearbyE2E : public InputE2E {
protected:
    // Both runtimes exist before any window starts, because each window is pointed at its
    // runtime's socket. Each runtime saves into the Downloads of its own side.
    void SetUp() override
    {
        auto const identities = m_devices / "identities.json";
        nearby::write_identities(identities, { nearby::person(1, "Ana", { { 10, "Ana's laptop" }, { 11, "Ana's desktop" } }) });
        m_laptop_runtime.emplace(m_devices.path(), "laptop", 10, identities, m_devices / "rendezvous", sandbox.home() / "Downloads");
        m_desktop_runtime.emplace(m_devices.path(), "desktop", 11, identities, m_devices / "rendezvous", m_other.home() / "Downloads");
    }
    // The desktop window is held in this fixture, so it is quit here unless it has already
    // finished. Only then does the base teardown run.
    void TearDown() override
    {
        if (m_desktop && !m_desktop->finished())
            quit(*m_desktop);
        E2E::TearDown();
    }

    // Starts a window in the sandbox home wired to the laptop runtime's socket, and returns once
    // that window is ready.
    FilesProcess& laptop()
    {
        auto& files = start({ .env = { { "ZARN_NEARBY_SOCKET", m_laptop_runtime->socket } } });
        files.wait_ready();
        return files;
    }
    // Starts a window in the second sandbox wired to the desktop runtime. A second call replaces
    // the window held in m_desktop.
    FilesProcess& desktop()
    {
        m_desktop.emplace(m_other, Launch { .env = { { "ZARN_NEARBY_SOCKET", m_desktop_runtime->socket } } });
        m_desktop->wait_ready();
        return *m_desktop;
    }
    fs::path desktop_downloads() const { return m_other.home() / "Downloads"; }

    // Polls `probe` every 100 ms until it gives a value, at most `timeout`.
    template <class F>
    static auto poll(F probe, std::chrono::milliseconds timeout = 20s) -> decltype(probe())
    {
        // The probe runs once more after the deadline, so a value that appears right at the end is
        // still returned. An empty result means the time ran out.
        auto const until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (auto found = probe())
                return found;
            std::this_thread::sleep_for(100ms);
        }
        return probe();
    }

    // Sends a shown item to Ana's desktop through its published send action; the answer of the
    // effect's completion.
    json send(FilesProcess& files, fs::path const& item)
    {
        // The send action can only be offered once the runtime knows the desktop, so the item's
        // resource lookup is repeated until an action id starts with send-nearby-.
        auto action = poll([&]() -> std::optional<json> {
            auto found = files.result({ { "op", "lookup" }, { "resource", entry_id(item) } });
            for (auto const& a : found.value("actions", json::array()))
                if (a.value("id", "").starts_with("send-nearby-"))
                    return a;
            return std::nullopt;
        });
        if (!action)
            throw std::runtime_error("no send action for " + item.string());
        EXPECT_EQ(action->value("label", ""), "Send to Ana's desktop");
        // Invocation 7 tags this effect, so its completion can be asked for by that number below.
        // The answer is expected to be pending rather than done at once.
        auto answer = files.result({ { "op", "invoke_effect" }, { "address", (*action)["address"] }, { "kind", 1 },
            { "payload", (*action)["payload"] }, { "invocation", 7 } });
        EXPECT_EQ(answer.value("pending", false), true) << answer.dump();
        // On timeout the answer is an empty json, which then fails the caller's check of done.
        auto done = poll([&]() -> std::optional<json> {
            auto c = files.result({ { "op", "completion" }, { "invocation", 7 } });
            return c.value("done", false) ? std::optional(c) : std::nullopt;
        });
        return done.value_or(json());
    }

    // The published decision of the offer that reached `files`, by its action id's beginning.
    std::optional<json> offer_action(FilesProcess& files, std::string const& prefix)
    {
        return poll([&]() -> std::optional<json> {
            // The resources answer is an array, and its first element is the tree searched.
            auto tree = files.result({ { "op", "resources" } }).at(0);
            // Several transfers can be listed (a failed one beside its retry): take the one offering the action.
            std::optional<json> found;
            (void)find_node(tree, [&](json const& n) {
                // Within one transfer, the last action whose id starts with the prefix is kept.
                // The predicate reports a match as soon as found holds one, and a transfer without
                // a match leaves found empty.
                if (n.value("kind", "") != "files.nearby-transfer")
                    return false;
                for (auto const& a : n.value("actions", json::array()))
                    if (a.value("id", "").starts_with(prefix))
                        found = a;
                return found.has_value();
            });
            return found;
        });
    }

    // On timeout this answers the status shown at that moment, so a failed EXPECT prints the
    // actual text instead of nothing.
    std::string wait_status(FilesProcess& files, std::string const& wanted)
    {
        auto const text = poll([&]() -> std::optional<std::string> {
            auto t = status_text(files);
            return t == wanted ? std::optional(t) : std::nullopt;
        });
        return text.value_or(status_text(files));
    }

    // A sparse file of 256 MiB in the sender's home: long enough to act on while it streams.
    fs::path large_file()
    {
        // Only the five bytes of start are written. resize_file then extends the file to 256 << 20
        // = 268435456 bytes without writing the rest.
        auto const file = sandbox.file("large.bin", "start");
        fs::resize_file(file, std::uintmax_t(256) << 20);
        return file;
    }
    // The published action of the one nearby transfer of `files` whose id is `action_id`.
    std::optional<json> transfer_action(FilesProcess& files, std::string const& action_id)
    {
        // Uses the same search as for an offer, with the action id, or its beginning, as the
        // prefix.
        return offer_action(files, action_id);
    }
    // Sends `item`, accepts it on the receiver and waits until the sender shows it streaming.
    json start_streaming(FilesProcess& sender, FilesProcess& receiver, fs::path const& item)
    {
        (void)send(sender, item);
        // A completed send only means the offer was made; the receiver still has to accept it
        // before any bytes move.
        auto accept = offer_action(receiver, "accept-");
        if (!accept)
            throw std::runtime_error("no offer reached the receiver");
        receiver.invoke((*accept)["address"], 1, (*accept)["payload"]);
        // Bytes flow once the receiver's staging folder is there.
        auto staging = poll([&]() -> std::optional<bool> {
            // Anything appearing in the desktop Downloads counts as the start of staging.
            return fs::is_empty(desktop_downloads()) ? std::nullopt : std::optional(true);
        });
        // Both the staging and the sender's cancel action must be seen, or the test stops with an
        // exception. The cancel action is handed back for the caller to use.
        auto cancel = transfer_action(sender, "cancel");
        if (!staging || !cancel)
            throw std::runtime_error("the transfer never streamed");
        return *cancel;
    }
    // Answers true as soon as the desktop Downloads is empty within the poll timeout. A leftover
    // that never goes away gives false after 20 s.
    bool downloads_empty()
    {
        return poll([&]() -> std::optional<bool> {
            return fs::is_empty(desktop_downloads()) ? std::optional(true) : std::nullopt;
        }).has_value();
    }

    files_test::TempDir m_devices;
    Sandbox m_other;
    std::optional<nearby::RuntimeProcess> m_laptop_runtime, m_desktop_runtime;
    std::optional<FilesProcess> m_desktop;
};

TEST_F(NearbyE2E, AFolderOfAHundredFilesArrivesInDownloadsByteForByte)
{
    auto const project = sandbox.folder("Project");
    // The loop makes 100 files. Each i not divisible by 3 goes under notes/, and file i holds
    // i*1021+1 copies of one letter. For example, i=0 is 1 byte of a at the top, and i=1 is 1022
    // bytes of b under notes/.
    for (int i = 0; i < 100; ++i)
        sandbox.file("Project/" + std::string(i % 3 ? "notes/" : "") + "file " + std::to_string(i) + ".txt",
            std::string(static_cast<std::size_t>(i) * 1021 + 1, char('a' + i % 26)));
    // A relative symlink checks that links arrive as links with the same target, not as copies of
    // what they point to.
    fs::create_symlink("notes/file 1.txt", project / "latest");
    auto& sender = laptop();
    auto& receiver = desktop();

    auto sent = send(sender, project);
    EXPECT_EQ(sent.value("done", false), true) << sent.dump();
    // A done completion with no code field means the send effect succeeded.
    EXPECT_FALSE(sent.contains("code")) << sent.dump();

    // The offer shows its sheet and waits for a decision: nothing arrives before it.
    auto accept = offer_action(receiver, "accept-");
    ASSERT_TRUE(accept);
    auto tree = receiver.a11y();
    auto const* sheet = find_node(tree, [](json const& n) { return n.value("role", "") == "dialog"; });
    ASSERT_NE(sheet, nullptr) << tree.dump();
    EXPECT_EQ(sheet->value("label", ""), "Ana's laptop wants to send you a file");
    // Downloads is still empty while the sheet waits, so no bytes arrive before the decision.
    EXPECT_TRUE(fs::is_empty(desktop_downloads()));
    EXPECT_EQ(accept->value("label", ""), "Save to Downloads");
    auto decided = receiver.invoke((*accept)["address"], 1, (*accept)["payload"]);
    EXPECT_FALSE(decided.contains("error")) << decided.dump();

    EXPECT_EQ(wait_status(sender, "Nearby Send completed: Project"), "Nearby Send completed: Project");
    auto const arrived = desktop_downloads() / "Project";
    std::size_t files = 0;
    // Walks the source tree and checks each entry at the same relative path under
    // Downloads/Project. Links are compared by target and regular files byte for byte. Only
    // regular files are counted, so the link is not among the 100.
    for (auto const& e : fs::recursive_directory_iterator(project)) {
        auto const copy = arrived / e.path().lexically_relative(project);
        if (e.is_symlink()) {
            EXPECT_EQ(fs::read_symlink(copy), fs::read_symlink(e.path()));
        } else if (e.is_regular_file()) {
            ++files;
            EXPECT_EQ(read_all(copy), read_all(e.path())) << copy;
        }
    }
    EXPECT_EQ(files, 100u);
    // Project is the only name left in Downloads, so no staging folder or partial file remains
    // beside it.
    EXPECT_EQ(names_in(desktop_downloads()), std::vector<std::string> { "Project" });
}

TEST_F(NearbyE2E, ADeclinedOfferLeavesNothingAndTheSenderIsTold)
{
    auto const note = sandbox.file("note.txt", "hello");
    auto& sender = laptop();
    auto& receiver = desktop();
    (void)send(sender, note);
    auto decline = offer_action(receiver, "decline");
    ASSERT_TRUE(decline);
    auto decided = receiver.invoke((*decline)["address"], 1, (*decline)["payload"]);
    EXPECT_FALSE(decided.contains("error")) << decided.dump();
    // The sender reports a decline as a cancelled send.
    EXPECT_EQ(wait_status(sender, "Nearby Send cancelled: note.txt"), "Nearby Send cancelled: note.txt");
    EXPECT_TRUE(fs::is_empty(desktop_downloads()));
    // Once the receiver has heard that the offer ended, a decision on it is refused.
    auto gone = poll([&]() -> std::optional<bool> {
        auto tree = receiver.result({ { "op", "resources" } }).at(0);
        auto const* t = find_node(tree, [](json const& n) { return n.value("kind", "") == "files.nearby-transfer"; });
        // The poll waits until no nearby transfer is left in the receiver's resources.
        return t ? std::nullopt : std::optional(true);
    });
    ASSERT_TRUE(gone);
    // The earlier address and payload are reused, so the refusal comes from the receiver's own
    // record of the ended offer.
    auto again = receiver.invoke((*decline)["address"], 1, (*decline)["payload"]);
    EXPECT_EQ(again.value("error", ""), "nearby transfer no longer awaits a receiver decision") << again.dump();
}

TEST_F(NearbyE2E, ACancelledLargeTransferLeavesNothingBehind)
{
    auto const file = large_file();
    // The write time and size are compared at the end to show that cancelling left the sender's
    // file untouched.
    auto const written = fs::last_write_time(file);
    auto& sender = laptop();
    auto& receiver = desktop();
    auto cancel = start_streaming(sender, receiver, file);
    auto answer = sender.invoke(cancel["address"], 1, cancel["payload"]);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(wait_status(sender, "Nearby Send cancelled: large.bin"), "Nearby Send cancelled: large.bin");
    // The receiver removes its staging after the cancel, leaving Downloads empty.
    EXPECT_TRUE(downloads_empty());
    EXPECT_EQ(fs::file_size(file), std::uintmax_t(256) << 20);
    EXPECT_EQ(fs::last_write_time(file), written);
}

TEST_F(NearbyE2E, ARuntimeKilledMidStreamShowsAFailureAndRetryBringsTheWholeItem)
{
    auto const file = large_file();
    auto& sender = laptop();
    auto& receiver = desktop();
    (void)start_streaming(sender, receiver, file);
    // SIGKILL stops the laptop runtime with no chance to tell the desktop anything, yet the
    // receiver's Downloads must still end up empty.
    m_laptop_runtime->stop(SIGKILL);
    EXPECT_TRUE(downloads_empty());
    // The runtime is started again so that a retry has a channel to send through.
    m_laptop_runtime->start();
    // The failed sheet comes up; behind it the status line says what happened.
    auto sheet = poll([&]() -> std::optional<json> {
        auto tree = sender.a11y();
        auto const* dialog = find_node(tree, [](json const& n) { return n.value("role", "") == "dialog"; });
        return dialog && dialog->value("label", "") == "Transfer failed" ? std::optional(*dialog) : std::nullopt;
    });
    ASSERT_TRUE(sheet);
    // Escape closes the failed sheet, which makes the status line readable in the tree.
    sender.key("Escape");
    EXPECT_EQ(status_text(sender), "Nearby Send failed: large.bin · retry available");

    auto retry = transfer_action(sender, "retry");
    ASSERT_TRUE(retry);
    auto answer = sender.invoke((*retry)["address"], 1, (*retry)["payload"]);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // The receiver may still list the offer it heard of before the retry: accept until one is taken.
    auto accepted = poll([&]() -> std::optional<bool> {
        auto accept = offer_action(receiver, "accept-");
        if (!accept)
            return std::nullopt;
        // An accept that answers with an error belongs to the offer from before the retry, so the
        // poll moves on until one accept is taken.
        auto decided = receiver.invoke((*accept)["address"], 1, (*accept)["payload"]);
        return decided.contains("error") ? std::nullopt : std::optional(true);
    });
    ASSERT_TRUE(accepted);
    auto const done = "Nearby Send completed: large.bin";
    EXPECT_EQ(poll([&]() -> std::optional<std::string> {
        auto t = status_text(sender);
        return t == done ? std::optional(t) : std::nullopt;
    }, 120s).value_or(status_text(sender)), done);
    // The retried item arrived whole, under its own name, at the full size.
    EXPECT_EQ(fs::file_size(desktop_downloads() / "large.bin"), std::uintmax_t(256) << 20);
}

}
}
