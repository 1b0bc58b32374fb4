// Values that the user chooses from a fixed set: the key that operations and ferolin-cli take,
// and the German label that the tabs show. Each operation lists its own beside its function.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ferolin {

struct Choice {
    const char* key;
    const char* label;
};

// The three places at the bottom of a page.
inline constexpr const char* BOTTOM_LEFT = "unten-links";
inline constexpr const char* BOTTOM_CENTRE = "unten-mitte";
inline constexpr const char* BOTTOM_RIGHT = "unten-rechts";

// Whether `key` is one of the choices.
bool is_choice(std::span<const Choice> choices, std::string_view key);
// The keys for a message: "niedrig, mittel oder hoch".
std::string choice_keys(std::span<const Choice> choices);
// The keys for a usage line: "niedrig|mittel|hoch".
std::string choice_alternatives(std::span<const Choice> choices);

}  // namespace ferolin
