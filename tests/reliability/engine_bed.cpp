#include "engine_bed.h"

#include "support/files.h"

namespace reliability {

fs::path fixture(const std::string& name)
{
    return fs::path(RELIABILITY_FIXTURES) / name;
}

EngineBed::EngineBed(const std::string& engine_fixture)
{
    test_support::write_file(bin() / "kestrum", test_support::read_file(fixture(engine_fixture)), fs::perms(0755));
    test_support::write_file(state() / "events", "");
    env.set("RELIABILITY_STATE", state().string());
}

} // namespace reliability
