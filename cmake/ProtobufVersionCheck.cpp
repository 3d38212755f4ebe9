// The protocol code needs a runtime of at least 2.6.0. The check runs before the generated
// descriptors register (they use the next initialisation priority) and ends the program on a
// runtime that is too old, as the runtime's own checks do.
#include <google/protobuf/stubs/common.h>

namespace
{
constexpr int MinimumRuntimeVersion = 2006000;

struct FProtobufVersionCheck
{
    FProtobufVersionCheck()
    {
        google::protobuf::internal::VerifyVersion(GOOGLE_PROTOBUF_VERSION, MinimumRuntimeVersion, __FILE__);
    }
};

__attribute__((init_priority(101))) const FProtobufVersionCheck ProtobufVersionCheck;
} // namespace
