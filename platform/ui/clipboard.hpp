// The system clipboard as text; the headless backend keeps it in memory.
#pragma once

#include <optional>
#include <string>

namespace platform::ui {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void set_text(std::string const& text) = 0;
    virtual std::optional<std::string> text() = 0;
};

class MemoryClipboard final : public Clipboard {
public:
    void set_text(std::string const& text) override { m_text = text; }
    std::optional<std::string> text() override { return m_text; }

private:
    std::optional<std::string> m_text;
};

}
