// Writing an output file completely or not at all.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace ferolin {

// Calls `write(temporary_path)` to produce the output in a new file beside `output_path`,
// then renames it over `output_path`. If `write` throws, the temporary file is removed and
// an existing file at `output_path` keeps its bytes. Because inputs stay open on their own
// inode, an input may also be the output.
void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write);

// The same, for writers that take an open stream: `write` gets the temporary file opened
// for writing, which saves opening it a second time.
void write_output_stream(const std::string& output_path, const std::function<void(std::FILE* file)>& write);

}  // namespace ferolin
