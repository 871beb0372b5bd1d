// --help and --version: the answers every program of the kit gives on standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class AboutRequest { none, help, version };

// Whether the arguments ask for help or the version. With `sole_only` only a lone argument
// counts (the door and the DOS stand-ins take other command lines); otherwise the first of the
// two options anywhere on the line answers.
AboutRequest about_request(int argc, const char* const* argv, bool sole_only);

// The version line: "NAME (omvkit) VERSION\n".
std::string version_line(std::string_view program, std::string_view version);

// Answers a request on standard output: the exit code 0 when one was asked for and written (1
// when standard output fails), nullopt when the program should run as usual.
std::optional<int> answer_about(int argc, const char* const* argv, bool sole_only,
                                std::string_view program, std::string_view version,
                                std::string_view help);

}  // namespace platform
