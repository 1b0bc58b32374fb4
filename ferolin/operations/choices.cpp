/*
 * Scans a choice list in its given order to test or join keys; the labels are not read.
 */
#include "ferolin/operations/choices.h"

namespace ferolin {

bool is_choice(std::span<const Choice> choices, std::string_view key) {
    for (const Choice& choice : choices)
        if (choice.key == key) return true;
    return false;
}

std::string choice_keys(std::span<const Choice> choices) {
    std::string text;
    // The first key is tested before the last, so a single key gets no " oder ".
    for (std::size_t i = 0; i < choices.size(); ++i)
        text += (i == 0 ? "" : i + 1 == choices.size() ? " oder " : ", ") + std::string(choices[i].key);
    return text;
}

std::string choice_alternatives(std::span<const Choice> choices) {
    std::string text;
    // Empty text means no key has been added yet, so no bar.
    for (const Choice& choice : choices) text += (text.empty() ? "" : "|") + std::string(choice.key);
    return text;
}

}  // namespace ferolin
