// Damaged and hostile inputs against every ferolin-cli command, as a fuzzer would bring them:
// a fixed set of mutations of a few files made here. Every run must end with exit 0 or 1, no
// signal, no sanitizer report, no hang, and after a failure no output and no temporary file.
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.h"
#ifdef FEROLIN_WITH_MUPDF
#include "support/mupdf_probe.h"
#endif

namespace ferolin {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::TempDir;

// A small deterministic generator, so that every run tries the same inputs.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_ >> 33;
    }
    std::size_t below(std::size_t limit) { return limit == 0 ? 0 : next() % limit; }

private:
    std::uint64_t state_;
};

using Mutation = std::function<std::string(const std::string&, Random&)>;

std::string flip_bytes(const std::string& bytes, Random& random) {
    std::string result = bytes;
    for (int i = 0; i < 8; ++i) result[random.below(result.size())] ^= static_cast<char>(1 + random.below(255));
    return result;
}

std::string truncate(const std::string& bytes, Random& random) {
    return bytes.substr(0, random.below(bytes.size()));
}

std::string duplicate_xref(const std::string& bytes, Random&) {
    const auto xref = bytes.rfind("xref");
    return xref == std::string::npos ? bytes + bytes : bytes + bytes.substr(xref);
}

std::string huge_numbers(const std::string& bytes, Random& random) {
    std::string result = bytes;
    for (int i = 0; i < 6; ++i) {
        const auto at = result.find_first_of("0123456789", random.below(result.size()));
        if (at == std::string::npos) break;
        result.replace(at, 1, random.below(2) ? "99999999999999999999" : "-2147483649");
    }
    return result;
}

std::string deep_nesting(const std::string& bytes, Random& random) {
    const auto at = bytes.find("obj", random.below(bytes.size() / 2));
    const std::string nest = std::string(20000, '[') + std::string(20000, ']') + " ";
    return at == std::string::npos ? nest + bytes : bytes.substr(0, at + 4) + nest + bytes.substr(at + 4);
}

struct CliRun {
    int status;
    std::string err;
};

CliRun run_cli(const fs::path& folder, const std::string& arguments) {
    // A hang ends after 30 s with exit code 124 and fails the test.
    const std::string command = "timeout 30 " + std::string(FEROLIN_CLI) + " " + arguments + " >" +
                                (folder / "stdout").string() + " 2>" + (folder / "stderr").string();
    return {std::system(command.c_str()), read_bytes(folder / "stderr")};
}

bool has_hidden_temporary(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 1 && name[0] == '.') return true;
    }
    return false;
}

TEST(MutationSmokeTest, DamagedInputsNeverCrashHangOrLeaveOutput) {
    TempDir dir;
    test_support::write_test_pdf(dir / "seed.pdf", {.pages = 3, .title = "Titel"});
    std::vector<std::pair<std::string, std::string>> seeds = {{"pdf", read_bytes(dir / "seed.pdf")}};
    std::ofstream(dir / "password") << "geheim\n";
#ifdef FEROLIN_WITH_MUPDF
    test_support::write_test_image(dir / "seed.png", 120, 40, test_support::ImageLook::ink);
    test_support::write_test_image(dir / "seed.jpg", 120, 40, test_support::ImageLook::ink);
    seeds.emplace_back("png", read_bytes(dir / "seed.png"));
    seeds.emplace_back("jpg", read_bytes(dir / "seed.jpg"));
#endif
    const std::vector<std::pair<const char*, Mutation>> mutations = {
        {"flip", flip_bytes}, {"truncate", truncate}, {"xref", duplicate_xref},
        {"numbers", huge_numbers}, {"nesting", deep_nesting}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Random random(20261215);
    int runs = 0;
    for (int round = 0; round < 6 && std::chrono::steady_clock::now() < deadline; ++round) {
        for (const auto& [kind, seed] : seeds) {
            for (const auto& [mutation_name, mutate] : mutations) {
                const TempDir work;
                const std::string input = (work / ("input." + kind)).string();
                std::ofstream(input, std::ios::binary) << mutate(seed, random);
                const std::string out = (work / "out.pdf").string();
                std::vector<std::string> commands;
                if (kind == "pdf") {
                    commands = {"merge -o " + out + " " + input + " " + input,
                                "split " + input + " " + work.path().string(),
                                "remove-pages " + input + " " + out + " 2",
                                "extract " + input + " " + out + " 1 2",
                                "rotate " + input + " " + out + " 90",
                                "sign " + input + " " + out + " --pages alle --date 1.1.2027 --name Anna",
                                "encrypt " + input + " " + out + " < " + (dir / "password").string(),
                                "decrypt " + input + " " + out + " < " + (dir / "password").string(),
                                "info " + input,
                                "set-metadata " + input + " " + out + " --title T --author A",
                                "to-images " + input + " " + work.path().string() + " --dpi 20",
                                "text " + input + " " + out,
                                "compress " + input + " " + out,
                                "watermark " + input + " " + out + " Entwurf",
                                "page-numbers " + input + " " + out,
                                "check-borders " + input,
                                "remove-borders " + input + " " + out};
                } else {
                    commands = {"sign " + (dir / "seed.pdf").string() + " " + out + " --pages 1 --image " + input,
                                "from-images -o " + out + " " + input};
                }
                for (const auto& command : commands) {
                    SCOPED_TRACE(std::string(kind) + " " + mutation_name + " round " + std::to_string(round) + ": " +
                                 command);
                    const CliRun run = run_cli(work.path(), command);
                    ++runs;
                    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by a signal";
                    const int code = WEXITSTATUS(run.status);
                    EXPECT_TRUE(code == 0 || code == 1) << "exit " << code << ": " << run.err;
                    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
                    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
                    if (code == 1) {
                        EXPECT_FALSE(fs::exists(out)) << "output after a failure";
                        EXPECT_FALSE(run.err.empty()) << "a failure says what failed";
                    }
                    EXPECT_FALSE(has_hidden_temporary(work.path())) << "temporary file left behind";
                    fs::remove(out);
                }
            }
        }
    }
    EXPECT_GT(runs, 30);
}

}  // namespace
}  // namespace ferolin
