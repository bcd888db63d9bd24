// Version history through the explorer widget, over a workspace folder whose history projections
// are written by hand and a stand-in answering for the workspace service.
#include "files_app/file_explorer_widget.hpp"
#include "files_app/history_actions.hpp"
#include "model/uuid.hpp"
#include "platform/services/identity/device_certificate.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

using namespace file_explorer;
using files_app::FileExplorerWidget;
using nlohmann::json;
namespace h = platform::ui::history;

namespace {

// Fixed UUID texts for the record, its versions and two conflicts, used both in the JSON histories
// and through uuid().
constexpr char const* record = "67e55044-10b1-426f-9247-bb680e5fe0c8";
constexpr char const* base = "11111111-1111-4111-8111-111111111111";
constexpr char const* head = "22222222-2222-4222-8222-222222222222";
constexpr char const* other = "33333333-3333-4333-8333-333333333333";
constexpr char const* other2 = "44444444-4444-4444-8444-444444444444";
constexpr char const* conflict1 = "c1c1c1c1-0000-4000-8000-000000000001";
constexpr char const* conflict2 = "c2c2c2c2-0000-4000-8000-000000000002";

// The result is dereferenced without a check; it is only called on the valid constants above.
model::Uuid uuid(char const* text) { return *model::parse_uuid(text); }

// A 32-element array of one number, so key(6) is 32 sixes. Menus and sheets show such a device key
// as "060606060606", and key(10) as "0a0a0a0a0a0a".
json key(int fill) { return json(std::vector<int>(32, fill)); }

// The person key is filled with device - 1 and the device key with device; passing content false
// stores a null content_hash.
json version(char const* id, int device, json provenance = "Edit", bool content = true)
{
    return { { "id", id }, { "record_id", record }, { "parents", json::array() },
        { "actor", { { "person", key(device - 1) }, { "device", key(device) } } }, { "timestamp_ms", 1788300000000 },
        { "content_hash", content ? key(3) : json(nullptr) }, { "metadata_hash", key(4) }, { "provenance", provenance } };
}

// An open, unresolved conflict between the listed version ids.
json open_conflict(char const* id, std::vector<char const*> versions)
{
    return { { "id", id }, { "record_id", record }, { "versions", versions }, { "status", "Open" }, { "resolution", nullptr } };
}

// A file with three versions: base, the current head (device 2) and an incoming one (device 6).
json history(std::vector<json> conflicts, std::vector<char const*> heads = { head })
{
    // Four versions are listed, from devices 8, 2, 6 and 10, matching total_versions. Only head is
    // current unless heads is given.
    return { { "schema_version", 1 }, { "record_id", record }, { "total_versions", 4 }, { "versions_truncated", false },
        { "heads", heads },
        { "versions", { version(base, 8, "Create"), version(head, 2), version(other, 6), version(other2, 10) } },
        { "conflicts_truncated", false }, { "conflicts", conflicts } };
}

// lsetxattr sets the attribute on the path itself; the throw makes a file system without user
// attributes fail setup at once.
void set_attribute(std::filesystem::path const& p, char const* name, std::string const& value)
{
    if (lsetxattr(p.c_str(), name, value.data(), value.size(), 0) != 0)
        throw std::runtime_error("lsetxattr failed");
}

// Builds a workspace root of files with hand-written history attributes and opens an explorer
// widget on it. Writes go through a writer the test controls. requests is guarded by mutex because
// history work calls the writer away from the test thread. gate holds a write back until released,
// and a nonzero answer makes the write fail with that error number.
struct Workspace {
    files_test::TempDir home;
    files_test::TempDir root;
    std::unique_ptr<FileExplorerWidget> widget;
    std::mutex mutex;
    std::vector<std::string> requests;
    // Starts out already satisfied, so writes go through at once unless a test swaps in its own
    // gate.
    std::shared_future<void> gate = make_ready();
    int answer = 0;

    static std::shared_future<void> make_ready()
    {
        std::promise<void> p;
        p.set_value();
        return p.get_future().share();
    }

    Workspace()
    {
        // The root is published through ZARN_WORKSPACE_ROOTS before the widget is built, and
        // removed in the destructor so later tests start without it.
        setenv("ZARN_WORKSPACE_ROOTS", root.path().c_str(), 1);
        auto const one = history({ open_conflict(conflict1, { head, other }) }).dump();
        // Three files share one history with a single open conflict. two-heads.vdoc has both sides
        // as heads, two-conflicts.txt has a second conflict against other2, and plain.txt has no
        // history at all.
        for (auto name : { "notes.txt", "Draft.TXT", "photo.png" })
            set_attribute(root.write(name, "data"), "user.zarn.history", one);
        set_attribute(root.write("two-heads.vdoc", "data"), "user.zarn.history",
            history({ open_conflict(conflict1, { head, other }) }, { head, other }).dump());
        set_attribute(root.write("two-conflicts.txt", "data"), "user.zarn.history",
            history({ open_conflict(conflict1, { head, other }), open_conflict(conflict2, { head, other2 }) }).dump());
        root.write("plain.txt", "data");
        widget = std::make_unique<FileExplorerWidget>(std::nullopt, home.path());
        // The stand-in records the request and, once let through, marks the conflict resolved.
        widget->controller().set_attribute_writer(
            [this](model::RawPath const& path, char const* name, std::string_view value) {
                gate.wait();
                std::lock_guard lock(mutex);
                requests.push_back(std::string(path.filename()) + " " + name + " " + std::string(value));
                if (answer != 0)
                    return answer;
                auto resolved = history({ open_conflict(conflict1, { head, other }) });
                resolved["conflicts"][0]["status"] = "Resolved";
                resolved["conflicts"][0]["resolution"] = { { "strategy", "KeepCurrent" }, { "result", head },
                    { "actor", { { "person", key(1) }, { "device", key(2) } } }, { "timestamp_ms", 9 } };
                return model::set_own_attribute(path, "user.zarn.history", resolved.dump());
            });
        widget->controller().navigate(root.path());
    }
    ~Workspace() { unsetenv("ZARN_WORKSPACE_ROOTS"); }

    files_app::ExplorerController& c() { return widget->controller(); }
    void select(std::string const& name) { c().select_path(root / name); }
    model::FileEntry const& entry(std::string const& name)
    {
        for (auto const& e : widget->state().entries)
            if (e.name == name)
                return e;
        throw std::runtime_error("no entry " + name);
    }
    std::string status() const { return widget->state().status.value_or(""); }
    // Lets the background work finish and takes its outcome in, as the next frame would.
    void settle()
    {
        c().wait_for_history_work();
        c().collect_outcomes();
    }
    std::vector<std::string> menu_labels()
    {
        std::vector<std::string> out;
        auto const entries = c().entry_menu();
        auto const items = files_app::to_menu_items(entries);
        for (auto const& item : items)
            out.push_back(item.kind == platform::ui::MenuItem::Kind::Separator ? "—" : item.label);
        return out;
    }
    // Keeps the menu from "Version History…" up to "New Folder", minus trailing separators; it is
    // empty when the entry has no history menu.
    std::vector<std::string> history_tail()
    {
        auto labels = menu_labels();
        auto const first = std::find(labels.begin(), labels.end(), "Version History…");
        if (first == labels.end())
            return {};
        auto const paste = std::find(labels.begin(), labels.end(), "New Folder");
        std::vector<std::string> out(first, paste);
        while (!out.empty() && out.back() == "—")
            out.pop_back();
        return out;
    }
};

}

// Conflict labels show the conflict id's first eight characters and the incoming device key from
// key(6). Draft.TXT gets the same entries as notes.txt, while photo.png loses only Review Merge.
TEST(HistoryMenu, ConflictEntriesFollowTheHistoryEntries)
{
    Workspace w;
    std::vector<std::string> const with_merge { "Version History…", "Restore Previous Version", "—",
        "Keep Current · c1c1c1c1", "Use Other · c1c1c1c1 · 060606060606", "Review Merge · 060606060606",
        "Keep Both · 060606060606" };
    auto without_merge = with_merge;
    // Index 5 is the "Review Merge" line.
    without_merge.erase(without_merge.begin() + 5);
    struct Case {
        char const* file;
        std::vector<std::string> tail;
    };
    Case const cases[] = {
        { "notes.txt", with_merge },
        { "Draft.TXT", with_merge },
        { "photo.png", without_merge },
        // Both versions are current heads: nothing to resolve from the menu.
        { "two-heads.vdoc", { "Version History…", "Restore Previous Version" } },
        { "plain.txt", {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        w.select(c.file);
        EXPECT_EQ(w.history_tail(), c.tail);
    }
}

// Searching from the end: other2 is the head, "not-a-uuid" does not parse, and other has no
// content, so head is chosen.
TEST(HistoryMenu, PreviousVersionIsTheLastListedNonHeadWithContent)
{
    auto h = model::HistoryProjection {};
    h.heads = { other2 };
    auto add = [&](char const* id, bool content) {
        model::HistoryVersion v;
        v.id = id;
        if (content)
            v.content_hash = model::Digest32 {};
        h.versions.push_back(v);
    };
    add(base, true);
    add(head, true);
    add(other, false);
    add("not-a-uuid", true);
    add(other2, true);
    EXPECT_EQ(files_app::previous_version(h), std::optional<std::string>(head));
    // Keeping only base, which is also the head, leaves no candidate.
    h.versions.resize(1);
    h.heads = { base };
    EXPECT_EQ(files_app::previous_version(h), std::nullopt);
}

TEST(HistoryTarget, FollowsThePrimaryEntryAndOpensTheMode)
{
    Workspace w;
    // The source has the id "selected-file" and no target until a file with history is selected
    // and update_history_target runs.
    auto& source = w.c().history_source();
    EXPECT_EQ(source.id(), "selected-file");
    EXPECT_FALSE(source.target());
    w.select("notes.txt");
    w.c().update_history_target();
    auto const first = source.target();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, (w.root / "notes.txt").string());
    EXPECT_EQ(first->record_id, record);
    ASSERT_TRUE(first->transport);
    // The same selection keeps the target; another file with history gets a new one.
    w.c().update_history_target();
    EXPECT_EQ(source.target()->target_id, first->target_id);
    w.select("photo.png");
    w.c().update_history_target();
    EXPECT_NE(source.target()->target_id, first->target_id);
    w.select("plain.txt");
    w.c().update_history_target();
    EXPECT_FALSE(source.target());

    // Restore Previous Version opens the mode at the last listed version that is not a head; an
    // activity id opens it at its version.
    w.select("notes.txt");
    // In the workspace history only head is current, so the last listed version, other2, is where
    // the mode opens.
    w.c().run_command(*files_app::find_command("restore-previous"), {});
    auto request = source.take_open_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->version_id, std::optional<std::string>(other2));
    // An invocation with "files-history-version:" plus a version id opens the mode at that
    // version.
    EXPECT_EQ(w.widget->invoke("zarn.ui.control.invoke", 2, std::string("files-history-version:") + other, {}).kind,
        platform::ui::InvokeAnswer::Kind::Handled);
    request = source.take_open_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->version_id, std::optional<std::string>(other));
}

TEST(HistoryResolve, OneChangeAtATimeThenTheFileIsReadAgain)
{
    Workspace w;
    std::promise<void> release;
    // Holding the gate keeps the first resolution in flight, so the second apply is refused with
    // the in-progress status.
    w.gate = release.get_future().share();
    w.select("notes.txt");
    w.c().apply(command::ResolveConflict { command::ConflictStrategy::KeepCurrent, uuid(conflict1), uuid(head) }, {});
    EXPECT_EQ(w.status(), "Keeping the current version…");
    w.c().apply(command::ResolveConflict { command::ConflictStrategy::KeepCurrent, uuid(conflict1), uuid(head) }, {});
    EXPECT_EQ(w.status(), "A history change is already in progress");
    release.set_value();
    w.settle();
    ASSERT_EQ(w.requests.size(), 1u);
    // Only one write happened, and its value is compact JSON with the fields in exactly this
    // order.
    EXPECT_EQ(w.requests[0], std::string("notes.txt user.zarn.history-control {\"schema_version\":1,\"operation\":{\"operation\":"
        "\"resolve_conflict\",\"conflict_id\":\"") + conflict1 + "\",\"strategy\":\"KeepCurrent\",\"version_id\":\"" + head + "\"}}");
    EXPECT_EQ(w.status(), "Conflict resolved and signed");
    EXPECT_EQ(w.entry("notes.txt").history->conflicts[0].status, model::ConflictStatus::Resolved);
    // The writer changes only the file it was called for, so Draft.TXT keeps its open conflict.
    EXPECT_EQ(w.entry("Draft.TXT").history->conflicts[0].status, model::ConflictStatus::Open);
    EXPECT_FALSE(w.c().history_change_pending());
}

TEST(HistoryResolve, AFailedWriteCompletesTheWaitingInvocation)
{
    Workspace w;
    w.answer = EACCES;
    // The payload array is the entry's resource id, the strategy, the conflict id and the version
    // id; 77 is the completion id the answer is later taken under.
    auto const id = files_app::entry_resource_id(w.entry("notes.txt"));
    auto const answer = w.widget->invoke_effect("files.resolve-conflict", 1,
        json::array({ id, "UseOther", conflict1, other }), {}, 77);
    EXPECT_EQ(answer.kind, platform::ui::InvokeAnswer::Kind::Pending);
    EXPECT_EQ(w.status(), "Applying the other version…");
    w.c().wait_for_history_work();
    auto const done = w.widget->take_effect_completion(77);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->ok);
    EXPECT_EQ(done->code, "files.history_failed");
    EXPECT_EQ(done->message, "Could not resolve the conflict: Permission denied");
    EXPECT_EQ(w.status(), done->message);
    // A completion is handed out once; a second take for 77 finds nothing.
    EXPECT_FALSE(w.widget->take_effect_completion(77));
}

TEST(MergeReview, TheVerdictDecidesWhatTheSheetOffers)
{
    // Builds a verdict for conflict1 with the given safety flag, a summary text and a change count
    // text.
    auto const preflight = [](bool safe) {
        return model::MergePreflightProjectionV1 { 1, uuid(conflict1), safe, "Both edits touch separate lines", "+2 −1" };
    };
    struct Case {
        char const* name;
        std::optional<model::MergePreflightProjectionV1> preflight;
        char const* summary;
        std::vector<std::string> details;
        bool confirm;
    };
    Case const cases[] = {
        { "no check", std::nullopt, "These changes need a manual review",
            { "No merge check is available for this conflict", "Nothing is merged automatically." }, false },
        { "unsafe", preflight(false), "These changes need a manual review",
            { "Both edits touch separate lines", "+2 −1", "Nothing is merged automatically." }, false },
        { "safe", preflight(true), "Both changes can be merged safely",
            { "Both edits touch separate lines", "+2 −1",
                "The merge is saved as a new version; earlier versions stay in the history." }, true },
    };
    // Each case gets a new Workspace. Until settle the sheet shows the checking text and offers no
    // confirm; afterwards only a safe verdict brings a confirm action.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.c().set_preflight_reader([&](model::RawPath const&, model::Uuid const&) { return c.preflight; });
        w.select("notes.txt");
        w.c().apply(command::OpenMergeReview { uuid(conflict1), uuid(other) }, {});
        auto const* sheet = w.widget->sheet().sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->summary, "Checking the exact immutable revisions…");
        EXPECT_EQ(sheet->details.at(0), "Incoming change from 060606060606");
        EXPECT_FALSE(sheet->confirm);
        w.settle();
        sheet = w.widget->sheet().sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title, "Review merge — notes.txt");
        EXPECT_EQ(sheet->summary, c.summary);
        EXPECT_EQ(sheet->details, c.details);
        EXPECT_EQ(sheet->confirm.has_value(), c.confirm);
        if (!c.confirm)
            continue;
        // Confirming applies the merge; the result closes the sheet.
        w.c().confirm(*sheet->confirm);
        EXPECT_EQ(w.status(), "Merging versions…");
        w.settle();
        ASSERT_EQ(w.requests.size(), 1u);
        EXPECT_NE(w.requests[0].find("\"strategy\":\"Merge\",\"version_id\":\"" + std::string(other)), std::string::npos);
        EXPECT_FALSE(w.widget->sheet().is_open());
    }
}

TEST(MergeReview, ALateVerdictForAnotherConflictLeavesTheSheetAlone)
{
    Workspace w;
    std::promise<void> first_release;
    std::shared_future<void> first = first_release.get_future().share();
    // The verdict for conflict1 is held until released and is safe; the one for conflict2 returns
    // at once and is not safe.
    w.c().set_preflight_reader([first](model::RawPath const&, model::Uuid const& conflict) {
        if (conflict == uuid(conflict1))
            first.wait();
        return std::optional(model::MergePreflightProjectionV1 { 1, conflict, conflict == uuid(conflict1), "checked", "" });
    });
    w.select("two-conflicts.txt");
    w.c().apply(command::OpenMergeReview { uuid(conflict1), uuid(other) }, {});
    w.c().apply(command::OpenMergeReview { uuid(conflict2), uuid(other2) }, {});
    auto const checking = *w.widget->sheet().sheet();
    // The second request replaced the sheet, which now names the device of other2.
    EXPECT_EQ(checking.details.at(0), "Incoming change from 0a0a0a0a0a0a");
    first_release.set_value();
    w.settle();
    // The safe verdict of the first conflict came last in line but for another key; the second's
    // verdict (not safe) is the one shown.
    auto const* sheet = w.widget->sheet().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->summary, "These changes need a manual review");
    EXPECT_FALSE(sheet->confirm);
}

TEST(HistoryPreview, PlainTextsForEachKindOfContent)
{
    struct Case {
        char const* name;
        h::PreviewInput input;
        std::string body;
    };
    using namespace std::string_view_literals;
    Case const cases[] = {
        { "text", "# Launch brief\n"sv, "# Launch brief\n" },
        { "empty", ""sv, "Empty recorded content" },
        { "NUL byte", "a\0b"sv, "This historical media format has no read-only Files preview" },
        { "invalid UTF-8", "\xff\xfe"sv, "This historical media format has no read-only Files preview" },
        { "no content", h::NoContentReference {}, "This version has no recorded content reference" },
        { "read error", h::ReadError::TooLarge, "Historical content unavailable: TooLarge" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The title is always "File revision " plus the id. Valid UTF-8 text is shown as is, empty
        // content, a NUL byte or invalid UTF-8 gets a fixed text, and a read error adds its name.
        auto const preview = files_app::preview_version(other, c.input);
        EXPECT_EQ(preview.title, std::string("File revision ") + other);
        EXPECT_EQ(preview.body, c.body);
    }
}

TEST(HistoryActivity, AVersionBecomesAnActivityItem)
{
    Workspace w;
    // The payload is the record id and a version id. The "Edit" provenance gives the "Edited · "
    // prefix.
    auto const answer = w.widget->invoke("files.history-activity", 1, json::array({ record, other }), {});
    EXPECT_EQ(answer.kind, platform::ui::InvokeAnswer::Kind::Handled);
    ASSERT_EQ(w.c().activity().size(), 1u);
    auto const& item = w.c().activity()[0];
    EXPECT_TRUE(item.text.starts_with("Edited · ")) << item.text;
    // The person key of other is key(5), shown as its first and last six bytes joined by an
    // ellipsis.
    EXPECT_EQ(item.person, "050505050505…050505050505");
    EXPECT_EQ(item.hue_degrees, 229.0); // FNV-1a 64 of "060606060606", modulo 360
    EXPECT_EQ(item.resource_kind, "files.entry");
    EXPECT_EQ(item.application_id, "org.zarn.Files");
    EXPECT_EQ(item.application_name, "Files");
    EXPECT_EQ(item.facets, (std::vector<std::pair<std::string, std::string>> { { "version", other } }));
    // A version id not in the record's history gives an Error answer.
    EXPECT_EQ(w.widget->invoke("files.history-activity", 1, json::array({ record, "55555555-5555-4555-8555-555555555555" }), {}).kind,
        platform::ui::InvokeAnswer::Kind::Error);
}
