// The archive reader decodes gzip without checking each member's trailer (CRC-32 and length), so a
// damaged .tar.gz could otherwise extract "successfully" with wrong bytes.
#pragma once

#include <string>

namespace file_explorer::fileops {

// Inflates the whole gzip file (every member) and checks each trailer. The failure text, or an
// empty string. Bytes after the last member that do not start another member are ignored, as the
// reader ignores them.
std::string verify_gzip_file(std::string const& path);

}
