// files-accounts: configures the remote file accounts that Files offers (see accounts_command.hpp).
#include "platform/services/accounts/accounts_command.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace platform::services::accounts;
    std::vector<std::string> args(argv + 1, argv + argc);
    AccountsService const service(AccountsPaths::from_environment());
    return run_accounts_command(args, service, std::cin, std::cout, std::cerr);
}
