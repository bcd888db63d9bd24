// The WebDAV client against curl on a local Apache httpd over TLS, in the same run: listing a
// folder of 500 entries (the same PROPFIND body) and downloading a 64 MiB file.
// FILES_BENCH_SMALL=1: 50 entries and 4 MiB.
#include "bench/support/bench_support.hpp"
#include "remote/propfind.hpp"
#include "remote/webdav_client.hpp"
#include "support/dav_servers.hpp"

namespace {

namespace stdfs = std::filesystem;
namespace accounts = platform::services::accounts;
using files_bench::small;

// The same password is set on the Apache account, stored in the vault for the client, and passed
// to curl with -u, so both sides log in as "demo" with the same credentials.
constexpr char const* password = "bench pass";

// scratch_root keeps its folder in a function-local static after the first call, so the CA,
// Apache, accounts, propfind.xml and both download targets all sit under one folder that run_all
// removes at the end.
stdfs::path scratch_root() { return files_bench::scratch_root("bench-remote"); }

// One Apache, one account and the files for both benchmarks, made once.
struct Setup {
    // ca is declared before apache, and members are built in declaration order, so the certificate
    // exists when the server is started from it in the constructor.
    files_test::TestCa ca;
    std::unique_ptr<files_test::ApacheServer> apache;
    accounts::AccountsService service { accounts::AccountsPaths::inside(scratch_root() / "accounts") };
    std::string account;
    stdfs::path body_file;
    std::size_t entries = small() ? 50 : 500;
    // Sizes are whole MiB made by shifting: 4 << 20 is 4,194,304 bytes and 64 << 20 is 67,108,864
    // bytes.
    std::size_t download = small() ? (std::size_t(4) << 20) : (std::size_t(64) << 20);

    Setup()
        : ca(files_test::TestCa::make(scratch_root() / "ca"))
        , apache(files_test::ApacheServer::start(scratch_root() / "apache", ca, "demo", password))
    {
        ::setenv("SSL_CERT_FILE", ca.ca_pem.c_str(), 1);
        auto const listed = apache->dav_root() / "listed";
        stdfs::create_directories(listed);
        // Each file holds only its decimal index, so the listed files are tiny and the listing's
        // size depends on the entry count.
        for (std::size_t i = 0; i < entries; ++i)
            std::ofstream(listed / ("file-" + std::to_string(i) + ".txt")) << i;
        std::string block(1 << 20, 'x');
        std::ofstream big(apache->dav_root() / "big.bin", std::ios::binary);
        // Whole 1 MiB blocks are written while done < download; both sizes are exact multiples of
        // 1 MiB, so the file is exactly 4 or 64 blocks.
        for (std::size_t done = 0; done < download; done += block.size())
            big.write(block.data(), std::streamsize(block.size()));
        big.close();
        apache->give(apache->dav_root());
        accounts::AccountStore store;
        // The account points at the same /dav/ origin that curl uses, and has_secret tells the
        // client to read the password from the vault under the id "bench".
        store.accounts.push_back({ .id = "bench", .provider = "webdav", .has_secret = true,
            .settings = { { "server_url", apache->origin() + "/dav/" }, { "username", "demo" } } });
        // A failure to save the store or to put the password in the vault aborts, because every
        // open_client call would fail without them.
        if (!accounts::save_account_store(service.paths().store_file, store) || !service.open_vault()->store("bench", password))
            std::abort();
        account = "bench";
        body_file = scratch_root() / "propfind.xml";
        // The client's PROPFIND body goes to a file so curl sends byte-identical XML through
        // --data-binary @file.
        std::ofstream(body_file, std::ios::binary) << file_explorer::remote::propfind_body;
    }
};

Setup& setup()
{
    // The first call builds the server and all fixtures, and later calls reuse them; both
    // benchmarks call setup() before their loops, so none of this is timed.
    static Setup s;
    return s;
}

std::unique_ptr<file_explorer::remote::WebDavClient> open_client()
{
    // open_client runs inside each timed lambda, so reading the account and vault counts toward
    // our time, as curl also starts fresh on every run.
    auto client = file_explorer::remote::WebDavClient::open(setup().service, setup().account);
    if (!client)
        std::abort();
    return std::move(*client);
}

void BM_list_folder(benchmark::State& state)
{
    auto& s = setup();
    // This mirrors the client's request: a Depth: 1 PROPFIND with the same content type and body
    // and discarded output; -f makes an HTTP error a non-zero exit, which timed_command turns into
    // an abort.
    std::vector<std::string> const curl { "curl", "-sf", "-o", "/dev/null", "--cacert", s.ca.ca_pem.string(), "-u",
        std::string("demo:") + password, "-X", "PROPFIND", "-H", "Depth: 1", "-H",
        "Content-Type: application/xml; charset=utf-8", "--data-binary", "@" + s.body_file.string(),
        s.apache->origin() + "/dav/listed" };
    double ours_total = 0, curl_total = 0;
    for (auto _ : state) {
        double const a = files_bench::timed([&] {
            auto listed = open_client()->list("listed");
            // The listing must have exactly entries items, so a quick but wrong answer ends the
            // run.
            if (!listed || listed->size() != s.entries)
                std::abort();
        });
        double const b = files_bench::timed_command(curl);
        ours_total += a;
        curl_total += b;
        // With manual time, only our client's time goes to the framework; curl's time is summed
        // separately for the ratio.
        state.SetIterationTime(a);
    }
    // For example, ours_total 1.2 s and curl_total 0.8 s over 20 iterations print "ratio
    // list_folder/curl: 1.50".
    files_bench::report_ratio(state, "list_folder", "curl", ours_total, curl_total);
}

void BM_download(benchmark::State& state)
{
    auto& s = setup();
    auto const ours = scratch_root() / "ours";
    auto const theirs = scratch_root() / "curl.bin";
    auto const href = s.apache->origin() + "/dav/big.bin";
    std::vector<std::string> const curl { "curl", "-sf", "-o", theirs.string(), "--cacert", s.ca.ca_pem.string(), "-u",
        std::string("demo:") + password, href };
    double ours_total = 0, curl_total = 0;
    for (auto _ : state) {
        // Both targets are cleared before each iteration, so no file left over from the previous
        // download is present when either one writes.
        stdfs::remove_all(ours);
        stdfs::create_directories(ours);
        stdfs::remove(theirs);
        double const a = files_bench::timed([&] {
            if (!open_client()->download(href, ours))
                std::abort();
        });
        double const b = files_bench::timed_command(curl);
        ours_total += a;
        curl_total += b;
        state.SetIterationTime(a);
    }
    files_bench::report_ratio(state, "download", "curl", ours_total, curl_total);
}

// Fixed counts: 20 listings and 5 downloads, and each iteration also runs curl once.
BENCHMARK(BM_list_folder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_download)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char** argv)
{
    int const status = files_bench::run_all(argc, argv, scratch_root());
    return status;
}
