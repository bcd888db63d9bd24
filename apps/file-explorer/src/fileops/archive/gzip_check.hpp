// The archive reader decodes gzip without checking each member's trailer (CRC-32 and length), so a
// damaged .tar.gz could otherwise extract "successfully" with wrong bytes.
#pragma once

#include <string>

namespace file_explorer::fileops {

// Inflates the whole gzip file open at fd (every member) and checks each trailer, without moving
// the descriptor's offset. The failure text, or an empty string. Bytes after the last member that
// do not start another member are ignored, as the reader ignores them.
std::string verify_gzip(int fd);

}
