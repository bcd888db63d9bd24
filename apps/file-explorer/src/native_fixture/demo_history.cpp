/*
 * Serves a version history of "Launch brief.md" from memory through history::Transport. The
 * constructor turns the steps table into a linear chain of versions, newest first, with made-up
 * digests and growing timestamps, and keeps each step's text by version id. read_page,
 * read_version and read_content answer from those two containers, and restore always reports
 * Unavailable. show_history_mode gives the widget's history source a new transport, then opens
 * history mode on version 5 and runs the compare operation.
 */
#include "native_fixture/demo_history.hpp"

#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/history/history_mode.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <vector>

namespace file_explorer::native_fixture {

namespace history = platform::ui::history;

namespace {

// Byte i is (seed * 37 + i * 11) mod 256; seed 1, for example, gives 37, 48, 59 and so on.
// Different seeds give different actor keys and content hashes.
history::Digest key(uint8_t seed)
{
    history::Digest d {};
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(seed * 37 + i * 11);
    return d;
}

struct Step {
    char const* provenance;
    uint8_t device;
    char const* content;
};

// Three devices edit the brief over a week; the last step restored an earlier plan.
constexpr std::array steps {
    Step { "Create", 1, "# Launch brief\n\nGoal: ship the beta\n" },
    Step { "Edit", 1, "# Launch brief\n\nGoal: ship the beta\nDate: 12 January\n" },
    Step { "Edit", 2, "# Launch brief\n\nGoal: ship the beta\nDate: 12 January\nOwner: Mira\n" },
    Step { "Rename", 2, "# Launch brief\n\nGoal: ship the beta\nDate: 12 January\nOwner: Mira\n" },
    Step { "Edit", 3,
        "# Launch brief\n\nGoal: ship the beta to 200 testers\nDate: 19 January\nOwner: Mira\n\n"
        "Risks:\n- the sign-up page\n" },
    Step { "Edit", 1,
        "# Launch brief\n\nGoal: ship the beta to 200 testers\nDate: 19 January\nOwner: Mira\n\n"
        "Risks:\n- the sign-up page\n- translations\n" },
    Step { "ConflictResolution", 3,
        "# Launch brief\n\nGoal: ship the beta to 200 testers\nDate: 26 January\nOwner: Mira and Jonas\n\n"
        "Risks:\n- the sign-up page\n- translations\n" },
    Step { "Edit", 2,
        "# Launch brief\n\nGoal: ship the beta to 500 testers\nDate: 26 January\nOwner: Mira and Jonas\n\n"
        "Risks:\n- translations\n\nCurrent plan\n" },
};

class DemoTransport final : public history::Transport {
public:
    // Versions are numbered 1 to 8 in table order, and each has the one before it as its parent.
    // Version i's time is the previous time plus 7 + 11i hours, so the gaps are 7, 18, 29 hours
    // and so on. The device key uses the step's device plus 100.
    DemoTransport()
    {
        uint64_t time = 1'788'300'000'000;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            history::Version v;
            v.id = demo_version_id(static_cast<int>(i + 1));
            v.record_id = "launch-brief-record";
            if (i > 0)
                v.parents = { demo_version_id(static_cast<int>(i)) };
            v.actor = { key(steps[i].device), key(static_cast<uint8_t>(steps[i].device + 100)) };
            time += 3'600'000ull * (7 + 11 * i);
            v.timestamp_ms = time;
            v.content_hash = key(static_cast<uint8_t>(200 + i));
            v.provenance = steps[i].provenance;
            // Inserting at the front leaves index 0 as the newest version, which read_page reports
            // as head and current revision.
            m_versions.insert(m_versions.begin(), v);
            m_contents[v.id] = steps[i].content;
        }
    }

    // With a cursor, start ends one past the matching version; an unknown cursor skips the whole
    // list and gives an empty page. For example, 8 versions with limit 3 give versions 8, 7, 6 and
    // next_after at version 6; the next call starts at index 3.
    std::expected<history::Page, history::ReadError> read_page(history::PageQuery const& q) override
    {
        history::Page page;
        std::size_t start = 0;
        if (q.after)
            while (start < m_versions.size() && m_versions[start++].id != *q.after) { }
        for (auto i = start; i < m_versions.size() && page.versions.size() < q.limit; ++i)
            page.versions.push_back(m_versions[i]);
        page.total_versions = m_versions.size();
        page.heads = { m_versions.front().id };
        page.current_revision = m_versions.front().id;
        if (start + page.versions.size() < m_versions.size())
            page.next_after = page.versions.back().id;
        return page;
    }
    // A linear search. Every version has stored content, so operator[] finds an existing entry and
    // the reported size is that text's length.
    std::expected<history::VersionRead, history::ReadError> read_version(history::VersionQuery const& q) override
    {
        for (auto const& v : m_versions)
            if (v.id == q.version_id)
                return history::VersionRead { v, m_contents[v.id].size() };
        return std::unexpected(history::ReadError::MissingVersion);
    }
    std::expected<std::string, history::ReadError> read_content(std::string_view id) override
    {
        if (auto c = m_contents.find(std::string(id)); c != m_contents.end())
            return c->second;
        return std::unexpected(history::ReadError::MissingVersion);
    }
    std::expected<history::RestoreReview, history::Outcome> review() override
    {
        return history::RestoreReview { "demo-workspace", "demo-mount", "launch-brief-record", {} };
    }
    // A demonstration restores nothing: the service would.
    history::Outcome restore(history::RestoreRequest const&) override
    {
        return history::Outcome { .kind = history::OutcomeKind::Unavailable };
    }
    // Gives a default outcome for any id.
    history::Outcome result(std::string_view) override { return history::Outcome {}; }

private:
    std::vector<history::Version> m_versions;
    std::map<std::string, std::string> m_contents;
};

}

// A fixed prefix with n zero-padded to 12 digits; n = 5 ends in 000000000005. The 36 characters
// and the NUL fit in 40.
std::string demo_version_id(int n)
{
    char id[40];
    std::snprintf(id, sizeof id, "7d3c9a10-5e2b-4c4f-9a61-%012d", n);
    return id;
}

// Each call makes a new transport with its own copy of the history.
std::shared_ptr<history::Transport> demo_history_transport() { return std::make_shared<DemoTransport>(); }

// Expects the shown folder to hold "Launch brief.md", as the history scene's folder does. Version
// 5 is opened, and the result of the compare operation is ignored.
void show_history_mode(files_app::FileExplorerWidget& widget)
{
    auto const file = widget.state().location / "Launch brief.md";
    widget.controller().history_source().set_target(
        history::Target { "demo-target", file.native(), "launch-brief-record", demo_history_transport() });
    auto& mode = widget.history_mode();
    mode.open(demo_version_id(5));
    (void)mode.invoke("zarn.history.compare", platform::ui::OperationNavigation, nullptr, {});
}

}
