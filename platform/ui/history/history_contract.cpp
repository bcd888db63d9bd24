/*
 * Maps each read error to its enumerator name as text. A value outside the listed enumerators
 * falls out of the switch and is named Unavailable.
 */
#include "platform/ui/history/history_contract.hpp"

namespace platform::ui::history {

std::string_view read_error_name(ReadError error)
{
    switch (error) {
    case ReadError::Stale: return "Stale";
    case ReadError::NotVisible: return "NotVisible";
    case ReadError::MissingVersion: return "MissingVersion";
    case ReadError::InvalidRequest: return "InvalidRequest";
    case ReadError::Unavailable: return "Unavailable";
    case ReadError::TooLarge: return "TooLarge";
    case ReadError::NoContent: return "NoContent";
    }
    return "Unavailable";
}

}
