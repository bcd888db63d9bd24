// The file vault: private on disk, refusing files and folders others could read, and never
// quoting a secret in an error.
#include "platform/services/accounts/secret_vault.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform::services::accounts;

namespace {

// lstat reports on the path itself, not on a link's target. If lstat fails, st stays zeroed and
// the result is 0.
mode_t mode_of(std::filesystem::path const& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(FileSecretVault, StoresReadsAndRemovesPrivately)
{
    files_test::TempDir dir;
    auto const folder = dir / "data" / "vault";
    auto vault = file_secret_vault(folder);
    // Reading a key before anything is stored gives an empty value, not an error, even before the
    // folder exists.
    EXPECT_EQ(vault->read("a").value(), std::nullopt);
    ASSERT_TRUE(vault->store("a", "first secret"));
    ASSERT_TRUE(vault->store("b", "second"));
    EXPECT_EQ(vault->read("a").value(), "first secret");
    // The folder is owner-only (0700) and secrets.json is owner read and write (0600).
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "secrets.json"), 0600u);
    ASSERT_TRUE(vault->remove("a"));
    EXPECT_EQ(vault->read("a").value(), std::nullopt);
    // A fresh vault on the same folder still finds b, so the secrets live in the file rather than
    // in the vault object.
    EXPECT_EQ(file_secret_vault(folder)->read("b").value(), "second");
}

// Each case stores a secret and then spoils the file or folder so that others could read it or it
// is no longer a plain file. Afterwards both read and store must fail, and no error may contain
// the secret.
TEST(FileSecretVault, RefusesWhatOthersCouldRead)
{
    struct {
        char const* what;
        std::function<void(std::filesystem::path const&)> spoil;
    } const cases[] = {
        { "file readable by the group", [](auto const& f) { ::chmod((f / "secrets.json").c_str(), 0640); } },
        { "file readable by all", [](auto const& f) { ::chmod((f / "secrets.json").c_str(), 0644); } },
        { "folder open to others", [](auto const& f) { ::chmod(f.c_str(), 0755); } },
        { "file of another user", [](auto const& f) {
             // Only root can hand the file to another owner. Other users fall back to a mode that
             // lets others read the file.
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown((f / "secrets.json").c_str(), 65534, 65534), 0);
             else
                 ::chmod((f / "secrets.json").c_str(), 0604);
         } },
        { "file replaced by a link", [](auto const& f) {
             // The file moves aside and a symlink takes its name, so the same bytes could be
             // reached through a link.
             std::filesystem::rename(f / "secrets.json", f / "real.json");
             std::filesystem::create_symlink(f / "real.json", f / "secrets.json");
         } },
    };
    for (auto const& c : cases) {
        files_test::TempDir dir;
        auto const folder = dir / "vault";
        ASSERT_TRUE(file_secret_vault(folder)->store("a", "hunter2"));
        c.spoil(folder);
        auto read = file_secret_vault(folder)->read("a");
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().find("hunter2"), std::string::npos) << c.what;
        EXPECT_FALSE(file_secret_vault(folder)->store("b", "x")) << c.what;
    }
}

TEST(FileSecretVault, DamagedFileIsRefusedWithoutQuotingIt)
{
    files_test::TempDir dir;
    auto const folder = dir / "vault";
    ASSERT_TRUE(file_secret_vault(folder)->store("a", "x"));
    // The file is overwritten with broken JSON that contains the secret. The mode is then reset to
    // 0600, so the refusal can only come from the damaged content.
    dir.write("vault/secrets.json", R"({"schema_version":1,"secrets":{"a":"hunter2"}, broken)");
    ::chmod((folder / "secrets.json").c_str(), 0600);
    auto read = file_secret_vault(folder)->read("a");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().find("hunter2"), std::string::npos);
}

TEST(SecretVault, FallsBackToTheFileWithoutASessionBus)
{
    files_test::TempDir dir;
    // The value is copied into kept because the pointer from getenv may not stay valid after
    // unsetenv.
    char const* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string const kept = saved ? saved : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no session bus address, open_secret_vault gives the file vault.
    EXPECT_EQ(open_secret_vault(dir / "vault")->kind(), "file");
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
}

}
