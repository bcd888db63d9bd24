/*
 * Reads a share link from a descriptor in 4096-byte chunks until end of file, checks and trims it,
 * and passes it to admit_link. admit_link admits it through the process's own service portal with
 * the default deadline.
 */
#include "received_shares/share_link_input.hpp"

#include "received_shares/received_admission.hpp"

#include "model/utf8.hpp"

#include <cerrno>
#include <unistd.h>

namespace file_explorer::received_shares {

LinkOutcome read_share_link(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // An interrupted read is retried; any other error ends with link-read-failed.
            if (errno == EINTR)
                continue;
            return LinkFailure { "files-received-link-read-failed" };
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        // Stop reading as soon as the bound is passed: an endless writer must not hold us.
        if (bytes.size() > max_link_bytes)
            return LinkFailure { "files-received-link-too-large" };
    }
    // Validity is checked before trimming. Then "link\r\n" becomes "link", and input made only of
    // line breaks ends as link-empty.
    if (!model::is_valid_utf8(bytes))
        return LinkFailure { "files-received-link-invalid-text" };
    while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n'))
        bytes.pop_back();
    if (bytes.empty())
        return LinkFailure { "files-received-link-empty" };
    return admit_link(bytes);
}

LinkOutcome admit_link(std::string const& link) { return admit_received_link(link, platform::services::ServicePortal::process()); }

}
