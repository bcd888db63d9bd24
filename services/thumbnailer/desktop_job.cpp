/*
 * Runs a desktop thumbnailer command on one render input and turns the picture it writes into a
 * surface. run_desktop_job checks the job's extension and makes a temporary folder. It places a
 * link to /proc/self/fd/<input_fd> there under an input name that carries the extension, and fills
 * the command's field codes with that path, its file URI, the output path and the size.
 * run_command forks and execs the command in that folder, waits for it, and treats any abnormal or
 * non-zero exit as an error. read_output then reads, decodes and fits the output file, and the
 * folder is removed after the attempt.
 */
#include "services/thumbnailer/desktop_job.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace thumbnailer {

namespace {

using platform::error;
using platform::Result;
using namespace platform::services;

// A thumbnail is a small picture; an output larger than this is not one.
constexpr std::size_t max_output_bytes = 16 << 20;

// Accepts an empty extension, or a dot followed by at most 15 ASCII letters or digits, so the text
// appended to the input path cannot bring a slash, a space or a % field code; ".pdf" passes while
// ".tar.gz" (second dot) and "pdf" (no dot) fail.
bool safe_extension(std::string const& extension)
{
    if (extension.empty())
        return true;
    if (extension.size() > 16 || extension[0] != '.')
        return false;
    for (char c : extension.substr(1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::string file_uri(std::string const& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        bool const plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::strchr("/-._~", c) != nullptr;
        // strchr also finds the string's terminating NUL, so a zero byte would count as plain
        // without the c != 0 test; it is written as %00 instead.
        if (plain && c != 0) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Runs only in the forked child and never returns. It asks for SIGKILL if its parent dies, points
// descriptors 0 to 2 at /dev/null, clears close-on-exec on the input descriptor, enters the work
// folder and execs argv[0] through PATH. Exit status 127 reports a failed chdir or exec.
[[noreturn]] void exec_command(std::vector<std::string> const& argv, int input_fd, std::string const& folder)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    int const null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
    }
    // The input link points at this descriptor, so the command must keep it.
    ::fcntl(input_fd, F_SETFD, 0);
    if (::chdir(folder.c_str()) != 0)
        ::_exit(127);
    // The pointers borrow argv's strings, which stay alive until execvp replaces the process;
    // execvp needs the trailing null.
    std::vector<char*> args;
    for (auto const& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Succeeds only when the command exited normally with status 0; a death by signal, such as from
// the render's CPU or file-size limits, counts as failure.
Result<void> run_command(std::vector<std::string> const& argv, int input_fd, std::string const& folder)
{
    pid_t const pid = ::fork();
    if (pid < 0)
        return error(std::string("cannot start the thumbnailer: ") + std::strerror(errno));
    if (pid == 0)
        exec_command(argv, input_fd, folder);
    int status = 0;
    // waitpid is retried after EINTR; any other error is reported as a lost thumbnailer.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return error("the thumbnailer was lost");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return error("the thumbnailer failed");
    return {};
}

// Reads the output with max_output_bytes as the bound and wraps a read error with a note that no
// picture was written; a decode error is passed back unchanged.
Result<SurfacePtr> read_output(std::string const& output, std::uint32_t size)
{
    auto bytes = read_file_bounded(output, max_output_bytes);
    if (!bytes)
        return error("the thumbnailer wrote no picture: " + bytes.error());
    auto decoded = decode_image(*bytes, int(size));
    if (!decoded)
        return decoded;
    return fit_into(decoded->get(), int(size));
}

}

// Each % followed by i, o, u or s becomes the input path, output path, URI or decimal size, %%
// gives one %, and % with any other letter is dropped with that letter. With size 256, "-s%s"
// becomes "-s256" and "%f" becomes an empty word that is still passed.
std::vector<std::string> expand_field_codes(std::vector<std::string> const& words, DesktopPaths const& paths, std::uint32_t size)
{
    std::vector<std::string> out;
    for (auto const& word : words) {
        std::string expanded;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // A % that ends the word has no code letter after it and is kept as it is.
            if (word[i] != '%' || i + 1 == word.size()) {
                expanded.push_back(word[i]);
                continue;
            }
            // ++i consumes the code letter, so scanning resumes after it.
            switch (word[++i]) {
            case 'i': expanded += paths.input; break;
            case 'o': expanded += paths.output; break;
            case 'u': expanded += paths.uri; break;
            case 's': expanded += std::to_string(size); break;
            case '%': expanded.push_back('%'); break;
            default: break;
            }
        }
        out.push_back(std::move(expanded));
    }
    return out;
}

Result<SurfacePtr> run_desktop_job(RenderJob const& job, int input_fd)
{
    if (!safe_extension(job.extension) || job.command.empty())
        return error("malformed thumbnailer job");
    // TMPDIR is used only when it is set to an absolute path; otherwise /tmp.
    char const* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/thumbnail-XXXXXX";
    // mkdtemp fills in the six X's in place, so afterwards folder holds the created path, made
    // accessible to this user only.
    if (!::mkdtemp(folder.data()))
        return error(std::string("cannot make a working folder: ") + std::strerror(errno));
    DesktopPaths paths;
    paths.input = folder + "/input" + job.extension;
    paths.output = folder + "/output.png";
    paths.uri = file_uri(paths.input);
    // result starts as the link failure, which is what returns when symlink fails.
    Result<SurfacePtr> result = error("cannot show the input to the thumbnailer");
    // exec_command keeps input_fd open across exec under the same number, so in the command
    // /proc/self/fd/N names the same open file and the input path reaches the input.
    if (::symlink(("/proc/self/fd/" + std::to_string(input_fd)).c_str(), paths.input.c_str()) == 0) {
        auto ran = run_command(expand_field_codes(job.command, paths, job.size), input_fd, folder);
        result = ran ? read_output(paths.output, job.size) : Result<SurfacePtr>(error(ran.error()));
    }
    std::error_code ec;
    // The error_code overload keeps a cleanup failure from throwing; the link and any output go
    // with the folder.
    std::filesystem::remove_all(folder, ec);
    return result;
}

}
