// Runs one file operation and prints its outcome as one line, for crash-point sweeps under strace.
//   transfer_probe copy|move SRC DEST_FOLDER    → "ok PATH" or "error TEXT"
//   transfer_probe mkdir PARENT NAME           → "ok PATH" or "error TEXT"
//   transfer_probe rename ITEM NEW_NAME        → "ok" or "error TEXT"
// Exit status 0 on success, 1 on a failed operation, 2 on bad usage.
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"

#include <cstdio>
#include <string_view>

namespace fileops = file_explorer::fileops;

namespace {

int report(bool ok, std::string const& text)
{
    std::printf("%s%s%s\n", ok ? "ok" : "error", text.empty() ? "" : " ", text.c_str());
    return ok ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: transfer_probe copy|move SRC DEST_FOLDER | mkdir PARENT NAME | rename ITEM NEW_NAME\n");
        return 2;
    }
    std::string_view const op = argv[1];
    if (op == "copy" || op == "move") {
        auto r = fileops::transfer_item(argv[2], argv[3], op == "copy" ? fileops::TransferMode::Copy : fileops::TransferMode::Move);
        return r ? report(true, std::string(r->native())) : report(false, r.error());
    }
    if (op == "mkdir") {
        auto r = fileops::create_folder(argv[2], argv[3]);
        return r ? report(true, std::string(r->native())) : report(false, r.error());
    }
    if (op == "rename") {
        auto r = fileops::rename_item(argv[2], argv[3]);
        return r ? report(true, {}) : report(false, r.error());
    }
    std::fprintf(stderr, "transfer_probe: unknown operation %s\n", argv[1]);
    return 2;
}
