// The `files-accounts` command: adds, lists and removes remote file accounts so that nobody has
// to edit the account store by hand. The password comes on standard input only.
#pragma once

#include "platform/services/accounts/accounts_service.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace platform::services::accounts {

// Runs one command (`args` without the program name); answers the exit status: 0 done,
// 1 failed, 2 usage error. Passwords never reach `out` or `err`.
int run_accounts_command(std::vector<std::string> const& args, AccountsService const& service, std::istream& in,
    std::ostream& out, std::ostream& err);

}
