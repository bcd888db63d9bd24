// Reading a received-share link from standard input at start-up, and what came of admitting it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace file_explorer::received_shares {

inline constexpr std::size_t max_link_bytes = 16384;

// A failure names its catalog message and the texts it takes.
struct LinkFailure {
    std::string message_id;
    std::vector<std::pair<std::string, std::string>> args {};
};

struct LinkAdmitted {
    std::optional<std::filesystem::path> local_path;
    bool ready = false;
};

using LinkOutcome = std::variant<LinkFailure, LinkAdmitted>;

// Reads `fd` to its end (at most max_link_bytes), checks it is UTF-8, strips trailing CR and LF
// only, and hands a non-empty link to the admission.
LinkOutcome read_share_link(int fd);

// Admits a link with the received-file service the process was handed.
LinkOutcome admit_link(std::string const& link);

}
