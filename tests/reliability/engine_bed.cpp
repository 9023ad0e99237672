/*
 * Copies fixture engines out of the RELIABILITY_FIXTURES folder, either as bin/kestrum of an
 * isolated home or as engine.py in a fake runtime; both ways go through install_engine, which puts
 * the shared module beside the copy.
 */
#include "engine_bed.h"

#include "support/fake_runtime.h"
#include "support/files.h"

namespace reliability {

fs::path fixture(const std::string& name)
{
    return fs::path(RELIABILITY_FIXTURES) / name;
}

void install_engine(const std::string& engine_fixture, const fs::path& destination)
{
    test_support::write_file(destination, test_support::read_file(fixture(engine_fixture)), fs::perms(0755));
    test_support::write_file(destination.parent_path() / "fixture_server.py", test_support::read_file(fixture("fixture_server.py")));
}

void make_runtime(const fs::path& runtime, const std::string& python_fixture, const std::string& engine_fixture)
{
    auto python3 = test_support::make_fake_runtime(runtime, test_support::read_file(fixture(python_fixture)));
    // make_fake_runtime hands back the interpreter's path, so engine.py lands in the interpreter's
    // own folder.
    install_engine(engine_fixture, python3.parent_path() / "engine.py");
}

EngineBed::EngineBed(const std::string& engine_fixture)
{
    install_engine(engine_fixture, bin() / "kestrum");
    test_support::write_file(state() / "events", "");
    env.set("RELIABILITY_STATE", state().string());
}

} // namespace reliability
