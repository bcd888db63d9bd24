// Collaborative search on a real workspace mount: the service's record index reaches the search
// catalog, follows a rename, and reveal navigates and selects, or says why it cannot.
#include "e2e/e2e_fixture.hpp"
#include "e2e/workspace_service.hpp"

#include <sys/xattr.h>

#include <fstream>

namespace files_e2e {
namespace {

namespace fs = std::filesystem;

json search(FilesProcess& files, std::string const& text)
{
    return files.result({ { "op", "search" }, { "text", text } });
}

// The record id the service gave an item, in its hyphenated form.
std::string record_id(fs::path const& item)
{
    unsigned char id[16];
    if (::getxattr(item.c_str(), "user.zarn.record-id", id, sizeof id) != 16)
        return {};
    static char const hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(hex[id[i] >> 4]);
        out.push_back(hex[id[i] & 15]);
    }
    return out;
}

// The titles a search answers, in rank order.
std::vector<std::string> titles(json const& results)
{
    std::vector<std::string> out;
    for (auto const& r : results)
        out.push_back(r["title"]);
    return out;
}

json reveal(FilesProcess& files, std::string const& id) { return files.invoke("files.reveal-record", 2, id); }

struct SearchOnMount : E2E, ::testing::WithParamInterface<char const*> { };

TEST_P(SearchOnMount, RecordsAreFoundFollowRenamesAndAreRevealed)
{
    WorkspaceService service(sandbox.root(), { "--record-index", GetParam() });
    ASSERT_TRUE(service.ready());
    auto const mount = service.mount();
    fs::create_directories(mount / "Reports" / "2026");
    std::ofstream(mount / "Reports" / "2026" / "Quarterly Résumé.txt") << "q";
    std::ofstream(mount / "notes.txt") << "n";
    auto const quarterly = record_id(mount / "Reports" / "2026" / "Quarterly Résumé.txt");
    ASSERT_FALSE(quarterly.empty());

    auto& files = start({ .args = { sandbox.home().string() }, .env = { { "ZARN_WORKSPACE_ROOTS", mount.string() } } });
    files.wait_ready();
    // Accents and case do not matter; a word's beginning is enough.
    files.wait_for([&](json const&) { return !search(files, "resume").empty(); });
    auto found = search(files, "QUART resu");
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["title"], "Quarterly Résumé.txt");
    EXPECT_EQ(found[0]["section"], "Collaborative files");
    auto const& resource = found[0]["resource"];
    EXPECT_EQ(resource["kind"], "files.record");
    EXPECT_EQ(resource["id"], "files.record:" + quarterly);
    ASSERT_EQ(resource["actions"].size(), 1u);
    EXPECT_EQ(resource["actions"][0]["label"], "Reveal in Files");
    // The search record is found again by its id.
    EXPECT_EQ(files.result({ { "op", "lookup" }, { "resource", resource["id"] } })["label"], "Quarterly Résumé.txt");

    // Reveal, as the result's action sends it: the parent folder opens with the item selected.
    auto const& action = resource["actions"][0];
    auto answer = files.invoke(action["address"], action["kind"], action["payload"]);
    EXPECT_EQ(answer, json({ { "handled", true }, { "result", nullptr } })) << answer.dump();
    auto shown = files.snapshot();
    EXPECT_EQ(shown["directory"], (mount / "Reports" / "2026").string());
    EXPECT_EQ(shown["selected_names"], json::array({ "Quarterly Résumé.txt" }));

    // A rename changes the index revision: the record is found under its new name only.
    fs::rename(mount / "Reports" / "2026" / "Quarterly Résumé.txt", mount / "Reports" / "2026" / "Annual.txt");
    files.wait_for([&](json const&) { return titles(search(files, "annual")) == std::vector<std::string> { "Annual.txt" }; });
    EXPECT_TRUE(search(files, "quarterly").empty());
    EXPECT_EQ(search(files, "annual")[0]["resource"]["id"], "files.record:" + quarterly);

    // From another folder, reveal navigates back and selects the renamed item.
    files.invoke("files.folder-command", 2, "up");
    EXPECT_EQ(reveal(files, quarterly)["handled"], true);
    shown = files.snapshot();
    EXPECT_EQ(shown["directory"], (mount / "Reports" / "2026").string());
    EXPECT_EQ(shown["selected_names"], json::array({ "Annual.txt" }));
    quit(files); // before the service and its mount go away
}

INSTANTIATE_TEST_SUITE_P(IndexFormats, SearchOnMount, ::testing::Values("v3", "v2", "single"));

using RevealOnMount = E2E;

TEST_F(RevealOnMount, RefusalsSayWhy)
{
    WorkspaceService service(sandbox.root());
    ASSERT_TRUE(service.ready());
    auto const mount = service.mount();
    std::ofstream(mount / "draft.txt") << "1";
    auto const old_id = record_id(mount / "draft.txt");
    ASSERT_FALSE(old_id.empty());

    auto& files = start({ .args = { sandbox.home().string() }, .env = { { "ZARN_WORKSPACE_ROOTS", mount.string() } } });
    files.wait_ready();
    files.wait_for([&](json const&) { return !search(files, "draft").empty(); });

    auto refused = [&](json payload) { return files.invoke("files.reveal-record", 2, payload).value("error", ""); };
    EXPECT_EQ(refused("not-a-uuid"), "invalid collaborative record id");
    EXPECT_EQ(refused(42), "invalid collaborative record id");
    EXPECT_EQ(refused("00000000-0000-4000-8000-000000000001"), "collaborative record is not indexed yet");

    // The item is replaced: the same name now carries another record id.
    fs::remove(mount / "draft.txt");
    std::ofstream(mount / "draft.txt") << "2";
    auto const new_id = record_id(mount / "draft.txt");
    ASSERT_NE(new_id, old_id);
    EXPECT_EQ(refused(old_id), "collaborative record is no longer available");
    // A refused reveal changes nothing.
    EXPECT_EQ(files.snapshot()["directory"], sandbox.home().string());
    // The new record is revealed once the index has it.
    files.wait_for([&](json const&) {
        auto r = search(files, "draft");
        return r.size() == 1 && r[0]["resource"]["id"] == "files.record:" + new_id;
    });
    EXPECT_EQ(reveal(files, new_id)["handled"], true);
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "draft.txt" }));
    quit(files);
}

}
}

namespace files_e2e {
namespace {

void type(FilesProcess& files, std::string const& text)
{
    files.result({ { "op", "input" }, { "event", { { "type", "text" }, { "text", text } } } });
}

using SearchField = E2E;

// Type-to-find in the shown folder: the first match in display order is selected as the user
// types, Escape closes the field and keeps that selection, and Enter opens the match.
TEST_F(SearchField, SelectsTheFirstMatchAsTheUserTypes)
{
    for (auto name : { "alpha.txt", "Beta report.txt", "Gamma", "zeta beta.md" })
        sandbox.file(std::string("work/") + name, "x");
    sandbox.folder("work/Betamax");
    auto& files = start_ready({ home("work") });

    files.key("f", { "ctrl" });
    ASSERT_NE(find_node(files.a11y(), "files.search"), nullptr);
    type(files, "be");
    files.wait_for([](json const& s) { return s["selected_names"] == json::array({ "Betamax" }); });
    type(files, "ta r"); // "beta r": only the report has a word beginning with r
    files.wait_for([](json const& s) { return s["selected_names"] == json::array({ "Beta report.txt" }); });
    files.key("Escape");
    EXPECT_EQ(find_node(files.a11y(), "files.search"), nullptr);
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "Beta report.txt" }));

    // "/" opens it too, without typing itself; Enter opens the first match.
    files.key("/");
    type(files, "/");
    type(files, "betam");
    files.wait_for([](json const& s) { return s["selected_names"] == json::array({ "Betamax" }); });
    files.key("Enter");
    EXPECT_EQ(directory(files), home("work/Betamax"));
    EXPECT_EQ(find_node(files.a11y(), "files.search"), nullptr);
}

}
}
