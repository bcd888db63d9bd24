// Answers of action invocations: handled with a result, handled with an error, not handled, pending.
#pragma once

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform::ui {

// Operation types sent with every invocation.
inline constexpr int OperationEffect = 1;
inline constexpr int OperationNavigation = 2;

// Invocation arguments, read by name.
class ActionArgs {
public:
    ActionArgs() = default;
    explicit ActionArgs(nlohmann::json values)
        : m_values(values.is_object() ? std::move(values) : nlohmann::json::object())
    {
    }
    std::optional<std::string> text(std::string const& name) const
    {
        auto it = m_values.find(name);
        if (it == m_values.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    }
    std::optional<int64_t> integer(std::string const& name) const
    {
        auto it = m_values.find(name);
        if (it == m_values.end() || !it->is_number_integer())
            return std::nullopt;
        // Past the signed range the value would wrap into another number.
        if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        return it->get<int64_t>();
    }
    nlohmann::json const& values() const { return m_values; }

private:
    nlohmann::json m_values = nlohmann::json::object();
};

struct InvokeAnswer {
    enum class Kind { NotHandled, Handled, Error, Pending };
    Kind kind = Kind::NotHandled;
    nlohmann::json result;
    std::string error;
    // Pending from a plain invoke: the completion the caller waits for (frames go on meanwhile) and
    // then answers as handled, with its result or its message as the error.
    std::optional<std::uint64_t> completion;

    static InvokeAnswer not_handled() { return {}; }
    static InvokeAnswer handled(nlohmann::json result = nullptr) { return { Kind::Handled, std::move(result), {} }; }
    static InvokeAnswer failed(std::string text) { return { Kind::Error, nullptr, std::move(text) }; }
    static InvokeAnswer pending() { return { Kind::Pending, nullptr, {} }; }
    static InvokeAnswer held(std::uint64_t completion) { return { Kind::Pending, nullptr, {}, completion }; }
};

struct EffectCompletion {
    bool ok = true;
    nlohmann::json result;
    std::string code;
    std::string message;
};

}
