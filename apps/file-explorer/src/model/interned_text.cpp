#include "model/interned_text.hpp"

#include <mutex>
#include <ostream>
#include <unordered_set>

namespace file_explorer::model {

std::string_view InternedText::intern(std::string_view text)
{
    if (text.empty())
        return {};
    // Never freed: views of it outlive any one listing. The elements of an unordered_set stay where
    // they are when it grows.
    static auto* texts = new std::unordered_set<std::string>();
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return *texts->emplace(text).first;
}

std::ostream& operator<<(std::ostream& out, InternedText const& text) { return out << text.view(); }

}
