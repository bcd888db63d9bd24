// A short text from a small set (MIME types), kept once for the whole program: each row of a
// large listing holds a view of it, not a string of its own.
#pragma once

#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace file_explorer::model {

class InternedText {
public:
    InternedText() = default;
    InternedText(std::string_view text)
        : m_text(intern(text))
    {
    }
    InternedText(std::string const& text)
        : InternedText(std::string_view(text))
    {
    }
    InternedText(char const* text)
        : InternedText(std::string_view(text))
    {
    }
    // A text that lives as long as the program (a literal, a static table): kept as it is.
    static InternedText of_static(std::string_view text)
    {
        InternedText out;
        out.m_text = text;
        return out;
    }

    operator std::string_view() const noexcept { return m_text; }
    std::string_view view() const noexcept { return m_text; }
    char const* data() const noexcept { return m_text.data(); }
    std::size_t size() const noexcept { return m_text.size(); }
    bool empty() const noexcept { return m_text.empty(); }
    bool starts_with(std::string_view prefix) const noexcept { return m_text.starts_with(prefix); }
    std::size_t find(std::string_view part) const noexcept { return m_text.find(part); }

    friend bool operator==(InternedText const& a, std::string_view b) noexcept { return a.m_text == b; }
    friend std::strong_ordering operator<=>(InternedText const& a, std::string_view b) noexcept
    {
        return a.m_text <=> b;
    }

private:
    static std::string_view intern(std::string_view text);
    std::string_view m_text;
};

std::ostream& operator<<(std::ostream& out, InternedText const& text);

}
