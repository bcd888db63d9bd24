// A paste runs off the user-interface thread: frames go on, other changes wait their turn, and the
// invocation that asked for it is completed with its outcome.
#include "e2e/input_fixture.hpp"

namespace files_e2e {
namespace {

using BackgroundPaste = InputE2E;

// A file large enough that copying it takes a while; its holes read back as zeros.
void large_file(fs::path const& path, std::uintmax_t size)
{
    std::ofstream { path };
    fs::resize_file(path, size);
}

json completion(FilesProcess& files, uint64_t invocation)
{
    return files.result({ { "op", "completion" }, { "invocation", invocation } });
}

TEST_F(BackgroundPaste, FramesGoOnAndOtherChangesWaitTheirTurn)
{
    auto work = sandbox.folder("work");
    auto dest = sandbox.folder("work/dest");
    std::uintmax_t const size = std::uintmax_t(256) << 20;
    large_file(work / "big.bin", size);
    auto& files = start_ready({ work.string() });
    files.invoke("files.entry-command", 1, json::array({ "copy", entry_id(work / "big.bin") }));
    files.invoke("files.open", 2, entry_id(dest));
    ASSERT_EQ(files.wait_ready()["directory"], dest.string());

    auto answer = files.result({ { "op", "invoke_effect" }, { "address", "files.paste" }, { "kind", 1 },
        { "payload", nullptr }, { "invocation", 42 } });
    EXPECT_EQ(answer, json({ { "handled", true }, { "pending", true } }));
    ASSERT_EQ(files.snapshot()["file_operation_running"], true) << "the copy ended before it could be watched";

    // The window keeps drawing meanwhile (its own loop may draw a frame between two requests).
    auto const before = files.result({ { "op", "frame" } })["frames"].get<int64_t>();
    EXPECT_GE(files.result({ { "op", "frame" }, { "count", 3 } })["frames"].get<int64_t>(), before + 3);

    // One change of the file system at a time; the user reads why in the status line.
    std::string const busy = "another file operation is still running";
    EXPECT_EQ(files.invoke("files.new-folder", 1, "Made").value("error", ""), busy);
    EXPECT_EQ(files.result({ { "op", "invoke_effect" }, { "address", "files.refresh" }, { "kind", 1 },
                  { "payload", nullptr }, { "invocation", 43 } })
                  .value("error", ""),
        busy);
    files.key("N", { "ctrl", "shift" });
    EXPECT_EQ(status_text(files), "Another file operation is still running");
    EXPECT_EQ(completion(files, 7), json({ { "done", false } }));

    json done;
    for (int i = 0; i < 1500; ++i) {
        done = completion(files, 42);
        if (done.value("done", false))
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(done, json({ { "done", true }, { "result", nullptr } }));
    EXPECT_EQ(completion(files, 42), json({ { "done", false } }));
    EXPECT_EQ(names_in(dest), std::vector<std::string> { "big.bin" });
    EXPECT_EQ(fs::file_size(dest / "big.bin"), size);
    auto s = files.wait_ready();
    EXPECT_EQ(s["file_operation_running"], false);
    EXPECT_EQ(s["entry_count"], 1);
    // The staging folder was no leftover: nothing is pointed out once it is gone.
    EXPECT_EQ(status_text(files), "");
}

// Needs the automation channel to hold a plain invocation's answer until its completion arrives.
TEST_F(BackgroundPaste, APlainInvocationIsAnsweredWhenThePasteHasFinished)
{
    auto work = sandbox.folder("work");
    auto dest = sandbox.folder("work/dest");
    sandbox.file("work/a.txt", "alpha");
    auto& files = start_ready({ work.string() });
    files.invoke("files.entry-command", 1, json::array({ "copy", entry_id(work / "a.txt") }));
    files.invoke("files.open", 2, entry_id(dest));
    ASSERT_EQ(files.wait_ready()["directory"], dest.string());

    auto answer = files.invoke("files.paste", 1, nullptr);
    ASSERT_FALSE(answer.value("pending", false)) << "a plain invocation is answered once the paste has finished";
    EXPECT_EQ(answer, json({ { "handled", true }, { "result", nullptr } }));
    EXPECT_EQ(names_in(dest), std::vector<std::string> { "a.txt" });
    EXPECT_EQ(files.snapshot()["file_operation_running"], false);

    // A paste that fails is answered with its message.
    fs::remove(work / "a.txt");
    answer = files.invoke("files.paste", 1, nullptr);
    EXPECT_TRUE(answer.value("error", "").starts_with("paste failed: " + (work / "a.txt").string() + ": "))
        << answer.dump();
}

}
}
