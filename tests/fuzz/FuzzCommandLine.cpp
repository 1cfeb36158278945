// The program's command line: the input's NUL-separated words as arguments.
#include "FuzzSupport.h"

#include "launch/CommandLine.h"

#include <string>
#include <vector>

// Input bytes are split at NUL after a fixed program name, so "a\0b" gives tarvex, a, b; the loop
// stops at 64 words and the pending word is still pushed, so at most 65 arguments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"tarvex"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<char*> argv;
    // The pointers point into the strings' buffers, so the vector of words must not change after
    // this; the trailing null mirrors a real argv.
    for (std::string& each : words) argv.push_back(each.data());
    argv.push_back(nullptr);
    CCommandLine commandLine;
    std::string error;
    commandLine.Parse(static_cast<int>(words.size()), argv.data(), error);
    return 0;
}
