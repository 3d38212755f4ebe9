// DecompressString: the movement payload as other players' bytes reach it.
#include "FuzzSupport.h"
#include "ZOLPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string In(reinterpret_cast<const char*>(Data), Size);
    std::string Error;
    const std::string Out = DecompressString(In, &Error);
    TarnFuzz::Check(Out.size() <= PayloadInflateLimit, "inflated past the limit");
    // A body that does not inflate gives empty output, so there is nothing to pack again. Anything
    // else must come back byte for byte from CompressString and a second DecompressString.
    if (!Out.empty())
    {
        const std::string Packed = CompressString(Out);
        TarnFuzz::Check(!Packed.empty() && DecompressString(Packed) == Out, "what inflated does not round-trip");
    }
    return 0;
}
