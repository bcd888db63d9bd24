// Keeps scroll offsets in the persisted-state document, so a scroller opens where it was left.
#pragma once

#include "platform/ui/persisted_state.hpp"
#include "platform/ui/widgets/scrollable.hpp"

namespace platform::ui {

class PersistedOffsetStore final : public OffsetStore {
public:
    explicit PersistedOffsetStore(PersistedState& state)
        : m_state(state)
    {
    }
    std::optional<double> load(std::string const& key) override
    {
        auto value = m_state.get("scroll:" + key);
        if (!value || !value->is_number())
            return std::nullopt;
        return value->get<double>();
    }
    void store(std::string const& key, double offset) override { m_state.set("scroll:" + key, offset); }

private:
    PersistedState& m_state;
};

}
