// What the Linux and the Windows safe writer share: the temporary file's names, and the German
// lead sentence on a writer's failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "ferolin/base/failures.h"

namespace ferolin::output_parts {

// Hidden names for temporary files beside `target_name` (".name.x3Kq9a"), a new one at each
// call; within `name_limit` bytes however long the target's name is.
class TemporaryNames {
public:
    TemporaryNames(const std::string& target_name, std::size_t name_limit, std::uint64_t process)
        : stem_("." + target_name + "."),
          seed_(process ^ reinterpret_cast<std::uintptr_t>(this) ^
                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
        if (stem_.size() + 6 > name_limit) stem_ = ".ferolin.";
    }

    // Letters and digits in one case only, as Windows does not tell cases apart.
    std::string next() {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = stem_;
        for (int i = 0; i < 6; ++i) {
            seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
            name += letters[(seed_ >> 33) % (sizeof letters - 1)];
        }
        return name;
    }

private:
    std::string stem_;
    std::uint64_t seed_;
};

inline FileWriteError write_failure(const std::string& path, const std::string& reason) {
    return FileWriteError("Die Datei " + quoted_name(path) + " konnte nicht geschrieben werden: " + reason);
}

// Runs a writer; a library's failure gets the German lead sentence, and the hidden temporary
// file's name in its message becomes the name of the output the user chose.
template <typename Write>
void writing(const std::string& temporary, const std::string& output_path, Write&& write) {
    naming_failures(std::forward<Write>(write), [&](const std::exception& error) {
        std::string message = failure_text(error);
        for (std::size_t at; (at = message.find(temporary)) != std::string::npos;)
            message.replace(at, temporary.size(), output_path);
        throw write_failure(output_path, message);
    });
}

}  // namespace ferolin::output_parts
