// The plain replay program of a fuzz target (built without libFuzzer): runs the target once
// on every file named, directories taken file by file in name order. CI runs each target's
// corpus this way, so an input that once crashed a target never returns unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);
extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) __attribute__((weak));

int main(int Argc, char** Argv)
{
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&Argc, &Argv);
    std::vector<std::filesystem::path> Files;
    for (int I = 1; I < Argc; ++I)
    {
        const std::filesystem::path Path(Argv[I]);
        if (std::filesystem::is_directory(Path))
            for (const auto& Entry : std::filesystem::directory_iterator(Path))
            {
                if (Entry.is_regular_file()) Files.push_back(Entry.path());
            }
        else Files.push_back(Path);
    }
    std::sort(Files.begin(), Files.end());
    if (Files.empty())
    {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    for (const auto& File : Files)
    {
        std::ifstream In(File, std::ios::binary);
        if (!In)
        {
            std::fprintf(stderr, "replay: cannot read %s\n", File.c_str());
            return 2;
        }
        const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("replay: %zu inputs ran\n", Files.size());
    return 0;
}
