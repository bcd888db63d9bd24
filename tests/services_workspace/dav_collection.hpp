// An Apache WebDAV server of its own, trusted through a test CA, serving one collection to the
// user "team" with the password "s3cret": a replica for the workspace service's tests.
#pragma once

#include "support/dav_servers.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

struct DavCollection {
    static constexpr char const* user = "team";
    static constexpr char const* password = "s3cret";

    // Sets SSL_CERT_FILE for the process, so the daemons it starts trust the server.
    static std::unique_ptr<DavCollection> start(std::string const& name)
    {
        auto dav = std::make_unique<DavCollection>();
        dav->name = name;
        dav->ca = files_test::TestCa::make(dav->dir.path() / "ca");
        ::setenv("SSL_CERT_FILE", dav->ca.ca_pem.c_str(), 1);
        dav->apache = files_test::ApacheServer::start(dav->dir.path() / "apache", dav->ca, user, password);
        std::filesystem::create_directories(dav->folder());
        dav->apache->give(dav->folder());
        return dav;
    }

    std::string url() const { return apache->origin() + "/dav/" + name; }
    // Where the server keeps the collection's files.
    std::filesystem::path folder() const { return apache->dav_root() / name; }

    files_test::TempDir dir;
    files_test::TestCa ca;
    std::unique_ptr<files_test::ApacheServer> apache;
    std::string name;
};
