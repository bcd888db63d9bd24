/*
 * Decides what opening a path means and starts external programs detached from the explorer.
 * decide_open trims trailing slashes and asks the archive layer whether the path lies inside an
 * archive. If it does, it lists the member's parent to learn whether the member is a folder;
 * outside archives a stat chooses between navigating and the opener. start_detached resolves the
 * program on absolute PATH entries and builds argv before forking twice. It learns of a failed
 * chdir or exec through a close-on-exec pipe that carries the child's errno. open_with_desktop and
 * open_terminal are thin wrappers over it.
 */
#include "files_app/opening.hpp"

#include "fileops/archive/archive_browse.hpp"
#include "model/utf8.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace file_explorer::files_app {

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

bool is_folder(std::string const& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_executable_file(std::string const& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's full path, or the errno of the failed lookup. Relative and empty PATH entries
// are skipped: they would name the working folder, which is the folder being browsed.
std::expected<std::string, int> find_program(std::string const& program)
{
    if (program.empty())
        return std::unexpected(ENOENT);
    // A name with a slash is used as given, relative or absolute, without any check here; a bad
    // path surfaces later as an exec failure reported through the pipe.
    if (program.find('/') != std::string::npos)
        return program;
    char const* env = std::getenv("PATH");
    std::string_view search = env ? env : "/bin:/usr/bin";
    // Stays ENOENT unless some candidate existed without being an executable file, in which case
    // EACCES is returned, so a permission problem wins over not found once seen.
    int error = ENOENT;
    while (true) {
        auto const colon = search.find(':');
        // With no colon left, substr(0, npos) takes the rest, so the last entry goes through the
        // same code. Example: "/bin::usr/local" yields "/bin", "" and "usr/local", and only "/bin"
        // is searched.
        auto const dir = search.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += program;
            if (is_executable_file(candidate))
                return candidate;
            if (::access(candidate.c_str(), F_OK) == 0)
                error = EACCES;
        }
        if (colon == std::string_view::npos)
            break;
        search.remove_prefix(colon + 1);
    }
    return std::unexpected(error);
}

// Writes the whole errno value to the report pipe; only async-signal-safe calls.
void report_and_exit(int fd, int error)
{
    char const* p = reinterpret_cast<char const*>(&error);
    std::size_t left = sizeof error;
    while (left > 0) {
        ssize_t const n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::_exit(127);
}

}

platform::Result<void> start_detached(std::string const& program, std::vector<std::string> const& args,
    std::optional<std::filesystem::path> const& working_folder)
{
    auto const resolved = find_program(program);
    if (!resolved)
        return platform::error(system_text(resolved.error()));

    // Everything the children need is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> argv_storage;
    argv_storage.reserve(args.size() + 1);
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string const cwd = working_folder ? working_folder->native() : std::string();
    // Opened before fork so the grandchild's stdin can point at /dev/null; if the open fails,
    // stdin is inherited. O_CLOEXEC drops this descriptor at exec, after dup2 has put a copy on fd
    // 0.
    int const null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    int report[2];
    // Both ends are close-on-exec: a successful execv closes the write end in the grandchild,
    // which the parent then sees as end of file with nothing read.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        int const e = errno;
        if (null_fd >= 0)
            ::close(null_fd);
        return platform::error(system_text(e));
    }

    // Double fork: the intermediate child exits at once and is reaped here; the program itself
    // is adopted by init, so it is never waited for and never lingers as a zombie.
    pid_t const child = ::fork();
    if (child < 0) {
        int const e = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (null_fd >= 0)
            ::close(null_fd);
        return platform::error(system_text(e));
    }
    if (child == 0) {
        ::close(report[0]);
        pid_t const grandchild = ::fork();
        if (grandchild < 0)
            report_and_exit(report[1], errno);
        if (grandchild > 0)
            ::_exit(0);
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (null_fd >= 0)
            ::dup2(null_fd, STDIN_FILENO);
        // A chdir failure is reported like an exec failure, so a missing working folder returns
        // its errno instead of starting the program somewhere else.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            report_and_exit(report[1], errno);
        ::execv(resolved->c_str(), argv.data());
        report_and_exit(report[1], errno);
    }

    ::close(report[1]);
    if (null_fd >= 0)
        ::close(null_fd);
    int status = 0;
    // Reaps the intermediate child, which exits right after its fork, and retries on EINTR. The
    // parent closed its own write end above; otherwise the read below would never see end of file
    // after a successful exec.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // Closed without a word when exec succeeded (close-on-exec), else the errno of the failure.
    int error = 0;
    std::size_t got = 0;
    char* out = reinterpret_cast<char*>(&error);
    // Zero bytes means exec succeeded; a full int is the errno the child wrote; anything in
    // between is a partial report and gives the generic message.
    while (got < sizeof error) {
        ssize_t const n = ::read(report[0], out + got, sizeof error - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(report[0]);
    if (got == sizeof error)
        return platform::error(system_text(error));
    if (got != 0)
        return platform::error("the program could not be started");
    return {};
}

platform::Result<void> open_with_desktop(std::filesystem::path const& path)
{
    if (!model::is_valid_utf8(path.native()))
        return platform::error("the desktop opener takes UTF-8 paths");
    return start_detached("xdg-open", { path.native() }, std::nullopt);
}

platform::Result<void> open_terminal(std::filesystem::path const& folder)
{
    auto started = start_detached("terminal", {}, folder);
    if (!started)
        return platform::error("could not open terminal: " + started.error());
    return {};
}

OpenDecision decide_open(std::filesystem::path const& path)
{
    // "a.zip/docs/" names the same member as "a.zip/docs".
    std::string bytes = path.native();
    // Keeps a lone "/" intact; "a.zip/docs//" becomes "a.zip/docs".
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();

    if (auto const location = fileops::locate_archive(model::RawPath(bytes))) {
        if (location->inner.empty())
            return OpenNavigate { bytes };
        std::string const& inner = location->inner;
        auto const slash = inner.rfind('/');
        // Splits the inner path at its last slash: "docs/img" lists "docs" and looks for "img";
        // "docs" lists the top level (empty parent) and looks for "docs".
        std::string const parent = slash == std::string::npos ? std::string() : inner.substr(0, slash);
        std::string_view const name = slash == std::string::npos ? std::string_view(inner)
                                                                  : std::string_view(inner).substr(slash + 1);
        auto rows = fileops::list_archive_folder(location->archive, parent);
        if (!rows)
            return OpenFailed { rows.error() };
        // A folder of the archive, stored or only implied by members below it, lists as a folder row.
        for (auto const& row : *rows)
            if (row.is_dir && row.path.filename() == name)
                return OpenNavigate { bytes };
        // A file member of an archive is not opened but answered with a hint to extract first; a
        // name missing from the listing also ends here.
        return OpenShowStatus { "files-archive-open-after-extract" };
    }
    if (is_folder(bytes))
        return OpenNavigate { path };
    return OpenWithOpener { path };
}

}
