// Runs a libFuzzer-style target (LLVMFuzzerTestOneInput) without libFuzzer:
// every file of the seed corpus, then a fixed number of deterministic random
// mutations of them, all under the sanitizers of the test build. g++ cannot
// give libFuzzer its coverage feedback, so this is a smoke-and-regression run;
// the same target links unchanged against libFuzzer where a compiler can.
//
//   <target> [corpus-folder ...] [-runs=N] [-seed=S] [-max_len=L]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> input, std::mt19937_64& rng, std::size_t max_len,
                                 const std::vector<std::vector<std::uint8_t>>& corpus) {
    int steps = 1 + static_cast<int>(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 7) {
            case 0:  // flip a bit
                if (!input.empty()) input[rng() % input.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:  // set a random byte
                if (!input.empty()) input[rng() % input.size()] = static_cast<std::uint8_t>(rng());
                break;
            case 2:  // insert a byte, often a structural one
                if (input.size() < max_len) {
                    static const char kInteresting[] = "{}[]\",:\\/.0-eE \n\t\0";
                    std::uint8_t b = (rng() % 2) ? static_cast<std::uint8_t>(kInteresting[rng() % (sizeof kInteresting - 1)])
                                                 : static_cast<std::uint8_t>(rng());
                    input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : rng() % (input.size() + 1)), b);
                }
                break;
            case 3:  // erase a range
                if (!input.empty()) {
                    std::size_t at = rng() % input.size();
                    std::size_t len = 1 + rng() % std::min<std::size_t>(8, input.size() - at);
                    input.erase(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + len));
                }
                break;
            case 4:  // duplicate a range
                if (!input.empty() && input.size() < max_len) {
                    std::size_t at = rng() % input.size();
                    std::size_t len = 1 + rng() % std::min<std::size_t>(16, input.size() - at);
                    std::vector<std::uint8_t> piece(input.begin() + static_cast<long>(at),
                                                    input.begin() + static_cast<long>(at + len));
                    input.insert(input.begin() + static_cast<long>(rng() % (input.size() + 1)), piece.begin(), piece.end());
                }
                break;
            case 5:  // splice with another corpus entry
                if (!corpus.empty()) {
                    const auto& other = corpus[rng() % corpus.size()];
                    if (!other.empty()) {
                        std::size_t at = rng() % other.size();
                        input.insert(input.end(), other.begin() + static_cast<long>(at), other.end());
                    }
                }
                break;
            default:  // truncate
                if (!input.empty()) input.resize(rng() % input.size());
                break;
        }
    }
    if (input.size() > max_len) input.resize(max_len);
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 20000;
    std::uint64_t seed = 1;
    std::size_t max_len = 4096;
    std::vector<std::vector<std::uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0) runs = std::atol(arg.c_str() + 6);
        else if (arg.rfind("-seed=", 0) == 0) seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
        else if (arg.rfind("-max_len=", 0) == 0) max_len = std::strtoull(arg.c_str() + 9, nullptr, 10);
        else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        } else if (std::filesystem::is_regular_file(arg)) {
            std::ifstream in(arg, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (corpus.empty()) corpus.emplace_back();
    for (const auto& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
    std::mt19937_64 rng(seed);
    for (long r = 0; r < runs; ++r) {
        auto input = mutate(corpus[rng() % corpus.size()], rng, max_len, corpus);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("fuzz_driver: %zu corpus inputs, %ld mutated runs, seed %llu\n", corpus.size(), runs,
                static_cast<unsigned long long>(seed));
    return 0;
}
