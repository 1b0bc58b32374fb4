// Every tool of Ferolin in one table, in the order of the window's tabs: what its tab, the About
// text and ferolin-cli say of it. A new tool is its operation, its tab, one row here, and its
// tests; the window, the CLI and the tests that go through all tools read this table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferolin {

// One command of ferolin-cli.
struct CommandInfo {
    const char* name;   // "encrypt"
    std::string usage;  // the argument synopsis that --help shows
    // Whether the command reads the capability flags (it needs the component, or uses it where
    // it is there). Only those commands probe the components, which saves their start-up cost.
    bool uses_mupdf = false;
    bool uses_imaging = false;
};

struct ToolInfo {
    const char* key;         // "password"
    const char* tab_label;   // "&Passwort hinzufügen": the tab's name with its Alt letter
    const char* about_name;  // "Passwortschutz": the tool in the About text's list
    std::vector<CommandInfo> commands;
};

const std::vector<ToolInfo>& tools();
// The row of `key`; throws std::out_of_range for a key that no tool has.
const ToolInfo& tool(std::string_view key);
// The tab's name as read aloud and shown: the label without its Alt marker.
std::string tab_name(const ToolInfo& tool);
// The About box's description: what Ferolin is, and every tool.
std::string about_description();

}  // namespace ferolin
