#include "model/control_requests.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <system_error>

namespace file_explorer::model {

namespace {

ControlWrite write(RawPath const& path, char const* name, std::string_view value, AttributeWriter const& writer)
{
    int const error = writer ? writer(path, name, value) : set_own_attribute(path, name, value);
    if (error == 0)
        return {};
    return std::unexpected(ControlWriteError { error, std::generic_category().message(error) });
}

}

std::string_view command_text(AvailabilityCommand command)
{
    switch (command) {
    case AvailabilityCommand::Evict: return "evict";
    case AvailabilityCommand::EvictDestructive: return "evict-destructive";
    case AvailabilityCommand::Retry: return "retry";
    }
    return "retry";
}

int set_own_attribute(RawPath const& path, char const* name, std::string_view value)
{
    // lsetxattr acts on a link itself; Linux refuses user attributes on links, so a link that
    // replaced an item since it was listed fails instead of passing the request to its target.
    if (lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0)
        return 0;
    return errno != 0 ? errno : EIO;
}

ControlWrite write_pin(RawPath const& path, bool keep_offline, AttributeWriter const& writer)
{
    return write(path, control_attr::pin, keep_offline ? "pinned" : "automatic", writer);
}

ControlWrite write_availability_command(RawPath const& path, AvailabilityCommand command, AttributeWriter const& writer)
{
    return write(path, control_attr::availability, command_text(command), writer);
}

}
