// libFuzzer's entry for one target, chosen at build time by FUZZ_TARGET.
// A broken property aborts, so libFuzzer keeps the input as a reproducer.

#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

void fail(std::string_view property, std::string_view detail)
{
    std::fprintf(stderr, "property broken: %s\n  %s\n", std::string(property).c_str(), std::string(detail).c_str());
    std::abort();
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::FUZZ_TARGET(data, size);
}
