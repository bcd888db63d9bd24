// WebDAV servers for tests, each a process of its own on 127.0.0.1 with TLS from a CA made for the
// run: Apache httpd with mod_dav (a plain WebDAV folder and one laid out as Nextcloud's), and a
// scripted server that misbehaves on purpose. Clients trust the CA through SSL_CERT_FILE.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace files_test {

// A child process that ends with its owner (and with the test program, should that die first).
class ChildProcess {
public:
    // Starts `args`; with `capture`, its standard output is readable through output_fd().
    ChildProcess(std::vector<std::string> const& args, bool capture)
    {
        // Both pipe ends are close-on-exec, so neither leaks into the new program. The exception
        // is the write end's copy on fd 1, since dup2 does not carry that flag to the copy.
        int pipe_fds[2] = { -1, -1 };
        if (capture && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (capture)
                ::dup2(pipe_fds[1], 1);
            std::vector<char*> argv;
            for (auto const& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execvp takes mutable char pointers into the child's copy of args. If exec fails, the
            // child leaves with 127 through _exit, skipping the parent's copied atexit handlers,
            // and wait() reports 127.
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        // The parent closes its write end so that read() sees end of file once the child's copy is
        // gone.
        if (capture) {
            ::close(pipe_fds[1]);
            m_output = pipe_fds[0];
        }
    }
    ~ChildProcess()
    {
        if (m_output >= 0)
            ::close(m_output);
        // A pid of 0 or less means the child never started or was already reaped by wait(), which
        // sets -1.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        // Up to 100 checks 50 ms apart, about five seconds, for a graceful exit before SIGKILL and
        // a blocking reap. A non-zero waitpid result (reaped or error) ends the wait.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) != 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    pid_t pid() const { return m_pid; }
    // Waits for the process to end and answers its exit status (-1 when it did not exit).
    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Marking the child reaped keeps the destructor from signalling or waiting on this pid
        // again.
        m_pid = -1;
        // Death by a signal gives -1, which run_checked counts as failure like any non-zero
        // status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // One line of standard output, waiting at most `timeout`; empty when none came.
    std::string read_line(std::chrono::milliseconds timeout)
    {
        std::string line;
        auto const deadline = std::chrono::steady_clock::now() + timeout;
        // Bytes are read one at a time, so nothing past the newline is consumed and the next call
        // continues with the next line. Each poll waits at most 100 ms, so the deadline is
        // rechecked often.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p { m_output, POLLIN, 0 };
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            // End of file or a read error stops early and yields an empty result.
            if (::read(m_output, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        // Characters gathered without a newline before the deadline are dropped, so callers only
        // ever get complete lines.
        return {};
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

// Runs a command to completion. Any non-zero exit or death by signal throws, naming the program.
inline void run_checked(std::vector<std::string> const& args)
{
    ChildProcess child(args, false);
    if (child.wait() != 0)
        throw std::runtime_error("command failed: " + args.front());
}

// A file that cannot be opened reads as an empty string.
inline std::string read_text(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A CA made for this run and a server certificate for 127.0.0.1 signed by it.
struct TestCa {
    std::filesystem::path ca_pem, server_pem, server_key;

    // Three openssl runs: a self-signed CA valid for two days, then a P-256 key and request for
    // the server, then that request signed by the CA with the extensions from ext.cnf.
    static TestCa make(std::filesystem::path const& folder)
    {
        std::filesystem::create_directories(folder);
        auto p = [&](char const* name) { return (folder / name).string(); };
        std::string const ec = "ec", curve = "ec_paramgen_curve:prime256v1";
        run_checked({ "openssl", "req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", p("ca.key"),
            "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Files test CA", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
        run_checked({ "openssl", "req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", p("server.key"), "-out",
            p("server.csr"), "-subj", "/CN=127.0.0.1" });
        std::ofstream(folder / "ext.cnf")
            << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        run_checked({ "openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("ext.cnf") });
        // Only the CA certificate, the server certificate and the server key are returned. The CA
        // key, the request and the serial file stay in folder.
        return { folder / "ca.pem", folder / "server.pem", folder / "server.key" };
    }
};

// Binding port 0 makes the kernel pick a free loopback port, which getsockname reads back. Closing
// the socket leaves the port for the server to bind.
inline int free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// True once something accepts connections on the loopback port. The server start-up loops poll
// this.
inline bool port_open(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    bool const ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Apache httpd serving /dav/ (plain WebDAV) and /remote.php/dav/files/demo/ (Nextcloud's layout)
// with Basic authentication for one user. Started as root it serves as nobody, so the files it
// serves are handed to that user (give()).
class ApacheServer {
public:
    // Order matters here. The folders and password file come first, then the port, because
    // config() writes m_port into Listen. Ownership follows, and the process starts last.
    static std::unique_ptr<ApacheServer> start(std::filesystem::path const& folder, TestCa const& ca,
        std::string const& user, std::string const& password)
    {
        auto server = std::unique_ptr<ApacheServer>(new ApacheServer(folder));
        std::filesystem::create_directories(server->dav_root());
        std::filesystem::create_directories(server->nextcloud_root());
        std::filesystem::create_directories(folder / "lock");
        // -c creates the file anew, and -B with -C 4 stores the password with bcrypt at cost 4.
        run_checked({ "htpasswd", "-b", "-c", "-B", "-C", "4", (folder / "htpasswd").string(), user, password });
        server->m_port = free_port();
        std::ofstream(folder / "httpd.conf") << server->config(ca);
        server->give(folder / "www");
        server->give(folder / "lock");
        server->give(folder / "htpasswd");
        // The server's user must reach its files through the test's own folders.
        for (auto const& reachable : { folder.parent_path(), folder })
            std::filesystem::permissions(reachable, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                std::filesystem::perm_options::add);
        // -DFOREGROUND keeps httpd from detaching, so the ChildProcess pid is the server itself
        // and its destructor stops it.
        server->m_process = std::make_unique<ChildProcess>(
            std::vector<std::string> { "/usr/sbin/apache2", "-f", (folder / "httpd.conf").string(), "-DFOREGROUND" },
            false);
        // Up to 200 tries 25 ms apart, about five seconds, for the listener to accept. On failure
        // the error log goes into the exception.
        for (int i = 0; i < 200 && !port_open(server->m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!port_open(server->m_port))
            throw std::runtime_error("apache did not start: " + read_text(folder / "error.log"));
        return server;
    }

    int port() const { return m_port; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    // The two folders below DocumentRoot that the URL paths /dav/ and /remote.php/dav/files/demo/
    // map to.
    std::filesystem::path dav_root() const { return m_folder / "www" / "dav"; }
    std::filesystem::path nextcloud_root() const { return m_folder / "www" / "remote.php" / "dav" / "files" / "demo"; }
    std::string access_log() const { return read_text(m_folder / "access.log"); }

    // Lets the server change `path` (and everything below it) when it runs as another user.
    void give(std::filesystem::path const& path) const
    {
        // Without root, httpd keeps the test's own user, which already owns these files.
        if (::geteuid() != 0)
            return;
        run_checked({ "chown", "-R", "nobody:nogroup", path.string() });
    }

private:
    explicit ApacheServer(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    std::string config(TestCa const& ca) const
    {
        std::string const m = "/usr/lib/apache2/modules/";
        std::string const f = m_folder.string();
        std::ostringstream c;
        c << "ServerRoot " << f << "\nServerName 127.0.0.1\nListen 127.0.0.1:" << m_port << "\n"
          << "PidFile " << f << "/httpd.pid\nDefaultRuntimeDir " << f << "\nMutex file:" << f << " default\n"
          << "ErrorLog " << f << "/error.log\nLogLevel warn\n";
        // Only a server started as root can switch users, so User and Group are written just then.
        if (::geteuid() == 0)
            c << "User nobody\nGroup nogroup\n";
        // Each name becomes LoadModule <name>_module pointing at mod_<name>.so in the modules
        // folder m.
        for (auto const* module : { "mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                 "dav", "dav_fs", "ssl" })
            c << "LoadModule " << module << "_module " << m << "mod_" << module << ".so\n";
        // The short format logs the user, the request line and the final status, which
        // access_log() returns. Everything under www requires WebDAV and a valid user from the
        // htpasswd file made in start().
        c << "LogFormat \"%u \\\"%r\\\" %>s\" short\nCustomLog " << f << "/access.log short\n"
          << "StartServers 1\nServerLimit 2\nThreadsPerChild 16\nMaxRequestWorkers 32\n"
          << "SSLEngine on\nSSLCertificateFile " << ca.server_pem.string() << "\nSSLCertificateKeyFile "
          << ca.server_key.string() << "\nSSLSessionCache none\nDAVLockDB " << f << "/lock/davlock\n"
          << "DocumentRoot " << f << "/www\n<Directory " << f << "/www>\n  Dav On\n  AuthType Basic\n"
          << "  AuthName \"Files test\"\n  AuthBasicProvider file\n  AuthUserFile " << f << "/htpasswd\n"
          << "  Require valid-user\n</Directory>\n";
        return c.str();
    }

    std::filesystem::path m_folder;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

// The scripted server of hostile_dav_server.py: see there for its paths.
class HostileServer {
public:
    static std::unique_ptr<HostileServer> start(std::filesystem::path const& folder, TestCa const& ca,
        std::filesystem::path const& script)
    {
        auto server = std::unique_ptr<HostileServer>(new HostileServer);
        server->m_log = folder / "hostile.log";
        // Creates or empties the log file before the script starts writing to it.
        std::ofstream(server->m_log).flush();
        // Output is captured because the script announces its ports on standard output.
        server->m_process = std::make_unique<ChildProcess>(std::vector<std::string> { "python3", script.string(),
                                                               ca.server_pem.string(), ca.server_key.string(),
                                                               server->m_log.string() },
            true);
        // The script's first line must hold two port numbers separated by whitespace, and it has
        // 20 seconds to print it.
        std::istringstream ports(server->m_process->read_line(std::chrono::seconds(20)));
        ports >> server->m_port >> server->m_other_port;
        // An empty or unreadable line leaves m_port at 0, which counts as a failed start.
        if (server->m_port == 0)
            throw std::runtime_error("the hostile server did not start");
        return server;
    }

    int port() const { return m_port; }
    int other_port() const { return m_other_port; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    // One JSON object per request: port, method, path, authorization (whether the header came).
    std::string log() const { return read_text(m_log); }

private:
    HostileServer() = default;
    std::filesystem::path m_log;
    int m_port = 0;
    int m_other_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

}
